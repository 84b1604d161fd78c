// The hysteresis margin around a held note, pinned from both sides: a detected
// pitch just inside the margin keeps the note, just outside it takes the
// nearer one. A margin a hundredth of a semitone off either way fails.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/note_targeting.h"

using namespace sv;

namespace {

constexpr int32_t kMajor = 1;

TEST(NoteHysteresis, MarginIsPinnedFromBothSides) {
  // C major, E (64) and F (65) a semitone apart, midpoint 64.5, margin 0.2:
  // a held E is kept below 64.6, a held F above 64.4.
  struct Case {
    const char* name;
    float held;      // pitch that establishes the held note
    float detected;  // then this pitch arrives
    float expected;  // note chosen
  };
  constexpr float kEdge = 0.005f;
  const Case cases[] = {
      {"E kept just inside", 64.0f, 64.6f - kEdge, 64.0f},
      {"E left just outside", 64.0f, 64.6f + kEdge, 65.0f},
      {"F kept just inside", 65.0f, 64.4f + kEdge, 65.0f},
      {"F left just outside", 65.0f, 64.4f - kEdge, 64.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteTargeting targeting;
    targeting.configure(EngineTiming::forSampleRate(44100.0));
    VoiceSettings settings;
    settings.key = 0;
    settings.scale = kMajor;
    targeting.applySettings(settings);
    SynthVoice voice;
    ASSERT_FLOAT_EQ(targeting.noteFor(voice, c.held), c.held);
    EXPECT_FLOAT_EQ(targeting.noteFor(voice, c.detected), c.expected) << c.detected;
  }
}

}  // namespace
