// The editor's frame loop: what a frame draws and copies for each kind of
// change, that the front buffer always ends up showing the canvas, the
// update rectangles, frame pacing with the held clock, the host's keys and
// the window's duplicate characters, and that stopping never waits for a
// frame blocked on the state lock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "plugin/editor/view_core.h"
#include "plugin/shell/params.h"
#include "tests/support/case_names.h"

namespace {

using sv::editor_draw::PixelBox;
using namespace std::chrono_literals;

using namespace sv;

class FakeParams : public sv::ParamSource {
 public:
  FakeParams() {
    for (std::int32_t id = 0; id < kNumParams; ++id) values[std::size_t(id)].store(defaultNormalized(id));
    values[kParamTempo].store(encodeTempoOutput(120.0));
  }
  double paramValue(std::int32_t id) const override {
    if (id == kParamMidiNotes) return midiNotes.load();
    if (id == kParamMidiTargets) return midiTargets.load();
    return values[std::size_t(id)].load();
  }
  LearnStatus learnStatus() const override { return learn; }
  LearnStatus learn;  // set between frames only
  void set(std::int32_t id, double v) { values[std::size_t(id)].store(v); }
  void sing(float note, float level) {
    set(kParamPitchIn, encodePitchOutput(note));
    set(kParamPitchOut, encodePitchOutput(std::round(note)));
    set(kParamLevel, level);
  }

  std::array<std::atomic<double>, kNumParams> values;
  std::atomic<double> midiNotes{0.0};
  std::atomic<double> midiTargets{0.0};
};

// Records what the render thread asks the window to repaint, and checks that
// it asks with the state lock free: a window thread waiting for that lock
// must never hold up a repaint request.
class RecordingPresenter : public sv::FramePresenter {
 public:
  explicit RecordingPresenter(sv::ViewCore* core = nullptr) : core_(core) {}
  void invalidateAll() override {
    checkLockFree();
    ++wholes;
  }
  void invalidateBoxes(const PixelBox* boxes, int count) override {
    checkLockFree();
    last.assign(boxes, boxes + count);
  }
  void checkLockFree() {
    if (core_ == nullptr) return;
    bool free = false;
    std::thread other([&] {
      free = core_->stateLock.try_lock();
      if (free) core_->stateLock.unlock();
    });
    other.join();
    if (!free) ++calledUnderLock;
  }

  int wholes = 0;
  int calledUnderLock = 0;
  std::vector<PixelBox> last;

 private:
  sv::ViewCore* core_;
};

std::vector<std::uint32_t> frontPixels(sv::ViewCore& core) {
  std::vector<std::uint32_t> out;
  core.withFrontBuffer([&](const std::uint32_t* px, int w, int h) { out.assign(px, px + std::size_t(w) * h); });
  return out;
}

struct CoreFixture {
  explicit CoreFixture(float scale = 1.0f) : core(params, sv::MascotRig::WithoutImages{}), presenter(&core) {
    core.setPresenter(&presenter);
    core.setScale(scale);
    core.copyAllParams();
  }
  FakeParams params;
  sv::ViewCore core;
  RecordingPresenter presenter;
};

constexpr float kFrame = 0.0195f;

TEST(ViewCoreFrames, FirstFrameDrawsEverythingAndCopiesTheWholeCanvas) {
  CoreFixture f;
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 1);
  EXPECT_EQ(frontPixels(f.core), f.core.editor.canvas.pixels);
  EXPECT_EQ(f.core.stats().fullCopies, 1u);
  EXPECT_FALSE(f.core.fullRedraw.load());
}

// While the voice sings only the animated rectangles are copied, yet the front
// buffer must always equal the whole canvas: anything drawn outside the copied
// rectangles would never reach the screen.
TEST(ViewCoreFrames, AnimationFramesCopyOnlyTheirRectanglesAndTheFrontStaysEqualToTheCanvas) {
  CoreFixture f(1.15f);
  f.core.renderFrame(kFrame);
  int pulseFrames = 0;
  for (int k = 0; k < 120; ++k) {
    const float t = float(k) * kFrame;
    f.params.sing(61.0f + 0.3f * std::sin(t * 9.0f), k < 60 ? 0.9f : 0.05f);
    f.params.set(kParamPlaying, 1.0);
    f.params.set(kParamBeat, std::fmod(double(t) * 2.0, 1.0));
    f.presenter.last.clear();
    f.core.renderFrame(kFrame);
    ASSERT_EQ(f.presenter.wholes, 1) << "frame " << k;
    // The stage, the pitch display when it changed, the pulse areas when the pulse moved.
    const std::size_t n = f.presenter.last.size();
    ASSERT_TRUE(n == 1 || n == 2 || n == 4 || n == 5) << "frame " << k;
    if (n >= 4) ++pulseFrames;
    ASSERT_EQ(frontPixels(f.core), f.core.editor.canvas.pixels) << "frame " << k;
  }
  EXPECT_GT(pulseFrames, 0);  // the knob pulse rose and fell
  EXPECT_EQ(f.presenter.calledUnderLock, 0);
}

// Frames leave the pitch display alone when nothing it shows has changed;
// it must never stay stale: drawing it again after any frame changes nothing.
TEST(ViewCoreFrames, PitchDisplayIsSkippedOnlyWhenItWouldDrawTheSamePixels) {
  CoreFixture f(1.15f);
  f.core.renderFrame(kFrame);
  int displayCopies = 0;
  PixelBox boxes[sv::ViewCore::kUpdateBoxCount];
  f.core.updateBoxes(boxes);
  const auto copiesDisplay = [&] {
    for (const PixelBox& b : f.presenter.last)
      if (b.y0 == boxes[0].y0 && b.x0 == boxes[0].x0) return true;
    return false;
  };
  int quietCopies = 0;
  for (int k = 0; k < 360; ++k) {
    // Singing, then a breath, then silence while the traces scroll out.
    if (k < 60) {
      f.params.sing(64.0f + 0.2f * std::sin(float(k) * 0.3f), 0.7f);
    } else {
      f.params.sing(-1.0f, 0.0f);
    }
    if (k == 150) f.params.set(kParamKey, 3.0 / 11.0);  // a new grid
    f.presenter.last.clear();
    f.core.renderFrame(kFrame);
    if (copiesDisplay()) ++(k < 320 ? displayCopies : quietCopies);
    const std::vector<std::uint32_t> shown = f.core.editor.canvas.pixels;
    f.core.editor.drawPitchDisplay(true);
    ASSERT_EQ(f.core.editor.canvas.pixels, shown) << "stale pitch display after frame " << k;
  }
  // The 4.5 s of history scroll out within 60 + 231 frames; after that the
  // quiet display is not redrawn.
  EXPECT_GT(displayCopies, 100);
  EXPECT_EQ(quietCopies, 0);
}

struct BoxCase {
  float scale;
  PixelBox pitchDisplay;
  PixelBox stage;
  PixelBox knobRow;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << "scale " << c.scale; }

class UpdateBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(UpdateBoxes, EdgesAreTheLayoutTimesTheScaleTruncatedWithTwoPixelsOfRim) {
  const BoxCase& c = GetParam();
  CoreFixture f(c.scale);
  PixelBox boxes[sv::ViewCore::kUpdateBoxCount];
  f.core.updateBoxes(boxes);
  const auto same = [](const PixelBox& a, const PixelBox& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
  };
  EXPECT_TRUE(same(boxes[0], c.pitchDisplay));
  EXPECT_TRUE(same(boxes[1], c.stage));
  EXPECT_TRUE(same(boxes[2], c.knobRow));
}

// x0, y0, x1, y1 with x1 = trunc(x s) + trunc(w s) + 2.
INSTANTIATE_TEST_SUITE_P(
    Scales, UpdateBoxes,
    ::testing::Values(BoxCase{1.0f, {28, 94, 834, 230}, {270, 238, 592, 534}, {34, 547, 828, 664}},
                      BoxCase{1.15f, {32, 108, 958, 264}, {310, 273, 680, 613}, {39, 629, 951, 763}},
                      BoxCase{2.0f, {56, 188, 1666, 458}, {540, 476, 1182, 1066}, {68, 1094, 1654, 1326}}),
    sv_test::PrintedName());

TEST(ViewCoreFrames, ParameterMovedElsewhereRedrawsEverythingButNotTheDraggedOne) {
  CoreFixture f;
  f.core.renderFrame(kFrame);
  f.params.set(kParamMix, 0.25);
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 2);
  EXPECT_DOUBLE_EQ(f.core.editor.values[kParamMix], 0.25);

  // The knob under the pointer keeps the value the drag gives it.
  f.core.editor.dragId = kParamShift;
  const double dragged = f.core.editor.values[kParamShift];
  f.params.set(kParamShift, 0.9);
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 2);
  EXPECT_DOUBLE_EQ(f.core.editor.values[kParamShift], dragged);
}

TEST(ViewCoreFrames, LearnRedrawsOnlyWhenWhatItShowsChanges) {
  CoreFixture f;
  f.core.renderFrame(kFrame);
  ASSERT_EQ(f.presenter.wholes, 1);
  f.params.learn.listening = true;
  f.params.learn.progress = 0.301f;
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 2);
  // Less than a percent more: the control would draw the same pixels.
  f.params.learn.progress = 0.305f;
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 2);
  f.params.learn.progress = 0.32f;
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 3);

  // Found: shown, then gone again after its seconds on show.
  f.params.learn = LearnStatus{false, 0.0f, 4, 1, 1};
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 4);
  EXPECT_GT(f.core.editor.learn.resultTimer, 0.0f);
  const int framesOnShow = static_cast<int>(kLearnResultSeconds / kFrame);
  for (int i = 0; i < framesOnShow - 2; ++i) f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 4);
  for (int i = 0; i < 4; ++i) f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 5);
  EXPECT_EQ(f.core.editor.learnDisplayCode(), 0);
}

TEST(ViewCoreFrames, InputCopiesTheWholeFrameOnce) {
  CoreFixture f;
  f.core.renderFrame(kFrame);
  f.core.dirty.store(true);
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 2);
  EXPECT_FALSE(f.core.dirty.load());
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 2);
}

TEST(ViewCoreFrames, DancerWindowOpeningRedrawsTheStageAsItsPlaceholder) {
  CoreFixture f;
  std::atomic<bool> open{false};
  f.core.setDancerOpenQuery([&] { return open.load(); });
  f.core.renderFrame(kFrame);
  open.store(true);
  f.core.renderFrame(kFrame);
  EXPECT_TRUE(f.core.editor.dancerOut);
  EXPECT_EQ(f.presenter.wholes, 2);
}

TEST(ViewCoreFrames, ResizingGivesAWholeFrameOfTheNewSize) {
  CoreFixture f;
  f.core.renderFrame(kFrame);
  f.core.setScale(1.3f);
  f.core.renderFrame(kFrame);
  int width = 0, height = 0;
  f.core.withFrontBuffer([&](const std::uint32_t*, int w, int h) {
    width = w;
    height = h;
  });
  EXPECT_EQ(width, 1118);
  EXPECT_EQ(height, 936);
  EXPECT_EQ(f.presenter.wholes, 2);
}

// ---- pacing with the held clock (the real render thread) ----

bool waitForFrames(const sv::ViewCore& core, std::uint64_t count) {
  for (int i = 0; i < 2000 && core.stats().frames < count; ++i) std::this_thread::sleep_for(1ms);
  return core.stats().frames >= count;
}

TEST(ViewCorePacing, HeldClockGivesOneFramePerIntervalAndHalfTheRateWhenQuiet) {
  CoreFixture f;
  f.core.holdClock(0.0);
  f.core.start();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.core.stats().frames, 0u) << "no frame before the interval has passed";

  // Quiet and not playing: normal rate until 1.5 s of quiet, then every 0.039 s.
  std::uint64_t expected = 0;
  for (int k = 0; k < 77; ++k) {  // 77 x 19.5 ms: just over 1.5 s of quiet
    f.core.advanceHeldClock(sv::ViewCore::kFrameInterval);
    ++expected;
    ASSERT_TRUE(waitForFrames(f.core, expected)) << "step " << k;
  }
  f.core.advanceHeldClock(0.0195);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(f.core.stats().frames, expected) << "slow mode skips a frame";
  f.core.advanceHeldClock(0.0195);
  ASSERT_TRUE(waitForFrames(f.core, expected + 1));

  // Input pending (dirty), or a whole redraw waiting (a resize, a scale
  // change, the dancer leaving or coming back), brings the normal rate back
  // at once; with nothing pending the slow rate holds.
  expected += 1;
  struct Pending {
    const char* what;
    std::atomic<bool>* flag;
  };
  for (const Pending& p : {Pending{"input", &f.core.dirty}, Pending{"whole redraw", &f.core.fullRedraw}}) {
    SCOPED_TRACE(p.what);
    p.flag->store(true);
    f.core.advanceHeldClock(0.0195);
    ASSERT_TRUE(waitForFrames(f.core, expected + 1));
    ++expected;
    f.core.advanceHeldClock(0.0195);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(f.core.stats().frames, expected) << "slow again once it is drawn";
    f.core.advanceHeldClock(0.0195);
    ASSERT_TRUE(waitForFrames(f.core, expected + 1));
    ++expected;
  }
  f.core.stop();
}

// The platform's own sleep (Windows: a high-resolution timer) replaces the
// standard one, and the thread sleeps until the next frame is due rather
// than looking at the clock every few milliseconds: about one sleep per
// frame, each for most of an interval.
TEST(ViewCorePacing, SleepsWithThePlatformsSleepUntilTheNextFrameIsDue) {
  CoreFixture f;
  std::atomic<int> sleeps{0};
  std::atomic<double> longest{0.0};
  f.core.setSleep([&](double seconds) {
    EXPECT_GT(seconds, 0.0);
    EXPECT_LE(seconds, sv::ViewCore::kFrameInterval + 1e-9);
    ++sleeps;
    if (seconds > longest.load()) longest.store(seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  });
  f.core.start();
  ASSERT_TRUE(waitForFrames(f.core, 11));
  f.core.stop();
  const std::uint64_t frames = f.core.stats().frames;
  // A sleep ends no earlier than asked, so a frame that is due is never more
  // than one sleep away; a second sleep per frame happens only when the
  // frame itself ran into the next interval's time.
  EXPECT_LE(sleeps.load(), int(2 * frames + 2)) << sleeps.load() << " sleeps for " << frames << " frames";
  EXPECT_GT(longest.load(), sv::ViewCore::kFrameInterval / 2) << "it still looks at the clock in short steps";
}

// A host that holds the editor's lock (a window message, a hook) while it
// closes the editor must not wait forever for a frame stuck on that lock.
TEST(ViewCorePacing, StopReturnsWhileAnotherThreadHoldsTheStateLock) {
  CoreFixture f;
  f.core.start();
  ASSERT_TRUE(waitForFrames(f.core, 1));
  {
    std::lock_guard<std::recursive_mutex> held(f.core.stateLock);
    std::this_thread::sleep_for(40ms);  // a frame is now waiting for the lock
    f.core.stop();
  }
  EXPECT_FALSE(f.core.rendering());
}

// ---- keys ----

constexpr std::uint32_t kTick = 1000;

TEST(ViewCoreKeys, OutsideTextEntryOnlyGHoldsTheGlitchAndOtherKeysStayWithTheHost) {
  CoreFixture f;
  std::vector<bool> holds;
  f.core.editor.onGlitchHold = [&](bool down) { holds.push_back(down); };
  EXPECT_FALSE(f.core.hostKeyDown(u'a', 0, kTick));
  EXPECT_FALSE(f.core.hostKeyDown(u' ', 7, kTick));
  EXPECT_TRUE(f.core.hostKeyDown(u'g', 0, kTick));
  EXPECT_TRUE(f.core.hostKeyDown(u'G', 0, kTick + 30));  // repeat: still held, no second edit
  EXPECT_TRUE(f.core.hostKeyUp(u'G'));
  EXPECT_FALSE(f.core.hostKeyUp(u'x'));
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));
}

struct TypedKey {
  char16_t key;
  std::int16_t code;
  const char* expectedText;  // the value entry's text after "1" and this key
};

// Test names show the case, not its raw bytes.
void PrintTo(const TypedKey& k, std::ostream* out) { *out << "key " << int(k.key) << " code " << k.code; }

class ViewCoreTyping : public ::testing::TestWithParam<TypedKey> {};

TEST_P(ViewCoreTyping, HostKeysAreTranslatedIntoTheValueEntry) {
  CoreFixture f;
  f.core.editor.valueEntryId = kParamMix;
  ASSERT_TRUE(f.core.hostKeyDown(u'1', 0, kTick));
  const TypedKey& k = GetParam();
  f.core.hostKeyDown(k.key, k.code, kTick + 100);
  if (k.expectedText == nullptr) {
    EXPECT_LT(f.core.editor.valueEntryId, 0) << "entry closed";
  } else {
    EXPECT_EQ(f.core.editor.valueEntryText, k.expectedText);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ViewCoreTyping,
                         ::testing::Values(TypedKey{u'5', 0, "15"},                     // a character
                                           TypedKey{u'g', 0, "1"},                      // G is a letter, refused by a number
                                           TypedKey{0, sv::kHostKeyBack, ""},           // Back without a character
                                           TypedKey{0, sv::kHostKeyEscape, nullptr},    // Escape closes
                                           TypedKey{0, sv::kHostKeyReturn, nullptr},    // Return commits
                                           TypedKey{u'\r', sv::kHostKeyEnter, nullptr}),
                         sv_test::PrintedName());

TEST(ViewCoreTyping, AKeyWithoutACharacterStaysWithTheHost) {
  CoreFixture f;
  f.core.editor.valueEntryId = kParamMix;
  EXPECT_FALSE(f.core.hostKeyDown(0, 11 /* an arrow key */, kTick));
}

TEST(ViewCoreTyping, GTypesALetterWhileAPresetIsNamed) {
  CoreFixture f;
  std::vector<bool> holds;
  f.core.editor.onGlitchHold = [&](bool down) { holds.push_back(down); };
  f.core.editor.startNaming();
  f.core.editor.nameText.clear();
  f.core.editor.namingFresh = false;
  EXPECT_TRUE(f.core.hostKeyDown(u'G', 0, kTick));
  EXPECT_EQ(f.core.editor.nameText, "G");
  EXPECT_TRUE(holds.empty());
}

struct DuplicateCase {
  std::uint32_t hostTick;
  std::uint32_t windowTick;
  int windowChar;
  bool typedAgain;
};

void PrintTo(const DuplicateCase& c, std::ostream* out) {
  *out << "host at " << c.hostTick << ", window '" << char(c.windowChar) << "' at " << c.windowTick;
}

class ViewCoreDuplicates : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(ViewCoreDuplicates, TheSameCharacterFromTheWindowWithin59MsIsTheSameKeyPress) {
  const DuplicateCase& c = GetParam();
  CoreFixture f;
  f.core.editor.valueEntryId = kParamMix;
  f.core.hostKeyDown(u'4', 0, c.hostTick);
  EXPECT_EQ(f.core.windowChar(c.windowChar, c.windowTick), c.typedAgain);
  EXPECT_EQ(f.core.editor.valueEntryText, c.typedAgain ? std::string("4") + char(c.windowChar) : "4");
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewCoreDuplicates,
                         ::testing::Values(DuplicateCase{1000, 1000, '4', false}, DuplicateCase{1000, 1059, '4', false},
                                           DuplicateCase{1000, 1060, '4', true}, DuplicateCase{1000, 1010, '5', true},
                                           // the tick counter wraps around after 49.7 days
                                           DuplicateCase{0xFFFFFFF0u, 20, '4', false}),
                         sv_test::PrintedName());

TEST(ViewCoreDuplicates, OnlyTheFirstEchoIsDropped) {
  CoreFixture f;
  f.core.editor.valueEntryId = kParamMix;
  f.core.hostKeyDown(u'4', 0, kTick);
  EXPECT_FALSE(f.core.windowChar('4', kTick + 5));
  EXPECT_TRUE(f.core.windowChar('4', kTick + 10));  // a second press of the same key
  EXPECT_EQ(f.core.editor.valueEntryText, "44");
}

}  // namespace

// "MIDI Notes" and the notes MIDI targets come in with the other values:
// either moving redraws the whole frame (the header's indicator, the lanes).
TEST(ViewCoreFrames, MidiNotesAndTheirTargetsReachTheMirrorAndRedrawEverything) {
  CoreFixture f;
  f.params.midiNotes.store(1.0);
  f.params.midiTargets.store(encodeMidiTargets(0x244));
  f.core.copyAllParams();
  EXPECT_EQ(f.core.editor.midiNotesMode(), 2);
  EXPECT_EQ(f.core.editor.midiTargetMask, 0x244);
  f.core.renderFrame(kFrame);
  ASSERT_EQ(f.presenter.wholes, 1);
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 1);

  f.params.midiTargets.store(encodeMidiTargets(0x001));
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 2);
  EXPECT_EQ(f.core.editor.midiTargetMask, 0x001);
  f.params.midiNotes.store(0.5);
  f.core.renderFrame(kFrame);
  EXPECT_EQ(f.presenter.wholes, 3);
  EXPECT_EQ(f.core.editor.midiNotesMode(), 1);
}
