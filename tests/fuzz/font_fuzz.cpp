// Font images: whatever the bytes, Font::load either refuses them or gives a
// font whose glyphs, metrics and kerning can be read and drawn.
#include <cmath>

#include "common/render/canvas.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sv::Canvas canvas;
  canvas.setSize(48, 24, 1.0f);
  if (!canvas.regular.load(data, size)) return 0;
  // Latin, Latin-1, Cyrillic, punctuation and an unmapped code point, at two
  // sizes: glyph boxes, bitmaps, advances and kerning pairs.
  const char* text = "AVTe\xC3\x84\xD0\x96\xD0\x93. \xE2\x80\x94\xEF\xBF\xBF";
  for (float textSize : {14.0f, 31.0f}) {
    const float width = canvas.textWidth(text, textSize, false, 0.0f);
    svfuzz::check(std::isfinite(width), "text width finite", double(width));
    canvas.text(text, 2.0f, 18.0f, textSize, sv::RGB{1.0f, 1.0f, 1.0f}, sv::alignLeft, false, 0.0f, 1.0f);
  }
  for (int cp = 0; cp < 0x500; cp += 7) (void)canvas.regular.kernAdvance(cp, cp + 3);
  return 0;
}
