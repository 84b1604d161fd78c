#include "tools/testhost/scenarios/window_bench.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "plugin/editor/view_core.h"
#include "plugin/presets/settings_file.h"
#include "plugin/shell/params.h"
#include "plugin/vst3/view/view_test_seam.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/scenarios/layout_points.h"

using namespace Steinberg;
using namespace sv;  // the parameter table

namespace scenarios {

namespace {

constexpr double kCaseSeconds = 4.0;
constexpr double kFrameSeconds = 0.0195;
constexpr int kMeterIntervalMs = 10;  // a host delivers output parameters about every block
constexpr double kBpm = 120.0;
constexpr double kTwoPi = 6.283185307179586;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The meters of a singer in tune (C# minor, the editor's default key), one
// note every 0.4 s with a little vibrato, on a playing 120 BPM transport:
// the same phrase as the native frame benchmark (bench/view_bench.cpp).
struct SungMeters {
  double pitchIn, pitchOut, level, beat;
};
SungMeters sungMeters(double t) {
  static const float phrase[] = {61.0f, 63.0f, 64.0f, 66.0f, 68.0f, 66.0f, 64.0f, 63.0f};
  const int index = int(t / 0.4) % int(sizeof phrase / sizeof phrase[0]);
  const double beats = t * kBpm / 60.0;
  SungMeters m;
  m.pitchIn = encodePitchOutput(phrase[index] + 0.08f * float(std::sin(kTwoPi * 5.5 * t)));
  m.pitchOut = encodePitchOutput(phrase[index]);
  m.level = 0.6 + 0.05 * std::sin(kTwoPi * 2.0 * t);
  m.beat = beats - std::floor(beats);
  return m;
}

// What a playing (or stopped, silent) host hands to the controller.
void deliverMeters(Vst::IEditController* controller, double t, bool singing) {
  controller->setParamNormalized(kParamPlaying, singing ? 1.0 : 0.0);
  controller->setParamNormalized(kParamTempo, encodeTempoOutput(kBpm));
  const SungMeters m = singing ? sungMeters(t) : SungMeters{0.0, 0.0, 0.0, 0.0};
  controller->setParamNormalized(kParamBeat, m.beat);
  controller->setParamNormalized(kParamPitchIn, m.pitchIn);
  controller->setParamNormalized(kParamPitchOut, m.pitchOut);
  controller->setParamNormalized(kParamLevel, m.level);
}

struct Measure {
  double cpuShare = 0.0;   // plug-in threads' CPU time / wall time
  double workShare = 0.0;  // the view's own frame time / wall time (0 when not measured)
  double fps = 0.0;
  double wholeShare = 0.0;  // frames copied whole
};

Measure run(Desktop& desk, Vst::IEditController* controller, ISVViewTestSeam* seam, double duration,
            bool singing, double skipSeconds = 0.0) {
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&] { return secondsSince(start); };
  // Let the case settle (and, for quiet, reach the slow rate) first.
  while (elapsed() < skipSeconds) {
    deliverMeters(controller, elapsed(), singing);
    desk.pump(kMeterIntervalMs);
  }
  const double process0 = desk.processCpuSeconds(), ui0 = desk.threadCpuSeconds();
  SVViewFrameStats stats0{}, stats1{};
  if (seam != nullptr) seam->frameStats(&stats0);
  const double t0 = elapsed();
  while (elapsed() - t0 < duration) {
    deliverMeters(controller, elapsed(), singing);
    desk.pump(kMeterIntervalMs);
  }
  const double wall = elapsed() - t0;
  const double process1 = desk.processCpuSeconds(), ui1 = desk.threadCpuSeconds();
  if (seam != nullptr) seam->frameStats(&stats1);
  Measure m;
  m.cpuShare = ((process1 - process0) - (ui1 - ui0)) / wall;
  if (seam != nullptr) {
    m.workShare = (stats1.busySeconds - stats0.busySeconds) / wall;
    m.fps = double(stats1.frames - stats0.frames) / wall;
    const double frames = double(stats1.frames - stats0.frames);
    if (frames > 0.0) m.wholeShare = double(stats1.fullCopies - stats0.fullCopies) / frames;
  }
  return m;
}

void print(const char* label, const Measure& m) {
  if (m.fps > 0.0) {
    std::printf("%-34s %5.1f %% of a core (frame work %5.1f %%), %4.1f frames/s, %3.0f %% whole copies\n", label,
                100.0 * m.cpuShare, 100.0 * m.workShare, m.fps, 100.0 * m.wholeShare);
  } else {
    std::printf("%-34s %5.1f %% of a core\n", label, 100.0 * m.cpuShare);
  }
  std::fflush(stdout);
}

// The render thread's frame alone, in this build, without a window: what
// the frame costs before any windowing or scheduling (the Windows build's
// figure can be held against the native benchmark's).
class HostValues : public sv::ParamSource {
 public:
  HostValues() {
    for (std::int32_t id = 0; id < kNumParams; ++id) values_[std::size_t(id)] = defaultNormalized(id);
  }
  double paramValue(std::int32_t id) const override {
    return id >= 0 && id < kNumParams ? values_[std::size_t(id)] : 0.0;  // MIDI: off
  }
  double values_[kNumParams];
};

void frameCost(float size, bool singing) {
  HostValues host;
  sv::ViewCore core(host);
  core.setScale(size);
  core.copyAllParams();
  double t = 0.0;
  double total = 0.0;
  constexpr int kWarmUp = 256, kFrames = 200;
  for (int i = 0; i < kWarmUp + kFrames; ++i, t += kFrameSeconds) {
    host.values_[kParamTempo] = encodeTempoOutput(kBpm);
    host.values_[kParamPlaying] = singing ? 1.0 : 0.0;
    if (singing) {
      const SungMeters m = sungMeters(t);
      host.values_[kParamPitchIn] = m.pitchIn;
      host.values_[kParamPitchOut] = m.pitchOut;
      host.values_[kParamLevel] = m.level;
      host.values_[kParamBeat] = m.beat;
    }
    const Clock::time_point a = Clock::now();
    core.renderFrame(float(kFrameSeconds));
    if (i >= kWarmUp) total += secondsSince(a);
  }
  std::printf("frame alone, size %.2f %-8s %6.2f ms\n", double(size), singing ? "singing" : "quiet",
              1000.0 * total / kFrames);
  std::fflush(stdout);
}

}  // namespace

int runWindowBench(Desktop& desk, const char* buildName) {
  for (float size : {1.15f, 2.0f})
    for (bool singing : {true, false}) frameCost(size, singing);
  desk.parkPointer();
  std::printf("render threads' share of one core, %.0f s per case (%s; CPU time from the system)\n", kCaseSeconds,
              buildName);
  std::string error;
  for (float size : {1.15f, 2.0f}) {
    saveEditorSize(size, desk.userRoot());
    testhost::PluginInstance plugin;
    if (!plugin.create(desk.module(), &error)) {
      std::fprintf(stderr, "window bench: %s\n", error.c_str());
      return 1;
    }
    if (!desk.createView(plugin.controller()) || !desk.attach()) return 1;
    ISVViewTestSeam* seam = nullptr;
    desk.view()->queryInterface(ISVViewTestSeam::iid, reinterpret_cast<void**>(&seam));
    char label[64];
    std::snprintf(label, sizeof label, "editor %.2f quiet (slow rate)", double(size));
    print(label, run(desk, plugin.controller(), seam, kCaseSeconds, false, 2.0));
    std::snprintf(label, sizeof label, "editor %.2f singing", double(size));
    print(label, run(desk, plugin.controller(), seam, kCaseSeconds, true, 0.5));
    if (seam != nullptr) seam->release();
    desk.endHost();
  }

  // The dancer window at its default size, opened from the editor's button;
  // the editor is closed again, so only her thread draws.
  saveEditorSize(1.0f, desk.userRoot());
  testhost::PluginInstance plugin;
  if (!plugin.create(desk.module(), &error)) return 1;
  if (!desk.createView(plugin.controller()) || !desk.attach()) return 1;
  desk.pump(100);
  const ScreenRect editor = desk.editorRect();
  // At size 1.0 an editor pixel is a layout unit.
  desk.click(editor.x + int(kPopOutButton.x), editor.y + int(kPopOutButton.y));
  if (!desk.pumpUntil([&] { return desk.dancerOpen(); })) return 1;
  desk.endHost();
  desk.parkPointer();
  print("dancer 442 x 406 quiet", run(desk, plugin.controller(), nullptr, kCaseSeconds, false, 0.5));
  print("dancer 442 x 406 singing", run(desk, plugin.controller(), nullptr, kCaseSeconds, true, 0.5));
  return 0;
}

}  // namespace scenarios
