// The common index space of factory and user presets: values by index,
// stepping through the list and finding the preset the settings match.
#include "plugin/presets/preset_index.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "plugin/presets/factory_presets.h"

using namespace sv;

namespace {

using Values = std::array<double, kPresetValueCount>;

// Positions in kPresetValueOrder.
enum Slot : size_t {
  kSpeed = 0,
  kMix = 4,
  kHarmony = 6,
  kHarmonySteps = 7,
  kCharacter = 8,
  kCharacterAmount = 9,
  kStutter = 10,
  kStutterRate = 11,
};

// Copies the twelve normalised values of a factory preset into an array that the cases can alter.
Values factory(int32_t index) {
  Values values{};
  factoryPresetValues(index, values.data());
  return values;
}

// Takes the array by value, so the source stays unchanged and calls can be nested to change two
// slots.
Values with(Values values, size_t slot, double value) {
  values[slot] = value;
  return values;
}

// Builds a user preset from a name and values only; any further member keeps its default.
sv::UserPreset user(const char* name, const Values& values) { return {name, values}; }

// A factory preset matches while ignoring switched-off sections. Character Amount counts only
// while Character is on, and Stutter Rate only while Stutter is on. Harmony Steps counts only
// while Harmony is at least half a percent. Every other value must lie within a small tolerance.
TEST(PresetIndex, MatchSkipsOnlyTheComparisonsOfSwitchedOffSections) {
  const int32_t robotCrush = findFactoryPreset("Robot Crush");
  const int32_t softDuet = findFactoryPreset("Soft Duet");
  const int32_t chop = findFactoryPreset("Chop 1/32");
  struct Case {
    const char* what;
    Values current;
    int32_t expected;
  };
  // The two Mix cases bracket a tolerance of about 0.004 around Default's Mix of 1.0: 0.9961 still
  // matches, 0.9959 does not.
  const Case cases[] = {
      {"Default exactly", factory(0), 0},
      {"Character Amount moved while Character is Off", with(factory(0), kCharacterAmount, 0.93), 0},
      {"Character Amount moved while Character is on", with(factory(robotCrush), kCharacterAmount, 0.5), kNoPreset},
      {"Stutter Rate moved while Stutter is Off", with(factory(0), kStutterRate, 0.0), 0},
      {"Stutter Rate moved while Stutter is on", with(factory(chop), kStutterRate, 0.6), kNoPreset},
      {"Harmony Steps moved while Harmony is 0", with(factory(0), kHarmonySteps, 0.0), 0},
      {"Harmony Steps moved while Harmony is under half a percent",
       with(with(factory(0), kHarmony, 0.003), kHarmonySteps, 1.0), 0},
      {"Harmony Steps moved while Harmony is up", with(factory(softDuet), kHarmonySteps, 1.0), kNoPreset},
      {"Character turned on in Default", with(factory(0), kCharacter, 0.5), kNoPreset},
      {"Mix just inside the tolerance", with(factory(0), kMix, 1.0 - 0.0039), 0},
      {"Mix just outside the tolerance", with(factory(0), kMix, 1.0 - 0.0041), kNoPreset},
      {"a later factory preset", factory(robotCrush), robotCrush},
      {"the last factory preset", factory(chop), chop},
  };
  for (const Case& c : cases) {
    // An empty user list leaves only the factory table to match against.
    EXPECT_EQ(matchPreset(c.current.data(), {}), c.expected) << c.what;
  }
}

// User presets take the indices after the factory table, kFactoryPresetCount + i for the i-th.
// They are compared on all twelve values, with no section skipped. Factory presets are checked
// first, so a user copy of a factory preset reports the factory index.
TEST(PresetIndex, UserPresetsMatchOnAllTwelveValuesAfterTheFactoryPresets) {
  const int32_t octaveAngel = findFactoryPreset("Octave Angel");
  // slow differs from Default in Speed and Character Amount, and slower differs from slow only in
  // Speed, so each case tells them apart.
  const Values slow = with(with(factory(0), kSpeed, 0.5), kCharacterAmount, 0.9);
  const Values slower = with(slow, kSpeed, 0.7);
  const std::vector<sv::UserPreset> users = {
      user("Angel Copy", factory(octaveAngel)),
      user("Slow", slow),
      user("Slower", slower),
  };
  struct Case {
    const char* what;
    Values current;
    int32_t expected;
  };
  const Case cases[] = {
      {"a user preset equal to a factory preset reports the factory index", factory(octaveAngel), octaveAngel},
      {"second user preset", slow, kFactoryPresetCount + 1},
      {"third user preset", slower, kFactoryPresetCount + 2},
      // Character is Off in both, yet user presets compare Character Amount too.
      {"user preset with another Character Amount", with(slow, kCharacterAmount, 0.2), kNoPreset},
      {"user preset with Stutter Rate moved", with(slow, kStutterRate, 0.0), kNoPreset},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchPreset(c.current.data(), users), c.expected) << c.what;
  }
}

// The list is the factory table followed by userCount user presets, and stepping wraps at both
// ends. From kNoPreset, +1 goes to the first preset and -1 to the very last. With 3 user presets
// that last one is kFactoryPresetCount + 2.
TEST(PresetIndex, SteppingWrapsOverFactoryAndUserPresets) {
  const int32_t last = kFactoryPresetCount - 1;
  struct Case {
    int32_t current;
    int32_t direction;
    int32_t userCount;
    int32_t expected;
  };
  const Case cases[] = {
      {0, -1, 0, last},                     // Default back to "Chop 1/32"
      {0, -1, 3, kFactoryPresetCount + 2},  // Default back to the third user preset
      {last, +1, 0, 0},
      {last, +1, 3, kFactoryPresetCount},
      {kFactoryPresetCount + 2, +1, 3, 0},
      {5, +1, 3, 6},
      {5, -1, 0, 4},
      {kNoPreset, +1, 0, 0},
      {kNoPreset, +1, 3, 0},
      {kNoPreset, -1, 0, last},
      {kNoPreset, -1, 3, kFactoryPresetCount + 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stepPreset(c.current, c.direction, c.userCount), c.expected)
        << "from " << c.current << " by " << c.direction << " with " << c.userCount << " user presets";
  }
}

TEST(PresetIndex, ValuesComeFromTheFactoryTableOrTheUserList) {
  Values mine{};
  // mine holds 0.05, 0.10, …, 0.60, a distinct value per slot, so a value read from the wrong slot
  // shows up.
  for (size_t i = 0; i < mine.size(); ++i) mine[i] = 0.05 * double(i + 1);
  // Index kFactoryPresetCount is First, kFactoryPresetCount + 1 is Mine, and kFactoryPresetCount +
  // 2 lies past the list.
  const std::vector<sv::UserPreset> users = {user("First", factory(3)), user("Mine", mine)};
  struct Case {
    const char* what;
    int32_t index;
    Values expected;
  };
  const Case cases[] = {
      {"factory", 14, factory(14)},
      {"second user preset", kFactoryPresetCount + 1, mine},
      {"past the user list gives Default", kFactoryPresetCount + 2, factory(0)},
      {"no preset gives Default", kNoPreset, factory(0)},
  };
  for (const Case& c : cases) {
    Values out{};
    // Any index that names no preset, including kNoPreset, fills out with Default's values.
    presetValues(c.index, users, out.data());
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

}  // namespace
