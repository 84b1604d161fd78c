#include "tools/testhost/x11/x11_checks.h"

#include <dirent.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/render/canvas.h"
#include "plugin/editor/view_test_seam.h"
#include "plugin/presets/settings_file.h"
#include "plugin/shell/params.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tools/snapshot/png_writer.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/x11/x11_host.h"

using namespace Steinberg;

DEF_CLASS_IID(ISVViewTestSeam)

namespace x11test {

namespace {

using testhost::Findings;

constexpr double kFrameSeconds = 0.0195;  // the render thread's frame interval
constexpr int kSettleFrames = 51;         // the snapshots' one second of quiet frames
constexpr int kAttachCycles = 10;

struct Session {
  testhost::PluginInstance plugin;
  std::unique_ptr<ViewHost> host;
  IPtr<ISVViewTestSeam> seam;

  Vst::IEditController* controller() const { return plugin.controller(); }

  std::uint64_t frames() {
    SVViewFrameStats stats{};
    if (seam) seam->frameStats(&stats);
    return stats.frames;
  }
  // With the clock held: one frame step at a time, each waited for.
  bool step(int count = 1) {
    for (int k = 0; k < count; ++k) {
      const std::uint64_t before = frames();
      seam->advanceClock(kFrameSeconds);
      if (!host->pumpUntil([&] { return frames() > before; })) return false;
    }
    host->pump(60);  // the presentation of the last frame
    return true;
  }
};

void resetUserFiles(const Env& env, float size = 0.0f) {
  std::error_code ignored;
  std::filesystem::remove_all(env.configRoot / "Sovrita", ignored);
  if (size > 0.0f) saveEditorSize(size, env.configRoot);
}

bool openSession(const Env& env, Session& s, Findings& f, bool holdClock) {
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), "plug-in: " + error)) return false;
  // The tempo the snapshots use for their quiet frames.
  s.controller()->setParamNormalized(kParamTempo, encodeTempoOutput(120.0));
  s.host = std::make_unique<ViewHost>(env.display);
  if (!f.expect(s.host->createView(s.controller()), "createView(\"editor\") gave no view")) return false;
  ISVViewTestSeam* seam = nullptr;
  if (s.host->view()->queryInterface(ISVViewTestSeam::iid, reinterpret_cast<void**>(&seam)) == kResultOk) {
    s.seam = owned(seam);
  }
  if (!f.expect(s.seam != nullptr, "the view offers no test seam")) return false;
  if (holdClock) s.seam->holdClock(0.0);
  if (!f.expect(s.host->attach(), "attached(X11EmbedWindowID) failed")) return false;
  if (!f.expect(s.host->child() != 0, "no child window in the host's window")) return false;
  s.host->pump(30);
  return true;
}

bool savePicture(const std::vector<std::uint32_t>& pixels, int width, int height, const std::filesystem::path& path) {
  sv::Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.pixels = pixels;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  return snapshot::writePng(canvas, path.string());
}

void compareWithSnapshot(const Env& env, Findings& findings, const std::vector<std::uint32_t>& screen, int width,
                         int height, const std::string& name) {
  const std::filesystem::path file = env.expectedDir / (name + ".png");
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0, channels = 0;
  unsigned char* data =
      bytes.empty() ? nullptr : stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 3);
  if (!findings.expect(data != nullptr, "cannot read " + file.string())) return;
  std::vector<std::uint32_t> expected(std::size_t(w) * std::size_t(h));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i] = std::uint32_t(data[3 * i]) << 16 | std::uint32_t(data[3 * i + 1]) << 8 | data[3 * i + 2];
  }
  stbi_image_free(data);
  if (!findings.expect(w == width && h == height && screen.size() == expected.size(),
                       name + ": the window is " + std::to_string(width) + " x " + std::to_string(height) +
                           ", the snapshot " + std::to_string(w) + " x " + std::to_string(h))) {
    return;
  }
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == expected[i]) continue;
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return;
  savePicture(screen, width, height, env.outDir / ("screen-" + name + ".png"));
  char text[200];
  std::snprintf(text, sizeof text, "%s: %zu pixels differ, first at (%d, %d): window %06X, expected %06X",
                name.c_str(), differing, int(first % std::size_t(width)), int(first / std::size_t(width)),
                unsigned(screen[first]), unsigned(expected[first]));
  findings.fail(text);
}

int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// ---- checks ----

void checkPlatformTypes(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), error)) return;
  s.host = std::make_unique<ViewHost>(env.display);
  if (!f.expect(s.host->createView(s.controller()), "no editor view")) return;
  IPlugView* view = s.host->view();
  f.expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue, "X11EmbedWindowID refused");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultFalse, "HWND claimed");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeNSView) == kResultFalse, "NSView claimed");
  f.expect(!s.host->attach(kPlatformTypeHWND), "attached with a Windows parent type");
  f.expect(s.host->children().empty(), "a window was created for a refused parent");
  f.expect(view->canResize() == kResultFalse, "the view lets the host resize it");
}

void checkPixels(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, true)) return;
  const ViewRect size = s.host->viewSize();
  f.expect(size.getWidth() == 860 && size.getHeight() == 720,
           "getSize " + std::to_string(size.getWidth()) + " x " + std::to_string(size.getHeight()));
  if (!f.expect(s.step(kSettleFrames), "the render thread drew no frames")) return;
  int width = 0, height = 0;
  s.host->windowSize(s.host->child(), width, height);
  if (!f.expect(width == 860 && height == 720, "child window size")) return;
  compareWithSnapshot(env, f, readWindow(env.display.connection(), s.host->child(), width, height), width, height,
                      "editor-default-1.0");
}

void checkContentScale(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  auto* scaling = FUnknownPtr<IPlugViewContentScaleSupport>(s.host->view()).getInterface();
  if (!f.expect(scaling != nullptr, "no content scale support")) return;
  f.expect(scaling->setContentScaleFactor(0.5f) == kResultFalse, "0.5 accepted");
  f.expect(scaling->setContentScaleFactor(4.5f) == kResultFalse, "4.5 accepted");
  f.expect(s.host->resizeRequests().empty(), "a refused factor resized the view");
  f.expect(scaling->setContentScaleFactor(2.0f) == kResultOk, "2.0 refused");
  s.host->pump(60);
  const auto& requests = s.host->resizeRequests();
  f.expect(requests.size() == 1 && requests[0].getWidth() == 1720 && requests[0].getHeight() == 1440,
           "2.0 at size 1.0 should ask the host once for 1720 x 1440");
  int width = 0, height = 0;
  s.host->windowSize(s.host->child(), width, height);
  f.expect(width == 1720 && height == 1440,
           "child window " + std::to_string(width) + " x " + std::to_string(height) + ", not 1720 x 1440");
  f.expect(scaling->setContentScaleFactor(2.004f) == kResultOk, "2.004 refused");
  s.host->pump(30);
  f.expect(s.host->resizeRequests().size() == 1, "2.004 after 2.0 resized again");
}

void checkAttachDetach(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  s.host->detach();
  const int descriptors = openDescriptors();
  for (int k = 0; k < kAttachCycles; ++k) {
    if (!f.expect(s.host->attach(), "attach " + std::to_string(k + 1) + " refused")) return;
    f.expect(s.host->runLoop().handlerCount() == 1 && s.host->runLoop().timerCount() == 1,
             "attached: the view should register one event handler and one timer");
    s.host->pump(40);
    s.host->detach();
    f.expect(s.host->children().empty(), "detach " + std::to_string(k + 1) + " left a window");
    f.expect(s.host->runLoop().handlerCount() == 0 && s.host->runLoop().timerCount() == 0,
             "detached: handlers or timers left in the run loop");
  }
  f.expect(openDescriptors() == descriptors, "attach/detach cycles leaked file descriptors (X connections)");
}

}  // namespace

const std::vector<X11Check>& x11Checks() {
  static const std::vector<X11Check> checks = {
      {"platform-types", checkPlatformTypes},
      {"pixels-1.0", checkPixels},
      {"content-scale", checkContentScale},
      {"attach-detach", checkAttachDetach},
  };
  return checks;
}

}  // namespace x11test
