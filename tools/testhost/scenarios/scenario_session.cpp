/*
 * Implements the Session helpers and the free functions that open a plug-in with its editor, map
 * layout points to screen pixels, step frames on a held clock and compare the window's pixels with
 * headless canvases. openSession fills the seams and scale that the other members rely on. step()
 * needs the view seam, so it only works after a successful openSession. The destructor drops both
 * seams before ending the host.
 */
#include "tools/testhost/scenarios/scenario_session.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "plugin/presets/settings_file.h"
#include "plugin/shell/params.h"
#include "tools/testhost/pictures/screen_pictures.h"

using namespace Steinberg;
using namespace sv;  // the parameter table

DEF_CLASS_IID(ISVViewTestSeam)
DEF_CLASS_IID(ISVDancerTestSeam)

namespace scenarios {

using testhost::Findings;

namespace {
// Each step() moves the held clock by this much; it must match the render thread's interval, or a
// step may not produce a frame.
constexpr double kFrameSeconds = 0.0195;  // the render thread's frame interval
}  // namespace

// The seams are released and the host window destroyed here, in the body, so this happens before
// the member plugin is destroyed and its controller goes away.
Session::~Session() {
  seam = nullptr;
  dancerSeam = nullptr;
  desk.endHost();
}

// Adds the rounded, scaled point to the editor's current screen origin; e.g. scale 2.0, x 430
// gives editor x + 860.
int Session::screenX(LayoutPoint p) { return desk.editorRect().x + int(std::lround(p.x * scale)); }
int Session::screenY(LayoutPoint p) { return desk.editorRect().y + int(std::lround(p.y * scale)); }

// The pump lets the editor handle the move over the empty header, clearing its hover, before the
// pointer is parked.
void Session::leave() {
  desk.moveTo(screenX(kEmptyHeader), screenY(kEmptyHeader));
  desk.pump(30);
  desk.parkPointer();
}

// Without a seam the zero-initialised stats give 0 frames.
std::uint64_t Session::frames() {
  SVViewFrameStats stats{};
  if (seam) seam->frameStats(&stats);
  return stats.frames;
}

// Needs a seam. Each step records the frame count, advances the clock, then pumps until the count
// rises; it returns false at the first frame that never came.
bool Session::step(int count) {
  for (int k = 0; k < count; ++k) {
    const std::uint64_t before = frames();
    seam->advanceClock(kFrameSeconds);
    if (!desk.pumpUntil([&] { return frames() > before; })) return false;
  }
  desk.pump(60);  // the presentation of the last frame
  return true;
}

// Checks done() again after the extra pump, so a change that undoes it shortly after is still
// caught.
bool Session::settlesAt(const std::function<bool()>& done) {
  desk.pumpUntil(done);
  desk.pump(30);
  return done();
}

// Rounds the left and top edges down and the right and bottom edges up; e.g. x 10, w 5 at scale
// 1.15 gives 11 to 18.
sv::PixelBox pixelBox(float scale, const sv::LayoutRect& r) {
  return sv::PixelBox{int(std::floor(r.x * scale)), int(std::floor(r.y * scale)), int(std::ceil(r.right() * scale)),
                      int(std::ceil(r.bottom() * scale))};
}

// A missing folder is not an error. A size of 0 or less writes no settings file, so the editor
// opens at kDefaultSize.
void resetUserFiles(Desktop& desk, float size) {
  std::error_code ignored;
  std::filesystem::remove_all(desk.userRoot() / "Sovrita", ignored);
  if (size > 0.0f) saveEditorSize(size, desk.userRoot());
}

// The dancer seam is optional, but a view without its seam fails. The clock is held from 0 before
// the window shows. scale is taken as expected, not measured.
bool openSession(Session& s, Findings& f, bool holdClock, float expectedScale) {
  std::string error;
  if (!f.expect(s.plugin.create(s.desk.module(), &error), "plug-in: " + error)) return false;
  s.controller()->setParamNormalized(kParamTempo, encodeTempoOutput(120.0));
  ISVDancerTestSeam* dancerSeam = nullptr;
  if (s.controller()->queryInterface(ISVDancerTestSeam::iid, reinterpret_cast<void**>(&dancerSeam)) == kResultOk) {
    s.dancerSeam = owned(dancerSeam);
  }
  if (!f.expect(s.desk.createView(s.controller()), "createView(\"editor\") gave no view")) return false;
  ISVViewTestSeam* seam = nullptr;
  if (s.desk.view()->queryInterface(ISVViewTestSeam::iid, reinterpret_cast<void**>(&seam)) == kResultOk) {
    s.seam = owned(seam);
  }
  if (!f.expect(s.seam != nullptr, "the view offers no test seam")) return false;
  if (holdClock) s.seam->holdClock(0.0);
  s.scale = expectedScale;
  if (!f.expect(s.desk.attach(), "the attached editor's window never showed")) return false;
  s.desk.pump(30);
  return true;
}

// Canvases of different sizes count as unequal; the box is clipped to the canvas.
bool regionsEqual(const sv::Canvas& a, const sv::Canvas& b, const sv::PixelBox& box) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = std::max(box.y0, 0); y < std::min(box.y1, a.height); ++y)
    for (int x = std::max(box.x0, 0); x < std::min(box.x1, a.width); ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(a.width) + std::size_t(x);
      if (a.pixels[i] != b.pixels[i]) return false;
    }
  return true;
}

void compareRegion(Session& s, Findings& f, const sv::Canvas& expected, const sv::PixelBox& box,
                   const std::string& name) {
  const ScreenRect shown = s.desk.editorRect();
  if (!f.expect(shown.width == expected.width && shown.height == expected.height, name + ": window size")) return;
  const std::vector<std::uint32_t> screen = s.desk.readEditor();
  if (!f.expect(screen.size() == std::size_t(shown.width) * std::size_t(shown.height), name + ": unreadable")) return;
  std::size_t differing = 0;
  int fx = 0, fy = 0;
  std::uint32_t got = 0, want = 0;
  for (int y = std::max(box.y0, 0); y < std::min(box.y1, shown.height); ++y)
    for (int x = std::max(box.x0, 0); x < std::min(box.x1, shown.width); ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(shown.width) + std::size_t(x);
      // The canvas pixel is masked to its low 24 bits because screen pixels read back as
      // 0x00RRGGBB.
      if (screen[i] == (expected.pixels[i] & 0x00FFFFFFu)) continue;
      // Only the first differing pixel's position and values are kept for the report, together
      // with the total count.
      if (differing++ == 0) {
        fx = x;
        fy = y;
        got = screen[i];
        want = expected.pixels[i];
      }
    }
  if (differing == 0) return;
  testhost::savePicture(screen, shown.width, shown.height, s.desk.outDir() / ("screen-" + name + ".png"));
  f.fail(name + ": " + testhost::describeDifference(differing, fx, fy, got, want));
}

void compareWithSnapshot(Session& s, Findings& f, const std::string& name) {
  const ScreenRect shown = s.desk.editorRect();
  testhost::compareWithSnapshot(f, s.desk.expectedDir(), s.desk.outDir(), s.desk.readEditor(), shown.width,
                                shown.height, name);
}

}  // namespace scenarios
