#pragma once
// inst::UI: the whole face of the setup window. It owns the frame canvas, the
// background drawn once at set-up, the mascot, the page state and the list of
// clickable regions of the last frame, and turns pixel-position mouse input,
// wheel notches and keys into actions. Portable: the Windows window only
// feeds it input, calls tick() every 30 ms and blits `canvas`.
//
// Units: layout units of the 760 x 480 layout for regions and drawing; device
// pixels for mouse positions; seconds for clocks and dt.
// Thread: the window thread only. The worker's texts and progress reach it
// through tick(), which copies them out of the WorkerChannel.
// Allocation: set-up allocates the canvases and decodes the mascot; a frame
// allocates only for region and text lines (small vectors, reused capacity).
// Speed: what a frame shows apart from the mascot and the Installing page's
// moving parts changes only with the state the pages show (page, hover,
// press, boxes, texts, scroll), so it is drawn once per such state and kept
// as a copy; each tick restores the mascot panel and the moving parts' area
// from that copy and draws only them. The pixels are those of drawing the
// whole frame in order: the kept parts never overlap what is drawn live.
// What the platform must do (close the window, start the worker, remove the
// installation, show the folder dialog) arrives through UIHooks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/mascot/mascot_rig.h"
#include "common/render/canvas.h"
#include "installer/worker_channel.h"
#include "sv_version.h"

namespace inst {

enum class Page : std::int32_t {
  Main = 0,
  Agreement = 1,
  Installing = 2,
  Done = 3,
  Error = 4,
  ConfirmUninstall = 5,
  Uninstalled = 6,
};

enum Action : std::int32_t {
  ActionNone = 0,
  Close = 1,
  Minimize = 2,
  Drag = 3,
  Browse = 4,
  Toggle = 5,
  OpenAgreement = 6,
  Primary = 7,
  Secondary = 8,
};

// A clickable rectangle in layout units; inside when x <= px < x + w and
// y <= py < y + h.
struct HitRegion {
  std::int32_t action = ActionNone;
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  bool contains(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
};

enum class Key { Escape, Return, Up, Down, PageUp, PageDown, Other };

// The platform's side of the actions. An empty hook is skipped.
struct UIHooks {
  std::function<void()> destroyWindow;
  std::function<void()> minimizeWindow;
  // Joins the previous install worker, if any (before the channel is reset).
  std::function<void()> joinWorker;
  // Starts the install worker for the folder (UTF-8) with interactive = 1.
  std::function<void(const std::string& folderUtf8)> startWorker;
  std::function<void(bool removeUserData)> uninstallAll;
  std::function<void()> scheduleSelfDelete;
  // Shows the folder dialog starting at the folder; returns true and sets
  // chosen (UTF-8) when the user picked a file-system folder.
  std::function<bool(const std::string& startUtf8, std::string& chosenUtf8)> pickFolder;
};

// The window's scale: the screen's DPI factor (logPixelsX / 96, limited to
// 1..3), reduced so that the 760 x 480 layout takes at most 92 % of the work
// area's width and height. No lower limit: a small work area shrinks the
// window below 1.
float windowScaleFor(int logPixelsX, int workWidthPx, int workHeightPx);

class UI {
 public:
  static constexpr float kLayoutWidth = 760.0f;
  static constexpr float kLayoutHeight = 480.0f;
  static constexpr float kCelebrationSec = 4.0f;

  sv::Canvas canvas;
  sv::Canvas background;
  // The background with the mascot panel's fill already on it: the frame
  // starts from a copy of this (the panel is drawn once, not every tick; no
  // other drawing of the chrome touches the panel's pixels, so the frame is
  // the same). The corner re-rounding still restores from background.
  sv::Canvas panelBase;
  sv::MascotRig rig;
  sv::RigInput rigInput;
  Page page = Page::Main;
  bool accepted = false;
  bool removeUserData = false;
  float shownProgress = 0.0f;
  std::string statusText;
  std::string folderText = "C:\\Program Files\\Common Files\\VST3";
  std::string errorText;
  std::vector<std::string> paragraphs;
  float agreementScroll = 0.0f;
  std::vector<HitRegion> regions;
  std::int32_t hoverId = ActionNone;
  std::int32_t pressedId = ActionNone;
  float animClock = 0.0f;
  float doneClock = 0.0f;
  std::string version = SV_VERSION;

  bool uninstallMode = false;
  UIHooks hooks;

  // The embedded mascot pictures.
  UI();
  // No mascot pictures (the motion only): for tests of the logic.
  explicit UI(sv::MascotRig::WithoutImages);

  // Loads the fonts, sizes both canvases to round(760 x scale) by
  // round(480 x scale) pixels (halves away from zero), draws the background
  // and places the mascot panel.
  void setup(float scale);
  // Fills paragraphs from the agreement text (blank lines between them).
  void splitAgreement(const std::string& text);
  // The first page and the frame before the window shows: ConfirmUninstall
  // in uninstall mode, else Main; the mascot advanced by 0.01 s; rendered.
  void start(bool uninstall);

  // One animation tick of dtSec (the caller limits it to 0.1 s): on the
  // Installing page eases the shown progress toward the channel's, copies
  // its texts and moves to Error or Done; then advances the clocks and the
  // mascot and renders the frame.
  void tick(float dtSec, WorkerChannel& channel);
  // Draws one complete frame into canvas and rebuilds regions.
  void render();
  // Starts the animation over from a fresh mascot and zero clocks and plays
  // `ticks` steps of tickSec on the current page (pages stay as they are),
  // then renders. Two UIs on the same page and scale then draw the same
  // pixels, whatever their history: the window checks compare the real
  // window with a headless frame this way.
  void restartAnimation(int ticks, float tickSec);

  // Mouse input at client positions in device pixels. onMouseMove returns
  // true when the hand cursor should show (over a region other than Drag).
  bool onMouseMove(float xPx, float yPx);
  void onButtonDown(float xPx, float yPx);
  void onButtonUp(float xPx, float yPx);
  void onWheel(float wheelDelta);  // raw delta, 120 per notch
  void onMouseLeave();
  void onKey(Key key);

  // The region under a layout point, last added first; ActionNone outside
  // every region.
  std::int32_t actionAt(float xUnits, float yUnits) const;
  // Close (button, Escape, the system's close) and every other action.
  void onAction(std::int32_t action);
  void startInstall();

  // Widgets (each adds its hit region where it has one). Layout units.
  void primaryButton(std::int32_t action, float x, float y, float w, const char* label, bool enabled);
  void secondaryButton(std::int32_t action, float x, float y, float w, const char* label);
  void checkbox(std::int32_t action, float x, float y, bool checked, const char* label, float w);
  void progressBar(float y, float value);
  std::vector<std::string> wrapText(const std::string& text, float size, float maxWidth, bool bold);
  void headline(const char* text);
  void pageTitle(const char* text);
  void glowTitle(const char* text);
  void capsule(float x0, float y0, float x1, float y1, float thickness, sv::RGB colour, float alpha);
  // progressBar is its track, then its fill (glow, gradient and shimmer).
  void progressTrack(float y);
  void progressFill(float y, float value);

  // The folder text as the Main page shows it: leading characters (whole
  // UTF-8 sequences) dropped until it fits maxWidth at the given size, with
  // "..." in front when anything was dropped.
  std::string shortenedFolderText(float size, float maxWidth);
  // The agreement lines (wrapped paragraphs, each followed by an empty line).
  std::vector<std::string> agreementLines();

 private:
  // Device pixels [x0, x1) x [y0, y1).
  struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // Everything the kept part of a frame shows depends on; the fields a page
  // does not show stay at their defaults, so changing them redraws nothing.
  struct StaticKey {
    Page page = Page::Main;
    std::int32_t hoverId = ActionNone;
    std::int32_t pressedId = ActionNone;
    bool accepted = false;
    bool removeUserData = false;
    float agreementScroll = 0.0f;
    std::string folderText;
    std::string errorText;
    std::vector<std::string> paragraphs;
    std::string version;
  };
  StaticKey staticKeyNow() const;
  bool keptFrameIsCurrent() const;
  // The layout rectangle, rounded outwards to whole pixels of the canvas.
  PixelBox coveringBox(float x, float y, float w, float h) const;
  // The pixels drawn live every frame: the mascot panel and, on the
  // Installing page, the area of the percentage, bar and status line.
  int liveBoxes(PixelBox (&boxes)[2]) const;

  void addRegion(std::int32_t action, float x, float y, float w, float h);
  void drawChromeStatic();
  void drawMascotPanel();
  static void drawPanelFill(sv::Canvas& target);
  void drawLogo();
  void reroundPanelCorners();
  void drawPageStatic();
  void drawPageLive();
  void drawMain();
  void drawAgreement();
  void drawInstallingStatic();
  void drawInstallingLive();
  void drawDone();
  void drawError();
  void drawConfirmUninstall();
  void drawUninstalled();
  void setMascotInputs();
  void enterPage(Page next);
  void requestClose();
  bool closing = false;
  // The agreement's wrapped lines, kept while the paragraphs and scale stay.
  struct AgreementCache {
    std::vector<std::string> paragraphs;
    float scale = 0.0f;
    std::vector<std::string> lines;
  };
  AgreementCache agreementCache;
  // The kept part of the frame: its pixels (the panel's area equal to
  // panelBase), its regions and the state it was drawn for.
  std::vector<std::uint32_t> staticFrame;
  std::vector<HitRegion> staticRegions;
  StaticKey staticFrameKey;
  bool staticFrameValid = false;
};

}  // namespace inst
