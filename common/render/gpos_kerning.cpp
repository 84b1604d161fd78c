#include "common/render/gpos_kerning.h"

#include <algorithm>

namespace sv {

namespace {

// GPOS layout (OpenType): the offsets of the structures read here.
constexpr std::size_t kHeaderFeatureList = 6;
constexpr std::size_t kHeaderLookupList = 8;
constexpr std::uint16_t kLookupPairAdjust = 2;
constexpr std::uint16_t kLookupExtension = 9;
constexpr std::uint16_t kValueXAdvance = 0x0004;
// Value-record fields before XAdvance: XPlacement (0x1) and YPlacement (0x2).
constexpr std::uint16_t kValueBeforeXAdvance = 0x0003;
// Bits 0-7 of a value format each add one 16-bit field to a value record.
constexpr std::uint16_t kValueFieldBits = 0x00FF;

constexpr std::uint32_t tag(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}
constexpr std::uint32_t kKernTag = tag('k', 'e', 'r', 'n');

int bitCount(std::uint16_t v) {
  int n = 0;
  for (; v != 0; v = std::uint16_t(v & (v - 1))) ++n;
  return n;
}

std::size_t valueRecordBytes(std::uint16_t format) {
  return std::size_t(2 * bitCount(std::uint16_t(format & kValueFieldBits)));
}

}  // namespace

std::uint16_t GposKerning::u16(std::size_t at) const {
  if (image_ == nullptr || at > imageBytes_ || imageBytes_ - at < 2) return 0;
  return std::uint16_t((image_[at] << 8) | image_[at + 1]);
}

std::uint32_t GposKerning::u32(std::size_t at) const {
  return (std::uint32_t(u16(at)) << 16) | u16(at + 2);
}

bool GposKerning::init(const unsigned char* image, std::size_t imageBytes, std::uint32_t gposOffset) {
  image_ = image;
  imageBytes_ = imageBytes;
  subtables_.clear();
  lookupEnds_.clear();
  if (image == nullptr || gposOffset == 0 || gposOffset >= imageBytes) return false;

  const std::size_t gpos = gposOffset;
  if (u16(gpos) != 1) return false;  // major version 1 (minor 0 or 1)
  const std::size_t featureList = gpos + u16(gpos + kHeaderFeatureList);
  const std::size_t lookupList = gpos + u16(gpos + kHeaderLookupList);
  const std::uint16_t lookupCount = u16(lookupList);

  // Every lookup that some script's 'kern' feature uses, in list order.
  std::vector<std::uint16_t> kernLookups;
  const std::uint16_t featureCount = u16(featureList);
  for (std::uint16_t f = 0; f < featureCount; ++f) {
    const std::size_t record = featureList + 2 + std::size_t(f) * 6;
    if (u32(record) != kKernTag) continue;
    const std::size_t feature = featureList + u16(record + 4);
    const std::uint16_t indexCount = u16(feature + 2);
    for (std::uint16_t k = 0; k < indexCount; ++k) {
      const std::uint16_t index = u16(feature + 4 + std::size_t(k) * 2);
      if (index < lookupCount) kernLookups.push_back(index);
    }
  }
  std::sort(kernLookups.begin(), kernLookups.end());
  kernLookups.erase(std::unique(kernLookups.begin(), kernLookups.end()), kernLookups.end());

  for (std::uint16_t index : kernLookups) {
    const std::size_t lookup = lookupList + u16(lookupList + 2 + std::size_t(index) * 2);
    const std::uint16_t type = u16(lookup);
    const std::uint16_t subtableCount = u16(lookup + 4);
    const std::size_t before = subtables_.size();
    for (std::uint16_t k = 0; k < subtableCount; ++k) {
      std::size_t subtable = lookup + u16(lookup + 6 + std::size_t(k) * 2);
      if (type == kLookupExtension) {
        if (u16(subtable + 2) != kLookupPairAdjust) continue;
        subtable += u32(subtable + 4);
      } else if (type != kLookupPairAdjust) {
        continue;
      }
      if (subtable < imageBytes_) subtables_.push_back(std::uint32_t(subtable));
    }
    if (subtables_.size() != before) lookupEnds_.push_back(std::uint32_t(subtables_.size()));
  }
  return !empty();
}

int GposKerning::coverageIndex(std::size_t coverage, int glyph) const {
  const std::uint16_t format = u16(coverage);
  const std::uint16_t count = u16(coverage + 2);
  int lo = 0;
  int hi = int(count) - 1;
  if (format == 1) {  // sorted glyph array
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const int g = u16(coverage + 4 + std::size_t(mid) * 2);
      if (glyph < g) hi = mid - 1;
      else if (glyph > g) lo = mid + 1;
      else return mid;
    }
  } else if (format == 2) {  // sorted ranges: start, end, start coverage index
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const std::size_t range = coverage + 4 + std::size_t(mid) * 6;
      if (glyph < u16(range)) hi = mid - 1;
      else if (glyph > u16(range + 2)) lo = mid + 1;
      else return u16(range + 4) + glyph - u16(range);
    }
  }
  return -1;
}

int GposKerning::glyphClass(std::size_t classDef, int glyph) const {
  const std::uint16_t format = u16(classDef);
  if (format == 1) {  // a run of class values from a start glyph
    const int start = u16(classDef + 2);
    const int count = u16(classDef + 4);
    if (glyph >= start && glyph < start + count) return u16(classDef + 6 + std::size_t(glyph - start) * 2);
  } else if (format == 2) {  // sorted ranges: start, end, class
    int lo = 0;
    int hi = int(u16(classDef + 2)) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const std::size_t range = classDef + 4 + std::size_t(mid) * 6;
      if (glyph < u16(range)) hi = mid - 1;
      else if (glyph > u16(range + 2)) lo = mid + 1;
      else return u16(range + 4);
    }
  }
  return 0;  // glyphs not listed are in class 0
}

GposKerning::PairAdjust GposKerning::pairAdjust(std::size_t subtable, int glyph1, int glyph2) const {
  PairAdjust result;
  const std::uint16_t format = u16(subtable);
  const int covered = coverageIndex(subtable + u16(subtable + 2), glyph1);
  if (covered < 0) return result;
  const std::uint16_t format1 = u16(subtable + 4);
  const std::uint16_t format2 = u16(subtable + 6);
  const std::size_t value1Bytes = valueRecordBytes(format1);
  const std::size_t xAdvanceAt = valueRecordBytes(std::uint16_t(format1 & kValueBeforeXAdvance));
  const bool hasXAdvance = (format1 & kValueXAdvance) != 0;

  if (format == 1) {  // explicit pairs: a sorted pair set per first glyph
    if (covered >= u16(subtable + 8)) return result;
    const std::size_t pairSet = subtable + u16(subtable + 10 + std::size_t(covered) * 2);
    const std::size_t recordBytes = 2 + value1Bytes + valueRecordBytes(format2);
    int lo = 0;
    int hi = int(u16(pairSet)) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const std::size_t record = pairSet + 2 + std::size_t(mid) * recordBytes;
      const int second = u16(record);
      if (glyph2 < second) {
        hi = mid - 1;
      } else if (glyph2 > second) {
        lo = mid + 1;
      } else {
        result.applies = true;
        if (hasXAdvance) result.xAdvance = std::int16_t(u16(record + 2 + xAdvanceAt));
        return result;
      }
    }
    return result;  // pair not listed: the next subtable may have it
  }
  if (format == 2) {  // class pairs: a matrix of first class by second class
    const int class1 = glyphClass(subtable + u16(subtable + 8), glyph1);
    const int class2 = glyphClass(subtable + u16(subtable + 10), glyph2);
    const int class1Count = u16(subtable + 12);
    const int class2Count = u16(subtable + 14);
    if (class1 >= class1Count || class2 >= class2Count) return result;
    const std::size_t recordBytes = value1Bytes + valueRecordBytes(format2);
    const std::size_t record = subtable + 16 + (std::size_t(class1) * std::size_t(class2Count) + std::size_t(class2)) * recordBytes;
    result.applies = true;
    if (hasXAdvance) result.xAdvance = std::int16_t(u16(record + xAdvanceAt));
  }
  return result;
}

int GposKerning::advance(int glyph1, int glyph2) const {
  int total = 0;
  std::size_t first = 0;
  for (std::uint32_t end : lookupEnds_) {
    for (std::size_t k = first; k < end; ++k) {
      const PairAdjust adjust = pairAdjust(subtables_[k], glyph1, glyph2);
      if (adjust.applies) {
        total += adjust.xAdvance;
        break;
      }
    }
    first = end;
  }
  return total;
}

}  // namespace sv
