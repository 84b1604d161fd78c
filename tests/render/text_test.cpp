// Text: UTF-8 decoding, measuring, kerning from GPOS, alignment, letter
// spacing, glyph placement and blending, with the embedded fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/render/canvas.h"
#include "common/render/embedded_fonts.h"
#include "common/render/utf8_decoder.h"
#include "pixel_helpers.h"

namespace {

using svtest::blankCanvas;
using svtest::pixelAt;

// Every channel is at full intensity, so glyph ink always leaves nonzero pixels on the blank test
// canvases.
constexpr sv::RGB kWhite{1.0f, 1.0f, 1.0f};

// Advance widths in font units, read from the font files with an independent
// tool (hmtx); both families have 1000 units per em.
constexpr int kPoppinsMediumAdvanceH = 705;
// This is the advance of the glyph drawn for code points the font lacks. The missing-glyph test
// expects Cyrillic Pe to measure 500 * 14 / 1400 = 5.0 logical units on Poppins at size 14.
constexpr int kPoppinsMediumAdvanceNotdef = 500;
// Ascender - descender (hhea) in font units.
constexpr float kPoppinsSpan = 1400.0f;
// Size is divided by this span. At size 20, Montserrat's -37 unit "AV" kern narrows the text by 37
// * 20 / 1219 ≈ 0.607 logical units.
constexpr float kMontserratSpan = 1219.0f;

// Loads Poppins Medium into the regular slot and Poppins Bold into the bold slot. A failed load is
// reported through EXPECT_TRUE, but the canvas is still returned, so the test goes on and fails on
// its own checks.
sv::Canvas poppinsCanvas(int width, int height, float scale = 1.0f) {
  sv::Canvas canvas = blankCanvas(width, height, scale);
  EXPECT_TRUE(sv::loadFonts(canvas, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold()));
  return canvas;
}

// Same as poppinsCanvas, but with the Montserrat pair, which the tests use for GPOS pair kerning
// and Cyrillic glyphs.
sv::Canvas montserratCanvas(int width, int height, float scale = 1.0f) {
  sv::Canvas canvas = blankCanvas(width, height, scale);
  EXPECT_TRUE(sv::loadFonts(canvas, sv::fonts::montserratMedium(), sv::fonts::montserratBold()));
  return canvas;
}

// Gathers code points until next returns false. cp is only read after a successful call, so its
// starting 0 never reaches the result.
std::vector<int> decode(const char* text) {
  std::vector<int> codepoints;
  sv::Utf8Decoder decoder(text);
  int cp = 0;
  while (decoder.next(cp)) codepoints.push_back(cp);
  return codepoints;
}

TEST(Utf8Decoding, FollowsTheLenientRules) {
  struct Case {
    const char* name;
    const char* bytes;
    std::vector<int> codepoints;
  };
  // For a two-byte lead, the decoder combines it with any following byte without checking the
  // 10xxxxxx pattern. For "\xC3" "A" that gives (0xC3 & 0x1F) << 6 | (0x41 & 0x3F) = 0xC0 | 0x01 =
  // 0xC1. Bytes it does not combine pass through as code points equal to their byte value.
  const Case cases[] = {
      {"ASCII", "Ab", {0x41, 0x62}},
      {"two-byte sequence", "\xC3\x84", {0xC4}},
      {"lead byte cut short by the end", "\xC3", {0xC3}},
      {"Cyrillic capital Pe", "\xD0\x9F", {0x41F}},
      {"three-byte em dash", "\xE2\x80\x94", {0x2014}},
      {"three-byte sequence cut short", "\xE2\x80", {0xE2, 0x80}},
      {"four-byte emoji: one code point per byte", "\xF0\x9F\x98\x80", {0xF0, 0x9F, 0x98, 0x80}},
      {"stray continuation byte", "\x80" "A", {0x80, 0x41}},
      {"continuation pattern is not checked", "\xC3" "A", {0xC1}},
      {"empty", "", {}},
  };
  // Each failure is labelled with its case name, so one run reports every broken rule.
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.codepoints) << c.name;
  // A null pointer behaves like the empty string and yields no code points.
  EXPECT_TRUE(decode(nullptr).empty());
}

TEST(TextMeasure, EmptyTextMeasuresZeroAndDrawsNothing) {
  sv::Canvas canvas = poppinsCanvas(16, 16);
  // Measuring and drawing both accept empty and null text; neither may touch a pixel, whatever the
  // alignment.
  EXPECT_EQ(canvas.textWidth("", 14, false, 2), 0.0f);
  EXPECT_EQ(canvas.textWidth(nullptr, 14, false, 2), 0.0f);
  canvas.text("", 8, 12, 14, kWhite, sv::alignCentre, false, 2, 1);
  canvas.text(nullptr, 8, 12, 14, kWhite, sv::alignLeft, false, 2, 1);
  EXPECT_TRUE(svtest::allZero(canvas));
}

TEST(TextMeasure, SingleGlyphIsItsAdvancePlusSpacingInLogicalUnits) {
  struct Case {
    float scale, size, spacing;
  };
  // For example, at scale 2, size 14 and spacing 2, the pixel height is 28, so the expected width
  // is 705 * 28 / 1400 / 2 + 2 = 7.05 + 2 = 9.05 logical units.
  for (const Case& c : {Case{1.0f, 14.0f, 0.0f}, Case{2.0f, 14.0f, 2.0f}, Case{1.5f, 10.0f, -0.5f}}) {
    sv::Canvas canvas = poppinsCanvas(1, 1, c.scale);
    // Glyphs are rasterised at a whole pixel height, so the expected advance uses the rounded size
    // times scale and is then divided back into logical units.
    const float pixelHeight = std::round(c.size * c.scale);
    const float expected = kPoppinsMediumAdvanceH * (pixelHeight / kPoppinsSpan) / c.scale + c.spacing;
    EXPECT_NEAR(canvas.textWidth("H", c.size, false, c.spacing), expected, 1e-4) << "scale " << c.scale;
  }
}

TEST(TextMeasure, LetterSpacingCountsAfterEveryGlyphTheLastToo) {
  sv::Canvas canvas = poppinsCanvas(1, 1, 2.0f);
  const float plain = canvas.textWidth("ABCD", 12, true, 0);
  // Spacing is added after all four glyphs, the last one included, so 1.5 adds 6.0 rather than
  // 4.5.
  EXPECT_NEAR(canvas.textWidth("ABCD", 12, true, 1.5f), plain + 4 * 1.5f, 1e-4);
}

TEST(TextKerning, PairsComeFromTheGposTable) {
  // kernAdvance returns font units for a code point pair, so these checks do not depend on size or
  // scale.
  sv::Canvas canvas = montserratCanvas(1, 1);
  // Expected values read from the font's GPOS table with an independent tool,
  // summing the 'kern' lookups: class pairs, explicit pairs (both inside
  // extension lookups), and a pair whose value comes from a later lookup.
  struct Case {
    const char* pair;
    int medium;
  };
  // Non-ASCII pairs are written as UTF-8 and decoded first. Negative values tighten a pair and
  // positive ones widen it. "A " shows that a pair with no entry gives 0.
  const Case cases[] = {
      {"AV", -37}, {"VA", -37}, {"Te", -55}, {"Q/", 41}, {"(\xD0\x94", -7},
      {"!1", 10},  {"\"&", -22}, {"\xD0\xA2\xD0\x90", -35}, {"\xD0\x93.", -183}, {"AA", 13}, {"A ", 0},
  };
  for (const Case& c : cases) {
    const std::vector<int> cps = decode(c.pair);
    // ASSERT stops the loop before indexing if a pair does not decode to exactly two code points.
    ASSERT_EQ(cps.size(), 2u) << c.pair;
    EXPECT_EQ(canvas.regular.kernAdvance(cps[0], cps[1]), c.medium) << c.pair;
  }
  // The bold face reads its own GPOS table, so the same pair can differ from the regular -37.
  EXPECT_EQ(canvas.bold.kernAdvance('A', 'V'), -38);

  // Measuring applies it: "AV" is narrower than "A" and "V" side by side.
  const float size = 20.0f;
  // Measured alone, neither glyph sees the pair, so this sum carries no kerning.
  const float separate = canvas.textWidth("A", size, false, 0) + canvas.textWidth("V", size, false, 0);
  const float kerned = canvas.textWidth("AV", size, false, 0);
  // The pair value scales like the advances: -37 font units at size 20 over a 1219 span.
  EXPECT_NEAR(kerned, separate - 37.0f * size / kMontserratSpan, 1e-4);
}

TEST(TextKerning, PoppinsCarriesNoPairKerning) {
  // Its GPOS table holds only mark positioning: every pair measures as the
  // sum of its glyphs.
  sv::Canvas canvas = poppinsCanvas(1, 1);
  // With no pair entries, kernAdvance returns 0 and widths simply add up.
  EXPECT_EQ(canvas.regular.kernAdvance('A', 'V'), 0);
  EXPECT_FLOAT_EQ(canvas.textWidth("AV", 20, false, 0),
                  canvas.textWidth("A", 20, false, 0) + canvas.textWidth("V", 20, false, 0));
}

TEST(TextDecodingInUse, FourByteSequenceIsMeasuredAsFourLatinOneCodePoints) {
  // By the decoder's rules, each byte of the four-byte sequence becomes its own code point. The
  // width must therefore match those same four code points spelled as proper two-byte sequences.
  sv::Canvas canvas = montserratCanvas(1, 1);
  // U+00F0 U+009F U+0098 U+0080 written as proper two-byte sequences.
  EXPECT_FLOAT_EQ(canvas.textWidth("\xF0\x9F\x98\x80", 14, false, 0),
                  canvas.textWidth("\xC3\xB0\xC2\x9F\xC2\x98\xC2\x80", 14, false, 0));
}

TEST(TextDrawing, MissingCodePointsDrawTheFontsGlyphZero) {
  // Cyrillic Pe: missing from Poppins (drawn like any other missing code
  // point, here U+4E00), present in Montserrat.
  sv::Canvas pe = poppinsCanvas(20, 20);
  // Argument order is x, baseline y, size, colour, alignment, bold flag, letter spacing, then the
  // opacity that the coverage test shows 0 suppresses.
  pe.text("\xD0\x9F", 2, 16, 16, kWhite, sv::alignLeft, false, 0, 1);
  sv::Canvas other = poppinsCanvas(20, 20);
  other.text("\xE4\xB8\x80", 2, 16, 16, kWhite, sv::alignLeft, false, 0, 1);
  // Identical pixels show that two different missing code points draw the same glyph. The next
  // check shows that glyph has ink.
  EXPECT_EQ(pe.pixels, other.pixels);
  EXPECT_FALSE(svtest::allZero(pe));
  EXPECT_NEAR(pe.textWidth("\xD0\x9F", 14, false, 0), kPoppinsMediumAdvanceNotdef * 14 / kPoppinsSpan, 1e-4);

  sv::Canvas montserratPe = montserratCanvas(20, 20);
  montserratPe.text("\xD0\x9F", 2, 16, 16, kWhite, sv::alignLeft, false, 0, 1);
  sv::Canvas montserratOther = montserratCanvas(20, 20);
  montserratOther.text("\xE4\xB8\x80", 2, 16, 16, kWhite, sv::alignLeft, false, 0, 1);
  // Montserrat has a real Pe, so its pixels must differ from the missing-glyph drawing.
  EXPECT_NE(montserratPe.pixels, montserratOther.pixels);
}

TEST(TextDrawing, AlignmentMovesTheStartByTheMeasuredWidth) {
  for (float spacing : {0.0f, 2.0f}) {
    const char* label = "Sovrita";
    sv::Canvas left = poppinsCanvas(120, 24);
    // The measured width includes the trailing spacing, and alignment shifts by this same figure,
    // so the check holds with spacing too.
    const float width = left.textWidth(label, 14, true, spacing);
    const float x = 60.0f;
    // Centring at x must equal left-aligning from x minus half the measured width.
    left.text(label, x - width / 2.0f, 18, 14, kWhite, sv::alignLeft, true, spacing, 1);
    sv::Canvas centre = poppinsCanvas(120, 24);
    centre.text(label, x, 18, 14, kWhite, sv::alignCentre, true, spacing, 1);
    EXPECT_EQ(centre.pixels, left.pixels) << "spacing " << spacing;

    sv::Canvas leftOfEnd = poppinsCanvas(120, 24);
    // Right alignment must end the measured width exactly at x.
    leftOfEnd.text(label, x - width, 18, 14, kWhite, sv::alignLeft, true, spacing, 1);
    sv::Canvas right = poppinsCanvas(120, 24);
    right.text(label, x, 18, 14, kWhite, sv::alignRight, true, spacing, 1);
    EXPECT_EQ(right.pixels, leftOfEnd.pixels) << "spacing " << spacing;

    sv::Canvas other = poppinsCanvas(120, 24);
    // 7 matches no alignment constant and must fall back to left alignment.
    other.text(label, x, 18, 14, kWhite, 7, true, spacing, 1);  // unknown alignments act as left
    sv::Canvas plainLeft = poppinsCanvas(120, 24);
    plainLeft.text(label, x, 18, 14, kWhite, sv::alignLeft, true, spacing, 1);
    EXPECT_EQ(other.pixels, plainLeft.pixels);
  }
}

// Returns the largest column holding any nonzero pixel, or -1 on a blank canvas. Callers assert a
// positive result before comparing.
int rightmostInkColumn(const sv::Canvas& canvas) {
  int rightmost = -1;
  for (int j = 0; j < canvas.height; ++j) {
    for (int i = 0; i < canvas.width; ++i) {
      if (pixelAt(canvas, i, j) != 0) rightmost = std::max(rightmost, i);
    }
  }
  return rightmost;
}

TEST(TextDrawing, LetterSpacingMovesEachFollowingGlyph) {
  sv::Canvas tight = poppinsCanvas(80, 20);
  tight.text("IIII", 2, 15, 14, kWhite, sv::alignLeft, false, 0, 1);
  sv::Canvas spaced = poppinsCanvas(80, 20);
  spaced.text("IIII", 2, 15, 14, kWhite, sv::alignLeft, false, 3, 1);
  ASSERT_GT(rightmostInkColumn(tight), 0);
  // At scale 1, each of the three glyphs after the first moves 3 further than the one before, so
  // the last ink column moves by 9. The trailing spacing after the last glyph adds no ink.
  EXPECT_EQ(rightmostInkColumn(spaced), rightmostInkColumn(tight) + 3 * 3);
}

// The editor draws its letter-spaced labels at 1.15 and 2.0 too, where the
// spacing (logical units) must grow with the scale like the glyphs do. The
// reference draws each glyph alone at the logical start the spaced text
// should give it: the unspaced width of everything before it, kerning
// included, plus one spacing per glyph before it.
TEST(TextDrawing, SpacedTextAtEditorScalesPlacesEachGlyphWhereItsAdvancesAndSpacingSay) {
  struct Case {
    const char* font;
    float scale;
    float spacing;
    const char* text;
  };
  const Case cases[] = {
      {"Poppins", 1.15f, 1.8f, "SCALE KEY"}, {"Poppins", 2.0f, 1.8f, "SCALE KEY"},
      {"Poppins", 1.15f, 1.4f, "v4.8 WAVE"}, {"Poppins", 2.0f, -0.5f, "Sovrita"},
      {"Poppins", 1.15f, -0.5f, "Sovrita"},  {"Montserrat", 1.15f, 1.2f, "AVATAR"},
      {"Montserrat", 2.0f, 1.2f, "AVATAR"},
  };
  constexpr float kBaseline = 22.0f;
  constexpr float kSize = 13.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " at " + std::to_string(c.scale) + ", spacing " + std::to_string(c.spacing) +
                 ": " + c.text);
    const bool poppins = std::string(c.font) == "Poppins";
    // The canvas is 150 by 30 logical units, rounded up to whole pixels: at 1.15 that is 173 by
    // 35.
    const int width = int(std::ceil(150.0f * c.scale));
    const int height = int(std::ceil(30.0f * c.scale));
    sv::Canvas reference = poppins ? poppinsCanvas(width, height, c.scale) : montserratCanvas(width, height, c.scale);
    const std::string text = c.text;
    std::vector<float> offsets;  // each glyph's start from the text's start, logical units
    float glyphsWidth = 0.0f;
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Each prefix width includes the kerning inside the prefix. Subtracting glyph k's lone width
      // gives where glyph k starts. For example, the third glyph starts at width("SCA") -
      // width("A") + 2 * spacing. The loop indexes bytes, which works here because every text is
      // ASCII. After the loop, glyphsWidth holds the whole text's unspaced width.
      glyphsWidth = reference.textWidth(text.substr(0, k + 1).c_str(), kSize, true, 0);
      offsets.push_back(glyphsWidth - reference.textWidth(text.substr(k, 1).c_str(), kSize, true, 0) +
                        float(k) * c.spacing);
    }
    // A start: the first where no glyph's pen lies within a hair of half a
    // pixel, which float rounding could send either way.
    float x = -1.0f;
    // Candidates run 6.00, 6.07 and so on up to 7.33. A candidate is rejected if any pen in pixels
    // has a fractional part within 0.01 of 0.5. For example, a pen at 12.505 is rejected.
    for (int attempt = 0; attempt < 20 && x < 0.0f; ++attempt) {
      const float candidate = 6.0f + 0.07f * float(attempt);
      bool clear = true;
      for (const float offset : offsets) {
        const float pen = (candidate + offset) * c.scale;
        clear = clear && std::fabs(pen - std::floor(pen) - 0.5f) > 0.01f;
      }
      if (clear) x = candidate;
    }
    // If all 20 candidates are rejected, x stays -1 and the case stops here.
    ASSERT_GE(x, 0.0f);

    sv::Canvas spaced = poppins ? poppinsCanvas(width, height, c.scale) : montserratCanvas(width, height, c.scale);
    spaced.text(c.text, x, kBaseline, kSize, kWhite, sv::alignLeft, true, c.spacing, 1);
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Each glyph is drawn alone with zero spacing at its precomputed offset, all onto the same
      // reference canvas, so only the offsets place it.
      reference.text(text.substr(k, 1).c_str(), x + offsets[k], kBaseline, kSize, kWhite, sv::alignLeft, true, 0, 1);
    }
    // Pixel equality shows the spaced text puts every glyph's origin where the offsets predict, at
    // both editor scales.
    EXPECT_EQ(spaced.pixels, reference.pixels);
    EXPECT_GT(rightmostInkColumn(spaced), 0);
    // The measured width is the glyphs' own plus one spacing per glyph.
    EXPECT_NEAR(spaced.textWidth(c.text, kSize, true, c.spacing), glyphsWidth + float(text.size()) * c.spacing, 1e-3);
  }
}

// Moves every pixel the given number of columns to the right. Pixels pushed past the right edge
// are dropped and the first columns stay zero. A shift of 0 copies the canvas.
std::vector<std::uint32_t> shiftedRight(const sv::Canvas& canvas, int columns) {
  std::vector<std::uint32_t> out(canvas.pixels.size(), 0u);
  for (int j = 0; j < canvas.height; ++j) {
    for (int i = 0; i + columns < canvas.width; ++i) {
      out[std::size_t(j * canvas.width + i + columns)] = pixelAt(canvas, i, j);
    }
  }
  return out;
}

TEST(TextDrawing, GlyphOriginsSnapToWholePixelsHalfAwayFromZero) {
  sv::Canvas at10 = poppinsCanvas(40, 20);
  at10.text("H", 10.0f, 15, 14, kWhite, sv::alignLeft, false, 0, 1);
  const struct {
    float x;
    int shift;
  } cases[] = {{10.4f, 0}, {10.5f, 1}, {10.6f, 1}, {11.49f, 1}};
  for (const auto& c : cases) {
    sv::Canvas moved = poppinsCanvas(40, 20);
    moved.text("H", c.x, 15, 14, kWhite, sv::alignLeft, false, 0, 1);
    EXPECT_EQ(moved.pixels, shiftedRight(at10, c.shift)) << "x " << c.x;
  }
}

TEST(TextDrawing, FullCoverageWritesTheColourExactlyAndAlphaZeroNothing) {
  // Each channel times 255 gives 51, 102 and 153, which pack into 0x336699 with red in the high
  // byte.
  const sv::RGB colour{0.2f, 0.4f, 0.6f};  // 51, 102, 153
  sv::Canvas canvas = poppinsCanvas(40, 50);
  // Opacity 0 must leave the canvas untouched even for a large glyph.
  canvas.text("I", 8, 44, 48, colour, sv::alignLeft, true, 0, 0.0f);
  EXPECT_TRUE(svtest::allZero(canvas));

  canvas.text("I", 8, 44, 48, colour, sv::alignLeft, true, 0, 1.0f);
  bool exact = false;
  for (std::uint32_t p : canvas.pixels) {
    exact = exact || p == 0x336699u;
    // Partial coverage blends from black toward the colour, so red and blue never exceed the
    // colour's own values. Green is not checked.
    EXPECT_LE((p >> 16) & 0xFF, 51u);
    EXPECT_LE(p & 0xFF, 153u);
  }
  EXPECT_TRUE(exact) << "the stem of a large I has full-coverage pixels";
}

TEST(TextDrawing, GammaMakesPartialCoverageHeavier) {
  sv::Canvas canvas = poppinsCanvas(4, 4);
  // The gamma table is built on first draw, not when the canvas is created.
  EXPECT_FALSE(canvas.gammaReady);
  canvas.text("x", 0, 3, 4, kWhite, sv::alignLeft, false, 0, 1);
  ASSERT_TRUE(canvas.gammaReady);
  EXPECT_EQ(canvas.gamma[0], 0.0f);
  EXPECT_EQ(canvas.gamma[255], 1.0f);
  // Entry i is (i / 255)^0.78. For 128 that is about 0.584, against 0.502 for linear coverage.
  EXPECT_NEAR(canvas.gamma[128], std::pow(128.0 / 255.0, 0.78), 1e-6);
  // An exponent below 1 lifts partial coverage: 64 maps to about 0.34 instead of 0.251.
  EXPECT_GT(canvas.gamma[64], 64.0f / 255.0f);
}

TEST(TextGlyphCache, EachScaleKeepsItsOwnGlyphs) {
  sv::Canvas canvas = poppinsCanvas(40, 40, 1.0f);
  canvas.text("A", 2, 20, 14, kWhite, sv::alignLeft, false, 0, 1);
  // Scale is changed directly between draws. The cache must then key the second "A" by its new
  // pixel size, 14 * 2 = 28.
  canvas.scale = 2.0f;
  canvas.text("A", 2, 18, 14, kWhite, sv::alignLeft, false, 0, 1);
  const auto& cache = canvas.regular.cache;
  // Two draws at two pixel sizes give exactly two entries. The space looked up later is added
  // after this count.
  EXPECT_EQ(cache.size(), 2u);
  ASSERT_EQ(cache.count(sv::GlyphKey{'A', 14}), 1u);
  ASSERT_EQ(cache.count(sv::GlyphKey{'A', 28}), 1u);
  const sv::Glyph& small = cache.at(sv::GlyphKey{'A', 14});
  const sv::Glyph& large = cache.at(sv::GlyphKey{'A', 28});
  EXPECT_GT(large.h, small.h);
  // The bitmap holds one entry per pixel of the glyph box.
  EXPECT_EQ(small.bitmap.size(), std::size_t(small.w * small.h));
  // A space has no ink, so its cached bitmap is empty.
  EXPECT_TRUE(canvas.regular.glyph(' ', 14).bitmap.empty());
  // Only regular text was drawn, so the bold cache stays empty.
  EXPECT_TRUE(canvas.bold.cache.empty());
}

TEST(TextFonts, RejectedImagesLeaveTheSlotSilent) {
  const sv::FontImage poppins = sv::fonts::poppinsMedium();
  // Only the first eight bytes are set; the rest are zero.
  const unsigned char garbage[64] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    const unsigned char* data;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"no image", nullptr, 0},
      {"garbage", garbage, sizeof garbage},
      {"cut short inside its tables", poppins.data, 4096},
  };
  for (const Case& c : cases) {
    sv::Canvas canvas = blankCanvas(20, 20);
    EXPECT_FALSE(canvas.regular.load(c.data, c.bytes)) << c.name;
    EXPECT_FALSE(canvas.regular.loaded);
    // With the slot unloaded, drawing must be a no-op and measuring must return 0.
    canvas.text("Hi", 2, 15, 14, kWhite, sv::alignCentre, false, 0, 1);
    EXPECT_EQ(canvas.textWidth("Hi", 14, false, 0), 0.0f) << c.name;
    EXPECT_TRUE(svtest::allZero(canvas)) << c.name;
  }
}

TEST(TextFonts, EmbeddedFontsHaveTheExpectedMetrics) {
  struct Case {
    const char* name;
    sv::FontImage image;
    int ascender, descender;
    bool hasCyrillic;
  };
  const Case cases[] = {
      {"Poppins Medium", sv::fonts::poppinsMedium(), 1050, -350, false},
      {"Poppins Bold", sv::fonts::poppinsBold(), 1050, -350, false},
      {"Montserrat Medium", sv::fonts::montserratMedium(), 968, -251, true},
      {"Montserrat Bold", sv::fonts::montserratBold(), 968, -251, true},
  };
  for (const Case& c : cases) {
    sv::Font font;
    ASSERT_TRUE(font.load(c.image.data, c.image.sizeBytes)) << c.name;
    int ascender = 0, descender = 0, lineGap = 0;
    // These are font units: Poppins 1050 - (-350) = 1400 and Montserrat 968 + 251 = 1219, matching
    // the span constants above.
    stbtt_GetFontVMetrics(&font.info, &ascender, &descender, &lineGap);
    EXPECT_EQ(ascender, c.ascender) << c.name;
    EXPECT_EQ(descender, c.descender) << c.name;
    // Glyph index 0 means the font has no glyph for Cyrillic Pe.
    EXPECT_EQ(stbtt_FindGlyphIndex(&font.info, 0x41F) != 0, c.hasCyrillic) << c.name;
  }
}

}  // namespace
