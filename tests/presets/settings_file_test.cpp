// The editor settings file: which stored sizes are accepted and the exact
// line written.
#include "plugin/presets/settings_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/presets/scratch_folder.h"

using namespace sv;

namespace {

namespace fs = std::filesystem;
using sv_test::ScratchFolder;

TEST(SettingsFile, LivesInTheProductFolder) {
  ScratchFolder scratch;
  EXPECT_EQ(settingsFile(scratch.root()), scratch.root() / "Sovrita" / "settings.txt");
  EXPECT_TRUE(fs::is_empty(scratch.root())) << "naming the file creates nothing";
  EXPECT_EQ(settingsFile(fs::path()), fs::path()) << "no per-user folder, no file";
}

TEST(SettingsFile, LoadAcceptsOnlyKnownGoodSizes) {
  struct Case {
    std::optional<std::string> text;  // nothing: no file
    float expected;
  };
  const Case cases[] = {
      {std::nullopt, 1.15f},
      {"", 1.15f},
      {"scale=1.5\n", 1.15f},
      {"size=1.3\n", 1.3f},
      {"size=1.25\n", 1.15f},
      // 1.25 refused in single precision: this text rounds to exactly 1.25f.
      {"size=1.2500000001\n", 1.15f},
      {"size=1.24\n", 1.24f},
      {"size=1.26\n", 1.26f},
      {"size=0.99\n", 0.99f},
      {"size=2.01\n", 2.01f},
      {"size=0.98\n", 1.15f},
      {"size=2.02\n", 1.15f},
      {"size=0.5\n", 1.15f},
      {"size=3\n", 1.15f},
      {"size=1.3\nsize=1.75\n", 1.75f},
      {"size=1.3\nsize=none\n", 1.15f},  // the later line counts, and it holds no number
      {"size=1.5\r\n", 1.5f},
      {"size=1.5", 1.5f},
      {"size=nan\n", 1.15f},
      // Read in pieces of 127 bytes: the second piece of a long line starts a line.
      {std::string(127, '#') + "size=1.75\n", 1.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? testing::PrintToString(*c.text) : "no file");
    ScratchFolder scratch;
    if (c.text) ScratchFolder::write(settingsFile(scratch.root()), *c.text);
    EXPECT_EQ(loadEditorSize(scratch.root()), c.expected);
  }
}

TEST(SettingsFile, SaveWritesOneLineWithTwoDecimals) {
  struct Case {
    float size;
    const char* text;
  };
  const Case cases[] = {
      {1.5f, "size=1.50\n"},
      {1.15f, "size=1.15\n"},
      {1.75f, "size=1.75\n"},
      {2.0f, "size=2.00\n"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    // Each save replaces the whole file.
    ASSERT_TRUE(saveEditorSize(c.size, scratch.root()));
    EXPECT_EQ(ScratchFolder::read(settingsFile(scratch.root())), c.text);
    EXPECT_EQ(loadEditorSize(scratch.root()), c.size);
  }
}

}  // namespace
