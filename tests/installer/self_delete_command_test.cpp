#include "installer/self_delete_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::wstring kInstallDir = L"C:\\Program Files\\Yarbo\\Sovrita";
const std::wstring kMakerDir = L"C:\\Program Files\\Yarbo";
const std::wstring kProgram = L"C:\\Program Files\\Yarbo\\Sovrita\\Удалить Sovrita.exe";

TEST(SelfDeleteCommand, PingsThenDeletesWithEveryPathQuoted) {
  const std::optional<std::wstring> command = inst::selfDeleteCommandLine(kProgram, {kInstallDir, kMakerDir});
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(*command,
            L"cmd.exe /c ping 127.0.0.1 -n 3 >nul & del /f /q \"C:\\Program Files\\Yarbo\\Sovrita\\Удалить "
            L"Sovrita.exe\" & rmdir \"C:\\Program Files\\Yarbo\\Sovrita\" & rmdir \"C:\\Program Files\\Yarbo\"");
}

// A folder that is a link is not named at all: the program still goes.
TEST(SelfDeleteCommand, RemovesOnlyTheFoldersItIsGiven) {
  const std::optional<std::wstring> command = inst::selfDeleteCommandLine(kProgram, {});
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(*command, L"cmd.exe /c ping 127.0.0.1 -n 3 >nul & del /f /q \"C:\\Program Files\\Yarbo\\Sovrita\\Удалить "
                      L"Sovrita.exe\"");
}

// A quote would end the quoting and let the rest of a name run as commands;
// cmd expands %NAME% even inside quotes, so del could name another file.
TEST(SelfDeleteCommand, NoCommandForPathsCmdWouldReinterpret) {
  const std::wstring unsafe[] = {
      L"C:\\Program Files\\Yarbo\\Sovrita\\a\" & del C:\\x \".exe",
      L"C:\\Program Files\\Yarbo\\Sovrita\\%WINDIR%.exe",
      L"",
  };
  for (const std::wstring& path : unsafe) {
    EXPECT_FALSE(inst::selfDeleteCommandLine(path, {kInstallDir, kMakerDir}).has_value());
    EXPECT_FALSE(inst::selfDeleteCommandLine(kProgram, {path, kMakerDir}).has_value());
    EXPECT_FALSE(inst::selfDeleteCommandLine(kProgram, {kInstallDir, path}).has_value());
  }
}

// Every control character, wherever it stands in any of the paths: a line
// break or other control character could end the command and start another.
TEST(SelfDeleteCommand, NoCommandForAnyControlCharacter) {
  for (wchar_t c = 0x01; c <= 0x1F; ++c) {
    const std::wstring folder = std::wstring(L"C:\\Program Files\\Yarbo\\Sovr") + c + L"ita";
    const std::wstring program = folder + L"\\Удалить Sovrita.exe";
    EXPECT_FALSE(inst::selfDeleteCommandLine(program, {kInstallDir, kMakerDir}).has_value()) << int(c);
    EXPECT_FALSE(inst::selfDeleteCommandLine(kProgram, {folder, kMakerDir}).has_value()) << int(c);
    EXPECT_FALSE(inst::selfDeleteCommandLine(kProgram, {kInstallDir, std::wstring(1, c)}).has_value()) << int(c);
  }
  // The first printable character is an ordinary one.
  EXPECT_TRUE(inst::selfDeleteCommandLine(L"C:\\a b\\c.exe", {L"C:\\a b"}).has_value());
}

}  // namespace
