#pragma once
// The window scenarios' desktop on X11: a ViewHost of the run's kind
// (ignoring XEmbed or a strict embedder) at the screen's top-left corner,
// real input through the server's XTEST extension, pixels read back from the
// server, the dancer's window found by its WM_CLASS (also inside a window
// manager's frame), and the process counted through /proc. Also the X11
// helpers the platform's own checks share.
//
// Single-threaded: the thread that pumps the host's run loop uses it.
#include <xcb/xcb.h>

#include <memory>

#include "tools/testhost/scenarios/desktop.h"
#include "tools/testhost/x11/x11_checks.h"
#include "tools/testhost/x11/x11_host.h"
#include "tools/testhost/x11/x11_input.h"

namespace x11test {

class X11Desktop : public scenarios::Desktop {
 public:
  X11Desktop(const Env& env, XEmbedMode mode);
  explicit X11Desktop(const Env& env) : X11Desktop(env, env.xembed) {}
  ~X11Desktop() override;

  // The host window, while one is open; the input.
  ViewHost* host() const { return host_.get(); }
  FakeInput& input() { return input_; }

  testhost::Vst3Module& module() override { return env_.module; }
  std::filesystem::path userRoot() const override { return env_.configRoot; }
  std::filesystem::path expectedDir() const override { return env_.expectedDir; }
  std::filesystem::path outDir() const override { return env_.outDir; }

  bool createView(Steinberg::Vst::IEditController* controller) override;
  bool attach() override;
  void detach() override;
  void close() override;
  void endHost() override;
  Steinberg::IPlugView* view() override;
  int editorWindows() override;
  scenarios::ScreenRect editorRect() override;
  std::vector<std::uint32_t> readEditor() override;
  const std::vector<Steinberg::ViewRect>& resizeRequests() override;

  void pump(int ms) override;
  bool pumpUntil(const std::function<bool()>& done) override;

  void moveTo(int x, int y) override { input_.moveTo(x, y); }
  void parkPointer() override;
  void click(int x, int y) override { input_.click(x, y); }
  void rightClick(int x, int y) override { input_.click(x, y, kRightButton); }
  void drag(int x0, int y0, int x1, int y1, int steps) override { input_.drag(x0, y0, x1, y1, steps); }
  void wheel(int x, int y, int notches) override;
  void keyDown(char letter) override { input_.keyDown(std::uint32_t(letter)); }
  void keyUp(char letter) override { input_.keyUp(std::uint32_t(letter)); }
  void tapReturn() override;
  bool typeText(const std::string& text) override { return input_.type(text); }
  bool waitForKeyboardFocus() override;

  bool dancerOpen() override { return dancer() != 0; }
  scenarios::ScreenRect dancerRect() override;
  std::vector<std::uint32_t> readDancer() override;
  float dancerDpi() override;
  std::optional<bool> dancerKeptAbove() override;
  scenarios::ScreenRect workArea() override;

  int threadCount() override;
  std::size_t memoryBytes() override;
  double processCpuSeconds() override;
  double threadCpuSeconds() override;
  std::optional<int> openHandles() override;
  int registrations() override;

  xcb_window_t dancer();

 private:
  static constexpr int kRightButton = 3;
  const Env& env_;
  XEmbedMode mode_;
  std::unique_ptr<ViewHost> host_;
  FakeInput input_;
  std::vector<Steinberg::ViewRect> noRequests_;
};

// A window's place and size on the screen (all zero when it is gone).
scenarios::ScreenRect screenRectOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);
// The dancer's window: a top-level window, or one a window manager put in
// its frame, whose WM_CLASS names it. 0 when there is none.
xcb_window_t findDancer(xcb_connection_t* c, xcb_window_t root, int depth = 2);
bool windowManagerRunning(X11Display& display);
int processThreads();
int openDescriptors();

}  // namespace x11test
