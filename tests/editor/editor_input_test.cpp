// The editor's hit areas, mouse and key handling, as its window drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/editor/editor_script.h"

using namespace sv;

namespace {

using edtest::EditorScript;
using edtest::knob;
using edtest::Point;
using Lines = std::vector<std::string>;

// Most scripts run at a size whose scale is not a whole number, so that the
// pixel -> layout conversion is exercised everywhere.
constexpr float kOddSize = 1.15f;

// ------------------------------------------------------------- hit areas

struct HitCase {
  // Label handed to SCOPED_TRACE, so a failure inside the loop names the case that failed.
  const char* what;
  Point point;
  // Expected area fields: value is -1 for a StepDown arrow, 1 for a StepUp arrow and 0 for every
  // other kind in the table below.
  sv::HitKind kind;
  // Either a parameter index or one of the sentinels kHitPresetSelector or kHitNoParam, for areas
  // that carry no parameter.
  std::int32_t id;
  std::int32_t value;
};

// Where areas overlap, the first one in the hit list wins. The last two cases sit two units apart
// on either side of the GLITCH button's lower edge, so moving that edge or reordering the areas
// breaks them.
TEST(EditorHits, FirstAreaContainingThePointDecides) {
  const HitCase cases[] = {
      {"key step down", edtest::kKeyDown, sv::HitKind::StepDown, kParamKey, -1},
      {"key box", edtest::kKeyBox, sv::HitKind::SelectorBox, kParamKey, 0},
      {"scale step up", {809.0f, 53.0f}, sv::HitKind::StepUp, kParamScale, 1},
      {"preset box", edtest::kPresetBox, sv::HitKind::SelectorBox, sv::kHitPresetSelector, 0},
      {"preset step up", edtest::kPresetUp, sv::HitKind::StepUp, sv::kHitPresetSelector, 1},
      {"character step down", edtest::kCharacterDown, sv::HitKind::StepDown, kParamCharacter, -1},
      {"save", edtest::kSave, sv::HitKind::Save, sv::kHitNoParam, 0},
      {"size", edtest::kSize, sv::HitKind::Size, sv::kHitNoParam, 0},
      {"midi notes", edtest::kMidiNotes, sv::HitKind::MidiNotes, kParamMidiNotes, 0},
      {"stutter step up", edtest::kStutterUp, sv::HitKind::StepUp, kParamStutter, 1},
      {"rate box", edtest::kRateBox, sv::HitKind::SelectorBox, kParamStutterRate, 0},
      {"glitch", edtest::kGlitch, sv::HitKind::Glitch, kParamGlitchHold, 0},
      {"low latency", edtest::kLowLatency, sv::HitKind::Toggle, kParamLowLatency, 0},
      {"dancer pop-out", edtest::kDancerPopOut, sv::HitKind::Dancer, sv::kHitNoParam, 0},
      {"learn", edtest::kLearn, sv::HitKind::Learn, sv::kHitNoParam, 0},
      {"speed knob", knob(kParamSpeed), sv::HitKind::Knob, kParamSpeed, 0},
      {"output knob caption", {knob(kParamOutput).x, 604.0f + 29.0f + 30.0f}, sv::HitKind::Knob, kParamOutput, 0},
      {"steps knob", knob(kParamHarmonySteps), sv::HitKind::Knob, kParamHarmonySteps, 0},
      // The HARMONY knob's area reaches up into the GLITCH button; the button is listed first.
      {"glitch over harmony knob", {668.0f, 425.0f}, sv::HitKind::Glitch, kParamGlitchHold, 0},
      {"harmony knob below glitch", {668.0f, 427.0f}, sv::HitKind::Knob, kParamHarmony, 0},
  };
  // Points in the table are layout units that hitAt takes directly. Running at 1.15 checks that
  // they still land on the same areas when the scale is not a whole number.
  EditorScript script(kOddSize);
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const sv::HitArea* hit = script.hitAt(c.point);
    // ASSERT returns from the whole test, so any cases after a missing hit are skipped rather than
    // dereferencing null.
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, c.kind);
    EXPECT_EQ(hit->id, c.id);
    EXPECT_EQ(hit->value, c.value);
  }
  // A point outside every area gives null, not a fallback area.
  EXPECT_EQ(script.hitAt(edtest::kEmpty), nullptr);
  EXPECT_EQ(script.hitAt(edtest::kDelete), nullptr) << "DELETE exists only while a user preset is current";
}

// While a list is open, its items and a single catch-all area stand in for the normal hit list.
TEST(EditorHits, DropdownListsReplaceEveryOtherArea) {
  EditorScript script;
  script.click(edtest::kKeyBox);
  ASSERT_EQ(script.editor.dropdown, sv::kDropdownKey);
  // Item i of the key list sits in column i mod 4, row i div 4.
  const sv::HitArea* e = script.hitAt({398.0f + 38.5f * 0.5f, 84.0f + 30.0f * 1.5f});  // item 4
  // Item 4 lies at column 0, row 1 of the 38.5 × 30 grid starting at 398, 84, since 4 mod 4 = 0
  // and 4 div 4 = 1.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, sv::HitKind::DropdownItem);
  EXPECT_EQ(e->value, 4);
  // Centre of column 3, row 2: 2 × 4 + 3 = 11.
  const sv::HitArea* b = script.hitAt({398.0f + 38.5f * 3.5f, 84.0f + 30.0f * 2.5f});  // item 11
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->value, 11);
  // The knob under this point is covered: any point outside the list resolves to CloseDropdown.
  const sv::HitArea* elsewhere = script.hitAt(knob(kParamSpeed));
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_EQ(elsewhere->kind, sv::HitKind::CloseDropdown);

  // Escape (27) closes the key list so the scale box can be clicked normally.
  script.key(27);
  script.click(edtest::kScaleBox);
  ASSERT_EQ(script.editor.dropdown, sv::kDropdownScale);
  // Scale rows are 26 units high, so y = 84 + 26 × 9.5 is the centre of row 9.
  const sv::HitArea* last = script.hitAt({700.0f, 84.0f + 26.0f * 9.5f});
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->kind, sv::HitKind::DropdownItem);
  // Dropdown items carry the owning parameter in id and the item index in value.
  EXPECT_EQ(last->id, kParamScale);
  EXPECT_EQ(last->value, 9);
}

TEST(EditorHits, DancerButtonMovesWithTheDancer) {
  EditorScript script;
  // take() returns and clears the lines logged since the previous call, so each check sees only
  // this click's output.
  script.click(edtest::kDancerPopOut);
  EXPECT_EQ(script.take(), (Lines{"dancer 1"}));
  // Areas are laid out again only on a frame. After this frame, nothing is left at the old pop-out
  // position.
  script.frame();
  EXPECT_EQ(script.hitAt(edtest::kDancerPopOut), nullptr);
  script.click(edtest::kDancerBringBack);
  EXPECT_EQ(script.take(), (Lines{"dancer 0"}));
  // Bringing the dancer back leaves no hovered area.
  EXPECT_EQ(script.editor.hover, -1);
}

// paramAt returns a parameter id only for controls that edit one. GLITCH returns -1 here even
// though its hit area carries kParamGlitchHold.
TEST(EditorHits, ParamAtNamesOnlyParameterControls) {
  struct Case {
    Point point;
    std::int32_t id;
  };
  const Case cases[] = {
      {knob(kParamFormant), kParamFormant},   {edtest::kKeyDown, kParamKey},
      {edtest::kScaleBox, kParamScale},       {edtest::kRateBox, kParamStutterRate},
      {edtest::kLowLatency, kParamLowLatency}, {edtest::kPresetBox, -1},
      {edtest::kPresetUp, -1},                {edtest::kGlitch, -1},
      {edtest::kSave, -1},                    {edtest::kEmpty, -1},
      {edtest::kMidiNotes, kParamMidiNotes},  {edtest::kLearn, -1},
  };
  EditorScript script(kOddSize);
  for (const Case& c : cases) {
    // paramAt takes window pixels, unlike hitAt, so each layout point is multiplied by the 1.15
    // scale first.
    EXPECT_EQ(script.editor.paramAt(c.point.x * kOddSize, c.point.y * kOddSize), c.id)
        << "at " << c.point.x << ", " << c.point.y;
  }
}

TEST(EditorHits, CanvasWithoutScaleCountsAsScaleOne) {
  EditorScript script;
  // A zero scale is treated as 1, so the raw layout coordinates below still reach LOW LATENCY and
  // its toggle goes from 0 to 1.
  script.editor.canvas.scale = 0.0f;
  script.editor.mouseDown(edtest::kLowLatency.x, edtest::kLowLatency.y, false, false);
  EXPECT_EQ(script.editor.values[kParamLowLatency], 1.0);
}

TEST(EditorHits, HoverFollowsThePointerAndStaysOnItsControl) {
  // One user preset, named Mine, is handed to the script so that a user preset can later become
  // current.
  EditorScript script(kOddSize, {{"Mine", {}}});
  // move returns true only when the hovered area changes, which is the signal to redraw.
  EXPECT_TRUE(script.move(edtest::kStutterUp));
  const std::int32_t hovered = script.editor.hover;
  ASSERT_GE(hovered, 0);
  // A move that stays inside the same area returns false.
  EXPECT_FALSE(script.move({edtest::kStutterUp.x + 3.0f, edtest::kStutterUp.y})) << "same area, no redraw";

  // DELETE appears in front of the STUTTER arrow once a user preset is current.
  for (std::int32_t i = 0; i < kPresetValueCount; ++i) {
    // Only the parameters listed in kPresetValueOrder are written. The frame that follows lays the
    // areas out again, and the DELETE check confirms the preset now counts as current.
    script.editor.values[std::size_t(kPresetValueOrder[i])] = 0.0;
  }
  script.frame();
  ASSERT_NE(script.hitAt(edtest::kDelete), nullptr);
  // DELETE was inserted ahead of the STUTTER arrow. hover must therefore have been recomputed to
  // the arrow's new index rather than kept as a stale one.
  const sv::HitArea& area = script.editor.hits[std::size_t(script.editor.hover)];
  EXPECT_EQ(area.kind, sv::HitKind::StepUp);
  EXPECT_EQ(area.id, kParamStutter);

  // mouseLeave returns true only when it actually clears a hover, so a second call reports false.
  EXPECT_TRUE(script.editor.mouseLeave());
  EXPECT_EQ(script.editor.hover, -1);
  EXPECT_FALSE(script.editor.mouseLeave());
}

TEST(EditorHits, LeavingDuringADragKeepsTheHover) {
  EditorScript script;
  script.move(knob(kParamMix));
  script.down(knob(kParamMix));
  // While a knob drag is active, leaving the window keeps the hover and reports no change. After
  // the button is released, leaving clears it.
  EXPECT_FALSE(script.editor.mouseLeave());
  EXPECT_NE(script.editor.hover, -1);
  script.up();
  EXPECT_TRUE(script.editor.mouseLeave());
}

// ------------------------------------------------------------- dragging

TEST(EditorDrag, SpeedUpHundredAndTenUnitsFromRobotIsHundredMs) {
  // Speed starts at Robot (0). Dragging 110 units up gives the normalized value 0.5, which the
  // test name equates with 100 ms.
  EditorScript script(kOddSize);
  script.down(knob(kParamSpeed));
  // down alone opens the gesture and logs begin, with no perform until the value moves.
  EXPECT_EQ(script.take(), (Lines{"begin 2"}));
  EXPECT_TRUE(script.move({knob(kParamSpeed).x, knob(kParamSpeed).y - 110.0f}));
  EXPECT_EQ(script.take(), (Lines{"perform 2 0.5"}));
  EXPECT_EQ(script.editor.values[kParamSpeed], 0.5);
  // Releasing logs a single end for the gesture.
  script.up();
  EXPECT_EQ(script.take(), (Lines{"end 2"}));
}

struct ContinuousDrag {
  std::int32_t id;
  double startPlain;
  // Layout units dragged upward; a negative value drags downward.
  float unitsUp;
  // Fine drags use the slower unit-to-value rate, as the paired FORMANT cases show: 10 units give
  // 1.0 coarse and 0.5 fine.
  bool fine;
  double expectedPlain;
};

// The result is snapped to the knob's grid, and the grid can change with the value, as the Speed
// cases on either side of 30 ms show.
TEST(EditorDrag, ContinuousKnobsRoundToTheirResolution) {
  const ContinuousDrag cases[] = {
      {kParamSpeed, 0.0, 20.0f, false, 3.0},      // 3.3 ms, 1 ms grid
      {kParamSpeed, 0.0, 60.0f, false, 30.0},     // 29.75 ms is on the 5 ms grid
      {kParamSpeed, 0.0, 59.0f, false, 29.0},     // 28.77 ms, still 1 ms
      {kParamFormant, 0.0, 10.0f, false, 1.0},    // +1.09 st, 0.5 st grid
      {kParamFormant, 0.0, 10.0f, true, 0.5},     // +0.27 st
      {kParamOutput, 0.0, -7.0f, false, -1.0},    // -1.15 dB
      {kParamDetune, 440.0, 1.0f, false, 440.2},  // +0.23 Hz, 0.1 Hz grid
      {kParamMix, 100.0, -11.0f, false, 95.0},
      {kParamHarmony, 0.0, 9.0f, true, 1.0},  // 1 % per 9 fine units
  };
  for (const ContinuousDrag& c : cases) {
    SCOPED_TRACE(std::string(paramSpec(c.id).title) + " up " + std::to_string(c.unitsUp));
    // Each case gets a fresh script so that earlier values and wheel or drag state cannot carry
    // over.
    EditorScript script(kOddSize);
    script.setPlain(c.id, c.startPlain);
    script.drag(knob(c.id), c.unitsUp, c.fine);
    EXPECT_NEAR(script.plain(c.id), c.expectedPlain, 1e-9);
  }
}

// SHIFT has 21 whole steps, from -7 to 14. Dividing the full span by 21 gives 14 units per step
// coarse and 30 fine.
TEST(EditorDrag, SteppedKnobSpansFourteenOrThirtyUnitsPerStep) {
  struct Case {
    bool fine;
    float span;
  };
  for (const Case c : {Case{false, 294.0f}, Case{true, 630.0f}}) {
    SCOPED_TRACE(c.fine ? "fine" : "coarse");
    EditorScript script;
    script.setPlain(kParamShift, -7.0);
    // One step short of the full span: 294 − 14 = 280 units, which is 20 steps, so -7 + 20 = 13.
    script.drag(knob(kParamShift), c.span - c.span / 21.0f, c.fine);
    EXPECT_EQ(script.plain(kParamShift), 13.0);
    script.setPlain(kParamShift, -7.0);
    // The full span reaches the top, which is normalized 1.0.
    script.drag(knob(kParamShift), c.span, c.fine);
    EXPECT_EQ(script.editor.values[kParamShift], 1.0);
  }
}

TEST(EditorDrag, MoveWithoutChangeReportsNothing) {
  EditorScript script;
  // Mix already at its top cannot rise, and horizontal motion does not change the value, so
  // neither move reports a change.
  script.down(knob(kParamMix));  // Mix is at 100 %
  // Discards the begin line so that only the moves' output is checked.
  script.take();
  EXPECT_FALSE(script.move({knob(kParamMix).x, knob(kParamMix).y - 40.0f}));
  EXPECT_FALSE(script.move({knob(kParamMix).x + 30.0f, knob(kParamMix).y}));
  EXPECT_TRUE(script.take().empty());
}

TEST(EditorDrag, CaptureLossEndsTheGestureOnce) {
  EditorScript script;
  script.down(knob(kParamFormant));
  script.move({knob(kParamFormant).x, knob(kParamFormant).y - 22.0f});
  script.editor.mouseUp();  // WM_CAPTURECHANGED from ReleaseCapture
  script.editor.mouseUp();  // then WM_LBUTTONUP itself
  // Two mouseUp calls still log exactly one end, so the second release finds no gesture to close.
  EXPECT_EQ(script.take(), (Lines{"begin 4", "perform 4 0.604167", "end 4"}));
  EXPECT_EQ(script.editor.dragId, -1);
}

// ------------------------------------------------------------- wheel

struct WheelCase {
  const char* what;
  Point point;
  std::int32_t id;
  double startPlain;
  // Notches may be fractional or negative; negative turns the value down.
  float notches;
  bool fine;
  double expectedPlain;
};

// Wheel over a parameter control returns true and logs one begin/end gesture even when the value
// is clamped. The cases at the top of Detune, Mix and Shift end where they started.
TEST(EditorWheel, OneNotchOverEachKindOfControl) {
  const WheelCase cases[] = {
      {"key box wraps B -> C", edtest::kKeyBox, kParamKey, 11.0, 1.0f, false, 0.0},
      {"key arrow steps with the wheel's direction", edtest::kKeyUp, kParamKey, 0.0, -1.0f, false, 11.0},
      {"character box wraps Lo-Fi -> Off", edtest::kCharacterBox, kParamCharacter, 6.0, 1.0f, false, 0.0},
      {"detune whole hertz", knob(kParamDetune), kParamDetune, 440.0, 1.0f, false, 441.0},
      {"detune off-grid rounds first", knob(kParamDetune), kParamDetune, 440.4, -1.0f, false, 439.0},
      {"detune fine", knob(kParamDetune), kParamDetune, 440.0, 1.0f, true, 440.1},
      {"detune at its top", knob(kParamDetune), kParamDetune, 466.0, 1.0f, false, 466.0},
      {"formant half semitones", knob(kParamFormant), kParamFormant, 0.0, -1.0f, false, -0.5},
      {"mix clamps", knob(kParamMix), kParamMix, 100.0, 1.0f, false, 100.0},
      {"shift does not wrap", knob(kParamShift), kParamShift, 14.0, 1.0f, false, 14.0},
      {"harmony steps", knob(kParamHarmonySteps), kParamHarmonySteps, 2.0, -2.0f, false, 0.0},
  };
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditorScript script(kOddSize);
    script.setPlain(c.id, c.startPlain);
    EXPECT_TRUE(script.wheel(c.point, c.notches, c.fine));
    EXPECT_NEAR(script.plain(c.id), c.expectedPlain, 1e-9);
    const Lines lines = script.take();
    ASSERT_FALSE(lines.empty());
    // Only the first and last lines are checked, so the perform line in between may vary.
    EXPECT_EQ(lines.front(), "begin " + std::to_string(c.id));
    EXPECT_EQ(lines.back(), "end " + std::to_string(c.id));
  }
}

// From 28, upward steps are 1 ms until 30 and 5 ms from there on. Downward steps retrace the same
// values: 40, 35, 30, 29, 28.
TEST(EditorWheel, SpeedWalksTheSameGridBothWays) {
  EditorScript script;
  script.setPlain(kParamSpeed, 28.0);
  std::vector<double> upwards;
  for (int i = 0; i < 4; ++i) {
    script.wheel(knob(kParamSpeed), 1.0f);
    // Rounding to 0.001 ms absorbs error from the normalized-to-plain conversion, so the values
    // compare exactly.
    upwards.push_back(std::round(script.plain(kParamSpeed) * 1000.0) / 1000.0);
  }
  EXPECT_EQ(upwards, (std::vector<double>{29.0, 30.0, 35.0, 40.0}));
  std::vector<double> downwards;
  for (int i = 0; i < 4; ++i) {
    script.wheel(knob(kParamSpeed), -1.0f);
    downwards.push_back(std::round(script.plain(kParamSpeed) * 1000.0) / 1000.0);
  }
  EXPECT_EQ(downwards, (std::vector<double>{35.0, 30.0, 29.0, 28.0}));
}

TEST(EditorWheel, HalfNotchesStepEveryOtherEventAndRestIsDroppedElsewhere) {
  EditorScript script;
  script.setPlain(kParamFormant, 0.0);
  // Half a notch is kept, not applied, so nothing is logged and false is returned. The next half
  // completes a notch and steps FORMANT by its 0.5 st.
  EXPECT_FALSE(script.wheel(knob(kParamFormant), 0.5f));
  EXPECT_TRUE(script.take().empty());
  EXPECT_TRUE(script.wheel(knob(kParamFormant), 0.5f));
  EXPECT_EQ(script.plain(kParamFormant), 0.5);
  EXPECT_FALSE(script.wheel(knob(kParamFormant), 0.5f));

  // The half notch left on FORMANT does not count on MIX.
  script.setPlain(kParamMix, 50.0);
  // The leftover half notch was on FORMANT. MIX starts again from zero, so it needs two halves to
  // move from 50 to 51.
  EXPECT_FALSE(script.wheel(knob(kParamMix), 0.5f));
  EXPECT_EQ(script.plain(kParamMix), 50.0);
  EXPECT_TRUE(script.wheel(knob(kParamMix), 0.5f));
  EXPECT_EQ(script.plain(kParamMix), 51.0);

  // Three events of 0.3333 notch fall just short of a whole notch and still step once.
  script.setPlain(kParamOutput, 0.0);
  int steps = 0;
  // 3 × 0.3333 = 0.9999 still counts as one whole notch, giving a single OUTPUT step of 0.5 dB.
  for (int i = 0; i < 3; ++i) steps += script.wheel(knob(kParamOutput), 0.3333f) ? 1 : 0;
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(script.plain(kParamOutput), 0.5);
}

TEST(EditorWheel, OverGlitchSetsTheValueWithoutHoldingIt) {
  EditorScript script;
  // The wheel sets GLITCH as a plain parameter gesture on id 16 and does not hold it. The button
  // itself logs glitch lines instead.
  EXPECT_TRUE(script.wheel(edtest::kGlitch, 1.0f));
  EXPECT_EQ(script.editor.values[kParamGlitchHold], 1.0);
  EXPECT_FALSE(script.editor.glitchHeld);
  EXPECT_EQ(script.take(), (Lines{"begin 16", "perform 16 1", "end 16"}));
}

TEST(EditorWheel, ControlsWithoutAParameterIgnoreIt) {
  const Point ignored[] = {edtest::kLowLatency, edtest::kSave, edtest::kSize, edtest::kDancerPopOut, edtest::kEmpty};
  EditorScript script;
  const auto before = script.editor.values;
  for (const Point p : ignored) EXPECT_FALSE(script.wheel(p, 3.0f)) << p.x << ", " << p.y;
  // Opening the name field also logs output, which take() discards.
  script.click(edtest::kSave);  // the preset name field replaces the PRESET selector
  script.take();
  EXPECT_FALSE(script.wheel(edtest::kPresetBox, 1.0f));
  // Escape closes the name field before the key list is opened.
  script.key(27);
  script.click(edtest::kKeyBox);  // an open list
  // This point is item 0 of the open key list, and the wheel is still ignored there.
  EXPECT_FALSE(script.wheel({417.0f, 99.0f}, 1.0f));
  EXPECT_FALSE(script.wheel(edtest::kEmpty, 1.0f));
  // None of the ignored wheels changed any value or logged anything.
  EXPECT_EQ(script.editor.values, before);
  EXPECT_TRUE(script.take().empty());
}

TEST(EditorWheel, NotANumberTurnsNothing) {
  EditorScript script;
  const auto before = script.editor.values;
  // A NaN notch count is rejected without disturbing the wheel state, so the next whole notch
  // still turns MIX.
  EXPECT_FALSE(script.wheel(knob(kParamMix), std::nanf("")));
  EXPECT_TRUE(script.wheel(knob(kParamMix), -1.0f)) << "the rest is still usable";
  EXPECT_NE(script.editor.values, before);
}

// ------------------------------------------------------------- clicks

TEST(EditorClick, EachEditIsOneCompleteGesture) {
  EditorScript script;
  // Each click on a control is its own begin/perform/end. LOW LATENCY toggles 0 → 1 → 0.
  script.click(edtest::kLowLatency);
  EXPECT_EQ(script.take(), (Lines{"begin 8", "perform 8 1", "end 8"}));
  script.click(edtest::kLowLatency);
  EXPECT_EQ(script.take(), (Lines{"begin 8", "perform 8 0", "end 8"}));
  script.click(edtest::kKeyDown);  // C# -> C
  EXPECT_EQ(script.take(), (Lines{"begin 0", "perform 0 0", "end 0"}));
  // The rate box has no list, so a click steps it up one entry, to normalized 0.8.
  script.click(edtest::kRateBox);  // a box without a list steps up: 1/16 -> 1/16T
  EXPECT_EQ(script.take(), (Lines{"begin 14", "perform 14 0.8", "end 14"}));
}

// The MIDI indicator steps "MIDI Notes" round its three modes, each click
// one complete gesture on that parameter; a double click is two clicks.
TEST(EditorClick, MidiIndicatorStepsOffLatchHeldAndBackToOff) {
  EditorScript script(kOddSize);
  const struct {
    std::int32_t mode;
    const char* performed;
  } steps[] = {{1, "perform 25 0.5"}, {2, "perform 25 1"}, {0, "perform 25 0"}};
  for (const auto& step : steps) {
    script.click(edtest::kMidiNotes);
    EXPECT_EQ(script.take(), (Lines{"begin 25", step.performed, "end 25"}));
    EXPECT_EQ(script.editor.midiNotesMode(), step.mode);
  }
  // From mode 0, a double click is two clicks, 0 → 1 → 2.
  script.doubleClick(edtest::kMidiNotes);
  EXPECT_EQ(script.editor.midiNotesMode(), 2);
  // The wheel and Ctrl leave it alone; the 23 values never move.
  const auto before = script.editor.values;
  EXPECT_FALSE(script.wheel(edtest::kMidiNotes, 1.0f));
  // Ctrl+click does not reset the MIDI mode.
  script.ctrlClick(edtest::kMidiNotes);
  EXPECT_EQ(script.editor.midiNotesMode(), 2);
  EXPECT_EQ(script.editor.values, before);
}

TEST(EditorClick, CtrlClickResetsAKnobOnly) {
  EditorScript script(kOddSize);
  script.setPlain(kParamFormant, 7.5);
  // Ctrl+click puts FORMANT back to 0 st, which is normalized 0.5, as one complete gesture.
  script.ctrlClick(knob(kParamFormant));
  EXPECT_EQ(script.plain(kParamFormant), 0.0);
  EXPECT_EQ(script.take(), (Lines{"begin 4", "perform 4 0.5", "end 4"}));

  script.setPlain(kParamKey, 5.0);
  const auto before = script.editor.values;
  // On a selector box, toggle or empty space, Ctrl+click changes nothing and does not open a list.
  script.ctrlClick(edtest::kKeyBox);
  script.ctrlClick(edtest::kLowLatency);
  script.ctrlClick(edtest::kEmpty);
  EXPECT_EQ(script.editor.values, before);
  EXPECT_EQ(script.editor.dropdown, sv::kDropdownNone);
  EXPECT_TRUE(script.take().empty());
}

TEST(EditorClick, SizeControlCyclesAndADoubleClickAdvancesOnce) {
  struct Case {
    float from;
    float to;
  };
  // Each case gives the starting size and the size after one click: 2 → 1, 1 → 1.15, 1.3 → 1.5,
  // 1.22 → 1.15.
  for (const Case c : {Case{2.0f, 1.0f}, Case{1.0f, 1.15f}, Case{1.3f, 1.5f}, Case{1.22f, 1.15f}}) {
    EditorScript script(c.from);
    script.click(edtest::kSize);
    EXPECT_EQ(script.editor.sizeFactor, c.to) << "from " << c.from;
    // A size change is logged as a size line, not as a parameter gesture.
    EXPECT_EQ(script.take(), (Lines{"size " + edtest::number(double(c.to))}));
  }
  EditorScript script(1.0f);
  // A double click advances the size only once, from 1 to 1.15, and the canvas scale follows it.
  script.doubleClick(edtest::kSize);
  EXPECT_EQ(script.editor.sizeFactor, 1.15f);
  EXPECT_EQ(script.editor.canvas.scale, 1.15f);
}

TEST(EditorClick, GlitchButtonHoldsUntilRelease) {
  EditorScript script;
  // Pressing GLITCH holds it and sets the value to 1 for as long as the button is down.
  script.down(edtest::kGlitch);
  EXPECT_TRUE(script.editor.glitchHeld);
  EXPECT_EQ(script.editor.values[kParamGlitchHold], 1.0);
  script.editor.glitchHold(true);  // the G key while the button is down
  script.up();
  EXPECT_FALSE(script.editor.glitchHeld);
  EXPECT_EQ(script.editor.values[kParamGlitchHold], 0.0);
  script.editor.glitchHold(false);
  // The button and the G key together log only one glitch on and one glitch off, with no parameter
  // gesture. The G press and release during the hold add nothing.
  EXPECT_EQ(script.take(), (Lines{"glitch 1", "glitch 0"}));
}

TEST(EditorClick, DropdownItemSetsTheValueAndCloses) {
  EditorScript script;
  // Opening a list logs nothing; only choosing an item does.
  script.click(edtest::kKeyBox);
  EXPECT_EQ(script.editor.dropdown, sv::kDropdownKey);
  EXPECT_TRUE(script.take().empty());
  // Column 0, row 1 is item 4, E, performed as 4/11 across the twelve keys.
  script.click({398.0f + 38.5f * 0.5f, 84.0f + 30.0f * 1.5f});  // E
  EXPECT_EQ(script.editor.dropdown, sv::kDropdownNone);
  EXPECT_EQ(script.plain(kParamKey), 4.0);
  EXPECT_EQ(script.take(), (Lines{"begin 0", "perform 0 " + edtest::number(4.0 / 11.0), "end 0"}));
  ASSERT_NE(script.hitAt(edtest::kKeyBox), nullptr);
  // After the list closes, the normal areas return, so the key box is a SelectorBox again instead
  // of CloseDropdown.
  EXPECT_EQ(script.hitAt(edtest::kKeyBox)->kind, sv::HitKind::SelectorBox) << "areas laid out again";

  script.click(edtest::kScaleBox);
  // A click outside the list closes it without changing the Speed knob under the pointer.
  script.click(knob(kParamSpeed));  // outside the list
  EXPECT_EQ(script.editor.dropdown, sv::kDropdownNone);
  EXPECT_TRUE(script.take().empty());
}

TEST(EditorClick, OnlyReturnAndEscapeCloseAnOpenList) {
  // 13 is Return and 27 is Escape. Typed characters and Backspace (8) leave the list open, and
  // closing it changes no value.
  for (const int closing : {13, 27}) {
    EditorScript script;
    script.click(edtest::kScaleBox);
    script.type("5q");
    script.key(8);
    EXPECT_EQ(script.editor.dropdown, sv::kDropdownScale);
    script.key(closing);
    EXPECT_EQ(script.editor.dropdown, sv::kDropdownNone);
    // Closing the list also clears the hover.
    EXPECT_EQ(script.editor.hover, -1);
    EXPECT_TRUE(script.take().empty());
  }
}

// ------------------------------------------------------------- value entry

struct EntryCase {
  std::int32_t id;
  double startPlain;
  const char* typed;
  // The case expects no gesture when this equals startPlain.
  double expectedPlain;  // the start value when nothing may change
};

TEST(EditorValueEntry, TypedTextBecomesAPlainValue) {
  // Some traces: "1e3" reads 1000 and clamps to Speed's 400 top. "12,5" stops at the comma and
  // gives 12. ".5" is clamped up to Detune's 415 bottom. "-20" clamps MIX to 0. "2.6" rounds SHIFT
  // to 3 whole steps.
  const EntryCase cases[] = {
      {kParamSpeed, 50.0, "rob", 0.0},
      {kParamSpeed, 50.0, "Robot", 0.0},
      {kParamSpeed, 50.0, "r", 0.0},
      {kParamSpeed, 50.0, "R", 0.0},
      {kParamSpeed, 50.0, "ROB", 50.0},  // neither r nor rob / Rob, and not a number
      {kParamSpeed, 0.0, "100ms", 100.0},
      {kParamSpeed, 0.0, "1e3", 400.0},
      {kParamFormant, 0.0, "12,5", 12.0},
      {kParamFormant, 0.0, "-3.5", -3.5},
      {kParamOutput, 0.0, "+3", 3.0},
      {kParamOutput, 0.0, "+-3", 0.0},
      {kParamShift, 0.0, "2.6", 3.0},  // stepped: whole steps
      {kParamDetune, 440.0, ".5", 415.0},
      {kParamDetune, 440.0, "432", 432.0},
      {kParamMix, 80.0, "abc", 80.0},
      {kParamMix, 80.0, "-", 80.0},
      {kParamMix, 80.0, "-20", 0.0},
      {kParamConsonants, 50.0, "0000000000005", 0.0},  // only ten characters are kept
      // The host text's number reader: too small to represent is 0, not the
      // top; an overflow clamps; hex and non-finite words are no number.
      {kParamSpeed, 50.0, "1e-400", 0.0},
      {kParamSpeed, 50.0, "-1e-400", 0.0},
      {kParamSpeed, 50.0, "1e-310", 0.0},
      {kParamSpeed, 50.0, "1e999", 400.0},
      {kParamSpeed, 50.0, "2.5e1ms", 25.0},
      {kParamSpeed, 50.0, "0x10", 50.0},
      {kParamSpeed, 50.0, "inf", 50.0},
      {kParamSpeed, 50.0, "nan", 50.0},
      {kParamMix, 80.0, "+.", 80.0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(std::string(paramSpec(c.id).title) + " '" + c.typed + "'");
    EditorScript script(kOddSize);
    script.setPlain(c.id, c.startPlain);
    // Double-clicking a knob opens value entry with empty text.
    script.doubleClick(knob(c.id));
    ASSERT_EQ(script.editor.valueEntryId, c.id);
    EXPECT_EQ(script.editor.valueEntryText, "");
    script.take();
    script.type(c.typed);
    // Return (13) commits the text and closes the entry.
    script.key(13);
    EXPECT_EQ(script.editor.valueEntryId, -1);
    EXPECT_NEAR(script.plain(c.id), c.expectedPlain, 1e-9);
    const Lines lines = script.take();
    // An entry that leaves the value unchanged logs nothing. Otherwise it logs one three-line
    // gesture.
    if (std::fabs(c.expectedPlain - c.startPlain) < 1e-12) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], "begin " + std::to_string(c.id));
    }
  }
}

TEST(EditorValueEntry, OnlyNumberCharactersAreKeptExceptForSpeed) {
  EditorScript script;
  script.doubleClick(knob(kParamMix));
  // For MIX, only digits, comma, period, plus and minus are kept, so letters and spaces are
  // dropped.
  script.type("1a 2,x3.+-9");
  EXPECT_EQ(script.editor.valueEntryText, "12,3.+-9");
  // Backspace (8) removes the last kept character.
  script.key(8);
  EXPECT_EQ(script.editor.valueEntryText, "12,3.+-");
  script.key(27);
  EXPECT_EQ(script.editor.valueEntryId, -1);
  EXPECT_EQ(script.plain(kParamMix), 100.0) << "Escape changes nothing";

  script.doubleClick(knob(kParamSpeed));
  // Speed also keeps letters, so words such as Robot can be typed, but spaces are still dropped.
  script.type("Robot 5");
  EXPECT_EQ(script.editor.valueEntryText, "Robot5");
}

TEST(EditorValueEntry, DoubleClickAgainReopensItEmpty) {
  EditorScript script;
  script.doubleClick(knob(kParamFormant));
  script.type("3");
  // The first press of the double click commits like any click; the
  // double-click message then opens the entry again, empty.
  script.doubleClick(knob(kParamFormant));
  EXPECT_EQ(script.editor.valueEntryId, kParamFormant);
  EXPECT_EQ(script.editor.valueEntryText, "");
  EXPECT_EQ(script.plain(kParamFormant), 3.0);

  // A double-click message that finds the entry open only empties it.
  script.type("7");
  script.take();
  // The third argument marks this as a double-click message. With the entry already open, it only
  // empties the text: no drag starts, nothing is logged, and the typed 7 is lost.
  script.editor.mouseDown(knob(kParamFormant).x, knob(kParamFormant).y, true, false);
  EXPECT_EQ(script.editor.valueEntryId, kParamFormant);
  EXPECT_EQ(script.editor.valueEntryText, "");
  EXPECT_EQ(script.editor.dragId, -1);
  EXPECT_TRUE(script.take().empty());
  script.type("5");
  script.key(13);
  EXPECT_EQ(script.plain(kParamFormant), 5.0);
}

TEST(EditorValueEntry, ClickElsewhereCommits) {
  EditorScript script;
  script.doubleClick(knob(kParamMix));
  script.type("40");
  script.take();
  // Clicking empty space commits the typed 40, normalized 0.4.
  script.click(edtest::kEmpty);
  EXPECT_EQ(script.editor.valueEntryId, -1);
  EXPECT_EQ(script.plain(kParamMix), 40.0);
  EXPECT_EQ(script.take(), (Lines{"begin 6", "perform 6 0.4", "end 6"}));

  // A click on another control commits first and then acts.
  script.doubleClick(knob(kParamMix));
  script.type("60");
  script.take();
  // The MIX commit is logged in full before LOW LATENCY toggles.
  script.click(edtest::kLowLatency);
  EXPECT_EQ(script.take(), (Lines{"begin 6", "perform 6 0.6", "end 6", "begin 8", "perform 8 1", "end 8"}));
}

}  // namespace
