#include "installer/self_delete_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring kInstallDir = L"C:\\Program Files\\Yarbo\\Sovrita";
const std::wstring kMakerDir = L"C:\\Program Files\\Yarbo";
const std::wstring kProgram = L"C:\\Program Files\\Yarbo\\Sovrita\\Удалить Sovrita.exe";

TEST(SelfDeleteCommand, PingsThenDeletesWithEveryPathQuoted) {
  const std::optional<std::wstring> command = inst::selfDeleteCommandLine(kProgram, kInstallDir, kMakerDir);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(*command,
            L"cmd.exe /c ping 127.0.0.1 -n 3 >nul & del /f /q \"C:\\Program Files\\Yarbo\\Sovrita\\Удалить "
            L"Sovrita.exe\" & rmdir \"C:\\Program Files\\Yarbo\\Sovrita\" & rmdir \"C:\\Program Files\\Yarbo\"");
}

// A quote would end the quoting and let the rest of a name run as commands;
// cmd expands %NAME% even inside quotes, so del could name another file.
TEST(SelfDeleteCommand, NoCommandForPathsCmdWouldReinterpret) {
  const std::wstring unsafe[] = {
      L"C:\\Program Files\\Yarbo\\Sovrita\\a\" & del C:\\x \".exe",
      L"C:\\Program Files\\Yarbo\\Sovrita\\%WINDIR%.exe",
      L"C:\\Program Files\\Yarbo\\Sovrita\\line\nbreak.exe",
      L"",
  };
  for (const std::wstring& path : unsafe) {
    EXPECT_FALSE(inst::selfDeleteCommandLine(path, kInstallDir, kMakerDir).has_value());
    EXPECT_FALSE(inst::selfDeleteCommandLine(kProgram, path, kMakerDir).has_value());
    EXPECT_FALSE(inst::selfDeleteCommandLine(kProgram, kInstallDir, path).has_value());
  }
}

}  // namespace
