#pragma once
// The window scenarios' desktop on Windows: a ViewHost (a borderless
// top-level window at the screen's top-left corner), real input through the
// system's input queue, the screen's pixels read back, the dancer's window
// found by its class, and the process counted through the system.
//
// Windows only; the thread that pumps the windows' messages uses it.
#include <windows.h>
#undef RGB

#include <memory>

#include "tools/testhost/scenarios/desktop.h"
#include "tools/testhost/window/view_host_win32.h"
#include "tools/testhost/window/window_checks.h"

namespace wintest {

inline constexpr wchar_t kDancerClass[] = L"SovritaDancerWnd";
inline constexpr wchar_t kEditorClass[] = L"SovritaEditorWnd";

// The dancer's window of this process; null when none is open.
HWND dancerWindow();

class Win32Desktop : public scenarios::Desktop {
 public:
  explicit Win32Desktop(const Env& env) : env_(env) {}
  ~Win32Desktop() override { endHost(); }

  // The host window, while one is open.
  ViewHost* host() const { return host_.get(); }

  testhost::Vst3Module& module() override { return env_.module; }
  std::filesystem::path userRoot() const override { return env_.appData; }
  std::filesystem::path expectedDir() const override { return env_.expectedDir; }
  std::filesystem::path outDir() const override { return env_.outDir; }

  bool createView(Steinberg::Vst::IEditController* controller) override;
  bool attach() override;
  void detach() override;
  void close() override;
  void endHost() override { host_.reset(); }
  Steinberg::IPlugView* view() override { return host_ ? host_->view() : nullptr; }
  int editorWindows() override;
  scenarios::ScreenRect editorRect() override;
  std::vector<std::uint32_t> readEditor() override;
  const std::vector<Steinberg::ViewRect>& resizeRequests() override;

  void pump(int ms) override;
  bool pumpUntil(const std::function<bool()>& done) override;

  void moveTo(int x, int y) override;
  void parkPointer() override;
  void click(int x, int y) override;
  void rightClick(int x, int y) override;
  void drag(int x0, int y0, int x1, int y1, int steps) override;
  void wheel(int x, int y, int notches) override;
  void keyDown(char letter) override;
  void keyUp(char letter) override;
  void tapReturn() override;
  bool typeText(const std::string& text) override;
  bool waitForKeyboardFocus() override;

  bool dancerOpen() override { return dancerWindow() != nullptr; }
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

  bool classRegistered(const wchar_t* className) const;

 private:
  const Env& env_;
  std::unique_ptr<ViewHost> host_;
  std::vector<Steinberg::ViewRect> noRequests_;
};

}  // namespace wintest
