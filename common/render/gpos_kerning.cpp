/*
 * Reads GPOS pair kerning through a bounded, checked walk of the table. init records where the
 * table lies in the image, then collect follows the feature list to the lookups named by 'kern'
 * features. It gathers their pair-adjustment subtables into subtables_, grouped per lookup by
 * lookupEnds_, checking each array with fits and charging each entry read to one shared budget.
 * advance later walks those groups in order and asks pairAdjust of each subtable, which finds the
 * first glyph through coverageIndex and then the pair through a pair set or a glyphClass matrix.
 * All reads go through u16, which yields 0 outside the table.
 */
#include "common/render/gpos_kerning.h"

#include <limits>
#include <unordered_set>

namespace sv {

namespace {

// GPOS layout (OpenType): the offsets of the structures read here.
constexpr std::size_t kHeaderBytes = 10;
// Offsets, within the GPOS header, of the 16-bit offsets to the FeatureList and the LookupList.
constexpr std::size_t kHeaderFeatureList = 6;
constexpr std::size_t kHeaderLookupList = 8;
constexpr std::size_t kFeatureRecordBytes = 6;  // tag, offset
constexpr std::size_t kRangeRecordBytes = 6;    // start, end, value
constexpr std::size_t kExtensionBytes = 8;      // format, type, 32-bit offset
// Pair format 1 header: format, coverage offset, two value formats and pair set count, five 16-bit
// words.
constexpr std::size_t kPairFormat1HeaderBytes = 10;
// Pair format 2 header: format, coverage, two value formats, two class-definition offsets and two
// class counts, eight words.
constexpr std::size_t kPairFormat2HeaderBytes = 16;
constexpr std::uint16_t kLookupPairAdjust = 2;
constexpr std::uint16_t kLookupExtension = 9;
constexpr std::uint16_t kValueXAdvance = 0x0004;
// Value-record fields before XAdvance: XPlacement (0x1) and YPlacement (0x2).
constexpr std::uint16_t kValueBeforeXAdvance = 0x0003;
// Bits 0-7 of a value format each add one 16-bit field to a value record.
constexpr std::uint16_t kValueFieldBits = 0x00FF;
// Entries a tiny table may read beyond its word count (headers of a few
// lookups that share their arrays legitimately).
constexpr std::size_t kBudgetSlack = 64;

// Packs four characters big-endian, the form u32 reads from a feature record's tag.
constexpr std::uint32_t tag(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}
constexpr std::uint32_t kKernTag = tag('k', 'e', 'r', 'n');

// Clears the lowest set bit each pass; e.g. 0x0005 becomes 0x0004, then 0, so the count is 2.
int bitCount(std::uint16_t v) {
  int n = 0;
  for (; v != 0; v = std::uint16_t(v & (v - 1))) ++n;
  return n;
}

// Only format bits 0-7 count; e.g. format 0x0005 (XPlacement, XAdvance) gives 4 bytes.
std::size_t valueRecordBytes(std::uint16_t format) {
  return std::size_t(2 * bitCount(std::uint16_t(format & kValueFieldBits)));
}

// Takes `count` entries from the work budget; false when it runs out.
bool spend(std::size_t& budget, std::size_t count) {
  // Refuses without spending, so the budget never wraps below zero.
  if (count > budget) return false;
  budget -= count;
  return true;
}

}  // namespace

// Returns 0 when no image is set, when `at` lies outside the table, or when only one byte remains.
// The callers rely on that 0 rather than on bounds of their own.
std::uint16_t GposKerning::u16(std::size_t at) const {
  if (image_ == nullptr || at < tableBegin_ || at >= tableEnd_ || tableEnd_ - at < 2) return 0;
  return std::uint16_t((image_[at] << 8) | image_[at + 1]);
}

// A value that straddles the table's end keeps its valid upper half and reads 0 below.
std::uint32_t GposKerning::u32(std::size_t at) const {
  return (std::uint32_t(u16(at)) << 16) | u16(at + 2);
}

// Divides the room left instead of multiplying count by entryBytes, so a huge count cannot
// overflow. For example, 10 bytes left with 6-byte entries allow a count of 1. `at` equal to
// tableEnd_ passes only with count 0.
bool GposKerning::fits(std::size_t at, std::size_t count, std::size_t entryBytes) const {
  if (at < tableBegin_ || at > tableEnd_) return false;
  return count <= (tableEnd_ - at) / (entryBytes == 0 ? 1 : entryBytes);
}

// Format 1 lists count 2-byte glyph ids, format 2 count range records; any other format is
// refused.
bool GposKerning::coverageFits(std::size_t coverage) const {
  if (!fits(coverage, 4, 1)) return false;
  const std::uint16_t format = u16(coverage);
  const std::size_t count = u16(coverage + 2);
  if (format == 1) return fits(coverage + 4, count, 2);
  if (format == 2) return fits(coverage + 4, count, kRangeRecordBytes);
  return false;
}

// Format 1 holds start glyph, count, then count class values, so its count sits at +4 and its
// array at +6. Format 2 holds a range count at +2 and ranges from +4.
bool GposKerning::classDefFits(std::size_t classDef) const {
  if (!fits(classDef, 4, 1)) return false;
  const std::uint16_t format = u16(classDef);
  if (format == 1) return fits(classDef, 6, 1) && fits(classDef + 6, u16(classDef + 4), 2);
  if (format == 2) return fits(classDef + 4, u16(classDef + 2), kRangeRecordBytes);
  return false;
}

// Offsets inside the subtable are relative to its start. Other formats are refused before anything
// else is read.
bool GposKerning::pairSubtableFits(std::size_t subtable, std::size_t& budget) const {
  const std::uint16_t format = u16(subtable);
  if (format != 1 && format != 2) return false;
  const std::size_t headerBytes = format == 1 ? kPairFormat1HeaderBytes : kPairFormat2HeaderBytes;
  if (!fits(subtable, headerBytes, 1) || !coverageFits(subtable + u16(subtable + 2))) return false;
  const std::size_t value1Bytes = valueRecordBytes(u16(subtable + 4));
  const std::size_t value2Bytes = valueRecordBytes(u16(subtable + 6));
  if (format == 1) {
    const std::size_t pairSetCount = u16(subtable + 8);
    // Each pair set offset costs one budget entry. The pair records are only bounds-checked.
    if (!fits(subtable + kPairFormat1HeaderBytes, pairSetCount, 2) || !spend(budget, pairSetCount)) return false;
    // The second glyph id, then both value records; e.g. formats 0x0004 and 0 give 2 + 2 + 0 = 4
    // bytes.
    const std::size_t recordBytes = 2 + value1Bytes + value2Bytes;
    for (std::size_t k = 0; k < pairSetCount; ++k) {
      const std::size_t pairSet = subtable + u16(subtable + kPairFormat1HeaderBytes + k * 2);
      if (!fits(pairSet, 2, 1) || !fits(pairSet + 2, u16(pairSet), recordBytes)) return false;
    }
    return true;
  }
  // Both counts are at most 65535, so their product fits in 32 bits.
  const std::size_t class1Count = u16(subtable + 12);
  const std::size_t class2Count = u16(subtable + 14);
  return classDefFits(subtable + u16(subtable + 8)) && classDefFits(subtable + u16(subtable + 10)) &&
         fits(subtable + kPairFormat2HeaderBytes, class1Count * class2Count, value1Bytes + value2Bytes);
}

// Clears all state first, so a refused table leaves the object empty even after an earlier
// success.
bool GposKerning::init(const unsigned char* image, std::size_t imageBytes, std::size_t gposOffset,
                       std::size_t gposBytes) {
  image_ = nullptr;
  tableBegin_ = tableEnd_ = 0;
  subtables_.clear();
  lookupEnds_.clear();
  // The table must lie wholly inside the image (checked by subtraction, so no sum wraps), hold the
  // header and end within 32 bits, since offsets are stored as uint32.
  if (image == nullptr || gposOffset == 0 || gposOffset > imageBytes || gposBytes > imageBytes - gposOffset ||
      gposBytes < kHeaderBytes || gposOffset + gposBytes > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  image_ = image;
  tableBegin_ = gposOffset;
  tableEnd_ = gposOffset + gposBytes;
  // A failed collect may already have pushed subtables; dropping them and their memory means a
  // damaged table gives no partial kerning.
  if (!collect(gposOffset)) {
    subtables_.clear();
    lookupEnds_.clear();
    subtables_.shrink_to_fit();
    lookupEnds_.shrink_to_fit();
  }
  // Also false for a sound table with no kern pair lookups.
  return !empty();
}

bool GposKerning::collect(std::size_t gpos) {
  if (u16(gpos) != 1) return false;  // major version 1 (minor 0 or 1)
  // One entry per 16-bit word plus slack; e.g. a 1000-byte table allows 564 entries.
  std::size_t budget = (tableEnd_ - tableBegin_) / 2 + kBudgetSlack;
  const std::size_t featureList = gpos + u16(gpos + kHeaderFeatureList);
  const std::size_t lookupList = gpos + u16(gpos + kHeaderLookupList);
  const std::size_t featureCount = u16(featureList);
  const std::size_t lookupCount = u16(lookupList);
  if (!fits(featureList + 2, featureCount, kFeatureRecordBytes) || !fits(lookupList + 2, lookupCount, 2)) return false;

  // Every lookup that some script's 'kern' feature uses. Feature records may
  // share a feature table: each table is read once.
  std::vector<bool> featureSeen(std::size_t(std::numeric_limits<std::uint16_t>::max()) + 1, false);
  // Indexed by lookup; indices at or past lookupCount are skipped, not refused.
  std::vector<bool> kernLookup(lookupCount, false);
  for (std::size_t f = 0; f < featureCount; ++f) {
    const std::size_t record = featureList + 2 + f * kFeatureRecordBytes;
    if (u32(record) != kKernTag) continue;
    const std::uint16_t featureAt = u16(record + 4);
    // featureSeen spans every 16-bit offset, so each feature table is read and charged once
    // however many records point at it.
    if (featureSeen[featureAt]) continue;
    featureSeen[featureAt] = true;
    const std::size_t feature = featureList + featureAt;
    const std::size_t indexCount = u16(feature + 2);
    // indexCount is read before this check; u16 already gives 0 outside the table.
    if (!fits(feature, 4, 1) || !fits(feature + 4, indexCount, 2) || !spend(budget, indexCount)) return false;
    for (std::size_t k = 0; k < indexCount; ++k) {
      const std::uint16_t index = u16(feature + 4 + k * 2);
      if (index < lookupCount) kernLookup[index] = true;
    }
  }

  // Their pair-adjustment subtables, in lookup-list order. A subtable listed
  // twice in one lookup can never decide (the first one does) and is kept
  // once; each distinct subtable is checked once.
  std::unordered_set<std::uint32_t> checked;
  // inLookup is cleared per lookup, while checked spans all lookups.
  std::unordered_set<std::uint32_t> inLookup;
  for (std::size_t index = 0; index < lookupCount; ++index) {
    if (!kernLookup[index]) continue;
    const std::size_t lookup = lookupList + u16(lookupList + 2 + index * 2);
    const std::uint16_t type = u16(lookup);
    const std::size_t subtableCount = u16(lookup + 4);
    // A lookup is type, flag and subtable count, then the subtable offsets from +6; each offset
    // costs one entry.
    if (!fits(lookup, 6, 1) || !fits(lookup + 6, subtableCount, 2) || !spend(budget, subtableCount)) return false;
    const std::size_t before = subtables_.size();
    inLookup.clear();
    for (std::size_t k = 0; k < subtableCount; ++k) {
      std::size_t subtable = lookup + u16(lookup + 6 + k * 2);
      // An extension is format, wrapped type and a 32-bit offset relative to itself. Extensions
      // wrapping other types are skipped, as are lookups of other types.
      if (type == kLookupExtension) {
        if (!fits(subtable, kExtensionBytes, 1)) return false;
        if (u16(subtable + 2) != kLookupPairAdjust) continue;
        subtable += u32(subtable + 4);
      } else if (type != kLookupPairAdjust) {
        continue;
      }
      // The 32-bit extension offset can carry the subtable past the table. tableEnd_ fits 32 bits,
      // so the casts below keep the offset intact.
      if (subtable >= tableEnd_) return false;
      if (!inLookup.insert(std::uint32_t(subtable)).second) continue;
      // A subtable shared by several lookups is checked and charged once, but kept in each
      // lookup's group.
      if (checked.insert(std::uint32_t(subtable)).second && !pairSubtableFits(subtable, budget)) return false;
      subtables_.push_back(std::uint32_t(subtable));
    }
    // A lookup with no pair subtable adds no group, so each group is non-empty and the ends
    // strictly increase.
    if (subtables_.size() != before) lookupEnds_.push_back(std::uint32_t(subtables_.size()));
  }
  return !empty();
}

// Returns the glyph's coverage index, or -1. For example, a format 2 range 10..20 with start index
// 5 gives glyph 13 the index 5 + 13 - 10 = 8.
int GposKerning::coverageIndex(std::size_t coverage, int glyph) const {
  const std::uint16_t format = u16(coverage);
  const std::uint16_t count = u16(coverage + 2);
  int lo = 0;
  // A count of 0 makes hi -1, so neither search runs.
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
      const std::size_t range = coverage + 4 + std::size_t(mid) * kRangeRecordBytes;
      if (glyph < u16(range)) hi = mid - 1;
      else if (glyph > u16(range + 2)) lo = mid + 1;
      else return u16(range + 4) + glyph - u16(range);
    }
  }
  return -1;
}

int GposKerning::glyphClass(std::size_t classDef, int glyph) const {
  const std::uint16_t format = u16(classDef);
  // For example, with start 50 and count 3, glyph 51 reads the second value, at classDef + 8.
  if (format == 1) {  // a run of class values from a start glyph
    const int start = u16(classDef + 2);
    const int count = u16(classDef + 4);
    if (glyph >= start && glyph < start + count) return u16(classDef + 6 + std::size_t(glyph - start) * 2);
  } else if (format == 2) {  // sorted ranges: start, end, class
    int lo = 0;
    int hi = int(u16(classDef + 2)) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const std::size_t range = classDef + 4 + std::size_t(mid) * kRangeRecordBytes;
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
  // An uncovered first glyph leaves applies false, so advance moves on to the next subtable of the
  // lookup.
  const int covered = coverageIndex(subtable + u16(subtable + 2), glyph1);
  if (covered < 0) return result;
  const std::uint16_t format1 = u16(subtable + 4);
  const std::uint16_t format2 = u16(subtable + 6);
  const std::size_t value1Bytes = valueRecordBytes(format1);
  // XAdvance follows any XPlacement and YPlacement; e.g. format1 0x0005 puts it 2 bytes into the
  // record.
  const std::size_t xAdvanceAt = valueRecordBytes(std::uint16_t(format1 & kValueBeforeXAdvance));
  const bool hasXAdvance = (format1 & kValueXAdvance) != 0;

  if (format == 1) {  // explicit pairs: a sorted pair set per first glyph
    // A coverage index beyond the pair set count is treated as not covered.
    if (covered >= u16(subtable + 8)) return result;
    const std::size_t pairSet = subtable + u16(subtable + kPairFormat1HeaderBytes + std::size_t(covered) * 2);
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
        // The record is the second glyph, then value1; the 16-bit field is signed.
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
    // A class outside the matrix does not apply.
    if (class1 >= class1Count || class2 >= class2Count) return result;
    const std::size_t recordBytes = value1Bytes + valueRecordBytes(format2);
    const std::size_t record = subtable + kPairFormat2HeaderBytes +
                               (std::size_t(class1) * std::size_t(class2Count) + std::size_t(class2)) * recordBytes;
    // A covered first glyph always applies here, even in class 0 with no adjustment, so later
    // subtables of this lookup are not consulted.
    result.applies = true;
    if (hasXAdvance) result.xAdvance = std::int16_t(u16(record + xAdvanceAt));
  }
  return result;
}

// Each lookup group adds the adjustment of its first applying subtable; e.g. lookups giving -40
// and -10 total -50. With no groups, the result is 0.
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
