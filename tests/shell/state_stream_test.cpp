// The processor state stream: exact bytes, short and long streams, clamping,
// and the tagged records after the 17 values in both directions.
#include "plugin/shell/state_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/byte_streams.h"
#include "tests/support/case_names.h"

using namespace sv;

namespace {

// Builds a state stream by hand, apart from writeState: the version as four little-endian bytes,
// then each double's bit pattern low byte first. Version 8 gives 8,0,0,0, and -5 becomes
// 0xFFFFFFFB, so FB FF FF FF. Seventeen values give 4 + 17 * 8 = 140 bytes, the size of a whole
// core.
std::vector<uint8_t> stateBytes(int32_t version, const std::vector<double>& values) {
  std::vector<uint8_t> bytes(4 + 8 * values.size());
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(version) >> (8 * i));
  for (size_t v = 0; v < values.size(); ++v) {
    uint64_t bits;
    // memcpy copies the exact bits of the double without breaking the aliasing rules, so NaN and
    // signed zeros keep their patterns.
    std::memcpy(&bits, &values[v], 8);
    for (int i = 0; i < 8; ++i) bytes[4 + 8 * v + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  }
  return bytes;
}

TEST(StateStream, WritesVersionEightAndSeventeenLittleEndianDoubles) {
  double values[kStateValueCount];
  // i / 17.0 gives seventeen distinct values from 0 to 16/17, all inside 0..1, so clamping on the
  // read side never changes them.
  for (int i = 0; i < kStateValueCount; ++i) values[i] = i / 17.0;
  sv_test::MemorySink sink;
  ASSERT_TRUE(writeState(sink, values));
  // 140 = 4 version bytes + 17 values * 8 bytes.
  ASSERT_EQ(sink.bytes.size(), 140u);
  EXPECT_EQ(sink.bytes, stateBytes(8, std::vector<double>(values, values + kStateValueCount)));
}

TEST(StateStream, RoundTripRestoresEveryValueBitForBit) {
  double written[kStateValueCount];
  // Each i / 16 is moved one step toward 0.5, so most values carry low mantissa bits that any
  // rounding through float would lose. 8 / 16 = 0.5 stays as it is, and 16 / 16 = 1.0 becomes the
  // double just below 1.
  for (int i = 0; i < kStateValueCount; ++i) written[i] = std::nextafter(i / 16.0, 0.5);
  sv_test::MemorySink sink;
  writeState(sink, written);
  double read[kStateValueCount] = {};
  sv_test::MemorySource source(sink.bytes);
  EXPECT_EQ(readState(source, read), kStateValueCount);
  // memcmp compares bit patterns, so the round trip must be exact and not just equal within a
  // tolerance.
  EXPECT_EQ(std::memcmp(read, written, sizeof read), 0);
}

TEST(StateStream, AnyVersionReadsTheSameLayout) {
  // The version field is consumed but does not select a layout: old, current, newer and negative
  // versions all yield the same 17 values.
  for (int32_t version : {1, 7, 8, 9, -5}) {
    double values[kStateValueCount] = {};
    sv_test::MemorySource source(stateBytes(version, std::vector<double>(17, 0.25)));
    EXPECT_EQ(readState(source, values), 17) << version;
    EXPECT_EQ(values[16], 0.25) << version;
  }
}

// byteCount is the length the stream is cut to, expectedResult is what readState must return, and
// valuesChanged is how many leading values the stream may overwrite.
struct ShortStreamCase {
  size_t byteCount;
  int32_t expectedResult;
  int32_t valuesChanged;
};

class StateStreamShort : public testing::TestWithParam<ShortStreamCase> {};

TEST_P(StateStreamShort, KeepsValuesTheStreamDoesNotHold) {
  const ShortStreamCase& c = GetParam();
  std::vector<uint8_t> bytes = stateBytes(8, std::vector<double>(17, 0.75));
  bytes.resize(c.byteCount);
  double values[kStateValueCount];
  // The stream holds 0.75 and the array starts at 0.125, so every value shows whether the reader
  // wrote it.
  for (double& v : values) v = 0.125;
  sv_test::MemorySource source(bytes);
  EXPECT_EQ(readState(source, values), c.expectedResult);
  for (int i = 0; i < kStateValueCount; ++i) {
    EXPECT_EQ(values[i], i < c.valuesChanged ? 0.75 : 0.125) << "value " << i;
  }
}

// Fewer than 4 bytes (no whole version) gives -1. With a version but no whole double the result is
// 0, as with 11 = 4 + 7 bytes. Each whole 8 bytes adds one value and a partial tail is dropped, so
// 60 = 4 + 7 * 8 gives 7.
INSTANTIATE_TEST_SUITE_P(Lengths, StateStreamShort,
                         testing::Values(ShortStreamCase{0, -1, 0}, ShortStreamCase{3, -1, 0},
                                         ShortStreamCase{4, 0, 0}, ShortStreamCase{11, 0, 0},
                                         ShortStreamCase{12, 1, 1}, ShortStreamCase{60, 7, 7},
                                         ShortStreamCase{140, 17, 17}),
                         [](const testing::TestParamInfo<ShortStreamCase>& one) {
                           // Gives names such as "60_bytes", made only of digits, letters and '_'
                           // as GoogleTest requires.
                           return std::to_string(one.param.byteCount) + "_bytes";
                         });

TEST(StateStream, TrailingBytesAreIgnored) {
  std::vector<double> values(17, 0.5);
  values.push_back(0.9);  // an 18th value
  std::vector<uint8_t> bytes = stateBytes(8, values);
  // An 18th value plus one stray byte: neither may be read.
  bytes.push_back(0xAB);
  sv_test::MemorySource source(bytes);
  double read[kStateValueCount] = {};
  EXPECT_EQ(readState(source, read), 17);
  // Position 140 means the reader requested no bytes past the 17th value, not even to look ahead.
  EXPECT_EQ(source.position, 140u) << "reading stops after the 17th value";
}

TEST(StateStream, ClampsOutOfRangeAndSkipsNotANumber) {
  std::vector<double> stored(17, 0.5);
  // 1.7 clamps to 1.0, -3.0 and -infinity clamp to 0.0, and NaN leaves the preset 0.3 in place.
  // Index 4 checks that the values after these four still land in order.
  stored[0] = 1.7;
  stored[1] = -3.0;
  stored[2] = std::nan("");
  stored[3] = -INFINITY;
  double values[kStateValueCount];
  for (double& v : values) v = 0.3;
  sv_test::MemorySource source(stateBytes(8, stored));
  // A skipped NaN still counts toward the returned 17.
  EXPECT_EQ(readState(source, values), 17);
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(values[2], 0.3) << "a damaged value keeps the current setting";
  EXPECT_EQ(values[3], 0.0);
  EXPECT_EQ(values[4], 0.5);
}

TEST(StateStream, ReadsStreamsThatDeliverInPieces) {
  sv_test::MemorySink sink;
  double written[kStateValueCount];
  for (int i = 0; i < kStateValueCount; ++i) written[i] = i / 20.0;
  writeState(sink, written);
  sv_test::MemorySource source(sink.bytes);
  // With at most 3 bytes per read, the version takes two reads and each double three, so the
  // reader must keep reading until every field is whole.
  source.maxChunk = 3;
  double read[kStateValueCount] = {};
  EXPECT_EQ(readState(source, read), 17);
  EXPECT_EQ(std::memcmp(read, written, sizeof read), 0);
}

// Little-endian helpers for hand-made records.
void appendU32(std::vector<uint8_t>& bytes, uint32_t value) {
  // Low byte first, matching the layout of stateBytes.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendDouble(std::vector<uint8_t>& bytes, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// The array-of-5 parameter accepts only a 4-letter string literal and its terminator; only the
// four letters are appended.
void appendTag(std::vector<uint8_t>& bytes, const char (&tag)[5]) { bytes.insert(bytes.end(), tag, tag + 4); }

// A 140-byte core of 0.5s followed by `tail`.
std::vector<uint8_t> coreWith(const std::vector<uint8_t>& tail) {
  // Every core value is 0.5, so any record that spilled into the core would show up as a changed
  // value.
  std::vector<uint8_t> bytes = stateBytes(8, std::vector<double>(17, 0.5));
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

TEST(StateStream, WritesBypassAndMidiNotesAsATaggedRecordAfterTheCore) {
  double values[kStateValueCount];
  for (int i = 0; i < kStateValueCount; ++i) values[i] = i / 17.0;
  StateExtras extras;
  extras.set(kParamBypass, 1.0);
  extras.set(kParamMidiNotes, 0.5);
  sv_test::MemorySink sink;
  ASSERT_TRUE(writeState(sink, values, &extras));

  // The exact bytes a state with bypass on and "MIDI Notes" at Latch has,
  // recorded by hand: the core, then "Prm1", a 24-byte payload, id 23 with
  // 1.0 and id 25 with 0.5.
  std::vector<uint8_t> expected = stateBytes(8, std::vector<double>(values, values + kStateValueCount));
  const uint8_t record[] = {'P', 'r', 'm', '1', 24, 0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                            0xF0, 0x3F, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
  expected.insert(expected.end(), record, record + sizeof record);
  EXPECT_EQ(sink.bytes, expected);
  // 140 core bytes + the 32-byte record = 172.
  EXPECT_EQ(sink.bytes.size(), static_cast<size_t>(kStateWrittenBytes));

  // A reader that knows only the core (the version before bypass was kept)
  // reads the same 17 values from it and stops where the core ends.
  sv_test::MemorySource oldReader(sink.bytes);
  double read[kStateValueCount] = {};
  // A call without extras reads exactly the core, so the record must sit after byte 140 for older
  // readers to keep working.
  EXPECT_EQ(readState(oldReader, read), kStateValueCount);
  EXPECT_EQ(std::memcmp(read, values, sizeof read), 0);
  // The record is left unread in the stream.
  EXPECT_EQ(oldReader.position, 140u);

  sv_test::MemorySource newReader(sink.bytes);
  StateExtras back;
  double again[kStateValueCount] = {};
  EXPECT_EQ(readState(newReader, again, &back), kStateValueCount);
  // The -1.0 preset shows whether get wrote anything.
  double bypass = -1.0;
  EXPECT_TRUE(back.get(kParamBypass, &bypass));
  EXPECT_EQ(bypass, 1.0);
  double midiNotes = -1.0;
  EXPECT_TRUE(back.get(kParamMidiNotes, &midiNotes));
  EXPECT_EQ(midiNotes, 0.5);
}

TEST(StateStream, ACoreWithoutRecordsLeavesBypassAbsent) {
  // An empty tail gives the bare 140-byte core.
  sv_test::MemorySource source(coreWith({}));
  StateExtras extras;
  double values[kStateValueCount] = {};
  EXPECT_EQ(readState(source, values, &extras), 17);
  double bypass = 0.0;
  // Without a record, get reports the bypass as absent instead of yielding a default.
  EXPECT_FALSE(extras.get(kParamBypass, &bypass));
}

// tail follows the 0.5 core; bypassFound and bypass are what extras.get must report for the bypass
// id.
struct RecordCase {
  const char* name;
  std::vector<uint8_t> tail;
  bool bypassFound;
  double bypass;
};

class StateStreamRecords : public testing::TestWithParam<RecordCase> {};

// Damaged or foreign records never touch the 17 values, never make the
// reader stop short of the end or run on, and only a whole "Prm1" record
// sets what it holds.
TEST_P(StateStreamRecords, ReadsWhatIsWholeAndSkipsTheRest) {
  const RecordCase& c = GetParam();
  const std::vector<uint8_t> bytes = coreWith(c.tail);
  // Each case runs twice: delivered whole, and in 5-byte pieces so that the 8-byte record headers
  // and 12-byte pairs are split across reads.
  for (size_t piece : {size_t(SIZE_MAX), size_t(5)}) {
    sv_test::MemorySource source(bytes);
    source.maxChunk = piece;
    double values[kStateValueCount] = {};
    StateExtras extras;
    EXPECT_EQ(readState(source, values, &extras), 17);
    // Nothing in a tail may alter the 17 core values.
    for (double v : values) EXPECT_EQ(v, 0.5);
    double bypass = -1.0;
    EXPECT_EQ(extras.get(kParamBypass, &bypass), c.bypassFound);
    if (c.bypassFound) {
      EXPECT_EQ(bypass, c.bypass);
    }
    // The reader reads all trailing records, including unknown and damaged ones, and never asks
    // past the end.
    EXPECT_EQ(source.position, bytes.size()) << "the reader consumes the stream and no more";
  }
}

std::vector<uint8_t> prm1(std::initializer_list<std::pair<uint32_t, double>> pairs, uint32_t extraBytes = 0) {
  std::vector<uint8_t> bytes;
  appendTag(bytes, "Prm1");
  // The length counts 12 bytes per pair (4-byte id + 8-byte double) plus the 0xEE padding. One
  // pair with extraBytes 7 declares 19.
  appendU32(bytes, static_cast<uint32_t>(12 * pairs.size()) + extraBytes);
  for (const auto& pair : pairs) {
    appendU32(bytes, pair.first);
    appendDouble(bytes, pair.second);
  }
  for (uint32_t i = 0; i < extraBytes; ++i) bytes.push_back(0xEE);
  return bytes;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// The declared length and the bytes actually present are given separately, so a record can claim
// more than the stream holds.
std::vector<uint8_t> unknownRecord(uint32_t declared, uint32_t present) {
  std::vector<uint8_t> bytes;
  appendTag(bytes, "Midi");
  appendU32(bytes, declared);
  bytes.insert(bytes.end(), present, 0x7F);
  return bytes;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t drop) {
  // drop must not exceed the size, or the unsigned subtraction wraps.
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// 7.5 clamps to 1.0, and a NaN pair stores nothing. A 7-byte remainder is too short for a pair and
// is ignored. A "Prm1" before a "Midi" record that claims 4000000000 bytes still applies. Cutting
// one byte leaves no whole pair. A record declaring 24 bytes but holding only its 12-byte pair
// applies nothing. A tag plus one length byte, or a lone byte, sets nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateStreamRecords,
    testing::Values(RecordCase{"bypass_on", prm1({{23, 1.0}}), true, 1.0},
                    RecordCase{"bypass_off", prm1({{23, 0.0}}), true, 0.0},
                    RecordCase{"out_of_range_clamped", prm1({{23, 7.5}}), true, 1.0},
                    RecordCase{"not_a_number_skipped", prm1({{23, std::nan("")}}), false, 0.0},
                    RecordCase{"unknown_id_skipped", prm1({{99, 1.0}, {23, 1.0}}), true, 1.0},
                    RecordCase{"later_pair_wins", prm1({{23, 1.0}, {23, 0.0}}), true, 0.0},
                    RecordCase{"trailing_partial_pair_ignored", prm1({{23, 1.0}}, 7), true, 1.0},
                    RecordCase{"unknown_tag_before", joined({unknownRecord(9, 9), prm1({{23, 1.0}})}), true, 1.0},
                    RecordCase{"unknown_tag_empty_payload", joined({unknownRecord(0, 0), prm1({{23, 1.0}})}), true,
                               1.0},
                    RecordCase{"unknown_tag_past_the_end", joined({prm1({{23, 1.0}}), unknownRecord(4000000000u, 3)}),
                               true, 1.0},
                    RecordCase{"own_record_cut_inside_a_pair", cut(prm1({{23, 1.0}}), 1), false, 0.0},
                    RecordCase{"own_record_length_past_the_end", cut(prm1({{23, 1.0}}, 12), 12), false, 0.0},
                    RecordCase{"header_cut_short", std::vector<uint8_t>{'P', 'r', 'm', '1', 12}, false, 0.0},
                    RecordCase{"garbage_byte", std::vector<uint8_t>{0xAB}, false, 0.0}),
    [](const testing::TestParamInfo<RecordCase>& one) { return std::string(one.param.name); });

}  // namespace
