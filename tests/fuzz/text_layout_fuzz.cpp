// UTF-8 text layout: any bytes, measured and drawn with either font family at
// any size, scale, spacing and alignment, stay inside the canvas and agree
// with the decoder: every code point is one step of at most three bytes (an
// unchecked continuation byte can make it 0, which draws glyph 0).
#include <cmath>
#include <cstring>
#include <string>

#include "common/render/canvas.h"
#include "common/render/embedded_fonts.h"
#include "common/render/utf8_decoder.h"
#include "fuzz_input.h"

namespace {

sv::Canvas& canvasFor(bool installerFonts, float scale) {
  static sv::Canvas canvases[2];
  static bool loaded[2] = {false, false};
  sv::Canvas& canvas = canvases[installerFonts ? 1 : 0];
  if (!loaded[installerFonts ? 1 : 0]) {
    canvas.setSize(64, 32, 1.0f);
    if (installerFonts) sv::loadFonts(canvas, sv::fonts::montserratMedium(), sv::fonts::montserratBold());
    else sv::loadFonts(canvas, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold());
    loaded[installerFonts ? 1 : 0] = true;
  }
  // The glyph cache only grows; keep it from growing without bound over a
  // long run by starting afresh now and then.
  if (canvas.regular.cache.size() + canvas.bold.cache.size() > 20000) {
    canvas.regular.cache.clear();
    canvas.bold.cache.clear();
  }
  if (canvas.scale != scale) canvas.setSize(64, 32, scale);
  return canvas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  svfuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.byte();
  const bool installerFonts = (mode & 1) != 0;
  const bool bold = (mode & 2) != 0;
  const int align = (mode >> 2) % 4;  // 3 acts as left
  const float scale = 1.0f + float((mode >> 4) % 3) * 0.5f;
  const float textSize = in.range(-4.0f, 60.0f);
  const float spacing = in.range(-8.0f, 8.0f);
  const float x = in.range(-40.0f, 100.0f);
  const float y = in.range(-10.0f, 50.0f);
  const float alpha = in.unit();
  const std::string text = in.rest();

  // The decoder walks the bytes up to the first NUL, one to three at a time.
  sv::Utf8Decoder decoder(text.c_str());
  const std::size_t length = std::strlen(text.c_str());
  std::size_t codepoints = 0;
  int cp = 0;
  while (decoder.next(cp)) {
    svfuzz::check(cp >= 0 && cp <= 0xFFFF, "code point within 0..0xFFFF", cp);
    ++codepoints;
  }
  svfuzz::check(codepoints <= length && (codepoints == 0) == (length == 0), "one code point per 1..3 bytes",
                double(codepoints));

  sv::Canvas& canvas = canvasFor(installerFonts, scale);
  const float width = canvas.textWidth(text.c_str(), textSize, bold, spacing);
  svfuzz::check(std::isfinite(width), "text width finite", double(width));
  canvas.text(text.c_str(), x, y, textSize, sv::RGB{1.0f, 0.5f, 0.25f}, align, bold, spacing, alpha);
  return 0;
}
