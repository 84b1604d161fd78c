#pragma once
// Structural check of a TrueType image before stb_truetype is given it.
//
// stb_truetype trusts the font: it follows table offsets, loca entries,
// glyph point counts, composite references and cmap search fields without
// comparing them with the sizes of the tables they point into. The embedded
// fonts are sound, but a damaged build must not turn into reads past the
// image, so Font::load refuses any image this check rejects.
//
// What is checked is everything stb_truetype reads for loading, mapping code
// points, metrics, kerning from a kern table and rasterising outlines:
//   - the table directory, and the tables cmap, head, hhea, hmtx, maxp, loca
//     and glyf (outline fonts only: an image without glyf is refused);
//   - head: loca format 0 or 1; hhea: a positive ascender - descender span
//     and at least one long metric, with hmtx long enough for every glyph;
//   - loca: (glyph count + 1) entries, non-decreasing, inside glyf;
//   - every glyph: contour ends, instructions, flags and coordinates inside
//     its loca range; composites: argument and transform fields inside, x/y
//     offsets (point matching is not supported by the rasteriser), component
//     indices below the glyph count, no cycles, nesting at most
//     kMaxCompositeDepth, at most kMaxGlyphPoints points once expanded and
//     transformed coordinates that stay 16-bit;
//   - the cmap subtable stb_truetype will pick (formats 0, 4, 6, 12, 13), with
//     a format 4 binary-search header that matches its segment count and
//     glyph-id ranges inside the table;
//   - a kern table's pair array, when present.
// GPOS is not read by stb_truetype here (Font uses GposKerning, which checks
// its own reads); its span is reported for that purpose.
//
// Cost: one pass over the glyph data; allocates per-glyph scratch (a few
// bytes per glyph). Any thread.

#include <cstddef>

namespace sv {

struct FontTableSpan {
  std::size_t offset = 0;
  std::size_t bytes = 0;  // 0: the table is absent
};

// Composite glyphs nest at most this deep (fonts use 1 to 3 levels).
constexpr int kMaxCompositeDepth = 8;
// A glyph, composites expanded, has at most as many points as a simple glyph
// can hold.
constexpr std::size_t kMaxGlyphPoints = 65535;

// True when the image is a TrueType outline font whose tables stb_truetype
// can read without leaving the image. gposOut (optional) receives the GPOS
// table's span.
bool trueTypeImageIsSound(const unsigned char* image, std::size_t imageBytes, FontTableSpan* gposOut = nullptr);

}  // namespace sv
