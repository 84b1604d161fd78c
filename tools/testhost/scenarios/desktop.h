#pragma once
// Desktop: what the window scenarios do to a desktop, once for every
// platform. One implementation per platform (Win32 under Wine, X11) plays
// the host around the plug-in's editor (a top-level window at the screen's
// top-left corner, the plug frame, the view attached as the platform's
// type), sends real input through the system (pointer, wheel and keys at
// screen pixels), reads back what the screen shows, finds the dancer's
// window, and counts what the process holds.
//
// Units: screen pixels; pixels read back are 0x00RRGGBB, top row first.
// Thread: the one that pumps the windows' events calls all of it.
// Lifetime: one host window at a time; endHost() destroys it (the view is
// closed first), and a later createView opens a new one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "tools/testhost/vst3_module.h"

namespace scenarios {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // ---- the run ----
  virtual testhost::Vst3Module& module() = 0;
  // The folder the plug-in keeps its presets and settings under (what it
  // sees as APPDATA or XDG_CONFIG_HOME).
  virtual std::filesystem::path userRoot() const = 0;
  virtual std::filesystem::path expectedDir() const = 0;  // headless snapshot PNGs
  virtual std::filesystem::path outDir() const = 0;       // pictures of what differed

  // ---- the host and its editor window ----
  // createView("editor") in a host window (opened on first use); false when
  // the controller offers none.
  virtual bool createView(Steinberg::Vst::IEditController* controller) = 0;
  // Sizes the host window to the view, attaches it and waits until its
  // window shows and takes input; false when refused or it never showed.
  virtual bool attach() = 0;
  virtual void detach() = 0;
  virtual void close() = 0;    // detaches and releases the view
  virtual void endHost() = 0;  // closes the view and destroys the host window
  virtual Steinberg::IPlugView* view() = 0;
  // How many windows of the editor the host window holds.
  virtual int editorWindows() = 0;
  // The editor's window on the screen; all zero when there is none.
  virtual ScreenRect editorRect() = 0;
  virtual std::vector<std::uint32_t> readEditor() = 0;  // the pixels of editorRect()
  virtual const std::vector<Steinberg::ViewRect>& resizeRequests() = 0;

  // ---- waiting ----
  // Runs the host's event loop for about `ms`.
  virtual void pump(int ms) = 0;
  // Pumps until `done` holds or a few seconds passed; whether it holds.
  virtual bool pumpUntil(const std::function<bool()>& done) = 0;

  // ---- input ----
  virtual void moveTo(int x, int y) = 0;
  // The pointer leaves every window under test, and they have seen it go.
  virtual void parkPointer() = 0;
  virtual void click(int x, int y) = 0;
  virtual void rightClick(int x, int y) = 0;
  // Presses at (x0, y0), moves to (x1, y1) in steps, releases.
  virtual void drag(int x0, int y0, int x1, int y1, int steps) = 0;
  // Notches of the wheel over (x, y); positive turns away from the user.
  virtual void wheel(int x, int y, int notches) = 0;
  // The key that types a lower-case letter, without Shift.
  virtual void keyDown(char letter) = 0;
  virtual void keyUp(char letter) = 0;
  virtual void tapReturn() = 0;
  // Types printable ASCII text key by key (Shift for capitals); false when a
  // character has no key.
  virtual bool typeText(const std::string& text) = 0;
  // Waits until the editor's window has the keyboard focus (taken on a
  // click once its event loop has handled it); keys typed before would go
  // elsewhere.
  virtual bool waitForKeyboardFocus() = 0;

  // ---- the dancer's window ----
  virtual bool dancerOpen() = 0;
  virtual ScreenRect dancerRect() = 0;  // the whole window (it has no frame)
  virtual std::vector<std::uint32_t> readDancer() = 0;
  // The monitor scale the dancer's window sizes itself for (1 at 96 dpi).
  virtual float dancerDpi() = 0;
  // Whether the window is kept above the others; nothing when the desktop
  // cannot tell (no window manager to keep it there).
  virtual std::optional<bool> dancerKeptAbove() = 0;
  // Where windows may go: the desktop's work area.
  virtual ScreenRect workArea() = 0;

  // ---- this process ----
  virtual int threadCount() = 0;
  virtual std::size_t memoryBytes() = 0;
  // CPU seconds used so far by the whole process, and by the calling thread.
  virtual double processCpuSeconds() = 0;
  virtual double threadCpuSeconds() = 0;  // private bytes or heap in use; 0 when unknown
  // Open handles or file descriptors; nothing when the system does not say.
  virtual std::optional<int> openHandles() = 0;
  // What the plug-in's windows hold registered with the system or the host
  // (window classes; run-loop handlers and timers): 0 once none is open.
  virtual int registrations() = 0;
};

}  // namespace scenarios
