#include "tools/testhost/scenarios/window_scenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "plugin/dancer/dancer_geometry.h"
#include "plugin/dancer/dancer_scene.h"
#include "plugin/editor/frame_thread.h"
#include "plugin/editor/param_source.h"
#include "plugin/editor/editor_layout.h"
#include "plugin/presets/settings_file.h"
#include "plugin/presets/user_preset_files.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tools/testhost/pictures/screen_pictures.h"
#include "tools/testhost/scenarios/scenario_session.h"

using namespace Steinberg;
using namespace sv;  // the parameter table

namespace scenarios {

namespace {

using testhost::Findings;
using testhost::HandlerCall;

constexpr int kAttachCycles = 10;
// Growth of the process's memory over eight editor reopenings that still
// counts as heap noise rather than a leaked editor (one editor holds 10 to
// 15 MB: canvases, front buffer, mascot images).
constexpr std::size_t kLeakToleranceBytes = std::size_t(12) << 20;
// The dancer's background: what her window shows where nothing is drawn.
constexpr std::uint32_t kDancerBackground = 0x12081Cu;
// Frames her window draws on the held clock before it is compared: a
// second of dancing, so that she has moved well away from her first pose.
constexpr int kDancerPixelFrames = 51;
// A dancer window that shows her paints at least this share of its pixels.
constexpr double kPaintedShare = 0.2;
// The knob's ring, its value above and its label below, around its centre
// (layout units).
constexpr float kKnobBoxHalfWidth = 50.0f, kKnobBoxAbove = 40.0f, kKnobBoxBelow = 56.0f;

// The header strip above the pitch display, and the header with the display.
constexpr sv::LayoutRect kHeaderBox{0.0f, 0.0f, sv::kEditorWidthUnits, sv::kPitchDisplayArea.y};
constexpr sv::LayoutRect kHeaderAndDisplayBox{0.0f, 0.0f, sv::kEditorWidthUnits, sv::kPitchDisplayArea.y + sv::kPitchDisplayArea.h};
// D, F# and A: the pitch classes a held chord outside the default key makes the targets.
constexpr std::uint16_t kHeldChordMask = (1u << 2) | (1u << 6) | (1u << 9);

constexpr sv::LayoutRect kPresetSelectorBox{sv::kPresetSelector.x, sv::kPresetSelector.y, sv::kPresetSelector.w,
                                            sv::kSelectorHeight};

std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// ---- the editor ----

// The window shows exactly the headless frame of the same state, at a size
// the settings file can hold.
void checkPixels(Desktop& desk, Findings& f, float size) {
  resetUserFiles(desk, size);
  desk.parkPointer();  // no hover in the compared frame
  Session s(desk);
  if (!openSession(s, f, true, size)) return;
  const int width = int(std::lround(sv::kEditorWidthUnits * size));
  const int height = int(std::lround(sv::kEditorHeightUnits * size));
  ViewRect viewSize;
  desk.view()->getSize(&viewSize);
  f.expect(viewSize.getWidth() == width && viewSize.getHeight() == height,
           "getSize " + sizeText(viewSize.getWidth(), viewSize.getHeight()));
  if (!f.expect(s.step(kSettleFrames), "the render thread drew no frames")) return;
  const ScreenRect shown = desk.editorRect();
  if (!f.expect(shown.width == width && shown.height == height, "child window " + sizeText(shown.width, shown.height)))
    return;
  char name[64];
  std::snprintf(name, sizeof name, "editor-default-%.*f", size == 1.15f ? 2 : 1, double(size));
  compareWithSnapshot(s, f, name);
}

void checkContentScale(Desktop& desk, Findings& f) {
  resetUserFiles(desk, 1.0f);
  desk.parkPointer();
  Session s(desk);
  if (!openSession(s, f, true, 1.0f)) return;
  auto* scaling = FUnknownPtr<IPlugViewContentScaleSupport>(desk.view()).getInterface();
  if (!f.expect(scaling != nullptr, "no content scale support")) return;
  f.expect(scaling->setContentScaleFactor(0.5f) == kResultFalse, "0.5 accepted");
  f.expect(scaling->setContentScaleFactor(4.5f) == kResultFalse, "4.5 accepted");
  f.expect(desk.resizeRequests().empty(), "a refused factor resized the view");
  f.expect(scaling->setContentScaleFactor(2.0f) == kResultOk, "2.0 refused");
  desk.pump(60);
  const auto& requests = desk.resizeRequests();
  f.expect(requests.size() == 1 && requests[0].getWidth() == 1720 && requests[0].getHeight() == 1440,
           "2.0 at size 1.0 should ask the host once for 1720 x 1440");
  const ScreenRect shown = desk.editorRect();
  f.expect(shown.width == 1720 && shown.height == 1440,
           "child window " + sizeText(shown.width, shown.height) + ", not 1720 x 1440");
  f.expect(scaling->setContentScaleFactor(2.004f) == kResultOk, "2.004 refused");
  desk.pump(30);
  f.expect(desk.resizeRequests().size() == 1, "2.004 after 2.0 resized again");
  // Drawn at the host's scale exactly as headless, the SIZE control at 100 %.
  if (!f.expect(s.step(kSettleFrames), "the render thread drew no frames")) return;
  compareWithSnapshot(s, f, "editor-host-scaled-2.0");
}

// A drag up raises the knob through one begin, performs and one end, and
// the knob on screen shows the new value exactly as the editor draws it.
void checkKnobDrag(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  desk.parkPointer();
  Session s(desk);
  if (!openSession(s, f, true)) return;
  s.step();
  const LayoutPoint knob = knobCentre(kParamFormant);
  const int x = s.screenX(knob), y = s.screenY(knob);
  constexpr int kDragUpPx = 40, kDragSteps = 8;
  desk.drag(x, y, x, y - kDragUpPx, kDragSteps);
  s.leave();
  const auto trace = [&] { return s.handler().editTrace(kParamFormant); };
  s.settlesAt([&] { return testhost::collapsedTrace(trace()) == "bpe"; });
  f.expect(testhost::collapsedTrace(trace()) == "bpe" && trace().size() >= 3, "Formant edits were \"" + trace() + "\"");
  const double value = s.handler().lastPerformed(kParamFormant);
  f.expect(value > 0.5, "dragging up did not raise Formant");
  f.expect(std::fabs(s.controller()->getParamNormalized(kParamFormant) - value) < 1e-9,
           "the controller does not hold the performed value");
  s.step();
  const sv::Canvas expected = headlessEditor(s.scale, [&](sv::Editor& e) { e.values[kParamFormant] = value; });
  const sv::LayoutRect box{knob.x - kKnobBoxHalfWidth, knob.y - kKnobBoxAbove, 2.0f * kKnobBoxHalfWidth,
                           kKnobBoxAbove + kKnobBoxBelow};
  compareRegion(s, f, expected, pixelBox(s.scale, box), "formant-knob");
}

// Clicks on the MIDI indicator step "MIDI Notes" Off -> Latch -> Held, each
// one begin / perform / end edit on its parameter that reaches the
// controller; the header shows the mode as the editor draws it headless, and
// once the processor reports held notes (the host hands the controller its
// output value) the indicator lights and the lanes are the held notes'.
void checkMidiIndicator(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  desk.parkPointer();
  Session s(desk);
  if (!openSession(s, f, true)) return;
  s.step();
  const auto trace = [&] { return s.handler().editTrace(kParamMidiNotes); };
  const struct {
    const char* trace;
    double value;
  } clicks[] = {{"bpe", 0.5}, {"bpebpe", 1.0}};
  for (const auto& click : clicks) {
    s.click(kMidiIndicator);
    s.leave();
    const std::string wanted = click.trace;
    f.expect(s.settlesAt([&] { return trace() == wanted; }), "MIDI Notes edits were \"" + trace() + "\"");
    f.expect(s.handler().lastPerformed(kParamMidiNotes) == click.value,
             "MIDI Notes performed " + std::to_string(s.handler().lastPerformed(kParamMidiNotes)) + ", not " +
                 std::to_string(click.value));
    f.expect(s.controller()->getParamNormalized(kParamMidiNotes) == click.value,
             "the controller does not hold the performed MIDI Notes value");
    s.step();
    const sv::Canvas expected = headlessEditor(s.scale, [&](sv::Editor& e) { e.midiNotes = click.value; });
    compareRegion(s, f, expected, pixelBox(s.scale, kHeaderBox),
                  "midi-header-" + std::to_string(int(std::lround(click.value * kMidiNotesStepCount))));
  }
  s.controller()->setParamNormalized(kParamMidiTargets, encodeMidiTargets(kHeldChordMask));
  s.step();
  const sv::Canvas lit = headlessEditor(s.scale, [](sv::Editor& e) {
    e.midiNotes = 1.0;
    e.midiTargetMask = kHeldChordMask;
  });
  const sv::Canvas unlit = headlessEditor(s.scale, [](sv::Editor& e) { e.midiNotes = 1.0; });
  const sv::PixelBox box = pixelBox(s.scale, kHeaderAndDisplayBox);
  f.expect(!regionsEqual(lit, unlit, box), "the header and lanes do not depend on the held notes");
  compareRegion(s, f, lit, box, "midi-lit");
}

// Holding G holds the glitch (one gesture however often the key repeats),
// releasing it lets go; the same through a host that hands keys to the view.
void checkGlitchKey(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  s.click(kEmptyHeader);  // keyboard focus to the editor
  if (!f.expect(desk.waitForKeyboardFocus(), "a click did not give the editor the keyboard focus")) return;
  const auto trace = [&] { return s.handler().editTrace(kParamGlitchHold); };
  const auto performs = [&] {
    std::string values;
    for (const HandlerCall& c : s.handler().calls())
      if (c.kind == HandlerCall::Kind::PerformEdit && c.id == kParamGlitchHold) values += c.value > 0.5 ? '1' : '0';
    return values;
  };
  desk.keyDown('g');
  desk.keyDown('g');  // a repeat without a release in between
  f.expect(s.settlesAt([&] { return trace() == "bpe" && performs() == "1"; }), "G down: \"" + trace() + "\"");
  desk.keyUp('g');
  f.expect(s.settlesAt([&] { return trace() == "bpebpe" && performs() == "10"; }),
           "G up: \"" + trace() + "\" values " + performs());
  f.expect(s.controller()->getParamNormalized(kParamGlitchHold) == 0.0, "Glitch Hold not back at 0");
  f.expect(desk.view()->onKeyDown(char16('G'), 0, 0) == kResultOk, "onKeyDown(G) not taken");
  f.expect(performs() == "101", "onKeyDown(G): values " + performs());
  f.expect(desk.view()->onKeyUp(char16('G'), 0, 0) == kResultOk, "onKeyUp(G) not taken");
  f.expect(performs() == "1010", "onKeyUp(G): values " + performs());
  f.expect(desk.view()->onKeyDown(char16('h'), 0, 0) == kResultFalse, "onKeyDown(h) taken outside typing");
}

// Names typed into the preset name entry through real keys (with Shift and
// without; a G is a letter there, not the glitch key); a host that also
// hands the keys to the view through onKeyDown types each character once.
// The saved preset is then what the selector names.
void checkTypedPresetNames(Desktop& desk, Findings& f) {
  const struct {
    const char* typed;
    bool hostForwards;
  } cases[] = {{"Night", false}, {"gxy", true}};
  constexpr int16 kVirtualKeyReturn = 4;
  // A mix no factory preset has: the selector then names the user preset.
  constexpr double kMix = 0.73;
  for (const auto& c : cases) {
    resetUserFiles(desk);
    desk.parkPointer();
    Session s(desk);
    if (!openSession(s, f, true)) return;
    s.controller()->setParamNormalized(kParamMix, kMix);
    s.step();
    s.click(kSaveButton);  // starts naming; the proposed name goes on the first key
    s.step();
    if (!f.expect(desk.waitForKeyboardFocus(), "a click did not give the editor the keyboard focus")) return;
    if (c.hostForwards) {
      for (const char* p = c.typed; *p != 0; ++p) {
        desk.view()->onKeyDown(char16(*p), 0, 0);
        desk.keyDown(*p);
        desk.keyUp(*p);
      }
      desk.view()->onKeyDown(char16('\r'), kVirtualKeyReturn, 0);
    } else {
      f.expect(desk.typeText(c.typed), std::string("cannot type ") + c.typed);
    }
    desk.tapReturn();
    std::vector<sv::UserPreset> presets;
    s.settlesAt([&] {
      presets.clear();
      scanUserPresets(presets, desk.userRoot());
      return !presets.empty();
    });
    f.expect(s.handler().editTrace(kParamGlitchHold).empty(), std::string("typing ") + c.typed + " held the glitch");
    if (!f.expect(presets.size() == 1 && presets[0].name == c.typed,
                  presets.empty() ? std::string("no preset saved for ") + c.typed
                                  : "saved \"" + presets[0].name + "\" for " + c.typed)) {
      continue;
    }
    s.leave();
    s.step(2);
    // As drawn with the preset in the list, and unlike without it.
    const sv::Canvas withPreset = headlessEditor(s.scale, [&](sv::Editor& e) {
      e.values[kParamMix] = kMix;
      e.userPresets = presets;
    });
    const sv::Canvas without = headlessEditor(s.scale, [&](sv::Editor& e) { e.values[kParamMix] = kMix; });
    const sv::PixelBox box = pixelBox(s.scale, kPresetSelectorBox);
    f.expect(!regionsEqual(withPreset, without, box), "the selector region does not depend on the preset list");
    compareRegion(s, f, withPreset, box, std::string("preset-selector-") + c.typed);
  }
}

// A right click on a knob asks the host for its context menu and pops it up
// at the click; one on no control asks for nothing.
void checkContextMenu(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  const LayoutPoint mix = knobCentre(kParamMix);
  desk.rightClick(s.screenX(mix), s.screenY(mix));
  desk.rightClick(s.screenX(kEmptyHeader), s.screenY(kEmptyHeader));
  desk.pump(30);
  int menus = 0;
  bool forMix = false, popped = false;
  const int localX = int(std::lround(mix.x * s.scale)), localY = int(std::lround(mix.y * s.scale));
  for (const HandlerCall& c : s.handler().calls()) {
    if (c.kind == HandlerCall::Kind::ContextMenu) {
      ++menus;
      forMix = c.id == Vst::ParamID(kParamMix);
    }
    if (c.kind == HandlerCall::Kind::MenuPopup) popped = std::abs(c.x - localX) <= 1 && std::abs(c.y - localY) <= 1;
  }
  f.expect(menus == 1 && forMix, "expected one context menu, for Mix");
  f.expect(popped, "the menu did not pop up at the click");
}

// The size control steps the size, keeps it in the settings file and asks
// the host for the new size once.
void checkSizeControl(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  s.click(kSizeControl);
  ScreenRect shown;
  s.settlesAt([&] {
    shown = desk.editorRect();
    return shown.width == 1118 && shown.height == 936;
  });
  f.expect(std::fabs(loadEditorSize(desk.userRoot()) - 1.3f) < 1e-6f, "settings file not at 1.3");
  const auto& requests = desk.resizeRequests();
  f.expect(requests.size() == 1 && requests[0].getWidth() == 1118 && requests[0].getHeight() == 936,
           "no resizeView to 1118 x 936");
  f.expect(shown.width == 1118 && shown.height == 936, "child window " + sizeText(shown.width, shown.height));
}

// "Learn" pressed starts listening as one user edit of the hidden switch and
// shows it; a key the processor reports found becomes one edit each of Key
// and Scale and shows on the control; pressed while listening, it cancels.
void checkLearnControl(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  desk.parkPointer();
  Session s(desk);
  if (!openSession(s, f, true)) return;
  s.step();
  s.click(kLearnButton);
  const auto learnTrace = [&] { return s.handler().editTrace(kParamLearn); };
  s.settlesAt([&] { return learnTrace() == "bpe"; });
  f.expect(learnTrace() == "bpe" && s.handler().lastPerformed(kParamLearn) == 1.0,
           "Learn edits were \"" + learnTrace() + "\"");
  s.leave();
  s.step(kSettleFrames);
  const sv::PixelBox box = pixelBox(s.scale, sv::kLearnButton);
  const sv::Canvas listening = headlessEditor(s.scale, [](sv::Editor& e) { e.learn.listening = true; });
  compareRegion(s, f, listening, box, "learn-listening");

  // The processor heard enough: C# Minor, as the host hands its outputs over.
  constexpr std::int32_t kFoundKey = 1;
  constexpr std::int32_t kFoundScale = 0;
  s.controller()->setParamNormalized(kParamLearnProgress, 1.0);
  s.controller()->setParamNormalized(kParamLearnResult, sv::encodeLearnResult(kFoundKey, kFoundScale));
  f.expect(s.handler().editTrace(kParamKey) == "bpe" && s.handler().editTrace(kParamScale) == "bpe",
           "Key and Scale edits were \"" + s.handler().editTrace(kParamKey) + "\" and \"" +
               s.handler().editTrace(kParamScale) + "\"");
  f.expect(learnTrace() == "bpebpe" && s.handler().lastPerformed(kParamLearn) == 0.0, "Learn did not go off");
  s.step(kSettleFrames);
  const sv::Canvas found = headlessEditor(s.scale, [&](sv::Editor& e) {
    e.values[kParamKey] = sv::toNormalized(kParamKey, kFoundKey);
    e.values[kParamScale] = sv::toNormalized(kParamScale, kFoundScale);
    e.takeLearnStatus(sv::LearnStatus{false, 0.0f, kFoundKey, kFoundScale, 1});
  });
  compareRegion(s, f, found, box, "learn-result");

  // Pressed again it listens again; pressed once more it cancels.
  s.click(kLearnButton);
  s.click(kLearnButton);
  s.settlesAt([&] { return learnTrace() == "bpebpebpebpe"; });
  f.expect(learnTrace() == "bpebpebpebpe" && s.handler().lastPerformed(kParamLearn) == 0.0,
           "Learn edits after two more presses were \"" + learnTrace() + "\"");
}

// ---- the dancer ----

double paintedShare(Desktop& desk) {
  const std::vector<std::uint32_t> pixels = desk.readDancer();
  if (pixels.empty()) return 0.0;
  const auto painted = std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != kDancerBackground; });
  return double(painted) / double(pixels.size());
}

// Clicks the middle of one of her buttons (from her geometry at her scale),
// then moves the pointer away.
void clickDancerButton(Desktop& desk, sv::ButtonSquare (*square)(int clientWidth, float dpi)) {
  const ScreenRect r = desk.dancerRect();
  const sv::ButtonSquare b = square(r.width, desk.dancerDpi());
  desk.click(r.x + int(b.left + float(b.side) / 2.0f), r.y + b.top + b.side / 2);
  desk.parkPointer();
}

// The controller's parameter values, as her window reads them.
class ControllerValues : public sv::ParamSource {
 public:
  explicit ControllerValues(Steinberg::Vst::IEditController* controller) : controller_(controller) {}
  double paramValue(std::int32_t id) const override {
    return controller_->getParamNormalized(Steinberg::Vst::ParamID(id));
  }

 private:
  Steinberg::Vst::IEditController* controller_;
};

// Her window shows exactly her frame drawn headless from the same values at
// the same size, after the same frame steps.
void checkDancerPixels(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  desk.parkPointer();  // her window controls stay hidden
  Session s(desk);
  if (!openSession(s, f, true)) return;
  if (!f.expect(s.dancerSeam != nullptr, "the controller offers no hold on the dancer's clock")) return;
  s.dancerSeam->holdDancerClock(0.0);
  s.click(kPopOutButton);
  desk.parkPointer();
  if (!f.expect(desk.pumpUntil([&] { return desk.dancerOpen(); }), "no dancer window appeared")) return;
  const ScreenRect r = desk.dancerRect();
  const float dpi = desk.dancerDpi();

  sv::DancerScene expected;
  const ControllerValues values(s.controller());
  sv::DancerFrameInput input;
  input.clientWidth = r.width;
  input.clientHeight = r.height;
  input.dpi = dpi;
  input.dtSec = float(sv::FrameThread::kFrameInterval);
  for (int k = 0; k < kDancerPixelFrames; ++k) {
    const std::uint64_t before = s.dancerSeam->dancerFrames();
    s.dancerSeam->advanceDancerClock(sv::FrameThread::kFrameInterval);
    if (!f.expect(desk.pumpUntil([&] { return s.dancerSeam->dancerFrames() > before; }),
                  "frame " + std::to_string(k + 1) + " of the held clock never came")) {
      return;
    }
    expected.render(values, input);
  }
  if (!f.expect(s.dancerSeam->dancerFrames() == std::uint64_t(kDancerPixelFrames),
                "the dancer drew frames the held clock did not allow")) {
    return;
  }
  const std::vector<std::uint32_t>& want = expected.canvas().pixels;
  std::vector<std::uint32_t> shown;
  const auto same = [&] {
    shown = desk.readDancer();
    if (shown.size() != want.size()) return false;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i] != (want[i] & 0x00FFFFFFu)) return false;
    return true;
  };
  if (desk.pumpUntil(same)) return;
  if (!f.expect(shown.size() == want.size(), "her window is " + sizeText(r.width, r.height) + ", unreadable")) return;
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t i = shown.size(); i-- > 0;)
    if (shown[i] != (want[i] & 0x00FFFFFFu)) {
      ++differing;
      first = i;
    }
  testhost::savePicture(shown, r.width, r.height, desk.outDir() / "screen-dancer.png");
  f.fail("her window differs from her headless frame: " +
         testhost::describeDifference(differing, int(first % std::size_t(r.width)), int(first / std::size_t(r.width)),
                                      shown[first], want[first]));
}

// Opened from the editor: she dances in her own window (centred on the work
// area) with her own thread, outlives the editor, zooms with the wheel
// within her limits, moves and resizes by dragging, pins and closes from her
// own buttons, and BRING BACK closes her too.
void checkDancerWindow(Desktop& desk, Findings& f) {
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  desk.pump(60);
  const int threadsBefore = desk.threadCount();
  const int registrationsBefore = desk.registrations();
  s.click(kPopOutButton);
  desk.parkPointer();
  if (!f.expect(desk.pumpUntil([&] { return desk.dancerOpen(); }), "no dancer window appeared")) return;
  ScreenRect r = desk.dancerRect();
  const sv::PixelSize opening = sv::dancerInitialSize(desk.dancerDpi());
  f.expect(r.width == opening.width && r.height == opening.height, "dancer window " + sizeText(r.width, r.height));
  const ScreenRect area = desk.workArea();
  f.expect(std::abs(2 * r.x + r.width - (2 * area.x + area.width)) <= 1 &&
               std::abs(2 * r.y + r.height - (2 * area.y + area.height)) <= 1,
           "the dancer window is not centred on the work area");
  f.expect(desk.pumpUntil([&] { return paintedShare(desk) > kPaintedShare; }), "the dancer window shows no mascot");
  f.expect(desk.threadCount() == threadsBefore + 1, "the dancer window should run exactly one thread");
  f.expect(desk.registrations() > registrationsBefore, "the dancer window registered nothing");

  // The editor closes and opens again; she keeps dancing in her window.
  desk.close();
  desk.pump(100);
  f.expect(desk.dancerOpen(), "the dancer window closed with the editor");
  f.expect(paintedShare(desk) > kPaintedShare, "the dancer stopped painting when the editor closed");
  if (!f.expect(desk.createView(s.controller()) && desk.attach(), "the editor did not reopen")) return;
  desk.pump(150);
  f.expect(paintedShare(desk) > kPaintedShare, "the dancer stopped painting");

  // Wheel zoom around the centre, within 220 pixels and the work area.
  const auto rectWhen = [&](const std::function<bool(const ScreenRect&)>& done) {
    s.settlesAt([&] { return done(r = desk.dancerRect()); });
  };
  constexpr int kNotchesPastEitherLimit = 40;
  r = desk.dancerRect();
  desk.wheel(r.centreX(), r.centreY(), 1);
  rectWhen([](const ScreenRect& now) { return now.width == 486 && now.height == 447; });
  f.expect(r.width == 486 && r.height == 447, "one notch up gave " + sizeText(r.width, r.height));
  desk.wheel(r.centreX(), r.centreY(), -kNotchesPastEitherLimit);
  rectWhen([](const ScreenRect& now) { return std::min(now.width, now.height) == sv::kDancerMinSidePx; });
  f.expect(std::min(r.width, r.height) == sv::kDancerMinSidePx,
           "zoomed out to " + sizeText(r.width, r.height) + "; the smaller side should stop at 220");
  desk.wheel(r.centreX(), r.centreY(), kNotchesPastEitherLimit);
  rectWhen([&](const ScreenRect& now) { return now.width >= area.width - 1 || now.height >= area.height - 1; });
  f.expect(r.width <= area.width && r.height <= area.height &&
               (r.width >= area.width - 1 || r.height >= area.height - 1),
           "zoomed in to " + sizeText(r.width, r.height) + "; it should stop at the work area");
  desk.wheel(r.centreX(), r.centreY(), -kNotchesPastEitherLimit);
  rectWhen([](const ScreenRect& now) { return std::min(now.width, now.height) == sv::kDancerMinSidePx; });

  // Dragging the caption (her middle) moves her; dragging the grip (the
  // bottom-right corner) resizes her.
  constexpr int kMoveX = -150, kMoveY = -100, kGrowX = 60, kGrowY = 40, kDragSteps = 10, kCornerInset = 2;
  ScreenRect before = desk.dancerRect();
  desk.drag(before.centreX(), before.centreY(), before.centreX() + kMoveX, before.centreY() + kMoveY, kDragSteps);
  rectWhen([&](const ScreenRect& now) { return now.x == before.x + kMoveX && now.y == before.y + kMoveY; });
  f.expect(r.x == before.x + kMoveX && r.y == before.y + kMoveY && r.width == before.width,
           "dragging the caption by (-150, -100) moved the window from (" + std::to_string(before.x) + ", " +
               std::to_string(before.y) + ") to (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ")");
  before = r;
  const int cornerX = before.x + before.width - 1 - kCornerInset, cornerY = before.y + before.height - 1 - kCornerInset;
  desk.drag(cornerX, cornerY, cornerX + kGrowX, cornerY + kGrowY, kDragSteps);
  rectWhen([&](const ScreenRect& now) { return now.width == before.width + kGrowX && now.height == before.height + kGrowY; });
  f.expect(r.x == before.x && r.y == before.y && r.width == before.width + kGrowX && r.height == before.height + kGrowY,
           "dragging the grip by (60, 40) made the window " + sizeText(r.width, r.height) + " from " +
               sizeText(before.width, before.height));
  desk.parkPointer();

  // Pin and unpin with the pin button, then close with the close button.
  const auto above = [&](bool wanted) {
    return desk.pumpUntil([&] {
      const std::optional<bool> kept = desk.dancerKeptAbove();
      return !kept.has_value() || *kept == wanted;
    });
  };
  clickDancerButton(desk, sv::dancerPinSquare);
  f.expect(above(true), "the pin button did not keep the window above");
  clickDancerButton(desk, sv::dancerPinSquare);
  f.expect(above(false), "the pin button did not release the window");
  clickDancerButton(desk, sv::dancerCloseSquare);
  f.expect(desk.pumpUntil([&] { return !desk.dancerOpen(); }), "the close button left the window open");
  f.expect(s.settlesAt([&] { return desk.threadCount() == threadsBefore; }), "the dancer's thread is still running");
  f.expect(desk.registrations() == registrationsBefore, "the closed dancer left a registration behind");

  // A new open works (once the editor's frames show her home).
  desk.pump(100);
  s.click(kPopOutButton);
  f.expect(desk.pumpUntil([&] { return desk.dancerOpen(); }), "the dancer did not open again");
  s.click(kBringBackButton);
  desk.parkPointer();
  f.expect(desk.pumpUntil([&] { return !desk.dancerOpen(); }), "BRING BACK left the window open");
}

// ---- lifecycle ----

// Ten attachments of one view, then ten views one after the other: every
// detach leaves no window, thread, registration or handle behind, and the
// process does not grow by an editor per cycle.
void checkAttachDetach(Desktop& desk, Findings& f) {
  resetUserFiles(desk, 1.0f);
  Session s(desk);
  if (!openSession(s, f, false, 1.0f)) return;
  desk.detach();
  desk.pump(30);
  const int threads = desk.threadCount();
  const std::optional<int> handles = desk.openHandles();
  f.expect(desk.registrations() == 0, "detached: the editor left a registration");
  int attachedRegistrations = -1;
  for (int k = 0; k < kAttachCycles; ++k) {
    const std::string cycle = "attach " + std::to_string(k + 1);
    if (!f.expect(desk.attach(), cycle + " refused")) return;
    if (attachedRegistrations < 0) attachedRegistrations = desk.registrations();
    f.expect(desk.registrations() == attachedRegistrations && attachedRegistrations > 0,
             cycle + ": " + std::to_string(desk.registrations()) + " registrations, the first had " +
                 std::to_string(attachedRegistrations));
    desk.pump(40);
    desk.detach();
    f.expect(desk.editorWindows() == 0, "detach " + std::to_string(k + 1) + " left a window");
    f.expect(desk.registrations() == 0, "detach " + std::to_string(k + 1) + " left a registration");
  }
  const auto threadsLeft = [&] { return std::to_string(desk.threadCount() - threads); };
  f.expect(s.settlesAt([&] { return desk.threadCount() == threads; }),
           "attach/detach cycles left threads: " + threadsLeft());
  f.expect(desk.openHandles() == handles, "attach/detach cycles leaked handles");
  // The host closing and reopening its editor: a new view every time.
  std::size_t memory = 0;
  for (int k = 0; k < kAttachCycles; ++k) {
    desk.close();
    if (!f.expect(desk.createView(s.controller()) && desk.attach(), "reopening the editor failed")) return;
    desk.pump(40);
    if (k == 1) memory = desk.memoryBytes();
  }
  desk.close();
  f.expect(desk.editorWindows() == 0, "closing the editor left a window");
  f.expect(s.settlesAt([&] { return desk.threadCount() == threads; }), "reopening the editor left threads: " + threadsLeft());
  f.expect(desk.openHandles() == handles, "reopening the editor leaked handles");
  f.expect(desk.registrations() == 0, "the editor's registrations outlive its last window");
  const std::size_t now = desk.memoryBytes();
  const std::size_t grown = now > memory ? now - memory : 0;
  f.expect(memory == 0 || grown < kLeakToleranceBytes,
           "the process grew by " + std::to_string(grown >> 10) + " KiB over eight editor reopenings");
}

}  // namespace

const std::vector<Scenario>& windowScenarios() {
  static const std::vector<Scenario> list{
      {"pixels-1.0", [](Desktop& d, Findings& f) { checkPixels(d, f, 1.0f); }},
      {"pixels-1.15", [](Desktop& d, Findings& f) { checkPixels(d, f, 1.15f); }},
      {"pixels-2.0", [](Desktop& d, Findings& f) { checkPixels(d, f, 2.0f); }},
      {"content-scale", checkContentScale},
      {"knob-drag", checkKnobDrag},
      {"glitch-key", checkGlitchKey},
      {"typed-preset-names", checkTypedPresetNames},
      {"context-menu", checkContextMenu},
      {"size-control", checkSizeControl},
      {"learn-control", checkLearnControl},
      {"midi-indicator", checkMidiIndicator},
      {"dancer-window", checkDancerWindow},
      {"dancer-pixels", checkDancerPixels},
      {"attach-detach", checkAttachDetach},
  };
  return list;
}

}  // namespace scenarios
