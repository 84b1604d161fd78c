// The preset browser wired to the real preset files in a scratch folder, the
// way the view wires it: the list and the files must always agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plugin/presets/user_preset_files.h"
#include "tests/editor/editor_script.h"
#include "tests/presets/scratch_folder.h"

using namespace sv;

namespace {

namespace fs = std::filesystem;
using edtest::EditorScript;
using sv_test::ScratchFolder;
using Entries = std::vector<std::pair<std::string, fs::path>>;

// Every preset text built here starts with this line; the name and value keys follow it.
const std::string kHeader = "SovritaPreset 1\n";

// A preset file text whose values match no factory preset (Mix 0, the fifth
// value) and differ by Speed.
std::string presetText(const std::string& name, const char* speed) {
  // For example presetText("b", "0.1") gives the header, then "name=b", "v0=0.1" and "v4=0", each
  // on its own line.
  return kHeader + "name=" + name + "\nv0=" + speed + "\nv4=0\n";
}

// Wires the editor's three preset hooks to the file functions on root, as the view does, then
// drops any list already held and reloads it, so the list starts from what scanUserPresets finds
// on disk. Each lambda captures root by value, so the hooks keep their folder after the caller's
// path is gone.
void useFiles(sv::Editor& editor, const fs::path& root) {
  editor.onLoadUserPresets = [root](std::vector<sv::UserPreset>& list) { scanUserPresets(list, root); };
  editor.onSaveUserPreset = [root](sv::UserPreset& preset) { return saveUserPreset(preset, root); };
  editor.onDeleteUserPreset = [root](const sv::UserPreset& preset) { return deleteUserPreset(preset, root); };
  editor.userPresets.clear();
  editor.loadUserPresets();
}

// Name and file pairs, sorted so that two lists compare equal whatever order their entries were
// scanned or added in.
Entries sorted(const std::vector<sv::UserPreset>& list) {
  Entries entries;
  for (const sv::UserPreset& preset : list) entries.emplace_back(preset.name, preset.file);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A fresh scan of the folder, apart from the editor's list, so the list can be checked against the
// files themselves.
Entries onDisk(const fs::path& root) {
  std::vector<sv::UserPreset> list;
  scanUserPresets(list, root);
  return sorted(list);
}

// Copies the preset's values into the editor's parameters through kPresetValueOrder, which gives
// the parameter index of each preset value, so that currentPreset() then finds this entry.
void makeCurrent(sv::Editor& editor, const sv::UserPreset& preset) {
  for (std::int32_t i = 0; i < kPresetValueCount; ++i) {
    editor.values[std::size_t(kPresetValueOrder[i])] = preset.values[std::size_t(i)];
  }
}

// When no entry came from file, records a test failure and falls back to the first entry so the
// test can go on.
const sv::UserPreset& entryFromFile(const sv::Editor& editor, const fs::path& file) {
  for (const sv::UserPreset& preset : editor.userPresets) {
    if (preset.file == file) return preset;
  }
  ADD_FAILURE() << "no entry for " << file;
  return editor.userPresets.front();
}

// Deleting the current preset takes two clicks on Delete in a row.
void deleteCurrent(EditorScript& script) {
  script.click(edtest::kDelete);
  script.click(edtest::kDelete);
}

// Save opens naming; key 13 (Enter) confirms the typed name.
void saveAs(EditorScript& script, const std::string& name) {
  script.click(edtest::kSave);
  script.type(name);
  script.key(13);
}

TEST(EditorPresetFiles, DeleteRemovesTheFileTheEntryWasReadFrom) {
  ScratchFolder scratch;
  ScratchFolder::write(scratch.presets() / "a.svp", presetText("b", "0.1"));
  ScratchFolder::write(scratch.presets() / "b.svp", presetText("c", "0.2"));
  EditorScript script;
  useFiles(script.editor, scratch.root());
  ASSERT_EQ(sorted(script.editor.userPresets), (Entries{{"b", "a.svp"}, {"c", "b.svp"}}));

  makeCurrent(script.editor, entryFromFile(script.editor, "a.svp"));
  // The index just after the factory presets: this entry comes first among the user presets.
  ASSERT_EQ(script.editor.currentPreset(), kFactoryPresetCount);
  deleteCurrent(script);
  EXPECT_FALSE(fs::exists(scratch.presets() / "a.svp"));
  EXPECT_TRUE(fs::exists(scratch.presets() / "b.svp")) << "the preset shown as c survives";
  EXPECT_EQ(sorted(script.editor.userPresets), (Entries{{"c", "b.svp"}}));
  // The list must match a fresh scan, not only the expected pairs.
  EXPECT_EQ(onDisk(scratch.root()), sorted(script.editor.userPresets));
}

TEST(EditorPresetFiles, TwoFilesClaimingOneNameAreBothReachable) {
  ScratchFolder scratch;
  ScratchFolder::write(scratch.presets() / "x.svp", presetText("Lead", "0.1"));
  ScratchFolder::write(scratch.presets() / "y.svp", presetText("Lead", "0.2"));
  EditorScript script;
  useFiles(script.editor, scratch.root());
  // Both files are listed though they claim one name; entries are told apart by their file.
  ASSERT_EQ(script.editor.userPresets.size(), 2u);

  makeCurrent(script.editor, entryFromFile(script.editor, "y.svp"));
  deleteCurrent(script);
  EXPECT_EQ(sorted(script.editor.userPresets), (Entries{{"Lead", "x.svp"}}));
  EXPECT_EQ(onDisk(scratch.root()), sorted(script.editor.userPresets));

  makeCurrent(script.editor, entryFromFile(script.editor, "x.svp"));
  deleteCurrent(script);
  EXPECT_TRUE(script.editor.userPresets.empty());
  // With both deleted, no file is left in the presets folder.
  EXPECT_TRUE(fs::is_empty(scratch.presets()));
}

TEST(EditorPresetFiles, NamesDifferingOnlyInCaseSaveOverOnePreset) {
  ScratchFolder scratch;
  EditorScript script;
  useFiles(script.editor, scratch.root());
  // Mix 0, as in presetText, so the saved values match no factory preset.
  script.editor.values[kParamMix] = 0.0;
  script.editor.values[kParamSpeed] = 0.3;
  saveAs(script, "Verse");
  script.editor.values[kParamSpeed] = 0.7;
  saveAs(script, "VERSE");
  // The second save replaced the first: one entry under the newer name, still in the file named by
  // the first save.
  EXPECT_EQ(sorted(script.editor.userPresets), (Entries{{"VERSE", "Verse.svp"}}));
  EXPECT_EQ(onDisk(scratch.root()), sorted(script.editor.userPresets));
  EXPECT_EQ(script.editor.currentPreset(), kFactoryPresetCount);

  // A new editor reads what this one shows.
  EditorScript next;
  useFiles(next.editor, scratch.root());
  ASSERT_EQ(next.editor.userPresets.size(), 1u);
  // The first preset value is Speed, so the reloaded entry holds the second save's 0.7.
  EXPECT_NEAR(next.editor.userPresets[0].values[0], 0.7, 1e-9);
}

TEST(EditorPresetFiles, ANewNameNeverOverwritesTheFileOfAnotherPreset) {
  ScratchFolder scratch;
  ScratchFolder::write(scratch.presets() / "Duet.svp", presetText("Choir", "0.1"));
  EditorScript script;
  useFiles(script.editor, scratch.root());
  script.editor.values[kParamMix] = 0.0;
  saveAs(script, "Duet");
  // Duet.svp already holds Choir, so the new preset gets Duet (2).svp and Choir's file is left as
  // it was.
  EXPECT_EQ(sorted(script.editor.userPresets), (Entries{{"Choir", "Duet.svp"}, {"Duet", "Duet (2).svp"}}));
  EXPECT_EQ(onDisk(scratch.root()), sorted(script.editor.userPresets));
}

TEST(EditorPresetFiles, RefusedNamesAndFailedSavesAreNeverListed) {
  ScratchFolder scratch;
  EditorScript script;
  useFiles(script.editor, scratch.root());
  // Each name is refused: naming stays open, and key 27 (Escape) closes it before the next try.
  for (const char* name : {"CON", "nul.txt", "COM1", "Verse."}) {
    SCOPED_TRACE(name);
    saveAs(script, name);
    EXPECT_TRUE(script.editor.naming);
    script.key(27);
  }
  EXPECT_TRUE(script.editor.userPresets.empty());
  EXPECT_TRUE(fs::is_empty(scratch.root())) << "nothing was written";

  // A per-user folder that cannot be written: the preset is not listed.
  EditorScript unwritable;
  // A folder under root that does not exist; the check below shows the save did not create it.
  useFiles(unwritable.editor, scratch.root() / "missing");
  saveAs(unwritable, "Lead");
  EXPECT_TRUE(unwritable.editor.userPresets.empty());
  EXPECT_TRUE(fs::is_empty(scratch.root()));
}

}  // namespace
