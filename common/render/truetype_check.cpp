#include "common/render/truetype_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace sv {

namespace {

// Table directory: a 12-byte header whose numTables field is at byte 4,
// then one 16-byte record per table (tag, checksum, offset, length).
constexpr std::size_t kOffsetTableBytes = 12;
constexpr std::size_t kNumTablesAt = 4;
constexpr std::size_t kTableRecordBytes = 16;

// Fixed fields read by the rasteriser.
constexpr std::size_t kHeadIndexToLocFormatAt = 50;
constexpr std::size_t kHeadMinBytes = 54;
constexpr std::size_t kMaxpNumGlyphsAt = 4;
constexpr std::size_t kMaxpMinBytes = 6;
constexpr std::size_t kHheaAscenderAt = 4;
constexpr std::size_t kHheaDescenderAt = 6;
constexpr std::size_t kHheaLongMetricsAt = 34;
constexpr std::size_t kHheaMinBytes = 36;
constexpr std::size_t kGlyphHeaderBytes = 10;  // contour count and bounding box
constexpr std::size_t kKernHeaderBytes = 18;    // table header, first subtable header
constexpr std::size_t kKernPairBytes = 6;

// Simple-glyph point flags.
constexpr std::uint8_t kOnCurve = 0x01;
constexpr std::uint8_t kXShort = 0x02;
constexpr std::uint8_t kYShort = 0x04;
constexpr std::uint8_t kRepeat = 0x08;
constexpr std::uint8_t kXSameOrPositive = 0x10;
constexpr std::uint8_t kYSameOrPositive = 0x20;
// Composite component flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kArgsAreXY = 0x0002;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;
constexpr double kF2Dot14 = 16384.0;
// Largest coordinate a transformed point may reach: the rasteriser stores
// points as 16-bit integers, converted from floats (one unit of margin for
// its single-precision arithmetic).
constexpr double kMaxCoordinate = 32766.0;

class Bytes {
 public:
  Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  bool has(std::size_t at, std::size_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  std::uint8_t u8(std::size_t at) const { return data_[at]; }
  std::uint16_t u16(std::size_t at) const { return std::uint16_t((data_[at] << 8) | data_[at + 1]); }
  std::int16_t s16(std::size_t at) const { return std::int16_t(u16(at)); }
  std::uint32_t u32(std::size_t at) const { return (std::uint32_t(u16(at)) << 16) | u16(at + 2); }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

struct Tables {
  FontTableSpan cmap, head, hhea, hmtx, maxp, loca, glyf, kern, gpos;
};

bool tagIs(const unsigned char* p, const char* tag) {
  return p[0] == std::uint8_t(tag[0]) && p[1] == std::uint8_t(tag[1]) && p[2] == std::uint8_t(tag[2]) &&
         p[3] == std::uint8_t(tag[3]);
}

// Reads the directory; every table must lie inside the image. The first
// record of a tag counts, as in stb_truetype.
bool readDirectory(const unsigned char* image, std::size_t imageBytes, Tables& t) {
  if (image == nullptr || imageBytes < kOffsetTableBytes) return false;
  const Bytes bytes(image, imageBytes);
  const std::size_t tableCount = bytes.u16(kNumTablesAt);
  if (tableCount == 0 || (imageBytes - kOffsetTableBytes) / kTableRecordBytes < tableCount) return false;
  struct Wanted {
    const char* tag;
    FontTableSpan* span;
  };
  const Wanted wanted[] = {{"cmap", &t.cmap}, {"head", &t.head}, {"hhea", &t.hhea},
                           {"hmtx", &t.hmtx}, {"maxp", &t.maxp}, {"loca", &t.loca},
                           {"glyf", &t.glyf}, {"kern", &t.kern}, {"GPOS", &t.gpos}};
  std::vector<bool> found(std::size(wanted), false);
  for (std::size_t r = 0; r < tableCount; ++r) {
    const std::size_t record = kOffsetTableBytes + r * kTableRecordBytes;
    const std::size_t offset = bytes.u32(record + 8);
    const std::size_t length = bytes.u32(record + 12);
    if (!bytes.has(offset, length)) return false;
    for (std::size_t w = 0; w < std::size(wanted); ++w) {
      if (found[w] || !tagIs(image + record, wanted[w].tag)) continue;
      found[w] = true;
      // stb_truetype takes an offset of 0 for "absent".
      *wanted[w].span = FontTableSpan{offset, offset == 0 ? 0 : length};
    }
  }
  return true;
}

// The cmap subtable stb_truetype picks: the last Microsoft Unicode (BMP or
// full) or Unicode-platform record.
bool cmapIsSound(const Bytes& bytes, const FontTableSpan& cmap) {
  const std::size_t end = cmap.offset + cmap.bytes;
  if (cmap.bytes < 4) return false;
  const std::size_t recordCount = bytes.u16(cmap.offset + 2);
  if (recordCount > (cmap.bytes - 4) / 8) return false;
  std::size_t chosen = 0;
  for (std::size_t r = 0; r < recordCount; ++r) {
    const std::size_t record = cmap.offset + 4 + r * 8;
    const std::uint16_t platform = bytes.u16(record);
    const std::uint16_t encoding = bytes.u16(record + 2);
    if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0) {
      chosen = cmap.offset + bytes.u32(record + 4);
    }
  }
  if (chosen == 0 || chosen >= end || end - chosen < 4) return false;
  const std::size_t available = end - chosen;
  const std::uint16_t format = bytes.u16(chosen);
  if (format == 0) return bytes.u16(chosen + 2) <= available;
  if (format == 6) return available >= 10 && 10 + std::size_t(bytes.u16(chosen + 8)) * 2 <= available;
  if (format == 12 || format == 13) {
    return available >= 16 && bytes.u32(chosen + 12) <= (available - 16) / 12;
  }
  if (format != 4 || available < 14) return false;

  // Segment arrays: end codes, a pad, start codes, deltas, range offsets.
  const std::size_t segX2 = bytes.u16(chosen + 6);
  if (segX2 == 0 || segX2 % 2 != 0 || 16 + segX2 * 4 > available) return false;
  // The binary search follows searchRange, entrySelector and rangeShift as
  // stored; they must be the values the segment count implies.
  const std::size_t segments = segX2 / 2;
  std::size_t power = 1;
  std::size_t log2 = 0;
  while (power * 2 <= segments) {
    power *= 2;
    ++log2;
  }
  if (bytes.u16(chosen + 8) != 2 * power || bytes.u16(chosen + 10) != log2 ||
      bytes.u16(chosen + 12) != segX2 - 2 * power) {
    return false;
  }
  const std::size_t endCodes = chosen + 14;
  const std::size_t startCodes = endCodes + segX2 + 2;
  const std::size_t rangeOffsets = endCodes + segX2 * 3 + 2;
  for (std::size_t s = 0; s < segments; ++s) {
    const std::size_t first = bytes.u16(startCodes + 2 * s);
    const std::size_t last = bytes.u16(endCodes + 2 * s);
    const std::size_t rangeOffset = bytes.u16(rangeOffsets + 2 * s);
    if (rangeOffset == 0 || last < first) continue;
    // Glyph ids are read from the range offset's own address onwards.
    const std::size_t lastId = rangeOffsets + 2 * s + rangeOffset + (last - first) * 2;
    if (lastId + 2 > end) return false;
  }
  return true;
}

bool kernIsSound(const Bytes& bytes, const FontTableSpan& kern) {
  if (kern.bytes == 0) return true;
  if (kern.bytes < 4) return false;
  if (bytes.u16(kern.offset + 2) < 1) return true;  // no subtables: never read further
  if (kern.bytes < kKernHeaderBytes) return false;
  if (bytes.u16(kern.offset + 8) != 1) return true;  // not a horizontal format 0 subtable: ignored
  return bytes.u16(kern.offset + 10) <= (kern.bytes - kKernHeaderBytes) / kKernPairBytes;
}

struct GlyphFacts {
  bool composite = false;
  std::uint32_t points = 0;  // outline points, composites expanded
  double bound = 0.0;        // largest |coordinate| of any point
  int height = 0;            // composite nesting below this glyph (0: simple or empty)
};

// A simple glyph of `length` bytes at `at` (numberOfContours > 0).
bool simpleGlyphIsSound(const Bytes& bytes, std::size_t at, std::size_t length, GlyphFacts& facts) {
  const std::size_t contours = std::size_t(bytes.s16(at));
  std::size_t p = kGlyphHeaderBytes;
  if (contours * 2 + 2 > length - p) return false;
  std::vector<std::size_t> ends(contours);
  long previous = -1;
  for (std::size_t c = 0; c < contours; ++c) {
    const long end = bytes.u16(at + p + 2 * c);
    if (end <= previous) return false;  // contour ends strictly increase
    ends[c] = std::size_t(end);
    previous = end;
  }
  p += contours * 2;
  const std::size_t instructionBytes = bytes.u16(at + p);
  p += 2;
  if (instructionBytes > length - p) return false;
  p += instructionBytes;

  const std::size_t pointCount = ends.back() + 1;
  std::vector<std::uint8_t> flags(pointCount);
  for (std::size_t i = 0; i < pointCount;) {
    if (p >= length) return false;
    const std::uint8_t flag = bytes.u8(at + p++);
    flags[i++] = flag;
    if ((flag & kRepeat) != 0) {
      if (p >= length) return false;
      for (std::size_t repeat = bytes.u8(at + p++); repeat > 0 && i < pointCount; --repeat) flags[i++] = flag;
    }
  }
  // A contour that starts off the curve borrows its next point to find an
  // on-curve start: it needs one.
  std::size_t start = 0;
  for (std::size_t c = 0; c < contours; ++c) {
    if ((flags[start] & kOnCurve) == 0 && ends[c] == start) return false;
    start = ends[c] + 1;
  }
  // Coordinates: deltas of one byte (with a sign flag) or two, or repeats.
  double bound = 0.0;
  for (const auto& [shortFlag, sameFlag] : {std::pair{kXShort, kXSameOrPositive}, std::pair{kYShort, kYSameOrPositive}}) {
    std::int64_t value = 0;
    for (std::uint8_t flag : flags) {
      if ((flag & shortFlag) != 0) {
        if (p + 1 > length) return false;
        const std::int64_t delta = bytes.u8(at + p++);
        value += (flag & sameFlag) != 0 ? delta : -delta;
      } else if ((flag & sameFlag) == 0) {
        if (p + 2 > length) return false;
        value += bytes.s16(at + p);
        p += 2;
      }
      // The rasteriser keeps each point as a 16-bit value.
      bound = std::max(bound, std::fabs(double(std::int16_t(std::uint16_t(value & 0xFFFF)))));
    }
  }
  if (pointCount > kMaxGlyphPoints) return false;
  facts.points = std::uint32_t(pointCount);
  facts.bound = bound;
  return true;
}

// One component of a composite glyph: its glyph, offset and 2 x 2 transform.
struct Component {
  std::size_t glyph = 0;
  double dx = 0, dy = 0;
  double a = 1, b = 0, c = 0, d = 1;
};

// Walks the components of the composite glyph at `at`; false when a field
// lies outside the glyph or a component cannot be drawn. visit(component)
// may stop the walk by returning false.
template <typename Visit>
bool forEachComponent(const Bytes& bytes, std::size_t at, std::size_t length, std::size_t glyphCount, Visit visit) {
  std::size_t p = kGlyphHeaderBytes;
  for (;;) {
    if (length - p < 4) return false;
    const std::uint16_t flags = bytes.u16(at + p);
    Component component;
    component.glyph = bytes.u16(at + p + 2);
    p += 4;
    if (component.glyph >= glyphCount || (flags & kArgsAreXY) == 0) return false;
    const std::size_t argBytes = (flags & kArgsAreWords) != 0 ? 4 : 2;
    if (length - p < argBytes) return false;
    if (argBytes == 4) {
      component.dx = bytes.s16(at + p);
      component.dy = bytes.s16(at + p + 2);
    } else {
      component.dx = std::int8_t(bytes.u8(at + p));
      component.dy = std::int8_t(bytes.u8(at + p + 1));
    }
    p += argBytes;
    const std::size_t transformBytes = (flags & kHaveScale) != 0     ? 2
                                       : (flags & kHaveXYScale) != 0  ? 4
                                       : (flags & kHaveTwoByTwo) != 0 ? 8
                                                                      : 0;
    if (length - p < transformBytes) return false;
    if (transformBytes == 2) {
      component.a = component.d = bytes.s16(at + p) / kF2Dot14;
    } else if (transformBytes == 4) {
      component.a = bytes.s16(at + p) / kF2Dot14;
      component.d = bytes.s16(at + p + 2) / kF2Dot14;
    } else if (transformBytes == 8) {
      component.a = bytes.s16(at + p) / kF2Dot14;
      component.b = bytes.s16(at + p + 2) / kF2Dot14;
      component.c = bytes.s16(at + p + 4) / kF2Dot14;
      component.d = bytes.s16(at + p + 6) / kF2Dot14;
    }
    p += transformBytes;
    if (!visit(component)) return false;
    if ((flags & kMoreComponents) == 0) return true;
  }
}

class GlyphChecker {
 public:
  GlyphChecker(const Bytes& bytes, const FontTableSpan& loca, const FontTableSpan& glyf, std::size_t glyphCount,
               bool longOffsets)
      : bytes_(bytes), loca_(loca), glyf_(glyf), glyphCount_(glyphCount), longOffsets_(longOffsets),
        facts_(glyphCount), state_(glyphCount, State::unchecked) {}

  bool run() {
    const std::size_t entryBytes = longOffsets_ ? 4 : 2;
    if (loca_.bytes / entryBytes < glyphCount_ + 1) return false;
    for (std::size_t g = 0; g < glyphCount_; ++g) {
      if (!check(g, 0)) return false;
    }
    return true;
  }

 private:
  enum class State : std::uint8_t { unchecked, checking, sound };

  std::size_t locaEntry(std::size_t index) const {
    return longOffsets_ ? std::size_t(bytes_.u32(loca_.offset + index * 4))
                        : std::size_t(bytes_.u16(loca_.offset + index * 2)) * 2;
  }

  // depth: how deep g sits below the glyph the walk started from; the
  // deepest nesting through g must stay within kMaxCompositeDepth.
  bool check(std::size_t g, int depth) {
    if (state_[g] == State::sound) return depth + facts_[g].height <= kMaxCompositeDepth;
    if (state_[g] == State::checking || depth > kMaxCompositeDepth) return false;  // a cycle, or too deep
    state_[g] = State::checking;
    const std::size_t start = locaEntry(g);
    const std::size_t end = locaEntry(g + 1);
    if (start > end || end > glyf_.bytes) return false;
    const std::size_t length = end - start;
    const std::size_t at = glyf_.offset + start;
    GlyphFacts& facts = facts_[g];
    if (length != 0) {
      if (length < kGlyphHeaderBytes) return false;
      const std::int16_t contours = bytes_.s16(at);
      if (contours > 0 && !simpleGlyphIsSound(bytes_, at, length, facts)) return false;
      if (contours < 0 && !compositeIsSound(at, length, depth, facts)) return false;
    }
    state_[g] = State::sound;
    return true;
  }

  bool compositeIsSound(std::size_t at, std::size_t length, int depth, GlyphFacts& facts) {
    std::size_t points = 0;
    double bound = 0.0;
    int height = 0;
    const bool walked = forEachComponent(bytes_, at, length, glyphCount_, [&](const Component& c) {
      if (!check(c.glyph, depth + 1)) return false;
      const GlyphFacts& part = facts_[c.glyph];
      points += part.points;
      height = std::max(height, part.height + 1);
      // The rasteriser scales x by |(a, b)| and y by |(c, d)| on top of the
      // transform; each transformed point must stay a 16-bit coordinate.
      const double m = std::sqrt(c.a * c.a + c.b * c.b);
      const double n = std::sqrt(c.c * c.c + c.d * c.d);
      const double x = m * ((std::fabs(c.a) + std::fabs(c.c)) * part.bound + std::fabs(c.dx));
      const double y = n * ((std::fabs(c.b) + std::fabs(c.d)) * part.bound + std::fabs(c.dy));
      bound = std::max({bound, x, y});
      return points <= kMaxGlyphPoints && bound <= kMaxCoordinate;
    });
    if (!walked) return false;
    facts.composite = true;
    facts.height = height;
    facts.points = std::uint32_t(points);
    facts.bound = std::ceil(bound);
    return true;
  }

  const Bytes& bytes_;
  FontTableSpan loca_, glyf_;
  std::size_t glyphCount_;
  bool longOffsets_;
  std::vector<GlyphFacts> facts_;
  std::vector<State> state_;
};

}  // namespace

bool trueTypeImageIsSound(const unsigned char* image, std::size_t imageBytes, FontTableSpan* gposOut) {
  Tables t;
  if (!readDirectory(image, imageBytes, t)) return false;
  const Bytes bytes(image, imageBytes);
  if (t.cmap.bytes == 0 || t.head.bytes < kHeadMinBytes || t.hhea.bytes < kHheaMinBytes || t.hmtx.bytes == 0 ||
      t.maxp.bytes < kMaxpMinBytes || t.loca.bytes == 0 || t.glyf.bytes == 0) {
    return false;
  }
  const std::uint16_t locFormat = bytes.u16(t.head.offset + kHeadIndexToLocFormatAt);
  const std::size_t glyphCount = bytes.u16(t.maxp.offset + kMaxpNumGlyphsAt);
  const int span = int(bytes.s16(t.hhea.offset + kHheaAscenderAt)) - int(bytes.s16(t.hhea.offset + kHheaDescenderAt));
  const std::size_t longMetrics = bytes.u16(t.hhea.offset + kHheaLongMetricsAt);
  if (locFormat > 1 || glyphCount == 0 || span <= 0 || longMetrics == 0) return false;
  // hmtx: a long metric (advance, bearing) per glyph up to longMetrics, then
  // a bearing for each further glyph.
  const std::size_t metricsBytes = longMetrics >= glyphCount ? glyphCount * 4
                                                             : longMetrics * 4 + (glyphCount - longMetrics) * 2;
  if (t.hmtx.bytes < metricsBytes) return false;
  if (!cmapIsSound(bytes, t.cmap) || !kernIsSound(bytes, t.kern)) return false;
  if (!GlyphChecker(bytes, t.loca, t.glyf, glyphCount, locFormat == 1).run()) return false;
  if (gposOut != nullptr) *gposOut = t.gpos;
  return true;
}

}  // namespace sv
