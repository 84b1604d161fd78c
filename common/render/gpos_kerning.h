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
// Damaged tables: init() checks every count it uses against the table's
// size (a count whose array would run past the end of the table refuses the
// whole table), visits each feature and lookup once however often it is
// referenced, and gives up when the entries it reads exceed the number of
// 16-bit words the table holds (a valid table never needs more, because its
// arrays do not overlap). A hostile table therefore costs about as much as a
// valid one of the same size, and a refused one gives no kerning at all.
//
// The font image is borrowed and must outlive this object (the embedded
// fonts are static). init() allocates a table of subtable offsets (at most
// one entry per two bytes of the table) and a few small scratch sets;
// advance() never allocates and reads only inside the table.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv {

class GposKerning {
 public:
  // gposOffset, gposBytes: where the GPOS table lies in the image (0 bytes:
  // none). Returns false, and stays empty, when the table has no usable
  // kerning or is damaged.
  bool init(const unsigned char* image, std::size_t imageBytes, std::size_t gposOffset, std::size_t gposBytes);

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
  // True when count entries of entryBytes each, starting at `at`, lie inside the table.
  bool fits(std::size_t at, std::size_t count, std::size_t entryBytes) const;
  bool coverageFits(std::size_t coverage) const;
  bool classDefFits(std::size_t classDef) const;
  // Checks a pair-adjustment subtable's arrays; spends budget on its pair sets.
  bool pairSubtableFits(std::size_t subtable, std::size_t& budget) const;
  int coverageIndex(std::size_t coverage, int glyph) const;
  int glyphClass(std::size_t classDef, int glyph) const;
  PairAdjust pairAdjust(std::size_t subtable, int glyph1, int glyph2) const;
  bool collect(std::size_t gpos);

  const unsigned char* image_ = nullptr;
  std::size_t tableBegin_ = 0;  // the GPOS table: [tableBegin_, tableEnd_) of the image
  std::size_t tableEnd_ = 0;
  // Absolute offsets of the pair-adjustment subtables, lookup after lookup;
  // lookupEnds_[k] is one past the last subtable of the k-th lookup.
  std::vector<std::uint32_t> subtables_;
  std::vector<std::uint32_t> lookupEnds_;
};

}  // namespace sv
