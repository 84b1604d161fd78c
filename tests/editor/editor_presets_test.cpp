// The editor's preset browser: naming, saving, stepping, deleting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/editor/editor_preset_names.h"
#include "plugin/presets/preset_index.h"
#include "tests/editor/editor_script.h"

using namespace sv;

namespace {

using edtest::EditorScript;
using Lines = std::vector<std::string>;

// A user preset that no factory preset equals (Mix 0 is in none of them).
sv::UserPreset userPreset(const std::string& name, double speed = 0.2) {
  sv::UserPreset preset;
  preset.name = name;
  preset.values = {speed, 8.0 / 21.0, 0.5, 1.0, 0.0, 2.0 / 3.0, 0.0, 9.0 / 14.0, 0.0, 0.5, 0.0, 0.6};
  return preset;
}

std::vector<std::string> names(const sv::Editor& editor) {
  std::vector<std::string> out;
  for (const sv::UserPreset& preset : editor.userPresets) out.push_back(preset.name);
  return out;
}

// Makes the current values those of a preset (as if it had been loaded).
void loadValues(sv::Editor& editor, const sv::UserPreset& preset) {
  for (std::int32_t i = 0; i < kPresetValueCount; ++i) {
    editor.values[std::size_t(kPresetValueOrder[i])] = preset.values[std::size_t(i)];
  }
}

// ------------------------------------------------------------- naming

TEST(EditorNaming, ProposesTheSmallestFreeNumberOrTheCurrentUserPreset) {
  // Numbers 1 and 3 are taken, so the proposal fills the gap with the smallest free number, 2.
  EditorScript script(1.0f, {userPreset("My Preset 1", 0.1), userPreset("My Preset 3", 0.3)});
  script.click(edtest::kSave);
  EXPECT_TRUE(script.editor.naming);
  EXPECT_TRUE(script.editor.namingFresh);
  EXPECT_EQ(script.editor.nameText, "My Preset 2");

  // Key 27 (Escape) closes the field; loading the second entry's values makes "My Preset 3"
  // current, and Save then proposes that preset's own name instead of a number.
  script.key(27);
  loadValues(script.editor, script.editor.userPresets[1]);
  script.click(edtest::kSave);
  EXPECT_EQ(script.editor.nameText, "My Preset 3");
}

// While the proposal is fresh, the first typed character replaces the whole proposal rather than
// being appended to it.
TEST(EditorNaming, ProposalIsReplacedByTypingAndEmptiedByBackspace) {
  EditorScript script;
  script.click(edtest::kSave);
  script.type("Lead");
  EXPECT_EQ(script.editor.nameText, "Lead");
  EXPECT_FALSE(script.editor.namingFresh);
  // Key 8 is backspace; once the text is no longer fresh it removes just the last character.
  script.key(8);
  EXPECT_EQ(script.editor.nameText, "Lea");

  script.key(27);
  script.click(edtest::kSave);
  // A backspace on a fresh proposal empties it whole and ends the fresh state, so the later "V" is
  // typed into an empty field.
  script.key(8);
  EXPECT_EQ(script.editor.nameText, "");
  EXPECT_FALSE(script.editor.namingFresh);
  script.key(8);  // nothing left to remove
  script.type("V");
  EXPECT_EQ(script.editor.nameText, "V");
}

// applyPresetNameKey edits the text and the fresh flag in place, as the editor does for every
// WM_CHAR key while naming.
TEST(EditorNaming, KeepsPrintableFileNameCharactersUpToTwenty) {
  std::string text;
  bool fresh = false;
  // The quote, asterisk, slash, colon, angle brackets, question mark, backslash and bar are
  // dropped; the letters and the space stay.
  for (const char c : std::string("a\"*/:<>?\\|b c")) sv::applyPresetNameKey(text, fresh, c);
  // Tab, newline, DEL, a value above 127 and a negative value are all ignored, which leaves "ab
  // c".
  for (const int c : {9, 10, 127, 200, -3}) sv::applyPresetNameKey(text, fresh, c);
  EXPECT_EQ(text, "ab c");

  // Thirty more x's stop at kPresetNameMaxChars: the existing text and the first x's are kept, and
  // the extra keys are dropped rather than shifted in.
  for (int i = 0; i < 30; ++i) sv::applyPresetNameKey(text, fresh, 'x');
  EXPECT_EQ(text.size(), sv::kPresetNameMaxChars);
  EXPECT_EQ(text.substr(0, 5), "ab cx");

  // While fresh, a forbidden printable character still clears the proposal.
  std::string proposal = "My Preset 1";
  bool isFresh = true;
  sv::applyPresetNameKey(proposal, isFresh, '?');
  EXPECT_EQ(proposal, "");
  EXPECT_FALSE(isFresh);
  // ... but a key outside the printable range does not.
  proposal = "My Preset 1";
  isFresh = true;
  sv::applyPresetNameKey(proposal, isFresh, 9);
  EXPECT_EQ(proposal, "My Preset 1");
  EXPECT_TRUE(isFresh);
}

TEST(EditorNaming, ReturnSavesTheTrimmedNameWithTheCurrentValues) {
  EditorScript script;
  // The Mix change is what the saved preset must carry in its values.
  script.editor.values[kParamMix] = 0.25;
  script.click(edtest::kSave);
  script.type("  Lead  ");
  // Return (13) trims the surrounding spaces before saving, so the save hook logs "Lead" and not "
  // Lead  ".
  script.key(13);
  EXPECT_FALSE(script.editor.naming);
  EXPECT_EQ(script.take(), (Lines{"save Lead"}));
  ASSERT_EQ(names(script.editor), (Lines{"Lead"}));
  EXPECT_EQ(script.editor.userPresets[0].values[4], 0.25) << "Mix is the fifth preset value";
  // User presets are indexed after the factory ones, so the first user entry is
  // kFactoryPresetCount, and it is current because the values were just saved from the editor.
  EXPECT_EQ(script.editor.currentPreset(), kFactoryPresetCount);
}

TEST(EditorNaming, OkButtonSavesAndANameOfSpacesSavesNothing) {
  EditorScript script;
  script.click(edtest::kSave);
  script.type("Duet");
  script.click(edtest::kSave);  // now reading "OK"
  EXPECT_EQ(script.take(), (Lines{"save Duet"}));

  script.click(edtest::kSave);
  // Three spaces trim to an empty name: Return closes the field and never calls the save hook.
  script.type("   ");
  script.key(13);
  EXPECT_FALSE(script.editor.naming);
  EXPECT_TRUE(script.take().empty());
  EXPECT_EQ(names(script.editor), (Lines{"Duet"}));
}

TEST(EditorNaming, SavingAnExistingNameOverwritesIt) {
  // Saving under a listed name replaces that entry's values in place instead of adding a second
  // entry, and the other entry keeps its speed of 0.1.
  EditorScript script(1.0f, {userPreset("Lead", 0.1), userPreset("Pad", 0.3)});
  script.editor.values[kParamSpeed] = 0.7;
  script.click(edtest::kSave);
  script.type("Pad");
  script.key(13);
  EXPECT_EQ(names(script.editor), (Lines{"Lead", "Pad"}));
  EXPECT_EQ(script.editor.userPresets[1].values[0], 0.7);
  EXPECT_EQ(script.editor.userPresets[0].values[0], 0.1);
}

TEST(EditorNaming, NamesNoFileCanCarryKeepTheFieldOpen) {
  // The same rule as the preset files: a trailing dot, or a Windows device
  // name in any letter case, with or without an extension.
  for (const char* name : {"Verse.", "CON", "con", "Nul.txt", "AUX", "prn", "COM1", "lpt9", "CON .txt", "Lpt0.x"}) {
    SCOPED_TRACE(name);
    EditorScript script;
    script.click(edtest::kSave);
    script.type(name);
    script.key(13);
    EXPECT_TRUE(script.editor.naming);
    EXPECT_EQ(script.editor.nameText, name) << "the text stays to be mended";
    script.click(edtest::kSave);  // OK refuses it too
    EXPECT_TRUE(script.editor.naming);
    EXPECT_TRUE(script.take().empty()) << "nothing is handed to the files";
    EXPECT_TRUE(script.editor.userPresets.empty());
    // Mending the name saves it.
    for (std::size_t i = 0; i < std::string(name).size(); ++i) script.key(8);
    script.type("Mended");
    script.key(13);
    EXPECT_FALSE(script.editor.naming);
    EXPECT_EQ(script.take(), (Lines{"save Mended"}));
  }
}

TEST(EditorNaming, AFailedSaveListsNothing) {
  EditorScript script(1.0f, {userPreset("Lead", 0.1)});
  // With the hook failing, each attempt still calls it once, but the field stays open and the list
  // is left as it was, whether the name is new (Pad) or already listed (Lead).
  script.filesWork = false;
  script.editor.values[kParamSpeed] = 0.7;
  for (const char* name : {"Pad", "Lead"}) {
    SCOPED_TRACE(name);
    script.click(edtest::kSave);
    script.type(name);
    script.key(13);
    EXPECT_EQ(script.take(), (Lines{"save " + std::string(name)}));
    EXPECT_TRUE(script.editor.naming);
    EXPECT_EQ(names(script.editor), (Lines{"Lead"}));
    EXPECT_EQ(script.editor.userPresets[0].values[0], 0.1) << "the stored values stay listed";
    // Escape closes the field before the next name is tried.
    script.key(27);
  }
}

// Names are matched without regard to case: VERSE is the listed Verse, so the hook receives
// Verse's file path, and the entry takes both the new spelling and the new values.
TEST(EditorNaming, NamesDifferingOnlyInCaseAreOnePreset) {
  EditorScript script(1.0f, {userPreset("Pad", 0.3), userPreset("Verse", 0.1)});
  script.editor.userPresets[1].file = "Verse.svp";
  sv::UserPreset handedOver;
  // Replaces the recording hook to capture the preset exactly as handed over, file field included.
  script.editor.onSaveUserPreset = [&handedOver](sv::UserPreset& preset) {
    handedOver = preset;
    return true;
  };
  script.editor.values[kParamSpeed] = 0.7;
  script.click(edtest::kSave);
  script.type("VERSE");
  script.key(13);
  EXPECT_EQ(handedOver.name, "VERSE");
  EXPECT_EQ(handedOver.file, std::filesystem::path("Verse.svp")) << "saved over the listed preset's file";
  EXPECT_EQ(names(script.editor), (Lines{"Pad", "VERSE"}));
  EXPECT_EQ(script.editor.userPresets[1].values[0], 0.7);
  EXPECT_EQ(script.editor.userPresets[1].file, std::filesystem::path("Verse.svp"));

  // And the proposal skips numbers taken in another letter case.
  EditorScript proposing(1.0f, {userPreset("my preset 1", 0.1)});
  proposing.click(edtest::kSave);
  EXPECT_EQ(proposing.editor.nameText, "My Preset 2");
}

// Sorting uses plain byte comparison, so the upper-case names (A is 65, B is 66) come before the
// lower-case ones (a is 97).
TEST(EditorNaming, ListIsSortedInByteOrder) {
  EditorScript script;
  for (const char* name : {"zeta", "Alpha", "a", "B"}) {
    script.click(edtest::kSave);
    script.type(name);
    script.key(13);
  }
  EXPECT_EQ(names(script.editor), (Lines{"Alpha", "B", "a", "zeta"}));
}

TEST(EditorNaming, EscapeOrAClickElsewhereAbandonsIt) {
  // Each case opens the field, types a name, then leaves either by Escape or by a click outside
  // the field; none of them may save.
  struct Case {
    const char* what;
    bool useEscape;
    edtest::Point click;
  };
  const Case cases[] = {
      {"escape", true, {}},
      {"empty space", false, edtest::kEmpty},
      {"another control", false, edtest::kLowLatency},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorScript script;
    script.click(edtest::kSave);
    script.type("Gone");
    if (c.useEscape) {
      script.key(27);
    } else {
      script.click(c.click);
    }
    EXPECT_FALSE(script.editor.naming);
    EXPECT_TRUE(script.editor.userPresets.empty());
    // rfind with position 0 tests whether a line starts with "save"; other lines, such as the
    // low-latency click's edit gesture, are allowed.
    for (const std::string& line : script.take()) EXPECT_NE(line.rfind("save", 0), 0u) << line;
  }
}

TEST(EditorNaming, NameFieldReplacesThePresetSelector) {
  EditorScript script;
  script.click(edtest::kSave);
  // A frame rebuilds the hit areas, so the name field's area now covers the point where the preset
  // up-arrow was.
  script.frame();
  const sv::HitArea* field = script.hitAt(edtest::kPresetUp);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->id, sv::kHitNameField);
  script.click(edtest::kPresetUp);  // a click into the field keeps the naming
  EXPECT_TRUE(script.editor.naming);
  EXPECT_TRUE(script.take().empty());
  script.type("G");
  EXPECT_EQ(script.editor.nameText, "G") << "G types a letter while naming";
}

// ------------------------------------------------------------- stepping

struct StepCase {
  const char* what;
  int userPresets;
  std::int32_t from;  // kNoPreset for values that match nothing
  // +1 clicks the up arrow (forward) and -1 clicks the down arrow (back).
  int direction;
  std::int32_t expected;
};

TEST(EditorPresetStepping, WrapsOverFactoryAndUserPresets) {
  // In these cases 22 is the last factory entry and 23 the first user one, so with three user
  // presets the list ends at 25. Stepping wraps at both ends, and from values that match nothing,
  // forward goes to entry 0 and back goes to the last entry.
  const StepCase cases[] = {
      {"custom forward", 0, kNoPreset, +1, 0},
      {"custom back, no user presets", 0, kNoPreset, -1, 22},
      {"custom back, three user presets", 3, kNoPreset, -1, 25},
      {"custom forward with user presets", 3, kNoPreset, +1, 0},
      {"default back", 0, 0, -1, 22},
      {"default back, user presets", 3, 0, -1, 25},
      {"last factory forward", 3, 22, +1, 23},
      {"last user forward", 3, 25, +1, 0},
      {"first user back", 3, 23, -1, 22},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<sv::UserPreset> presets;
    for (int i = 0; i < c.userPresets; ++i) presets.push_back(userPreset("User " + std::to_string(i), 0.1 * (i + 1)));
    EditorScript script(1.0f, presets);
    if (c.from == kNoPreset) {
      // A Mix of 0.37 matches no preset, so currentPreset() reports kNoPreset.
      script.editor.values[kParamMix] = 0.37;
    } else {
      double values[kPresetValueCount];
      // presetValues fills the values of entry c.from, whether factory or user, in preset order;
      // the loop then spreads them to their parameters, as loadValues does.
      presetValues(c.from, script.editor.userPresets, values);
      for (std::int32_t i = 0; i < kPresetValueCount; ++i) {
        script.editor.values[std::size_t(kPresetValueOrder[i])] = values[i];
      }
    }
    ASSERT_EQ(script.editor.currentPreset(), c.from);
    script.click(c.direction > 0 ? edtest::kPresetUp : edtest::kPresetDown);
    EXPECT_EQ(script.editor.currentPreset(), c.expected);
  }
}

TEST(EditorPresetStepping, BoxAndWheelStepForward) {
  EditorScript script;
  ASSERT_EQ(script.editor.currentPreset(), 0);
  // A click on the box steps forward by one. The wheel steps by its notch count, and a negative
  // count steps back, even over the down arrow.
  script.click(edtest::kPresetBox);
  EXPECT_EQ(script.editor.currentPreset(), 1);
  script.wheel(edtest::kPresetBox, 2.0f);
  EXPECT_EQ(script.editor.currentPreset(), 3);
  script.wheel(edtest::kPresetDown, -1.0f);
  EXPECT_EQ(script.editor.currentPreset(), 2);
}

TEST(EditorPresetStepping, ApplyEditsThePresetValuesSnappedAndNothingElse) {
  sv::UserPreset offGrid = userPreset("Off grid");
  offGrid.values[1] = 0.34;  // Shift between two steps
  offGrid.values[2] = 1.2;   // Formant beyond the range
  // The off-grid preset is the only user entry, so stepping back from Custom reaches it.
  EditorScript script(1.0f, {offGrid});
  script.editor.values[kParamKey] = 5.0 / 11.0;
  script.editor.values[kParamScale] = 1.0 / 9.0;
  script.editor.values[kParamDetune] = 0.3;
  script.editor.values[kParamLowLatency] = 1.0;
  script.editor.values[kParamMix] = 0.37;
  const auto before = script.editor.values;

  script.click(edtest::kPresetDown);  // from Custom back to the last entry
  // Shift 0.34 is snapped to the nearer step, 7/21 (about 0.333), and Formant 1.2 is clamped to
  // 1.0.
  EXPECT_EQ(script.editor.values[kParamShift], 7.0 / 21.0);
  EXPECT_EQ(script.editor.values[kParamFormant], 1.0);
  EXPECT_EQ(script.editor.values[kParamHarmonySteps], 9.0 / 14.0);
  // Key, Scale, Low Latency, Detune and Glitch Hold are not preset values, so applying the preset
  // leaves them as they were.
  for (const std::int32_t untouched : {kParamKey, kParamScale, kParamLowLatency, kParamDetune, kParamGlitchHold}) {
    EXPECT_EQ(script.editor.values[std::size_t(untouched)], before[std::size_t(untouched)]) << untouched;
  }
  // One complete gesture per preset value, in preset order.
  const Lines lines = script.take();
  // Each preset value yields a begin, a perform and an end line, which makes three lines per
  // value.
  ASSERT_EQ(lines.size(), std::size_t(3 * kPresetValueCount));
  for (std::int32_t i = 0; i < kPresetValueCount; ++i) {
    const std::string id = std::to_string(kPresetValueOrder[i]);
    EXPECT_EQ(lines[std::size_t(3 * i)], "begin " + id);
    EXPECT_EQ(lines[std::size_t(3 * i + 1)].rfind("perform " + id + " ", 0), 0u);
    EXPECT_EQ(lines[std::size_t(3 * i + 2)], "end " + id);
  }
}

TEST(EditorPresetStepping, FactoryPresetSetsItsNormalisedValues) {
  EditorScript script;
  const std::int32_t octaveAngel = findFactoryPreset("Octave Angel");
  // Steps forward from the default until the named preset is current. The loop is bounded by the
  // factory count, so a name that is never reached cannot make it loop forever.
  for (int i = 0; i < kFactoryPresetCount && script.editor.currentPreset() != octaveAngel; ++i) {
    script.click(edtest::kPresetUp);
  }
  ASSERT_EQ(script.editor.currentPreset(), octaveAngel);
  // Harmony is compared within a tolerance; the other two values must match exactly.
  EXPECT_NEAR(script.editor.values[kParamHarmony], 0.45, 1e-12);
  EXPECT_EQ(script.editor.values[kParamHarmonySteps], 1.0);
  EXPECT_EQ(script.editor.values[kParamKey], 1.0 / 11.0);
}

// ------------------------------------------------------------- delete

TEST(EditorPresetDelete, SecondPressWithinThreeSecondsDeletes) {
  EditorScript script(1.0f, {userPreset("Lead", 0.1), userPreset("Pad", 0.3)});
  // Loading Lead's values makes it current, and the next frame then lays out the DELETE area.
  loadValues(script.editor, script.editor.userPresets[0]);
  script.frame();
  ASSERT_NE(script.hitAt(edtest::kDelete), nullptr);

  // The first press only arms the three-second confirmation and calls no hook.
  script.click(edtest::kDelete);
  EXPECT_EQ(script.editor.deleteTimer, 3.0f);
  EXPECT_TRUE(script.take().empty());
  // A tenth of a second later, still inside the window, the second press calls the delete hook,
  // and the entry goes.
  script.update(-1.0f, 0.0f, 0.1f);
  script.click(edtest::kDelete);
  EXPECT_EQ(script.take(), (Lines{"delete Lead"}));
  EXPECT_EQ(names(script.editor), (Lines{"Pad"}));
  EXPECT_EQ(script.editor.deleteTimer, 0.0f);
  script.frame();
  EXPECT_EQ(script.hitAt(edtest::kDelete), nullptr) << "the values no longer match a user preset";
}

TEST(EditorPresetDelete, AFileThatStaysKeepsItsEntry) {
  EditorScript script(1.0f, {userPreset("Lead", 0.1)});
  // The delete hook fails here: the entry stays, yet the timer is still cleared, so the next press
  // starts a new confirmation.
  script.filesWork = false;
  loadValues(script.editor, script.editor.userPresets[0]);
  script.click(edtest::kDelete);
  script.click(edtest::kDelete);
  EXPECT_EQ(script.take(), (Lines{"delete Lead"}));
  EXPECT_EQ(names(script.editor), (Lines{"Lead"}));
  EXPECT_EQ(script.editor.deleteTimer, 0.0f) << "a new press asks again";
}

TEST(EditorPresetDelete, ConfirmationRunsOutAfterThreeSeconds) {
  EditorScript script(1.0f, {userPreset("Lead")});
  loadValues(script.editor, script.editor.userPresets[0]);
  script.click(edtest::kDelete);
  // Thirty-one frames of 0.1 s pass the three seconds; the timer stops at zero instead of going
  // negative.
  for (int i = 0; i < 31; ++i) script.update(-1.0f, 0.0f, 0.1f);
  EXPECT_EQ(script.editor.deleteTimer, 0.0f);
  script.click(edtest::kDelete);
  EXPECT_EQ(script.editor.deleteTimer, 3.0f) << "asks again";
  EXPECT_EQ(names(script.editor), (Lines{"Lead"}));
  EXPECT_TRUE(script.take().empty());
}

TEST(EditorPresetDelete, StartingToNameOrSteppingCancelsTheConfirmation) {
  EditorScript script(1.0f, {userPreset("Lead")});
  loadValues(script.editor, script.editor.userPresets[0]);
  script.click(edtest::kDelete);
  // Stepping changes the current preset and clears the timer.
  script.click(edtest::kPresetUp);
  EXPECT_EQ(script.editor.deleteTimer, 0.0f);

  // Stepping changed the values, so Lead's values are loaded again before the timer is re-armed.
  loadValues(script.editor, script.editor.userPresets[0]);
  script.click(edtest::kDelete);
  script.click(edtest::kSave);
  EXPECT_EQ(script.editor.deleteTimer, 0.0f);
  script.frame();
  EXPECT_EQ(script.hitAt(edtest::kDelete), nullptr) << "no DELETE while naming";
}

TEST(EditorPresetDelete, PressWithoutAUserPresetCurrentDoesNothing) {
  EditorScript script(1.0f, {userPreset("Lead")});
  loadValues(script.editor, script.editor.userPresets[0]);
  script.click(edtest::kDelete);
  script.editor.values[kParamMix] = 0.9;  // changed before the second press reached the button
  // deletePressed is called directly, bypassing the hit areas; the editor itself finds that no
  // user preset is current, disarms the timer and deletes nothing.
  script.editor.deletePressed();
  EXPECT_EQ(names(script.editor), (Lines{"Lead"}));
  EXPECT_EQ(script.editor.deleteTimer, 0.0f);
  EXPECT_TRUE(script.take().empty());
}

}  // namespace
