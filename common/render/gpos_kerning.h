#pragma once
// Pair kerning read from a font's OpenType GPOS table.
//
// Takes the pair-adjustment lookups (type 2, also when wrapped in extension
// lookups, type 9) that any script's 'kern' feature uses, and gives the
// horizontal advance adjustment of the first glyph of a pair in font units.
// Lookups are applied in lookup-list order and their adjustments add up; in
// each lookup the first subtable that covers the pair decides, as a shaper
// does. Only the first glyph's x-advance is read (the part of a pair
// adjustment that moves the following glyph). Glyphs are taken in pairs as
// they stand: lookup flags that skip marks between them are not applied.
//
// The font image is borrowed and must outlive this object (the embedded
// fonts are static). init() allocates a small table of subtable offsets;
// advance() never allocates. Every read is bounds-checked against the image
// size, so a damaged table yields 0 rather than a read past the end.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv {

class GposKerning {
 public:
  // gposOffset: byte offset of the GPOS table in the image (0: none).
  // Returns false, and stays empty, when the table has no usable kerning.
  bool init(const unsigned char* image, std::size_t imageBytes, std::uint32_t gposOffset);

  bool empty() const { return lookupEnds_.empty(); }

  // Kerning between two glyph indices, in font units (negative: closer).
  int advance(int glyph1, int glyph2) const;

 private:
  struct PairAdjust {
    bool applies = false;
    int xAdvance = 0;
  };

  std::uint16_t u16(std::size_t at) const;
  std::uint32_t u32(std::size_t at) const;
  int coverageIndex(std::size_t coverage, int glyph) const;
  int glyphClass(std::size_t classDef, int glyph) const;
  PairAdjust pairAdjust(std::size_t subtable, int glyph1, int glyph2) const;

  const unsigned char* image_ = nullptr;
  std::size_t imageBytes_ = 0;
  // Absolute offsets of the pair-adjustment subtables, lookup after lookup;
  // lookupEnds_[k] is one past the last subtable of the k-th lookup.
  std::vector<std::uint32_t> subtables_;
  std::vector<std::uint32_t> lookupEnds_;
};

}  // namespace sv
