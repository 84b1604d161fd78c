#pragma once
// Which vector width the drawing's hot loops use. The module is built for
// the x86-64 baseline (SSE2), so every loop has an SSE2 path; where the
// processor offers AVX2, a few loops (the mascot stage's beams) also have an
// eight-pixel path, chosen here at run time. Both paths run the same
// single-precision steps lane by lane and write identical pixels; only the
// speed differs.
//
// The choice is made once, on first use, from the processor's feature bits;
// tests force either path in-process to compare them pixel for pixel.
// Thread: any; the choice is an atomic read per call of a hot loop's entry.
// Allocation: none.

namespace sv::simd {

enum class Level : int {
  Baseline = 0,  // SSE2 (or plain code on other targets)
  Avx2 = 1,
};

// True when this processor (and build) can run the AVX2 paths.
bool avx2Available();

// The level the drawing uses now: Avx2 when available, unless forced.
Level active();

// Forces the level (tests): Avx2 is used only when available, so forcing it
// on a processor without AVX2 keeps the baseline. Returns the previous level.
Level force(Level level);

// Back to the processor's own choice.
void resetToDetected();

}  // namespace sv::simd
