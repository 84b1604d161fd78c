#pragma once
// ScaleTable: the ten scales of the "Scale" parameter as degree offsets in
// semitones above the key, and the pitch of any (possibly negative) degree
// index. Constant data; no allocation; usable from any thread.
#include <array>
#include <cstdint>

namespace sv {

struct ScaleRow {
  int32_t degrees;                   // degrees per octave (g)
  std::array<int32_t, 12> offsets;   // semitones above the key, first `degrees` entries used

  // Whether a pitch class (0..11 above the key) is a degree of the scale.
  constexpr bool contains(int32_t pitchClass) const {
    for (int32_t k = 0; k < degrees; ++k) {
      if (offsets[static_cast<size_t>(k)] == pitchClass) return true;
    }
    return false;
  }
};

class ScaleTable {
 public:
  static constexpr int32_t kScaleCount = 10;

  static const ScaleRow& row(int32_t scale) {
    static constexpr std::array<ScaleRow, kScaleCount> kRows = {{
        {7, {0, 2, 3, 5, 7, 8, 10}},                 // Minor
        {7, {0, 2, 4, 5, 7, 9, 11}},                 // Major
        {7, {0, 2, 3, 5, 7, 8, 11}},                 // Harm. Minor
        {7, {0, 1, 3, 5, 7, 8, 10}},                 // Phrygian
        {7, {0, 2, 3, 5, 7, 9, 10}},                 // Dorian
        {7, {0, 1, 4, 5, 7, 8, 10}},                 // Phryg. Dominant
        {5, {0, 3, 5, 7, 10}},                       // Minor Pent.
        {5, {0, 2, 4, 7, 9}},                        // Major Pent.
        {6, {0, 3, 5, 6, 7, 10}},                    // Blues
        {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}} // Chromatic
    }};
    const int32_t index = scale < 0 ? 0 : (scale >= kScaleCount ? kScaleCount - 1 : scale);
    return kRows[static_cast<size_t>(index)];
  }

  // Division rounding toward minus infinity (degree indices may be negative).
  static int32_t floorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
  }

  // MIDI pitch of degree index `degree` of `row` above `key` (0 = C).
  static int32_t degreePitch(const ScaleRow& row, int32_t key, int32_t degree) {
    const int32_t octave = floorDiv(degree, row.degrees);
    return key + 12 * octave + row.offsets[static_cast<size_t>(degree - row.degrees * octave)];
  }
};

}  // namespace sv
