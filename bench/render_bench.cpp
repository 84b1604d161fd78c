// Software canvas cost per primitive and for the mascot's layers.
//
// Each primitive case draws one shape per iteration onto a canvas and reports
// ns_per_px: CPU nanoseconds per covered pixel (a pixel the shape changes on
// a black canvas, counted once before timing). The mascot cases draw the six
// layers of the resting mascot (the editor's expression-free pose: hair,
// body, head and the normal face) into the editor's panel of 316 x 290 units
// at scales 1 and 2 and report the time per frame.
//
// Run: build/native/bench/sovrita-bench --benchmark_filter=Canvas
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/render/canvas.h"
#include "common/render/colour.h"
#include "common/render/embedded_fonts.h"
#include "common/render/image_layers.h"

namespace {

constexpr int kCanvasPx = 512;
constexpr float kCentre = 256.0f;
constexpr float kNoClipMin = -1e9f;
constexpr float kNoClipMax = 1e9f;

// The editor's knob ring: radius and thickness in logical units, +-135 degrees.
constexpr float kKnobRadius = 30.0f;
constexpr float kKnobThickness = 5.0f;
constexpr float kKnobStart = -2.35619f;
constexpr float kKnobEnd = 2.35619f;

// The editor's mascot panel and the mascot's design frame.
constexpr float kPanelX = 272.0f;
constexpr float kPanelY = 240.0f;
constexpr float kPanelW = 316.0f;
constexpr float kPanelH = 290.0f;
constexpr float kEditorW = 860.0f;
constexpr float kEditorH = 720.0f;
constexpr float kFeetPivotX = 176.4f;
constexpr float kFeetPivotY = 430.5f;
constexpr float kPanelHeadroom = 14.0f;
constexpr float kPanelFootDrop = 6.0f;

sv::RGB ramp(float t) { return sv::RGB{1.0f, 0.25f + 0.5f * t, 0.8f}; }

const sv::LayerLevels& layerLevels() {
  static sv::LayerLevels levels;
  static sv::LayerLevelCounts counts{};
  static const bool loaded = (sv::loadLayers(levels, counts), true);
  (void)loaded;
  return levels;
}

sv::Canvas canvasAt(float scale, int widthPx = kCanvasPx, int heightPx = kCanvasPx) {
  sv::Canvas canvas;
  sv::loadFonts(canvas, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold());
  canvas.setSize(widthPx, heightPx, scale);
  return canvas;
}

// Pixels one call of `draw` changes on a black canvas.
std::int64_t coveredPixels(float scale, const std::function<void(sv::Canvas&)>& draw) {
  sv::Canvas canvas = canvasAt(scale);
  draw(canvas);
  std::int64_t covered = 0;
  for (std::uint32_t p : canvas.pixels) covered += p != 0 ? 1 : 0;
  return covered;
}

void runPerPixel(benchmark::State& state, float scale, const std::function<void(sv::Canvas&)>& draw) {
  const std::int64_t covered = coveredPixels(scale, draw);
  sv::Canvas canvas = canvasAt(scale);
  for (auto _ : state) {
    draw(canvas);
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["covered_px"] = double(covered);
  // Seconds per covered pixel, shown with an SI prefix (n = nanoseconds).
  state.counters["s_per_px"] =
      benchmark::Counter(double(covered), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Canvas_rrect(benchmark::State& state) {
  runPerPixel(state, 1.0f, [](sv::Canvas& c) { c.rrect(56, 136, 400, 240, 16, sv::violet, 1.0f); });
}
void Canvas_circle(benchmark::State& state) {
  runPerPixel(state, 1.0f, [](sv::Canvas& c) { c.circle(kCentre, kCentre, 150, sv::lavender, 1.0f); });
}
// The knob ring at the editor's 2x scale: the editor draws ten of them per pass.
void Canvas_arcKnob2x(benchmark::State& state) {
  runPerPixel(state, 2.0f, [](sv::Canvas& c) {
    c.arc(kCentre / 2.0f, kCentre / 2.0f, kKnobRadius, kKnobThickness, kKnobStart, kKnobEnd, ramp, 1.0f);
  });
}
void Canvas_arcLarge(benchmark::State& state) {
  runPerPixel(state, 1.0f,
              [](sv::Canvas& c) { c.arc(kCentre, kCentre, 180, 24, kKnobStart, kKnobEnd, ramp, 1.0f); });
}
void Canvas_glow(benchmark::State& state) {
  runPerPixel(state, 1.0f, [](sv::Canvas& c) {
    c.glow(kCentre, kCentre, 150, sv::hotPink, 0.9f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
  });
}
void Canvas_text(benchmark::State& state) {
  runPerPixel(state, 1.0f, [](sv::Canvas& c) {
    c.text("Sovrita tunes every voice to the key 0123456789", 16, kCentre, 22, sv::white, sv::alignLeft, false, 0,
           1.0f);
  });
}
void Canvas_imageNatural(benchmark::State& state) {
  const sv::Image& head = sv::layerLevel(layerLevels(), sv::layer::headFront, 0);
  runPerPixel(state, 1.0f, [&head](sv::Canvas& c) {
    c.image(head, kCentre, kCentre, float(head.h), 0.0f, 1.0f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
  });
}
void Canvas_imageRotated(benchmark::State& state) {
  const sv::Image& head = sv::layerLevel(layerLevels(), sv::layer::headFront, 0);
  runPerPixel(state, 1.0f, [&head](sv::Canvas& c) {
    c.image(head, kCentre, kCentre, float(head.h), 0.3f, 1.0f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
  });
}

// The resting mascot in the editor's panel, drawn as the rig draws its layers.
void Canvas_mascotPanel(benchmark::State& state) {
  const float scale = float(state.range(0)) / 10.0f;
  sv::LayerLevels levels;
  sv::LayerLevelCounts counts{};
  sv::loadLayers(levels, counts);
  sv::Canvas canvas = canvasAt(scale, int(kEditorW * scale + 0.5f), int(kEditorH * scale + 0.5f));
  const float unitsPerDesign = (kPanelH - kPanelHeadroom) / kFeetPivotY;
  const float baseX = kPanelX + kPanelW / 2.0f - kFeetPivotX * unitsPerDesign;
  const float baseY = kPanelY + kPanelH - kFeetPivotY * unitsPerDesign + kPanelFootDrop;
  const int order[] = {sv::layer::tailL, sv::layer::tailR, sv::layer::hairBack, sv::layer::bodyLow,
                       sv::layer::headFront, sv::layer::ex_normal};
  for (auto _ : state) {
    for (const int layerIndex : order) {
      const int count = counts[std::size_t(layerIndex)];
      if (count == 0) continue;
      const sv::LayerPlacement& place = sv::layerPlacements[std::size_t(layerIndex)];
      const float designH = place.h + (layerIndex == sv::layer::bodyLow ? float(sv::kBodyLowExtraRows) : 0.0f);
      const float heightUnits = designH * unitsPerDesign;
      const int level = sv::chooseLevel(count, sv::layerLevel(levels, layerIndex, 0).h, scale, heightUnits);
      canvas.image(sv::layerLevel(levels, layerIndex, level), baseX + unitsPerDesign * (place.x + place.w / 2.0f),
                   baseY + unitsPerDesign * (place.y + designH / 2.0f), heightUnits, 0.0f, 1.0f, kPanelX + 1.0f,
                   kPanelY + 1.0f, kPanelX + kPanelW - 1.0f, kPanelY + kPanelH - 1.0f);
    }
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
}

// Ten knobs, track and value arcs, at 2x: the ring part of one editor pass.
void Canvas_tenKnobRings2x(benchmark::State& state) {
  sv::Canvas canvas = canvasAt(2.0f, int(kEditorW * 2.0f), int(kEditorH * 2.0f));
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      const float cx = 60.0f + 80.0f * float(k);
      canvas.arc(cx, 100.0f, kKnobRadius, kKnobThickness, kKnobStart, kKnobEnd, ramp, 1.0f);
      canvas.arc(cx, 100.0f, kKnobRadius, kKnobThickness, kKnobStart, 0.4f * float(k) - 1.8f, ramp, 1.0f);
    }
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(Canvas_rrect);
BENCHMARK(Canvas_circle);
BENCHMARK(Canvas_arcKnob2x);
BENCHMARK(Canvas_arcLarge);
BENCHMARK(Canvas_glow);
BENCHMARK(Canvas_text);
BENCHMARK(Canvas_imageNatural);
BENCHMARK(Canvas_imageRotated);
BENCHMARK(Canvas_mascotPanel)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Canvas_tenKnobRings2x)->Unit(benchmark::kMillisecond);

}  // namespace
