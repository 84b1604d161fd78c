/*
 * Runs the setup window's pages and draws them into a software canvas. setup sizes the canvases
 * and paints the background and the panel base once; start picks the first page, then tick
 * advances each frame: it follows the worker channel while installing, moves the clocks, feeds the
 * mascot rig and renders. Mouse and key events become actions through hit regions gathered while
 * drawing, and onAction moves between pages and calls the window's hooks, each only when set.
 * render keeps a copy of the static part with the state that produced it and, while that state is
 * unchanged, restores only the live boxes before redrawing the mascot and the live parts.
 */
#include "installer/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/mascot/mascot_basics.h"
#include "common/render/embedded_fonts.h"
#include "installer/agreement.h"
#include "installer/setup_product.h"
#include "installer/ui/ui_style.h"

namespace inst {

using namespace style;

namespace {

// The three large lights of the background, drawn once: centre, radius,
// colour and strength.
struct BackgroundGlow {
  float cx, cy, radius;
  std::uint32_t colour;
  float strength;
};
constexpr BackgroundGlow kBackgroundGlows[] = {
    {120.0f, 70.0f, 330.0f, 0x6A1BB0, 0.5f},
    {700.0f, 120.0f, 300.0f, 0xFF2DB4, 0.38f},
    {420.0f, 520.0f, 380.0f, 0xC21E8C, 0.3f},
};
// Used as a clip rectangle from -1e9 to 1e9 on both axes, so the glows are not clipped.
constexpr float kNoClip = 1e9f;

// The rig's first step on start or restart, so it has been updated once before the first render.
constexpr float kFirstStepSec = 0.01f;
// The shown progress follows the worker's at 5 x the gap per second and
// snaps onto it when less than kProgressSnap below.
constexpr float kProgressRate = 5.0f;
constexpr float kProgressSnap = 0.004f;
// Done waits until the shown bar has nearly caught up with a finished worker, so the bar is seen
// reaching its end first.
constexpr float kDoneThreshold = 0.995f;

// Halves round away from zero: 1.5 gives 2, -1.5 gives -2.
int roundHalfAway(float v) { return int(std::lround(double(v))); }

}  // namespace

float windowScaleFor(int logPixelsX, int workWidthPx, int workHeightPx) {
  constexpr float kWorkAreaShare = 0.92f;
  constexpr float kMaxDpiFactor = 3.0f;
  // The scale is the smallest of the DPI factor (96 dpi is 1, held between 1 and 3) and the
  // factors that fit the layout into 92% of the work area's height and width; 144 dpi gives 1.5
  // and 400 dpi gives 3, and a small work area can still push the result below 1.
  const float dpiFactor = std::clamp(float(logPixelsX) / 96.0f, 1.0f, kMaxDpiFactor);
  const float byHeight = float(workHeightPx) * kWorkAreaShare / UI::kLayoutHeight;
  const float byWidth = float(workWidthPx) * kWorkAreaShare / UI::kLayoutWidth;
  return std::min({byHeight, byWidth, dpiFactor});
}

UI::UI() = default;
UI::UI(sv::MascotRig::WithoutImages none) : rig(none) {}

void UI::setup(float scale) {
  sv::loadFonts(canvas, sv::fonts::montserratMedium(), sv::fonts::montserratBold());
  const int widthPx = roundHalfAway(kLayoutWidth * scale);
  const int heightPx = roundHalfAway(kLayoutHeight * scale);
  canvas.setSize(widthPx, heightPx, scale);
  background.setSize(widthPx, heightPx, scale);
  // bgDeep's channels are floats in 0..1, truncated to bytes (0.5 gives 127) and packed as
  // 0xRRGGBB.
  const std::uint32_t r = std::uint32_t(sv::bgDeep.r * 255.0f);
  const std::uint32_t g = std::uint32_t(sv::bgDeep.g * 255.0f);
  const std::uint32_t b = std::uint32_t(sv::bgDeep.b * 255.0f);
  std::fill(background.pixels.begin(), background.pixels.end(), (r << 16) | (g << 8) | b);
  for (const BackgroundGlow& light : kBackgroundGlows) {
    background.glow(light.cx, light.cy, light.radius, sv::rgbHex(light.colour), light.strength, -kNoClip, -kNoClip,
                    kNoClip, kNoClip);
  }
  rig.rect = sv::PanelRect{kPanelX, kPanelY, kPanelW, kPanelH};
  panelBase.setSize(widthPx, heightPx, scale);
  // panelBase starts as a copy of the background so the panel fill blends over the glows.
  panelBase.pixels = background.pixels;
  drawPanelFill(panelBase);
  // The next render then rebuilds the static frame for the new size.
  staticFrameValid = false;
}

void UI::drawPanelFill(sv::Canvas& target) {
  target.rrect(kPanelX, kPanelY, kPanelW, kPanelH, kPanelRadius, panelFill, 1.0f);
  // An opaque fill, then a 6% hot-pink tint over it.
  target.rrect(kPanelX, kPanelY, kPanelW, kPanelH, kPanelRadius, sv::hotPink, 0.06f);
}

void UI::splitAgreement(const std::string& text) { paragraphs = inst::splitAgreement(text); }

// Sets the first page from the mode and steps the rig once so the first frame already has a pose.
void UI::start(bool uninstall) {
  uninstallMode = uninstall;
  page = uninstall ? Page::ConfirmUninstall : Page::Main;
  setMascotInputs();
  rig.update(kFirstStepSec, rigInput);
  render();
}

void UI::tick(float dtSec, WorkerChannel& channel) {
  const Page before = page;
  if (page == Page::Installing) {
    const float target = channel.progress.load();
    // Eases toward the worker's value: at dt 0.016 the gap shrinks by 8% per tick. An overshoot,
    // or a target that fell, makes the difference negative, which is below kProgressSnap, so the
    // bar lands on the target.
    shownProgress = shownProgress + (target - shownProgress) * kProgressRate * dtSec;
    if (target - shownProgress < kProgressSnap) shownProgress = target;
    statusText = channel.statusCopy();
    const WorkerResult result = channel.currentResult();
    if (result == WorkerResult::Failed) {
      errorText = channel.errorCopy();
      enterPage(Page::Error);
    } else if (result == WorkerResult::Succeeded && shownProgress > kDoneThreshold) {
      doneClock = 0.0f;
      enterPage(Page::Done);
    }
  }
  animClock += dtSec;
  // The celebration counts from the moment Done or Uninstalled was entered
  // (zero on the tick that enters Done).
  if (page == before && (page == Page::Done || page == Page::Uninstalled)) doneClock += dtSec;
  setMascotInputs();
  rig.update(dtSec, rigInput);
  render();
}

// Replaces the rig with a fresh one keeping only its levels, then replays ticks steps of tickSec,
// advancing doneClock on Done and Uninstalled pages, so the mascot reaches the pose it would have
// after that much time.
void UI::restartAnimation(int ticks, float tickSec) {
  sv::MascotRig fresh{sv::MascotRig::WithoutImages{}};
  fresh.levels = rig.levels;
  fresh.levelCount = rig.levelCount;
  rig = std::move(fresh);
  rigInput = sv::RigInput{};
  animClock = 0.0f;
  doneClock = 0.0f;
  setMascotInputs();
  rig.update(kFirstStepSec, rigInput);
  for (int i = 0; i < ticks; ++i) {
    animClock += tickSec;
    if (page == Page::Done || page == Page::Uninstalled) doneClock += tickSec;
    setMascotInputs();
    rig.update(tickSec, rigInput);
  }
  render();
}

// Maps the page and clocks onto rig inputs: singing while installing, happy for kCelebrationSec
// after Done or Uninstalled and idle after that, idle on every other page.
void UI::setMascotInputs() {
  sv::RigInput& in = rigInput;
  in.playing = false;
  in.accent = false;
  if (page == Page::Installing) {
    in.mood = sv::moodSinging;
    in.quietTime = 0.0f;
    in.level = 0.55f + 0.3f * sv::sinOf(7.0f * animClock);
    in.accent = sv::sinOf(9.0f * animClock) > 0.0f;
    in.pitchIn = 61.0f;
    in.pitchOut = 61.0f;
    in.bpm = 140.0f;
    return;
  }
  in.pitchIn = -1.0f;
  in.pitchOut = -1.0f;
  if (page == Page::Done || page == Page::Uninstalled) {
    if (doneClock < kCelebrationSec) {
      in.mood = sv::moodHappy;
      in.quietTime = 0.0f;
      in.level = 0.8f;
    } else {
      in.mood = sv::moodIdle;
      // Idle quiet time counts from the end of the celebration, starting at zero.
      in.quietTime = doneClock - kCelebrationSec;
      in.level = 0.0f;
    }
    return;
  }
  in.mood = sv::moodIdle;
  // On the other pages quiet time grows with animClock up to 6 seconds.
  in.quietTime = std::min(animClock, 6.0f);
  in.level = 0.0f;
}

// Clocks are not reset here; callers that need doneClock at zero set it before.
void UI::enterPage(Page next) { page = next; }

// ---- input ---------------------------------------------------------------

std::int32_t UI::actionAt(float xUnits, float yUnits) const {
  // Searched from the last region added, so a region added later wins over an earlier one beneath
  // it.
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (it->contains(xUnits, yUnits)) return it->action;
  }
  return ActionNone;
}

bool UI::onMouseMove(float xPx, float yPx) {
  // Events arrive in pixels while regions are in layout units.
  hoverId = actionAt(xPx / canvas.scale, yPx / canvas.scale);
  // True only over a clickable region: the title strip's Drag region does not count.
  return hoverId != ActionNone && hoverId != Drag;
}

void UI::onButtonDown(float xPx, float yPx) { pressedId = actionAt(xPx / canvas.scale, yPx / canvas.scale); }

void UI::onButtonUp(float xPx, float yPx) {
  const std::int32_t released = actionAt(xPx / canvas.scale, yPx / canvas.scale);
  const std::int32_t pressed = pressedId;
  pressedId = ActionNone;
  // An action fires only when the button is released over the region it went down on; pressedId is
  // cleared in every case.
  if (pressed != ActionNone && released == pressed) onAction(pressed);
}

void UI::onWheel(float wheelDelta) {
  // One notch is 120 wheel units; a positive delta scrolls back toward the start. No clamping
  // here: the agreement page clamps the scroll as it draws.
  if (page == Page::Agreement) agreementScroll -= (wheelDelta / 120.0f) * kWheelStepPerNotch;
}

void UI::onMouseLeave() {
  hoverId = ActionNone;
  pressedId = ActionNone;
}

// Escape and Return act on every page; arrow and page keys only scroll the agreement.
void UI::onKey(Key key) {
  switch (key) {
    case Key::Escape:
      requestClose();
      return;
    case Key::Return:
      // Return does what the Primary button does on the current page.
      onAction(Primary);
      return;
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
      break;
    case Key::Other:
      return;
  }
  if (page != Page::Agreement) return;
  if (key == Key::Up) agreementScroll -= kArrowStep;
  if (key == Key::Down) agreementScroll += kArrowStep;
  if (key == Key::PageUp) agreementScroll -= kPageStep;
  if (key == Key::PageDown) agreementScroll += kPageStep;
}

void UI::requestClose() {
  // Closing is refused while installing and after the first request, so the hooks below run at
  // most once.
  if (page == Page::Installing || closing) return;
  // The window is gone right after: whatever closes the Uninstalled page
  // schedules the self-delete exactly once.
  closing = true;
  if (uninstallMode && page == Page::Uninstalled && hooks.scheduleSelfDelete) hooks.scheduleSelfDelete();
  if (hooks.destroyWindow) hooks.destroyWindow();
}

void UI::startInstall() {
  // Any earlier worker is joined before the channel is reset, which matters when Primary on the
  // Error page starts again.
  if (hooks.joinWorker) hooks.joinWorker();
  WorkerChannel& channel = workerChannel();
  channel.setResult(WorkerResult::Running);
  // The channel starts at kStartProgress and the shown bar at zero, so the bar moves from the
  // first tick.
  channel.progress.store(kStartProgress);
  shownProgress = 0.0f;
  enterPage(Page::Installing);
  if (hooks.startWorker) hooks.startWorker(folderText);
}

// Close and Minimize work on every page; every other action depends on the page.
void UI::onAction(std::int32_t action) {
  if (action == Close) {
    requestClose();
    return;
  }
  if (action == Minimize) {
    if (hooks.minimizeWindow) hooks.minimizeWindow();
    return;
  }
  switch (page) {
    case Page::Main:
      if (action == Browse) {
        std::string chosen;
        // folderText changes only when the picker hook exists and reports a choice.
        if (hooks.pickFolder && hooks.pickFolder(folderText, chosen)) folderText = chosen;
      } else if (action == Toggle) {
        accepted = !accepted;
      } else if (action == OpenAgreement) {
        agreementScroll = 0.0f;
        enterPage(Page::Agreement);
      } else if (action == Primary && accepted) {
        startInstall();
      }
      return;
    case Page::Agreement:
      if (action == Secondary) {
        enterPage(Page::Main);
      } else if (action == Primary) {
        accepted = true;
        enterPage(Page::Main);
      }
      return;
    case Page::Installing:
      return;
    case Page::Done:
      if (action == Primary) requestClose();
      return;
    case Page::Error:
      if (action == Secondary) {
        requestClose();
      } else if (action == Primary) {
        startInstall();
      }
      return;
    case Page::ConfirmUninstall:
      if (action == Toggle) {
        removeUserData = !removeUserData;
      } else if (action == Secondary) {
        requestClose();
      } else if (action == Primary) {
        // The hook is called directly and returns before the page changes; the page moves to
        // Uninstalled even when no hook is set.
        if (hooks.uninstallAll) hooks.uninstallAll(removeUserData);
        doneClock = 0.0f;
        enterPage(Page::Uninstalled);
      }
      return;
    case Page::Uninstalled:
      if (action == Primary) requestClose();
      return;
  }
}

// ---- frame ----------------------------------------------------------------

void UI::addRegion(std::int32_t action, float x, float y, float w, float h) {
  regions.push_back(HitRegion{action, x, y, w, h});
}

// What the kept part of the frame shows, page by page; keptFrameIsCurrent
// compares the same fields in place.
UI::StaticKey UI::staticKeyNow() const {
  StaticKey key;
  key.page = page;
  // Hover and press are part of every page's key, so any change of either rebuilds the static
  // frame.
  key.hoverId = hoverId;
  key.pressedId = pressedId;
  key.version = version;
  switch (page) {
    case Page::Main:
      key.accepted = accepted;
      key.folderText = folderText;
      break;
    case Page::Agreement:
      key.agreementScroll = agreementScroll;
      key.paragraphs = paragraphs;
      break;
    case Page::Error:
      key.errorText = errorText;
      break;
    case Page::ConfirmUninstall:
      key.removeUserData = removeUserData;
      break;
    case Page::Installing:
    case Page::Done:
    case Page::Uninstalled:
      break;
  }
  return key;
}

// Compares the same per-page fields staticKeyNow filled; Installing, Done and Uninstalled depend
// only on the common fields.
bool UI::keptFrameIsCurrent() const {
  const StaticKey& key = staticFrameKey;
  if (!staticFrameValid || key.page != page || key.hoverId != hoverId || key.pressedId != pressedId ||
      key.version != version) {
    return false;
  }
  switch (page) {
    case Page::Main:
      return key.accepted == accepted && key.folderText == folderText;
    case Page::Agreement:
      // The stored scroll is the clamped one, so input that moves the scroll past its limit makes
      // the page redraw once and clamp it back.
      return key.agreementScroll == agreementScroll && key.paragraphs == paragraphs;
    case Page::Error:
      return key.errorText == errorText;
    case Page::ConfirmUninstall:
      return key.removeUserData == removeUserData;
    case Page::Installing:
    case Page::Done:
    case Page::Uninstalled:
      return true;
  }
  return false;
}

// Covers every pixel the layout rectangle touches: floor of the start, ceiling of the end, clamped
// to the canvas with x1 at least x0 and y1 at least y0. At scale 1.5, x 10.5 and w 2 span 15.75 to
// 18.75, so x0 is 15 and x1 is 19.
UI::PixelBox UI::coveringBox(float x, float y, float w, float h) const {
  const float s = canvas.scale;
  PixelBox box;
  box.x0 = std::clamp(int(std::floor(x * s)), 0, canvas.width);
  box.y0 = std::clamp(int(std::floor(y * s)), 0, canvas.height);
  box.x1 = std::clamp(int(std::ceil((x + w) * s)), box.x0, canvas.width);
  box.y1 = std::clamp(int(std::ceil((y + h) * s)), box.y0, canvas.height);
  return box;
}

void UI::render() {
  // When canvas and panelBase differ in size, panelBase is not copied and the frame is never
  // marked valid, so each render takes the full path.
  const bool sized = canvas.pixels.size() == panelBase.pixels.size();
  if (!sized || !keptFrameIsCurrent()) {
    regions.clear();
    if (sized) std::copy(panelBase.pixels.begin(), panelBase.pixels.end(), canvas.pixels.begin());
    drawChromeStatic();
    drawPageStatic();
    staticFrame = canvas.pixels;
    staticRegions = regions;
    // Taken after drawing: the agreement page clamps its scroll as it draws.
    staticFrameKey = staticKeyNow();
    staticFrameValid = sized;
  } else {
    // The same page as the last frame: only what it drew live changed.
    PixelBox boxes[2];
    // Copying these boxes from the kept frame erases the last frame's mascot and installing live
    // area before they are drawn again.
    const int count = liveBoxes(boxes);
    for (int b = 0; b < count; ++b) {
      const std::size_t rowLength = std::size_t(boxes[b].x1 - boxes[b].x0);
      for (int j = boxes[b].y0; j < boxes[b].y1; ++j) {
        const std::size_t at = std::size_t(j) * std::size_t(canvas.width) + std::size_t(boxes[b].x0);
        std::copy_n(staticFrame.begin() + std::ptrdiff_t(at), rowLength, canvas.pixels.begin() + std::ptrdiff_t(at));
      }
    }
    // Regions go back to the static set, as a full redraw clears them before drawing.
    regions = staticRegions;
  }
  drawMascotPanel();
  drawPageLive();
}

int UI::liveBoxes(PixelBox (&boxes)[2]) const {
  int count = 0;
  // The mascot panel is always live; the installing area only on that page, so two boxes suffice.
  boxes[count++] = coveringBox(kPanelX, kPanelY, kPanelW, kPanelH);
  if (page == Page::Installing) {
    boxes[count++] = coveringBox(kInstallingLiveX, kInstallingLiveY, kInstallingLiveW, kInstallingLiveH);
  }
  return count;
}

void UI::drawLogo() {
  constexpr float kX = 28.0f;
  constexpr float kBaseline = 36.0f;
  constexpr float kSize = 22.0f;
  constexpr float kSpacing = -0.3f;
  constexpr const char* kFirstRun = "Sov";
  constexpr const char* kSecondRun = "rita";
  // "Sov" in white, then "rita" with a halo of twelve faint copies beneath its solid run.
  canvas.text(kFirstRun, kX, kBaseline, kSize, sv::white, sv::alignLeft, true, kSpacing, 1.0f);
  const float x2 = kX + canvas.textWidth(kFirstRun, kSize, true, kSpacing) + 1.0f;
  // Twelve copies offset 2 units in directions stepped by kHaloPi / 6, each at 0.05 opacity.
  for (int k = 0; k < 12; ++k) {
    const float angle = float(k) * kHaloPi / 6.0f;
    canvas.text(kSecondRun, x2 + 2.0f * sv::cosOf(angle), kBaseline + 2.0f * sv::sinOf(angle), kSize, sv::hotPink,
                sv::alignLeft, true, 0.0f, 0.05f);
  }
  canvas.text(kSecondRun, x2, kBaseline, kSize, titleGlowRun, sv::alignLeft, true, 0.0f, 1.0f);

  char badge[32];
  // snprintf cuts a long version to fit the 32-byte buffer and always ends it with a NUL.
  std::snprintf(badge, sizeof badge, "SETUP %s", version.c_str());
  const float w8 = canvas.textWidth(badge, 8.0f, true, 1.6f);
  const float bx = x2 + canvas.textWidth(kSecondRun, kSize, true, 0.0f) + 12.0f;
  // The badge is 18 units wider than its text, which is centred at bx + m / 2.
  const float m = w8 + 18.0f;
  canvas.rrect(bx, 21.0f, m, 18.0f, 9.0f, sv::hotPink, 0.12f);
  canvas.text(badge, bx + m / 2.0f, 33.5f, 8.0f, sv::lavender, sv::alignCentre, true, 1.6f, 1.0f);
}

// The title strip: its regions, the logo with the badge and the two buttons.
// Nothing of it reaches the mascot panel.
void UI::drawChromeStatic() {
  // Drag covers the whole strip and is added first, so the buttons added after it win in actionAt.
  addRegion(Drag, 0.0f, 0.0f, kLayoutWidth, kTitleStripH);
  drawLogo();
  addRegion(Minimize, kMinimizeX, kChromeButtonY, kChromeButtonW, kChromeButtonH);
  addRegion(Close, kCloseX, kChromeButtonY, kChromeButtonW, kChromeButtonH);
  if (hoverId == Minimize) canvas.rrect(kMinimizeX, kChromeButtonY, kChromeButtonW, kChromeButtonH, 10.0f, sv::hotPink, 0.14f);
  if (hoverId == Close) canvas.rrect(kCloseX, kChromeButtonY, kChromeButtonW, kChromeButtonH, 10.0f, closeHover, 0.35f);
  // The minimize glyph is one horizontal capsule; the close glyph is two crossing diagonals that
  // turn white on hover.
  capsule(686.0f, 27.0f, 698.0f, 27.0f, 1.8f, sv::lavender, 1.0f);
  const sv::RGB closeIcon = hoverId == Close ? sv::white : sv::lavender;
  capsule(724.0f, 20.0f, 736.0f, 32.0f, 1.8f, closeIcon, 1.0f);
  capsule(724.0f, 32.0f, 736.0f, 20.0f, 1.8f, closeIcon, 1.0f);
}

// The mascot in her panel, every frame: the rig draws only inside the
// panel's rectangle, whose fill came with panelBase.
void UI::drawMascotPanel() {
  rig.rect = sv::PanelRect{kPanelX, kPanelY, kPanelW, kPanelH};
  rig.draw(canvas);
  reroundPanelCorners();
  // A 1.4-unit highlight at the panel's top, drawn after the corners are cut back so it stays
  // visible.
  canvas.rrect(42.0f, kPanelY, 254.0f, 1.4f, 0.7f, edgeHighlight, 0.5f);
}

// The rig clips only to the panel's rectangle: cut its picture back to the
// panel's rounded outline by blending the corner pixels toward the
// background by their coverage outside the outline.
void UI::reroundPanelCorners() {
  const float s = canvas.scale;
  const float radius = kPanelRadius * s;
  // d is the side of each corner square in pixels, the radius plus 2 to cover the blended edge: a
  // radius of 16 at scale 1.25 gives 20, so d is 22.
  const int d = int(std::ceil(kPanelRadius * s)) + 2;
  const float left = kPanelX * s;
  const float top = kPanelY * s;
  const float right = (kPanelX + kPanelW) * s;
  const float bottom = (kPanelY + kPanelH) * s;
  const float centreX = (left + right) / 2.0f;
  const float centreY = (top + bottom) / 2.0f;
  // Half sizes of the inner rectangle that the rounded outline surrounds at distance radius.
  const float halfW = (right - left) / 2.0f - radius;
  const float halfH = (bottom - top) / 2.0f - radius;
  const int xs[2] = {int(left), int(right) - d};
  const int ys[2] = {int(top), int(bottom) - d};
  for (int cy = 0; cy < 2; ++cy) {
    for (int cx = 0; cx < 2; ++cx) {
      const int j0 = std::max(ys[cy], 0);
      const int j1 = std::min(ys[cy] + d, canvas.height);
      const int i0 = std::max(xs[cx], 0);
      const int i1 = std::min(xs[cx] + d, canvas.width);
      for (int j = j0; j < j1; ++j) {
        for (int i = i0; i < i1; ++i) {
          const float qx = std::fabs(float(i) + 0.5f - centreX) - halfW;
          const float qy = std::fabs(float(j) + 0.5f - centreY) - halfH;
          const float outside = sv::canvas_detail::hypotOf(std::max(qx, 0.0f), std::max(qy, 0.0f));
          // Signed distance to the rounded outline at the pixel centre: negative inside, positive
          // outside.
          const float u = outside + std::min(std::max(qx, qy), 0.0f) - radius;
          // Pixels a whole pixel or more inside keep the rig's colour; at or past the outline they
          // take the background; between, they blend by t = u + 1, so u = -0.25 is three quarters
          // background.
          if (u <= -1.0f) continue;
          const std::size_t index = std::size_t(j) * std::size_t(canvas.width) + std::size_t(i);
          std::uint32_t& pixel = canvas.pixels[index];
          // The background, not panelBase, is what shows outside the panel.
          const std::uint32_t under = background.pixels[index];
          if (u >= 0.0f) {
            pixel = under;
            continue;
          }
          const float t = u + 1.0f;
          std::uint32_t out = 0;
          // R, G and B blend separately and are truncated; the top byte comes out zero.
          for (int shift = 16; shift >= 0; shift -= 8) {
            const float current = float((pixel >> shift) & 0xFFu);
            const float target = float((under >> shift) & 0xFFu);
            out |= std::uint32_t(current + (target - current) * t) << shift;
          }
          pixel = out;
        }
      }
    }
  }
}

}  // namespace inst
