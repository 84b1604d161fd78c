// Pixel checks that the editor's controls land where the layout puts them
// and show the states they should: knob pointers and value arcs at known
// values, the dimmed AMOUNT knob, the knobs' value texts, the A4 reference
// text of the pitch display, and the level pulse around enabled knobs only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <string>

#include "editor/editor_pixel_helpers.h"
#include "plugin/editor/editor.h"
#include "tests/support/case_names.h"

using namespace sv;

namespace {

using editor_test::channelDistance;
using editor_test::knobOf;
using editor_test::pixel;
using editor_test::ScaledEditor;
using editor_test::wordOf;
using sv::editor_draw::PixelBox;

constexpr float kKnobStartAngle = -2.35619f;
constexpr float kKnobSweep = 4.71238f;

// ---- pointer and value arc ----

struct PointerCase {
  std::int32_t param;
  double value;  // normalised
};

class KnobPointerTest : public ::testing::TestWithParam<PointerCase> {};

TEST_P(KnobPointerTest, DiscSitsOnTheRingAtTheValueAngleWithTheArcBehindIt) {
  const PointerCase& c = GetParam();
  // Large enough that a pixel fits between the highlight line and the arc's edge.
  constexpr float kScale = 3.0f;
  ScaledEditor scaled(kScale);
  sv::Editor& editor = scaled.editor;
  editor.setParam(kParamHarmony, 0.5, false);  // STEPS enabled
  editor.setParam(c.param, c.value, false);
  editor.draw(true);
  const sv::Canvas& drawn = editor.canvas;
  // The frame before the level pulse: knobs exactly as drawn.
  sv::Canvas knobs = drawn;
  knobs.pixels = editor.pulseBase;

  const sv::KnobDef& def = knobOf(c.param);
  const float valueAngle = float(c.value) * kKnobSweep + kKnobStartAngle;
  const float anchorAngle = float(editor.knobAnchor(def)) * kKnobSweep + kKnobStartAngle;
  const auto onRing = [&](float angle, float radius) {
    return editor_test::pixelAtUnits(knobs, def.x + std::sin(angle) * radius, def.y - std::cos(angle) * radius);
  };
  // The solid white pixels around the expected pointer form a disc centred on it.
  const float pointerX = (def.x + std::sin(valueAngle) * def.r) * kScale;
  const float pointerY = (def.y - std::cos(valueAngle) * def.r) * kScale;
  const PixelBox around = editor_test::boxOfUnits(knobs, pointerX / kScale - 8.0f, pointerY / kScale - 8.0f, 16.0f,
                                                  16.0f);
  const auto solid = editor_test::pixelsOfColour(knobs, around, 0xFFFFFFu);
  ASSERT_GT(solid.size(), 100u);
  double sumX = 0.0;
  double sumY = 0.0;
  for (const auto& [i, j] : solid) {
    sumX += double(i) + 0.5;
    sumY += double(j) + 0.5;
  }
  EXPECT_NEAR(sumX / double(solid.size()), double(pointerX), 0.5);
  EXPECT_NEAR(sumY / double(solid.size()), double(pointerY), 0.5);

  // Halfway between the anchor and the value, just off the centre line (past
  // the highlight line, inside the 3.5-unit arc): the violet-to-pink ramp.
  const float middle = (anchorAngle + valueAngle) / 2.0f;
  const float offLine = 1.2f;
  const float t = std::fabs(middle - std::min(anchorAngle, valueAngle)) / std::fabs(valueAngle - anchorAngle);
  const sv::RGB ramp{sv::violet.r + (sv::pink.r - sv::violet.r) * t, sv::violet.g + (sv::pink.g - sv::violet.g) * t,
                     sv::violet.b + (sv::pink.b - sv::violet.b) * t};
  EXPECT_LE(channelDistance(onRing(middle, def.r + offLine), wordOf(ramp)), 2);

  // Well past the pointer, away from the anchor, only the plum track.
  const float away = valueAngle > anchorAngle ? 1.0f : -1.0f;
  const float beyond = std::clamp(valueAngle + away * (40.0f / def.r), -2.3f, 2.3f);
  EXPECT_LE(channelDistance(onRing(beyond, def.r), wordOf(sv::plum)), 1);
}

INSTANTIATE_TEST_SUITE_P(Values, KnobPointerTest,
                         ::testing::Values(PointerCase{kParamSpeed, 0.5},      // straight up
                                           PointerCase{kParamFormant, 0.75},  // bipolar, clockwise
                                           PointerCase{kParamOutput, 0.25},   // bipolar, anticlockwise
                                           PointerCase{kParamHarmonySteps, 2.0 / 14.0}),  // small knob
                         [](const ::testing::TestParamInfo<PointerCase>& one) {
                           return sv_test::joinNames({sv_test::caseName(paramSpec(one.param.param).title),
                                                      sv_test::numberName(one.param.value)});
                         });

// ---- dimmed AMOUNT ----

TEST(DimmedKnob, AmountWithCharacterOffHasNoGlowAHalfDiscAndMauveText) {
  constexpr float kScale = 2.0f;
  const sv::KnobDef& amount = knobOf(kParamCharacterAmount);  // value 50%: pointer straight up
  const auto draw = [&](double character) {
    ScaledEditor scaled(kScale);
    scaled.editor.setParam(kParamCharacter, character, false);
    scaled.editor.draw(true);
    sv::Canvas knobs = scaled.editor.canvas;
    knobs.pixels = scaled.editor.pulseBase;
    return std::make_pair(knobs, scaled.editor.background);
  };
  const auto dimmedFrame = draw(0.0);
  const sv::Canvas& dimmed = dimmedFrame.first;
  const sv::Canvas& background = dimmedFrame.second;
  const sv::Canvas lit = draw(1.0 / 6.0).first;

  const float pointerY = amount.y - amount.r;
  const float aboveX = amount.x;
  const float aboveY = pointerY - 10.0f;  // inside the pointer glow, clear of the knob's shadow
  EXPECT_EQ(editor_test::pixelAtUnits(dimmed, aboveX, aboveY), editor_test::pixelAtUnits(background, aboveX, aboveY));
  EXPECT_GE(channelDistance(editor_test::pixelAtUnits(lit, aboveX, aboveY),
                            editor_test::pixelAtUnits(background, aboveX, aboveY)),
            3);

  EXPECT_EQ(editor_test::pixelAtUnits(lit, amount.x, pointerY), 0xFFFFFFu);
  const std::uint32_t halfDisc = editor_test::pixelAtUnits(dimmed, amount.x, pointerY);
  EXPECT_NE(halfDisc, 0xFFFFFFu);
  EXPECT_GT(editor_test::channel(halfDisc, 0), 0x60);

  const PixelBox text = editor_test::boxOfUnits(dimmed, amount.x - 15.0f, amount.y - 6.0f, 30.0f, 14.0f);
  EXPECT_FALSE(editor_test::pixelsOfColour(dimmed, text, wordOf(sv::mauve)).empty());
  EXPECT_TRUE(editor_test::pixelsOfColour(dimmed, text, 0xFFFFFFu).empty());
  EXPECT_FALSE(editor_test::pixelsOfColour(lit, text, 0xFFFFFFu).empty());
  EXPECT_TRUE(editor_test::pixelsOfColour(lit, text, wordOf(sv::mauve)).empty());
}

// ---- value texts ----

struct ValueTextCase {
  std::int32_t param;
  double value;
  const char* text;
  float size;
  sv::RGB colour;
};

class KnobValueTextTest : public ::testing::TestWithParam<ValueTextCase> {};

// The solid glyph pixels (coverage 255 gives the text colour exactly) of
// the knob's value text are those of the expected text drawn alone.
TEST_P(KnobValueTextTest, ShowsTheExpectedTextInItsColour) {
  const ValueTextCase& c = GetParam();
  constexpr float kScale = 2.0f;
  ScaledEditor scaled(kScale);
  scaled.editor.setParam(c.param, c.value, false);
  scaled.editor.draw(true);
  sv::Canvas knobs = scaled.editor.canvas;
  knobs.pixels = scaled.editor.pulseBase;

  const sv::KnobDef& def = knobOf(c.param);
  sv::Canvas alone = scaled.editor.canvas;
  std::fill(alone.pixels.begin(), alone.pixels.end(), 0u);
  alone.text(c.text, def.x, def.y + 4.5f, c.size, c.colour, sv::alignCentre, true, 0.0f, 1.0f);

  const PixelBox box = editor_test::boxOfUnits(knobs, def.x - 18.0f, def.y - 8.0f, 36.0f, 16.0f);
  const auto expected = editor_test::pixelsOfColour(alone, box, wordOf(c.colour));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(editor_test::pixelsOfColour(knobs, box, wordOf(c.colour)), expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KnobValueTextTest,
    ::testing::Values(ValueTextCase{kParamShift, 7.0 / 21.0, "0", 12.5f, sv::white},
                      ValueTextCase{kParamShift, 10.0 / 21.0, "+3", 12.5f, sv::white},
                      ValueTextCase{kParamShift, 2.0 / 21.0, "-5", 12.5f, sv::white},
                      ValueTextCase{kParamFormant, 0.75, "+6.0 st", 12.5f, sv::white},
                      ValueTextCase{kParamDetune, 25.0 / 51.0, "440 Hz", 11.5f, sv::white},
                      ValueTextCase{kParamDetune, 26.0 / 51.0, "441 Hz", 11.5f, sv::pink}),
    [](const ::testing::TestParamInfo<ValueTextCase>& one) {
      return sv_test::joinNames({sv_test::caseName(paramSpec(one.param.param).title), sv_test::caseName(one.param.text)});
    });

TEST(KnobLabel, DetuneLabelTurnsPinkAwayFromConcertPitch) {
  const sv::KnobDef& detune = knobOf(kParamDetune);
  for (const auto& [hz, colour] : {std::pair<double, sv::RGB>{440.0, sv::lavender}, {441.0, sv::pink}}) {
    ScaledEditor scaled(2.0f);
    scaled.editor.setParam(kParamDetune, toNormalized(kParamDetune, hz), false);
    scaled.editor.draw(true);
    sv::Canvas alone = scaled.editor.canvas;
    std::fill(alone.pixels.begin(), alone.pixels.end(), 0u);
    alone.text("DETUNE", detune.x, detune.y + detune.r + 26.0f, 9.0f, colour, sv::alignCentre, true, 1.8f, 1.0f);
    const PixelBox box = editor_test::boxOfUnits(alone, detune.x - 40.0f, detune.y + detune.r + 16.0f, 80.0f, 14.0f);
    const auto expected = editor_test::pixelsOfColour(alone, box, wordOf(colour));
    ASSERT_FALSE(expected.empty());
    sv::Canvas knobs = scaled.editor.canvas;
    knobs.pixels = scaled.editor.pulseBase;
    EXPECT_EQ(editor_test::pixelsOfColour(knobs, box, wordOf(colour)), expected) << hz << " Hz";
  }
}

// ---- preset name field ----

TEST(NameField, LongNameShowsItsEndInsideTheFieldWithTheCaretAfterIt) {
  constexpr float kScale = 2.0f;
  ScaledEditor scaled(kScale);
  sv::Editor& editor = scaled.editor;
  editor.startNaming();
  for (int k = 0; k < 20; ++k) editor.keyChar('W');
  editor.draw(true);
  const PixelBox row = editor_test::boxOfUnits(editor.canvas, 48.0f, 286.0f, 194.0f, 22.0f);
  const auto ink = editor_test::pixelsOfColour(editor.canvas, row, 0xFFFFFFu);
  const auto caret = editor_test::pixelsOfColour(editor.canvas, row, wordOf(sv::pink));
  ASSERT_FALSE(ink.empty());
  ASSERT_FALSE(caret.empty());
  int inkLeft = row.x1;
  int inkRight = row.x0;
  for (const auto& p : ink) {
    inkLeft = std::min(inkLeft, p.first);
    inkRight = std::max(inkRight, p.first);
  }
  // Twenty W are far wider than the 154 units shown around x = 145.
  constexpr float kShownHalfWidth = 77.0f;
  EXPECT_GE(float(inkLeft) / kScale, 145.0f - kShownHalfWidth - 0.5f);
  EXPECT_LE(float(inkRight + 1) / kScale, 145.0f + kShownHalfWidth + 0.5f);
  EXPECT_GT(float(inkRight - inkLeft) / kScale, 120.0f) << "the visible part fills most of the field";
  for (const auto& p : caret) EXPECT_GT(p.first, inkRight);
}

// A name read from a user's file may hold multi-byte UTF-8; the shown end of
// a long one starts on a whole character. This name is just too wide with its
// leading euro sign (three bytes), and would just fit if only the sign's
// first two bytes were dropped, leaving a stray third byte in front.
TEST(NameField, LongNameIsCutBetweenWholeCharacters) {
  ScaledEditor scaled(1.0f);
  sv::Editor& editor = scaled.editor;
  editor.startNaming();
  editor.nameText = "\xE2\x82\xAC" + std::string(13, 'W') + std::string(9, '!');
  editor.namingFresh = false;
  editor.draw(true);

  sv::Canvas alone = editor.canvas;
  std::fill(alone.pixels.begin(), alone.pixels.end(), 0u);
  const char* afterEuro = editor.nameText.c_str() + 3;
  ASSERT_GT(alone.textWidth(editor.nameText.c_str(), 12.0f, true, 0.0f), 154.0f);
  ASSERT_LE(alone.textWidth(afterEuro, 12.0f, true, 0.0f), 154.0f);
  alone.text(afterEuro, 145.0f, 302.0f, 12.0f, sv::white, sv::alignCentre, true, 0.0f, 1.0f);
  const PixelBox row = editor_test::boxOfUnits(editor.canvas, 48.0f, 286.0f, 194.0f, 22.0f);
  EXPECT_EQ(editor_test::pixelsOfColour(editor.canvas, row, 0xFFFFFFu),
            editor_test::pixelsOfColour(alone, row, 0xFFFFFFu));
}

// ---- pitch traces ----

// An input far below the corrected note (a shift of two octaves) would sit
// hundreds of units under the display; its trace stays inside the display
// area, which the next frame restores, and leaves the rest of the editor alone.
TEST(PitchDisplay, InputTraceFarFromTheDisplayStaysInsideIt) {
  constexpr float kScale = 1.15f;
  const auto drawWith = [&](float inputNote) {
    ScaledEditor scaled(kScale);
    sv::Editor& editor = scaled.editor;
    editor.analysis.inputHistory.fill(inputNote);
    editor.analysis.outputHistory.fill(70.0f);
    editor.analysis.displayCentre = 70.0f;
    editor.analysis.pitchSeen = true;
    editor.draw(true);
    return editor.canvas;
  };
  // A trace across the display's bottom edge (y 228.5), and one far below it.
  for (const float inputNote : {63.8f, 45.0f}) {
    const sv::Canvas withInput = drawWith(inputNote);
    sv::Canvas withoutInput = drawWith(-1.0f);
    const PixelBox display = sv::editor_draw::coveringBox(sv::kPitchDisplayArea, kScale, withInput.width,
                                                          withInput.height);
    const bool displayChanged =
        !editor_test::boxesEqual(withInput.pixels, withoutInput.pixels, withInput.width, display);
    EXPECT_EQ(displayChanged, inputNote > 60.0f) << inputNote;
    for (int j = display.y0; j < display.y1; ++j) {
      for (int i = display.x0; i < display.x1; ++i) {
        const std::size_t k = std::size_t(j) * std::size_t(withInput.width) + std::size_t(i);
        withoutInput.pixels[k] = withInput.pixels[k];
      }
    }
    EXPECT_TRUE(editor_test::canvasesEqual(withInput, withoutInput)) << inputNote;
  }
}

// ---- A4 reference text ----

// The pitch display at a Detune of `hz` equals the display at concert
// pitch with `text` added (none when empty).
// Huge, infinite and NaN meter values (a host may deliver any output value)
// draw exactly as the nearest note does, or as no pitch, whether they arrive
// through update() or sit in the fields already; nothing on the way converts
// an out-of-range float to int (the sanitizer build checks that).
TEST(PitchDisplay, HostileMeterValuesDrawAsTheNearestNoteOrNoPitch) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const float hostile[] = {60.0f, inf, 62.0f, nan, 1e30f, -inf, 64.0f, big, 200.0f, -3.0f, 65.0f, -big};
  const auto nearest = [](float note) { return note >= 0.0f ? std::min(note, 127.0f) : -1.0f; };

  // Through update(), with the other meters hostile too.
  const auto drawnAfterUpdates = [&](bool clampFirst) {
    ScaledEditor scaled(1.15f);
    sv::Editor& editor = scaled.editor;
    for (int frame = 0; frame < 60; ++frame) {
      const float in = hostile[frame % std::size(hostile)];
      const float out = hostile[(frame + 5) % std::size(hostile)];
      const float level = clampFirst ? 0.0f : (frame % 3 == 0 ? nan : frame % 3 == 1 ? inf : -inf);
      const float bpm = clampFirst ? 120.0f : (frame % 2 == 0 ? nan : 1e30f);
      const float beat = clampFirst ? 0.0f : (frame % 2 == 0 ? -inf : nan);
      editor.update(clampFirst ? nearest(in) : in, clampFirst ? nearest(out) : out, level, 0.03f, bpm, beat, true);
    }
    editor.draw(true);
    return editor.canvas;
  };
  const sv::Canvas hostileUpdates = drawnAfterUpdates(false);
  const sv::Canvas clampedUpdates = drawnAfterUpdates(true);
  const PixelBox display =
      sv::editor_draw::coveringBox(sv::kPitchDisplayArea, 1.15f, hostileUpdates.width, hostileUpdates.height);
  EXPECT_TRUE(editor_test::boxesEqual(hostileUpdates.pixels, clampedUpdates.pixels, hostileUpdates.width, display));

  // Straight in the fields: the centre and every history sample.
  const float centres[] = {inf, -inf, nan, 1e30f, -1e30f, 126.9f};
  for (const float centre : centres) {
    SCOPED_TRACE(centre);
    const auto drawnWith = [&](bool clampFirst) {
      ScaledEditor scaled(1.0f);
      sv::Editor& editor = scaled.editor;
      editor.analysis.pitchSeen = true;
      editor.analysis.displayCentre = clampFirst ? (centre > 0.0f ? std::min(centre, 127.0f) : 0.0f) : centre;
      for (int i = 0; i < sv::kHistoryLength; ++i) {
        const float note = hostile[std::size_t(i) % std::size(hostile)];
        editor.analysis.inputHistory[std::size_t(i)] = clampFirst ? nearest(note) : note;
        editor.analysis.outputHistory[std::size_t(i)] = clampFirst ? nearest(hostile[std::size_t(i + 1) % std::size(hostile)])
                                                          : hostile[std::size_t(i + 1) % std::size(hostile)];
      }
      editor.draw(true);
      return editor.canvas;
    };
    EXPECT_TRUE(editor_test::canvasesEqual(drawnWith(false), drawnWith(true)));
  }
}

TEST(PitchDisplay, A4TextShowsOnlyAwayFromConcertPitchInTheRightForm) {
  const struct {
    double hz;
    const char* text;
  } cases[] = {{440.0, ""}, {440.04, ""}, {432.0, "A4 = 432 Hz"}, {443.5, "A4 = 443.5 Hz"}, {440.1, "A4 = 440.1 Hz"}};
  for (const float scale : {1.0f, 1.15f}) {
    ScaledEditor concert(scale);
    concert.editor.draw(true);
    for (const auto& c : cases) {
      ScaledEditor detuned(scale);
      detuned.editor.setParam(kParamDetune, toNormalized(kParamDetune, c.hz), false);
      detuned.editor.draw(true);
      sv::Canvas expected = concert.editor.canvas;
      if (c.text[0] != '\0') expected.text(c.text, 814.0f, 120.0f, 9.0f, sv::pink, sv::alignRight, true, 1.2f, 1.0f);
      const PixelBox display = sv::editor_draw::coveringBox(sv::kPitchDisplayArea, scale, expected.width,
                                                            expected.height);
      EXPECT_TRUE(editor_test::boxesEqual(detuned.editor.canvas.pixels, expected.pixels, expected.width, display))
          << c.hz << " Hz at scale " << scale;
    }
  }
}

// ---- level pulse ----

TEST(LevelPulse, GlowsAroundEnabledKnobsOnly) {
  constexpr float kScale = 1.0f;
  const PixelBox leftArea = sv::editor_draw::coveringBox(sv::kPulseAreaLeft, kScale, 860, 720);
  for (const bool characterOn : {false, true}) {
    ScaledEditor scaled(kScale);
    sv::Editor& editor = scaled.editor;
    editor.setParam(kParamCharacter, characterOn ? 1.0 / 6.0 : 0.0, false);
    editor.analysis.pulse = 1.0f;
    editor.draw(true);
    EXPECT_EQ(editor.pulseDrawn, 1.0f);
    // The left area holds only the AMOUNT knob.
    const bool untouched = editor_test::boxesEqual(editor.canvas.pixels, editor.pulseBase, editor.canvas.width,
                                                   leftArea);
    EXPECT_EQ(untouched, !characterOn) << (characterOn ? "Character on" : "Character off");
  }
}

TEST(LevelPulse, RedrawFromTheBaseDoesNotAccumulate) {
  ScaledEditor scaled(1.15f);
  sv::Editor& editor = scaled.editor;
  editor.setParam(kParamCharacter, 1.0 / 6.0, false);
  editor.analysis.pulse = 0.8f;
  editor.draw(true);
  const std::vector<std::uint32_t> once = editor.canvas.pixels;
  editor.drawPulse();
  editor.drawPulse();
  EXPECT_EQ(editor.canvas.pixels, once);
  editor.analysis.pulse = 0.2f;
  editor.drawPulse();
  EXPECT_NE(editor.canvas.pixels, once);
  EXPECT_FLOAT_EQ(editor.pulseDrawn, 0.2f);
}

}  // namespace

// ---- MIDI Notes ----

// D, F# and A: a chord outside the default key (C# minor).
constexpr std::uint16_t kChordOutsideTheKey = (1u << 2) | (1u << 6) | (1u << 9);

// The pill lights (the gradient) only while MIDI notes drive the correction,
// whatever the mode; unlit, its lamp tells Off (dark) from an armed mode.
TEST(MidiIndicator, LightsOnlyWhileMidiNotesDriveTheCorrection) {
  const struct {
    double midiNotes;
    std::uint16_t mask;
    bool lit;
    bool lampBright;
  } cases[] = {
      {0.0, 0, false, false},
      {0.5, 0, false, true},
      {1.0, 0, false, true},
      {1.0, kChordOutsideTheKey, true, true},
      {0.5, kChordOutsideTheKey, true, true},
  };
  constexpr float kPillRightEnd = 217.0f, kLampX = 143.0f, kMiddleY = 77.0f;
  for (const float scale : {1.0f, 2.0f}) {
    for (const auto& c : cases) {
      ScaledEditor e(scale);
      e.editor.midiNotes = c.midiNotes;
      e.editor.midiTargetMask = c.mask;
      e.editor.draw(true);
      const std::uint32_t pill = editor_test::pixelAtUnits(e.editor.canvas, kPillRightEnd, kMiddleY);
      const std::uint32_t lamp = editor_test::pixelAtUnits(e.editor.canvas, kLampX, kMiddleY);
      SCOPED_TRACE(testing::Message() << "MIDI Notes " << c.midiNotes << " mask " << c.mask << " scale " << scale);
      EXPECT_EQ(editor_test::channel(pill, 0) > 200, c.lit);
      EXPECT_EQ(editor_test::channel(lamp, 0) > 150, c.lampBright);
    }
  }
}

// The lanes are the notes MIDI targets while it drives the correction, else
// the scale's: with the display around C#4, C#4 (the tonic of C# minor) has a
// lane only without MIDI and D4 only with it.
TEST(PitchDisplay, LanesAreTheNotesMidiTargetsWhileItDrives) {
  constexpr float kLaneX = 700.0f;  // clear of the idle text and the labels
  const auto laneY = [](int note) { return 210.0f - (float(note) - 56.5f) / 9.0f * 98.0f; };
  const auto hasLane = [&](const sv::Editor& editor, int note) {
    const sv::Canvas& c = editor.canvas;
    const int i = int(kLaneX * c.scale);
    const int j = int(std::floor(laneY(note) * c.scale));
    for (int row = j - 1; row <= j + 1; ++row) {
      if (channelDistance(pixel(c, i, row), pixel(editor.background, i, row)) > 2) return true;
    }
    return false;
  };
  for (const float scale : {1.0f, 1.15f}) {
    ScaledEditor byKey(scale);
    byKey.editor.midiNotes = 1.0;  // Held, but no note held
    byKey.editor.draw(true);
    ScaledEditor byMidi(scale);
    byMidi.editor.midiNotes = 1.0;
    byMidi.editor.midiTargetMask = kChordOutsideTheKey;
    byMidi.editor.draw(true);
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    EXPECT_TRUE(hasLane(byKey.editor, 61));
    EXPECT_FALSE(hasLane(byKey.editor, 62));
    EXPECT_FALSE(hasLane(byMidi.editor, 61));
    EXPECT_TRUE(hasLane(byMidi.editor, 62));
    EXPECT_TRUE(hasLane(byMidi.editor, 57));  // A3
  }
}
