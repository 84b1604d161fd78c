#pragma once
// Colours of the software canvas and the palette shared by the editor, the
// dancer window, the mascot and the installer.
//
// A colour is three floats in 0..1, passed by value. The canvas never clamps
// them: a component outside 0..1 spills into the neighbouring channel of the
// pixel word it is written to. Header only; no allocation; any thread.

#include <cstdint>

namespace sv {

struct RGB {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// The colour of an 8-bit triple (each channel / 255).
constexpr RGB rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return RGB{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
}

// The colour of a 0xRRGGBB literal.
constexpr RGB rgbHex(std::uint32_t rrggbb) {
  return rgb8(std::uint8_t(rrggbb >> 16), std::uint8_t(rrggbb >> 8), std::uint8_t(rrggbb));
}

inline constexpr RGB bgDeep = rgbHex(0x0B0612);
inline constexpr RGB ink = rgbHex(0x0A0816);
inline constexpr RGB plum = rgbHex(0x3A2546);
inline constexpr RGB mauve = rgbHex(0x8A7698);
inline constexpr RGB lilac = rgbHex(0xCDB8D8);
inline constexpr RGB lavender = rgbHex(0xD8C4E8);
inline constexpr RGB white = rgbHex(0xFFFFFF);
inline constexpr RGB pink = rgbHex(0xFF5FD8);
inline constexpr RGB hotPink = rgbHex(0xFF3FD0);
inline constexpr RGB violet = rgbHex(0xB06BFF);

}  // namespace sv
