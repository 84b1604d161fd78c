// User preset files: reading rules, the exact text written, replacing and
// deleting, names outside ASCII, and names that must never reach outside the
// presets folder.
#include "plugin/presets/user_preset_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plugin/presets/settings_file.h"
#include "plugin/shell/params.h"
#include "tests/presets/scratch_folder.h"

using namespace sv;

namespace {

namespace fs = std::filesystem;
using sv_test::ScratchFolder;
using Values = std::array<double, kPresetValueCount>;

// Builds the values a file that sets no value lines reads as: each slot holds the default of the
// parameter kPresetValueOrder puts there.
Values defaultValues() {
  Values values{};
  for (int32_t i = 0; i < kPresetValueCount; ++i) values[size_t(i)] = defaultNormalized(kPresetValueOrder[i]);
  return values;
}

// scanUserPresets appends to the list it is given, so this starts from an empty one to see only
// what the folder holds.
std::vector<sv::UserPreset> scan(const fs::path& root) {
  std::vector<sv::UserPreset> list;
  scanUserPresets(list, root);
  return list;
}

// Saves a new preset (no file yet), as the editor does for a name it does not list.
bool saveNew(const std::string& name, const Values& values, const fs::path& root) {
  // An empty file member marks the preset as never stored, so saveUserPreset has to choose a file
  // for it.
  sv::UserPreset preset{name, values, {}};
  return saveUserPreset(preset, root);
}

// The listed preset that shows this name; fails the test when there is not exactly one.
sv::UserPreset listed(const fs::path& root, const std::string& name) {
  std::vector<sv::UserPreset> found;
  for (const sv::UserPreset& preset : scan(root)) {
    if (preset.name == name) found.push_back(preset);
  }
  // A missing or repeated name fails the check. The test then goes on with an empty preset, or
  // with the first match.
  EXPECT_EQ(found.size(), 1u) << name;
  return found.empty() ? sv::UserPreset{} : found[0];
}

// Directory order is unspecified, so the names are sorted to compare them as a list.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every readable file needs this header line. The number after the header word is not checked, and
// a later case accepts version 2.
const std::string kHeader = "SovritaPreset 1\n";

// Each case writes one file and scans it. A file without a header or a non-empty name is skipped.
// Otherwise the preset starts from the defaults and takes the listed values.
TEST(UserPresetFiles, ReadingRules) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> expectedName;  // nothing: the file is skipped
    std::vector<std::pair<size_t, double>> changed;  // values that differ from the defaults
  };
  // 300 bytes is longer than one 255-byte piece. The name keeps 255 - 5 = 250 bytes, since "name="
  // uses the first 5.
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"header and name only", kHeader + "name=Lead\n", "Lead", {}},
      {"CR LF line ends", "SovritaPreset 1\r\nname=Lead\r\nv0=0.250000000\r\nv11=1.0\r\n", "Lead", {{0, 0.25}, {11, 1.0}}},
      {"no line end after the last line", kHeader + "name=Lead\nv2=0.75", "Lead", {{2, 0.75}}},
      {"indices outside 0..11 are ignored", kHeader + "name=Lead\nv12=0.9\nv-1=0.9\n", "Lead", {}},
      {"out-of-range values are clamped", kHeader + "name=Lead\nv3=7\nv4=-2\n", "Lead", {{3, 1.0}, {4, 0.0}}},
      {"a value line without '=' is ignored", kHeader + "name=Lead\nv3 0.9\nv3\n", "Lead", {}},
      {"'=' without a number gives 0", kHeader + "name=Lead\nv5=\n", "Lead", {{5, 0.0}}},
      {"white space and signs as in C number conversion", kHeader + "name=Lead\nv 6= +0.5e0\n", "Lead", {{6, 0.5}}},
      {"nan reads as 0", kHeader + "name=Lead\nv3=nan\n", "Lead", {{3, 0.0}}},
      {"a later value line wins", kHeader + "name=Lead\nv1=0.1\nv1=0.2\n", "Lead", {{1, 0.2}}},
      {"any version after the header word", "SovritaPreset 2\nname=Lead\n", "Lead", {}},
      {"header after the name", "name=Lead\nSovritaPreset 1\n", "Lead", {}},
      {"a later name line wins", kHeader + "name=First\nname=Second\n", "Second", {}},
      {"other lines are ignored", kHeader + "# note\nname=Lead\nsize=1.5\nv\n", "Lead", {}},
      {"no header", "name=Lead\nv0=0.5\n", std::nullopt, {}},
      {"empty name", kHeader + "name=\nv0=0.5\n", std::nullopt, {}},
      {"no name line", kHeader + "v0=0.5\n", std::nullopt, {}},
      {"empty file", "", std::nullopt, {}},
      // Lines are handled in pieces of 255 bytes: the text after the first
      // 255 bytes of a long line counts as a line of its own.
      {"long name cut at the piece length", kHeader + "name=" + longName + "\n", longName.substr(0, 255 - 5), {}},
      {"value line hidden behind a 255-byte piece", kHeader + "name=Lead\n#" + std::string(254, '.') + "v3=0.25\n",
       "Lead",
       {{3, 0.25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    ScratchFolder::write(scratch.presets() / "A.svp", c.text);
    const auto list = scan(scratch.root());
    if (!c.expectedName) {
      EXPECT_TRUE(list.empty());
      continue;
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, *c.expectedName);
    // Slots the file does not set keep their defaults, so the expected array starts from
    // defaultValues and overlays only the changed pairs.
    Values expected = defaultValues();
    for (const auto& [index, value] : c.changed) expected[index] = value;
    EXPECT_EQ(list[0].values, expected);
  }
}

TEST(UserPresetFiles, ScanTakesOnlyPresetFilesAndNamesFromTheirContent) {
  ScratchFolder scratch;
  ScratchFolder::write(scratch.presets() / "A.svp", kHeader + "name=B\n");
  ScratchFolder::write(scratch.presets() / "Upper.SVP", kHeader + "name=Upper\n");
  ScratchFolder::write(scratch.presets() / "notes.txt", kHeader + "name=Text\n");
  ScratchFolder::write(scratch.presets() / "old.svp.bak", kHeader + "name=Backup\n");
  fs::create_directories(scratch.presets() / "Folder.svp");
  // The list already holds Kept. Scanning appends the two preset files and skips the .txt file,
  // the .bak file and the folder that ends in .svp.
  std::vector<sv::UserPreset> list = {{"Kept", {}}};
  scanUserPresets(list, scratch.root());
  std::vector<std::string> names;
  for (const auto& preset : list) names.push_back(preset.name);
  // The appended entries come in directory order, so only they are sorted. Kept staying first
  // shows that the scan added to the list rather than replacing it.
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Kept", "B", "Upper"}));
}

TEST(UserPresetFiles, SavedTextIsExact) {
  ScratchFolder scratch;
  // The values show the nine-decimal rounding: 1/3 is written as 0.333333333, and 9/14 =
  // 0.6428571428… rounds up to 0.642857143.
  const Values values = {0.0, 1.0 / 3.0, 0.5, 1.0, 1.0, 2.0 / 3.0, 0.125, 9.0 / 14.0, 0.5, 0.45, 0.0, 0.6};
  ASSERT_TRUE(saveNew("My Lead", values, scratch.root()));
  EXPECT_EQ(ScratchFolder::read(scratch.presets() / "My Lead.svp"),
            "SovritaPreset 1\n"
            "name=My Lead\n"
            "v0=0.000000000\n"
            "v1=0.333333333\n"
            "v2=0.500000000\n"
            "v3=1.000000000\n"
            "v4=1.000000000\n"
            "v5=0.666666667\n"
            "v6=0.125000000\n"
            "v7=0.642857143\n"
            "v8=0.500000000\n"
            "v9=0.450000000\n"
            "v10=0.000000000\n"
            "v11=0.600000000\n");
  const auto list = scan(scratch.root());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "My Lead");
  // 5e-10 is half the last written digit, the largest error nine decimals can leave.
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(list[0].values[i], values[i], 5e-10) << i;
}

TEST(UserPresetFiles, SavingTwiceLeavesOneFileWithTheNewerValues) {
  ScratchFolder scratch;
  Values values = defaultValues();
  ASSERT_TRUE(saveNew("Lead", values, scratch.root()));
  values[0] = 0.75;
  ASSERT_TRUE(saveNew("Lead", values, scratch.root()));
  // No temporary file is left behind either.
  EXPECT_EQ(namesIn(scratch.presets()), std::vector<std::string>{"Lead.svp"});
  const auto list = scan(scratch.root());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].values[0], 0.75);
}

TEST(UserPresetFiles, DeleteAndOverwriteGoToTheFileTheEntryWasReadFrom) {
  // Each file shows the name of the other's file name: a.svp is listed as b,
  // b.svp as c.
  ScratchFolder scratch;
  ScratchFolder::write(scratch.presets() / "a.svp", kHeader + "name=b\nv0=0.1\n");
  ScratchFolder::write(scratch.presets() / "b.svp", kHeader + "name=c\nv0=0.2\n");
  // The entry comes from a.svp, so its file member records that file rather than a file named
  // after the name b.
  sv::UserPreset shownB = listed(scratch.root(), "b");
  EXPECT_EQ(shownB.file, fs::path("a.svp"));

  shownB.values[0] = 0.9;
  // Saving a listed entry writes back to the file it was read from, leaving b.svp and its preset c
  // untouched.
  ASSERT_TRUE(saveUserPreset(shownB, scratch.root()));
  EXPECT_EQ(shownB.file, fs::path("a.svp"));
  EXPECT_EQ(listed(scratch.root(), "b").values[0], 0.9);
  EXPECT_EQ(listed(scratch.root(), "c").values[0], 0.2) << "b.svp is not b";

  // Deleting removes a.svp, the file the entry was read from, and keeps b.svp.
  EXPECT_TRUE(deleteUserPreset(shownB, scratch.root()));
  EXPECT_EQ(namesIn(scratch.presets()), std::vector<std::string>{"b.svp"});
  const auto list = scan(scratch.root());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "c");
}

TEST(UserPresetFiles, ANewPresetNeverTakesTheFileOfAnotherPreset) {
  ScratchFolder scratch;
  ScratchFolder::write(scratch.presets() / "a.svp", kHeader + "name=b\n");
  ScratchFolder::write(scratch.presets() / "a (2).svp", kHeader + "name=x\n");
  ScratchFolder::write(scratch.presets() / "a (3).svp", "not a preset");
  sv::UserPreset preset{"a", defaultValues(), {}};
  ASSERT_TRUE(saveUserPreset(preset, scratch.root()));
  // a.svp, a (2).svp and even the unreadable a (3).svp all count as taken, so the new preset a
  // gets the first free suffix, (4).
  EXPECT_EQ(preset.file, fs::path("a (4).svp"));
  EXPECT_EQ(listed(scratch.root(), "b").file, fs::path("a.svp"));
  EXPECT_EQ(listed(scratch.root(), "x").file, fs::path("a (2).svp"));
  EXPECT_EQ(ScratchFolder::read(scratch.presets() / "a (3).svp"), "not a preset");
  EXPECT_EQ(listed(scratch.root(), "a").file, fs::path("a (4).svp"));
}

TEST(UserPresetFiles, TwoFilesClaimingOneNameStayReachable) {
  ScratchFolder scratch;
  ScratchFolder::write(scratch.presets() / "x.svp", kHeader + "name=Lead\nv0=0.1\n");
  ScratchFolder::write(scratch.presets() / "y.svp", kHeader + "name=Lead\nv0=0.2\n");
  auto list = scan(scratch.root());
  ASSERT_EQ(list.size(), 2u);
  // Sorting by file puts x.svp first and y.svp second, whatever order the directory returned.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.file < b.file; });

  list[1].values[1] = 0.5;
  ASSERT_TRUE(saveUserPreset(list[1], scratch.root()));
  EXPECT_EQ(list[1].file, fs::path("y.svp"));
  // Saving the second entry went to y.svp only; x.svp still holds its own value.
  EXPECT_NE(ScratchFolder::read(scratch.presets() / "x.svp").find("v0=0.1\n"), std::string::npos);

  // Each entry is deleted through its own file, so both same-named presets can be removed.
  EXPECT_TRUE(deleteUserPreset(list[0], scratch.root()));
  EXPECT_EQ(namesIn(scratch.presets()), std::vector<std::string>{"y.svp"});
  EXPECT_TRUE(deleteUserPreset(list[1], scratch.root()));
  EXPECT_TRUE(fs::is_empty(scratch.presets()));
}

TEST(UserPresetFiles, NamesDifferingOnlyInCaseAreOnePreset) {
  // "Песня" / "ПЕСНЯ" (song) in UTF-8.
  const std::string songSmall = "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F";
  const std::string songCapital = "\xD0\x9F\xD0\x95\xD0\xA1\xD0\x9D\xD0\xAF";
  const std::pair<std::string, std::string> pairs[] = {{"Verse", "VERSE"}, {songSmall, songCapital}};
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first);
    ScratchFolder scratch;
    Values values = defaultValues();
    ASSERT_TRUE(saveNew(first, values, scratch.root()));
    // A new preset that differs only in letter case saves over the first,
    // even though this file system could keep two files apart.
    values[0] = 0.75;
    // The second spelling comes with no file, yet saving finds the first spelling's file by
    // case-folded name and reuses it.
    sv::UserPreset preset{second, values, {}};
    ASSERT_TRUE(saveUserPreset(preset, scratch.root()));
    // fs::u8path builds the file name from the UTF-8 bytes, matching how the name was stored.
    EXPECT_EQ(preset.file, fs::u8path(first + ".svp"));
    const auto list = scan(scratch.root());
    ASSERT_EQ(list.size(), 1u);
    // The file now carries the second spelling as its name, with the new value.
    EXPECT_EQ(list[0].name, second);
    EXPECT_EQ(list[0].values[0], 0.75);
    // Deleting under either spelling removes it.
    sv::UserPreset firstSpelling{first, values, preset.file};
    EXPECT_TRUE(deleteUserPreset(firstSpelling, scratch.root()));
    EXPECT_TRUE(fs::is_empty(scratch.presets()));
  }
}

TEST(UserPresetFiles, DeleteLeavesAFileThatNowHoldsAnotherPreset) {
  ScratchFolder scratch;
  sv::UserPreset lead = {"Lead", defaultValues(), {}};
  ASSERT_TRUE(saveUserPreset(lead, scratch.root()));
  // Another editor replaced the file's preset since this one was listed.
  ScratchFolder::write(scratch.presets() / lead.file, kHeader + "name=Pad\n");
  // Delete reports success, but the file is left because the name inside no longer matches Lead.
  EXPECT_TRUE(deleteUserPreset(lead, scratch.root())) << "Lead is no longer stored";
  EXPECT_EQ(listed(scratch.root(), "Pad").file, lead.file);
  // Saving Lead again makes a file of its own instead of replacing Pad.
  ASSERT_TRUE(saveUserPreset(lead, scratch.root()));
  // The stored file now belongs to Pad, so saving Lead again picks the next free name rather than
  // replacing Pad.
  EXPECT_EQ(lead.file, fs::path("Lead (2).svp"));
  EXPECT_EQ(scan(scratch.root()).size(), 2u);
}

TEST(UserPresetFiles, DeleteNeedsAFileInsideThePresetsFolder) {
  ScratchFolder scratch;
  ScratchFolder::write(scratch.root() / "Sovrita" / "sentinel.svp", kHeader + "name=Lead\n");
  ScratchFolder::write(scratch.presets() / "Lead.svp", kHeader + "name=Lead\n");
  const auto before = scratch.snapshot();
  // Each file member escapes the presets folder, names a subfolder, has the wrong extension, or is
  // empty. Every delete is refused, and the snapshot shows nothing changed.
  for (const char* file : {"", "../sentinel.svp", "sub/Lead.svp", "Lead.txt", "/tmp/Lead.svp", ".", ".."}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(deleteUserPreset(sv::UserPreset{"Lead", defaultValues(), file}, scratch.root()));
  }
  EXPECT_EQ(scratch.snapshot(), before);
  // A file that is already gone leaves nothing to do.
  EXPECT_TRUE(deleteUserPreset(sv::UserPreset{"Lead", defaultValues(), "Gone.svp"}, scratch.root()));
}

TEST(UserPresetFiles, NamesOutsideAsciiRoundTrip) {
  ScratchFolder scratch;
  const std::string names[] = {"Песня", "Café Ü", "Voice 🎤"};
  for (const std::string& name : names) ASSERT_TRUE(saveNew(name, defaultValues(), scratch.root())) << name;
  // The file name is the preset name in UTF-8 plus the extension, so fs::u8path builds it for the
  // lookup.
  EXPECT_TRUE(fs::exists(scratch.presets() / fs::u8path("Песня.svp")));
  std::vector<std::string> scanned;
  for (const auto& preset : scan(scratch.root())) scanned.push_back(preset.name);
  std::sort(scanned.begin(), scanned.end());
  std::vector<std::string> expected(std::begin(names), std::end(names));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scanned, expected);
  // Each entry is listed and deleted under its own name, so the folder ends up empty.
  for (const std::string& name : names) EXPECT_TRUE(deleteUserPreset(listed(scratch.root(), name), scratch.root()));
  EXPECT_TRUE(fs::is_empty(scratch.presets()));
}

TEST(UserPresetFiles, EveryNameTheEditorCanProduceWorks) {
  // The editor accepts printable ASCII except " * / : < > ? \ |, trimmed, at
  // most 20 characters.
  ScratchFolder scratch;
  std::vector<std::string> names = {"A", "12345678901234567890", "..dots in front", "~tilde", "a.b", "x' (y) [z] {w}"};
  // Every printable ASCII character from space to tilde, except the nine excluded ones, is tried
  // between "a" and "b". The inner position keeps trimming of leading and trailing space out of
  // the way.
  for (char c = ' '; c <= '~'; ++c) {
    if (std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos) names.push_back(std::string("a") + c + "b");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(isSafePresetName(name));
    ASSERT_TRUE(saveNew(name, defaultValues(), scratch.root()));
    const auto list = scan(scratch.root());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, name);
    // The file name is exactly the preset name plus ".svp", with no escaping.
    EXPECT_EQ(list[0].file, fs::path(name + ".svp"));
    // The delete clears the folder, so the next name's one-entry check sees only its own file.
    EXPECT_TRUE(deleteUserPreset(list[0], scratch.root()));
    EXPECT_TRUE(fs::is_empty(scratch.presets()));
  }
}

TEST(UserPresetFiles, UnsafeNamesNeverTouchAnythingOutsideThePresetsFolder) {
  ScratchFolder scratch;
  // Bait files where a careless path would land, and one preset inside.
  ScratchFolder::write(scratch.root() / "sentinel.svp", "outside");
  ScratchFolder::write(scratch.root() / "Sovrita" / "sentinel.svp", "product folder");
  ScratchFolder::write(scratch.root() / "Sovrita" / "Presets" / "sub" / "x.svp", "sub folder");
  ScratchFolder::write(scratch.root() / "Sovrita" / "Presets" / "sentinel.svp", kHeader + "name=sentinel\n");
  const auto before = scratch.snapshot();
  // An absolute path to the bait next to the presets folder, built with this system's separator.
  const std::string absolute = (scratch.root() / "sentinel").string();
  const std::string names[] = {
      "",
      ".",
      "..",
      "../sentinel",
      "../../sentinel",
      "..\\sentinel",
      "sub/x",
      "sub\\x",
      absolute,
      "C:sentinel",
      "C:\\sentinel",
      "sentinel.",
      "sentinel ",
      "a\tb",
      "a\nb",
      "a\x7f" "b",
      "a*b",
      "a?b",
      "a\"b",
      "a<b",
      "a>b",
      "a|b",
      "\xff\xfe",             // not UTF-8
      "..\xc0\xafsentinel",   // overlong '/'
      "\xed\xa0\x80",         // a UTF-16 surrogate
      std::string("sen\0tinel", 9),
      // Windows device names: the file would be the device.
      "CON",
      "con",
      "Nul",
      "aux",
      "PRN",
      "COM1",
      "com0",
      "LPT9",
      "lpt1",
      "CONIN$",
      "conout$",
      "CON.txt",
      "nul.tar.gz",
      "CON .txt",
      "COM\xC2\xB9",  // COM with a superscript one
      "lpt\xC2\xB3.x",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_FALSE(isSafePresetName(name));
    // The name is refused as a new preset.
    EXPECT_FALSE(saveNew(name, defaultValues(), scratch.root()));
    // Nor over the file of a listed preset.
    sv::UserPreset overListed{name, defaultValues(), "sentinel.svp"};
    EXPECT_FALSE(saveUserPreset(overListed, scratch.root()));
  }
  // No refused save created, changed or removed anything anywhere under the root.
  EXPECT_EQ(scratch.snapshot(), before);
  // Only the sentinel preset in the presets folder is listed; the file in the sub folder is not
  // scanned.
  EXPECT_EQ(scan(scratch.root()).size(), 1u);
}

TEST(UserPresetFiles, DeleteLeavesAFolderWithThePresetExtension) {
  ScratchFolder scratch;
  fs::create_directories(scratch.presets() / "Lead.svp");
  // The result is not checked here; the test only requires that the folder survives.
  deleteUserPreset(sv::UserPreset{"Lead", defaultValues(), "Lead.svp"}, scratch.root());
  EXPECT_TRUE(fs::is_directory(scratch.presets() / "Lead.svp"));
}

// Limits the size of any file this process writes, as a full disk would;
// writes beyond it fail instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Keeps the current limits so the destructor can put them back.
    getrlimit(RLIMIT_FSIZE, &saved_);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process. The old handler is kept for restoring.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise it back.
    limited.rlim_cur = bytes;
    // active_ reports whether the limit really took effect. The test asserts it, because an
    // unchanged limit would prove nothing.
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    // The limit is restored before the signal handler, so no oversize write can happen while
    // SIGXFSZ has its default action again.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool active_ = false;
};

TEST(UserPresetFiles, AFailedWriteKeepsThePreviousFiles) {
  ScratchFolder scratch;
  Values values = defaultValues();
  ASSERT_TRUE(saveNew("Lead", values, scratch.root()));
  ASSERT_TRUE(saveEditorSize(1.5f, scratch.root()));
  const auto before = scratch.snapshot();
  values[0] = 0.75;
  bool presetSaved = true;
  bool sizeSaved = true;
  {
    // Smaller than either file: the write breaks off after a few bytes.
    FileSizeLimit limit(4);
    ASSERT_TRUE(limit.active());
    presetSaved = saveNew("Lead", values, scratch.root());
    sizeSaved = saveEditorSize(2.0f, scratch.root());
  }
  EXPECT_FALSE(presetSaved);
  EXPECT_FALSE(sizeSaved);
  // Old contents intact and no temporary file left behind.
  EXPECT_EQ(scratch.snapshot(), before);
}

TEST(UserPresetFiles, AFolderWithThePresetExtensionIsLeftAlone) {
  ScratchFolder scratch;
  fs::create_directories(scratch.presets() / "Lead.svp");
  sv::UserPreset preset{"Lead", defaultValues(), "Lead.svp"};
  ASSERT_TRUE(saveUserPreset(preset, scratch.root()));
  EXPECT_TRUE(fs::is_directory(scratch.presets() / "Lead.svp"));
  // The folder counts as taken, so the save picks the next free file name and leaves the folder in
  // place.
  EXPECT_EQ(preset.file, fs::path("Lead (2).svp"));
}

TEST(UserPresetFiles, AMissingRootGivesNothingAndWritesNothing) {
  ScratchFolder scratch;
  const fs::path missing = scratch.root() / "no such folder";
  EXPECT_TRUE(scan(missing).empty());
  EXPECT_FALSE(saveNew("Lead", defaultValues(), missing));
  EXPECT_FALSE(saveEditorSize(1.5f, missing));
  // Neither failed save created the missing root or any folder leading to it.
  EXPECT_FALSE(fs::exists(missing));
}

// Switches the C and C++ global locales to Russian (decimal comma) for a scope.
class RussianLocale {
 public:
  // The C++ global locale is copied first, so the destructor can restore it.
  RussianLocale() : savedCpp_(std::locale()) {
    // setlocale with nullptr only queries the name. It is copied because the returned pointer may
    // be overwritten by later calls.
    if (const char* current = std::setlocale(LC_ALL, nullptr)) savedC_ = current;
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "ru_RU"}) {
      try {
        // Setting a named global C++ locale also sets the C locale, which is what makes localeconv
        // report the decimal comma.
        std::locale::global(std::locale(name));
        active_ = true;
        break;
      } catch (const std::runtime_error&) {
        // Not installed under this spelling.
      }
    }
  }
  ~RussianLocale() {
    std::locale::global(savedCpp_);
    // The C locale is restored last, because restoring the C++ global locale may also change it.
    std::setlocale(LC_ALL, savedC_.c_str());
  }
  RussianLocale(const RussianLocale&) = delete;
  RussianLocale& operator=(const RussianLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::locale savedCpp_;
  std::string savedC_ = "C";
  bool active_ = false;
};

TEST(UserPresetFiles, NumbersUseAPointWhateverTheLocale) {
  ScratchFolder scratch;
  RussianLocale russian;
  if (!russian.active()) GTEST_SKIP() << "no Russian locale installed";
  // Confirms that the decimal comma is really in force; otherwise the test would prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  Values values = defaultValues();
  values[0] = 0.25;
  ASSERT_TRUE(saveNew("Lead", values, scratch.root()));
  ASSERT_TRUE(saveEditorSize(1.5f, scratch.root()));
  const std::string text = ScratchFolder::read(scratch.presets() / "Lead.svp");
  EXPECT_NE(text.find("v0=0.250000000\n"), std::string::npos) << text;
  // No comma appears anywhere in the file, so every number was written with a point.
  EXPECT_EQ(text.find(','), std::string::npos) << text;
  EXPECT_EQ(ScratchFolder::read(scratch.root() / "Sovrita" / "settings.txt"), "size=1.50\n");
  // And reading does not stop at the point.
  const auto list = scan(scratch.root());
  ASSERT_EQ(list.size(), 1u);
  // 0.25 reads back exactly, so parsing did not stop at the point.
  EXPECT_EQ(list[0].values[0], 0.25);
  for (size_t i = 1; i < values.size(); ++i) EXPECT_NEAR(list[0].values[i], values[i], 5e-10) << i;
  EXPECT_EQ(loadEditorSize(scratch.root()), 1.5f);
}

// Sets (or, for nullptr, removes) environment variables for a scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      // present tells an unset variable from one set to the empty string, so each is restored as
      // it was.
      saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
      if (value != nullptr) {
        // The third argument 1 makes setenv replace a value already set.
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  // Each variable gets back the value it had before construction, or is removed if it had none.
  ~ScopedEnvironment() {
    for (const Saved& s : saved_) {
      if (s.present) {
        setenv(s.name.c_str(), s.value.c_str(), 1);
      } else {
        unsetenv(s.name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  struct Saved {
    std::string name;
    bool present;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST(UserPresetFiles, RootFollowsTheXdgConfigurationFolder) {
  struct Case {
    const char* what;
    const char* xdg;   // nullptr: not set
    const char* home;  // nullptr: not set
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME first", "/xdg/config", "/home/u", "/xdg/config"},
      {"XDG_CONFIG_HOME alone", "/xdg/config", nullptr, "/xdg/config"},
      {"HOME/.config without XDG_CONFIG_HOME", nullptr, "/home/u", "/home/u/.config"},
      {"an empty XDG_CONFIG_HOME counts as unset", "", "/home/u", "/home/u/.config"},
      {"a relative XDG_CONFIG_HOME is ignored", "config", "/home/u", "/home/u/.config"},
      {"neither", nullptr, nullptr, ""},
      {"empty HOME", nullptr, "", ""},
      {"relative HOME", "", "home", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // APPDATA is a Windows convention and no longer steers Linux.
    ScopedEnvironment environment{{"XDG_CONFIG_HOME", c.xdg}, {"HOME", c.home}, {"APPDATA", "/appdata"}};
    EXPECT_EQ(sv::appDataRoot(), fs::path(c.expected));
  }
}

TEST(UserPresetFiles, ReadsCreateNoFolderAndWritesCreateOnlyTheirOwn) {
  ScratchFolder scratch;
  // XDG_CONFIG_HOME points at the scratch root, so all per-user paths land inside it. HOME points
  // nowhere, so it cannot be used instead.
  ScopedEnvironment environment{{"XDG_CONFIG_HOME", scratch.root().c_str()}, {"HOME", "/nonexistent"}};
  ScratchFolder::write(scratch.root() / "other" / "kept.txt", "another program's settings");
  const auto before = scratch.snapshot();
  EXPECT_EQ(presetsFolder(), scratch.presets());
  EXPECT_EQ(settingsFile(), scratch.root() / "Sovrita" / "settings.txt");
  EXPECT_TRUE(scan(sv::appDataRoot()).empty());
  EXPECT_EQ(loadEditorSize(), kDefaultEditorSize);
  // Naming the folders, scanning and loading the size together created no file or folder.
  EXPECT_EQ(scratch.snapshot(), before) << "reading created something";

  ASSERT_TRUE(saveEditorSize(1.5f));
  // Saving the size created only the product folder and the settings file, not the presets folder.
  EXPECT_FALSE(fs::exists(scratch.presets())) << "the size needs no presets folder";
  EXPECT_EQ(loadEditorSize(), 1.5f);
  sv::UserPreset lead{"Lead", defaultValues(), {}};
  ASSERT_TRUE(saveUserPreset(lead));
  // Saving the first preset is what creates the presets folder.
  EXPECT_TRUE(fs::is_regular_file(scratch.presets() / "Lead.svp"));
  EXPECT_EQ(scan(sv::appDataRoot()).size(), 1u);
}

TEST(UserPresetFiles, WithoutAConfigurationFolderThereAreNoUserFiles) {
  ScratchFolder scratch;
  ScopedEnvironment environment{{"XDG_CONFIG_HOME", nullptr}, {"HOME", nullptr}, {"APPDATA", nullptr}};
  // With all three variables removed there is no root, shown as an empty path.
  ASSERT_EQ(sv::appDataRoot(), fs::path());
  // Nothing lands in the host's working folder.
  const fs::path savedWorkingFolder = fs::current_path();
  // The working folder becomes the scratch root, with preset and settings files planted where a
  // path built from the empty root would resolve.
  fs::current_path(scratch.root());
  ScratchFolder::write(scratch.root() / "Sovrita" / "Presets" / "Here.svp", kHeader + "name=Here\n");
  ScratchFolder::write(scratch.root() / "Sovrita" / "settings.txt", "size=1.5\n");
  const auto before = scratch.snapshot();
  EXPECT_TRUE(scan(sv::appDataRoot()).empty());
  EXPECT_EQ(loadEditorSize(), kDefaultEditorSize);
  sv::UserPreset lead{"Lead", defaultValues(), {}};
  EXPECT_FALSE(saveUserPreset(lead));
  EXPECT_FALSE(saveEditorSize(1.3f));
  // Scanning and loading ignored the planted files, and every save and delete failed.
  EXPECT_FALSE(deleteUserPreset(sv::UserPreset{"Here", defaultValues(), "Here.svp"}));
  // The working folder is put back before the last check.
  fs::current_path(savedWorkingFolder);
  EXPECT_EQ(scratch.snapshot(), before);
}

}  // namespace
