// Damaged font images: Font::load refuses a font whose tables would make the
// rasteriser read past the image, and a damaged GPOS table gives no kerning
// instead of unbounded work. Each fixture is a copy of an embedded font with
// a few bytes patched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/render/canvas.h"
#include "common/render/embedded_fonts.h"
#include "common/render/gpos_kerning.h"
#include "pixel_helpers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr sv::RGB kWhite{1.0f, 1.0f, 1.0f};

std::uint16_t get16(const Bytes& b, std::size_t at) { return std::uint16_t((b[at] << 8) | b[at + 1]); }
std::uint32_t get32(const Bytes& b, std::size_t at) { return (std::uint32_t(get16(b, at)) << 16) | get16(b, at + 2); }
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

Bytes copyOf(sv::FontImage image) { return Bytes(image.data, image.data + image.sizeBytes); }

// The directory record of a table (its offset field is at +8, length at +12).
std::size_t recordOf(const Bytes& font, const char* tag) {
  const std::size_t count = get16(font, 4);
  for (std::size_t r = 0; r < count; ++r) {
    const std::size_t record = 12 + r * 16;
    if (std::memcmp(&font[record], tag, 4) == 0) return record;
  }
  ADD_FAILURE() << "no table " << tag;
  return 0;
}
std::size_t tableAt(const Bytes& font, const char* tag) { return get32(font, recordOf(font, tag) + 8); }
std::size_t tableBytes(const Bytes& font, const char* tag) { return get32(font, recordOf(font, tag) + 12); }

bool longLoca(const Bytes& font) { return get16(font, tableAt(font, "head") + 50) == 1; }
std::size_t glyphCount(const Bytes& font) { return get16(font, tableAt(font, "maxp") + 4); }
std::size_t locaEntry(const Bytes& font, std::size_t g) {
  const std::size_t loca = tableAt(font, "loca");
  return longLoca(font) ? get32(font, loca + g * 4) : std::size_t(get16(font, loca + g * 2)) * 2;
}
void setLocaEntry(Bytes& font, std::size_t g, std::size_t offset) {
  const std::size_t loca = tableAt(font, "loca");
  if (longLoca(font)) put32(font, loca + g * 4, std::uint32_t(offset));
  else put16(font, loca + g * 2, std::uint32_t(offset / 2));
}
// The glyf offset of the first glyph with data whose contour count satisfies the test.
std::size_t firstGlyph(const Bytes& font, bool composite, std::size_t* index = nullptr) {
  const std::size_t glyf = tableAt(font, "glyf");
  for (std::size_t g = 0; g < glyphCount(font); ++g) {
    if (locaEntry(font, g + 1) == locaEntry(font, g)) continue;
    const auto contours = std::int16_t(get16(font, glyf + locaEntry(font, g)));
    if ((contours < 0) == composite) {
      if (index != nullptr) *index = g;
      return glyf + locaEntry(font, g);
    }
  }
  ADD_FAILURE() << "no such glyph";
  return 0;
}
// The format 4 cmap subtable (the embedded fonts have one).
std::size_t cmapFormat4(const Bytes& font) {
  const std::size_t cmap = tableAt(font, "cmap");
  return cmap + get32(font, cmap + 4 + 4);
}

// The same font with its loca table rewritten in the long (32-bit) format,
// appended at the end of the image.
Bytes withLongLoca(Bytes font) {
  const std::size_t count = glyphCount(font) + 1;
  Bytes loca(count * 4);
  for (std::size_t g = 0; g < count; ++g) put32(loca, g * 4, std::uint32_t(locaEntry(font, g)));
  while (font.size() % 4 != 0) font.push_back(0);
  const std::size_t record = recordOf(font, "loca");
  put32(font, record + 8, std::uint32_t(font.size()));
  put32(font, record + 12, std::uint32_t(loca.size()));
  font.insert(font.end(), loca.begin(), loca.end());
  put16(font, tableAt(font, "head") + 50, 1);
  return font;
}

struct Damage {
  const char* name;
  std::function<void(Bytes&)> patch;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      {"last loca entry past the end of glyf",
       [](Bytes& f) { setLocaEntry(f, glyphCount(f), tableBytes(f, "glyf") + 2); }},
      {"a glyph's loca range runs past glyf",
       [](Bytes& f) { setLocaEntry(f, 1, tableBytes(f, "glyf") + 64); }},
      {"loca entries going backwards", [](Bytes& f) { setLocaEntry(f, 2, locaEntry(f, 1) - 2); }},
      {"more glyphs than loca entries", [](Bytes& f) { put16(f, tableAt(f, "maxp") + 4, std::uint32_t(glyphCount(f) + 1)); }},
      {"unknown loca format", [](Bytes& f) { put16(f, tableAt(f, "head") + 50, 2); }},
      {"no long horizontal metrics", [](Bytes& f) { put16(f, tableAt(f, "hhea") + 34, 0); }},
      {"hmtx shorter than the glyph count needs",
       [](Bytes& f) { put32(f, recordOf(f, "hmtx") + 12, std::uint32_t(tableBytes(f, "hmtx") - 2)); }},
      {"ascender equal to descender",
       [](Bytes& f) { put16(f, tableAt(f, "hhea") + 4, get16(f, tableAt(f, "hhea") + 6)); }},
      {"a glyph's points run past its data",
       [](Bytes& f) {
         const std::size_t g = firstGlyph(f, false);
         const std::size_t contours = get16(f, g);
         put16(f, g + 10 + 2 * (contours - 1), 0xFFF0);
       }},
      {"a glyph's instructions run past its data", [](Bytes& f) {
         const std::size_t g = firstGlyph(f, false);
         put16(f, g + 10 + 2 * get16(f, g), 0xFFFF);
       }},
      {"a composite glyph that contains itself",
       [](Bytes& f) {
         std::size_t index = 0;
         const std::size_t g = firstGlyph(f, true, &index);
         put16(f, g + 12, std::uint32_t(index));
       }},
      {"a component beyond the glyph count",
       [](Bytes& f) { put16(f, firstGlyph(f, true) + 12, std::uint32_t(glyphCount(f))); }},
      {"a component placed by point matching",
       [](Bytes& f) { put16(f, firstGlyph(f, true) + 10, get16(f, firstGlyph(f, true) + 10) & ~0x0002u); }},
      {"cmap search header that does not match its segments",
       [](Bytes& f) { put16(f, cmapFormat4(f) + 8, get16(f, cmapFormat4(f) + 8) * 2); }},
      {"cmap glyph-id range past the table", [](Bytes& f) {
         const std::size_t sub = cmapFormat4(f);
         const std::size_t segX2 = get16(f, sub + 6);
         put16(f, sub + 14 + segX2 * 3 + 2, 0xFFFE);  // first segment's range offset
       }},
      {"table directory naming bytes past the image",
       [](Bytes& f) { put32(f, recordOf(f, "glyf") + 12, std::uint32_t(f.size())); }},
  };
  return table;
}

TEST(FontDamage, SoundCopiesLoadAndDrawLikeTheOriginal) {
  const Bytes original = copyOf(sv::fonts::montserratMedium());
  const Bytes longForm = withLongLoca(original);
  ASSERT_TRUE(longLoca(longForm));
  sv::Canvas reference = svtest::blankCanvas(80, 24);
  sv::Canvas relocated = svtest::blankCanvas(80, 24);
  ASSERT_TRUE(reference.regular.load(original.data(), original.size()));
  ASSERT_TRUE(relocated.regular.load(longForm.data(), longForm.size()));
  reference.text("AVÄ Ж", 2, 18, 16, kWhite, sv::alignLeft, false, 0, 1);
  relocated.text("AVÄ Ж", 2, 18, 16, kWhite, sv::alignLeft, false, 0, 1);
  EXPECT_FALSE(svtest::allZero(reference));
  EXPECT_EQ(reference.pixels, relocated.pixels);
}

TEST(FontDamage, BrokenTablesAreRefusedInBothLocaFormats) {
  const Bytes shortForm = copyOf(sv::fonts::montserratMedium());
  const Bytes longForm = withLongLoca(shortForm);
  for (const Bytes* base : {&shortForm, &longForm}) {
    const std::string format = longLoca(*base) ? " (long loca)" : " (short loca)";
    for (const Damage& damage : damages()) {
      Bytes font = *base;
      damage.patch(font);
      sv::Canvas canvas = svtest::blankCanvas(40, 24);
      EXPECT_FALSE(canvas.regular.load(font.data(), font.size())) << damage.name << format;
      canvas.text("AV", 2, 18, 16, kWhite, sv::alignLeft, false, 0, 1);
      EXPECT_TRUE(svtest::allZero(canvas)) << damage.name << format;
    }
  }
}

// Metrics that make every letter dozens of ems tall (an ascent of 100 units
// at 1000 per em) give empty glyphs instead of bitmaps thousands of pixels
// a side; the font still loads and lays out.
TEST(FontDamage, GlyphsManyEmsAcrossAreDrawnEmpty) {
  Bytes font = copyOf(sv::fonts::montserratMedium());
  const std::size_t hhea = tableAt(font, "hhea");
  put16(font, hhea + 4, 100);  // ascent
  put16(font, hhea + 6, 0);    // descent
  sv::Canvas canvas = svtest::blankCanvas(40, 24);
  ASSERT_TRUE(canvas.regular.load(font.data(), font.size()));
  const sv::Glyph& letter = canvas.regular.glyph('A', 64);
  EXPECT_EQ(letter.w, 0);
  EXPECT_EQ(letter.h, 0);
  EXPECT_TRUE(letter.bitmap.empty());
  canvas.text("AV", 2, 18, 16, kWhite, sv::alignLeft, false, 0, 1);
  EXPECT_TRUE(svtest::allZero(canvas));
}

// GPOS of the Montserrat copy: the first 'kern' feature's lookup-index count.
std::size_t firstKernFeature(const Bytes& font) {
  const std::size_t gpos = tableAt(font, "GPOS");
  const std::size_t features = gpos + get16(font, gpos + 6);
  for (std::size_t r = 0; r < get16(font, features); ++r) {
    const std::size_t record = features + 2 + r * 6;
    if (std::memcmp(&font[record], "kern", 4) == 0) return features + get16(font, record + 4);
  }
  ADD_FAILURE() << "no kern feature";
  return 0;
}

TEST(FontDamage, DamagedGposGivesNoKerningButTheFontStillDraws) {
  const Damage damages[] = {
      {"kern feature lookup count past the table", [](Bytes& f) { put16(f, firstKernFeature(f) + 2, 0xFFFF); }},
      {"feature count past the table",
       [](Bytes& f) {
         const std::size_t gpos = tableAt(f, "GPOS");
         put16(f, gpos + get16(f, gpos + 6), 0xFFFF);
       }},
      {"lookup count past the table",
       [](Bytes& f) {
         const std::size_t gpos = tableAt(f, "GPOS");
         put16(f, gpos + get16(f, gpos + 8), 0xFFFF);
       }},
      {"a kern lookup's subtable count past the table", [](Bytes& f) {
         const std::size_t gpos = tableAt(f, "GPOS");
         const std::size_t lookups = gpos + get16(f, gpos + 8);
         const std::size_t firstKernLookup = get16(f, firstKernFeature(f) + 4);
         put16(f, lookups + get16(f, lookups + 2 + 2 * firstKernLookup) + 4, 0xFFFF);
       }},
  };
  const Bytes original = copyOf(sv::fonts::montserratMedium());
  sv::Canvas reference = svtest::blankCanvas(1, 1);
  ASSERT_TRUE(reference.regular.load(original.data(), original.size()));
  ASSERT_EQ(reference.regular.kernAdvance('A', 'V'), -37);
  for (const Damage& damage : damages) {
    Bytes font = original;
    damage.patch(font);
    sv::Canvas canvas = svtest::blankCanvas(1, 1);
    ASSERT_TRUE(canvas.regular.load(font.data(), font.size())) << damage.name;
    EXPECT_EQ(canvas.regular.kernAdvance('A', 'V'), 0) << damage.name;
    EXPECT_FLOAT_EQ(canvas.textWidth("AV", 20, false, 0),
                    reference.textWidth("A", 20, false, 0) + reference.textWidth("V", 20, false, 0))
        << damage.name;
  }
}

// A minimal GPOS table: nFeatures 'kern' feature records sharing one feature
// that lists `indexRepeats` lookup indices (0, 1, ... wrapping at nLookups),
// nLookups lookup-list entries all
// naming one pair-adjustment lookup with `subtableRepeats` references to one
// format 1 subtable kerning glyphs 1, 2 by -50.
Bytes sharedGpos(std::size_t nFeatures, std::size_t indexRepeats, std::size_t nLookups, std::size_t subtableRepeats) {
  Bytes t;
  auto u16 = [&t](std::size_t v) {
    t.push_back(std::uint8_t(v >> 8));
    t.push_back(std::uint8_t(v));
  };
  auto patch = [&t](std::size_t at, std::size_t v) { put16(t, at, std::uint32_t(v)); };
  u16(1), u16(0), u16(0), u16(10), u16(0);  // version 1.0, script list, feature list at 10, lookup list later
  u16(nFeatures);
  const std::size_t featureAt = 2 + nFeatures * 6;
  for (std::size_t f = 0; f < nFeatures; ++f) t.insert(t.end(), {'k', 'e', 'r', 'n'}), u16(featureAt);
  u16(0), u16(indexRepeats);
  for (std::size_t k = 0; k < indexRepeats; ++k) u16(k % nLookups);
  const std::size_t lookups = t.size();
  patch(8, lookups);
  u16(nLookups);
  const std::size_t lookupAt = 2 + nLookups * 2;
  for (std::size_t k = 0; k < nLookups; ++k) u16(lookupAt);
  u16(2), u16(0), u16(subtableRepeats);
  const std::size_t subtableAt = 6 + subtableRepeats * 2;
  for (std::size_t k = 0; k < subtableRepeats; ++k) u16(subtableAt);
  // Pair adjustment format 1: coverage at +12, one pair set at +18.
  u16(1), u16(12), u16(0x0004), u16(0), u16(1), u16(18);
  u16(1), u16(1), u16(1);                    // coverage format 1: glyph 1
  u16(1), u16(2), u16(std::uint16_t(-50));  // pair set: glyph 2, x-advance -50
  return t;
}

TEST(GposDamage, SharedTablesAreReadOnceAndExcessWorkIsRefused) {
  struct Case {
    const char* name;
    std::size_t nFeatures, indexRepeats, nLookups, subtableRepeats;
    int expected;
  };
  const Case cases[] = {
      {"one feature, one lookup", 1, 1, 1, 1, -50},
      // Many records may share one feature table; its lookups count once.
      {"records sharing a feature", 2000, 1, 1, 1, -50},
      {"a lookup listed many times", 1, 2000, 1, 1, -50},
      // Within a lookup the first matching subtable decides.
      {"a subtable listed many times", 1, 1, 1, 2000, -50},
      // Each distinct lookup reads its subtables again: more reads than the
      // table has words is refused rather than worked through.
      {"lookups sharing a long subtable list", 1, 3000, 3000, 3000, 0},
  };
  for (const Case& c : cases) {
    const Bytes gpos = sharedGpos(c.nFeatures, c.indexRepeats, c.nLookups, c.subtableRepeats);
    Bytes image(16, 0);
    image.insert(image.end(), gpos.begin(), gpos.end());
    sv::GposKerning kerning;
    EXPECT_EQ(kerning.init(image.data(), image.size(), 16, gpos.size()), c.expected != 0) << c.name;
    EXPECT_EQ(kerning.advance(1, 2), c.expected) << c.name;
    EXPECT_EQ(kerning.advance(2, 1), 0) << c.name;
  }
}

}  // namespace
