// The processor state stream: exact bytes, short and long streams, clamping.
#include "plugin/shell/state_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/byte_streams.h"
#include "tests/support/case_names.h"

namespace {

std::vector<uint8_t> stateBytes(int32_t version, const std::vector<double>& values) {
  std::vector<uint8_t> bytes(4 + 8 * values.size());
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(version) >> (8 * i));
  for (size_t v = 0; v < values.size(); ++v) {
    uint64_t bits;
    std::memcpy(&bits, &values[v], 8);
    for (int i = 0; i < 8; ++i) bytes[4 + 8 * v + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  }
  return bytes;
}

TEST(StateStream, WritesVersionEightAndSeventeenLittleEndianDoubles) {
  double values[kStateValueCount];
  for (int i = 0; i < kStateValueCount; ++i) values[i] = i / 17.0;
  sv_test::MemorySink sink;
  ASSERT_TRUE(writeState(sink, values));
  ASSERT_EQ(sink.bytes.size(), 140u);
  EXPECT_EQ(sink.bytes, stateBytes(8, std::vector<double>(values, values + kStateValueCount)));
}

TEST(StateStream, RoundTripRestoresEveryValueBitForBit) {
  double written[kStateValueCount];
  for (int i = 0; i < kStateValueCount; ++i) written[i] = std::nextafter(i / 16.0, 0.5);
  sv_test::MemorySink sink;
  writeState(sink, written);
  double read[kStateValueCount] = {};
  sv_test::MemorySource source(sink.bytes);
  EXPECT_EQ(readState(source, read), kStateValueCount);
  EXPECT_EQ(std::memcmp(read, written, sizeof read), 0);
}

TEST(StateStream, AnyVersionReadsTheSameLayout) {
  for (int32_t version : {1, 7, 8, 9, -5}) {
    double values[kStateValueCount] = {};
    sv_test::MemorySource source(stateBytes(version, std::vector<double>(17, 0.25)));
    EXPECT_EQ(readState(source, values), 17) << version;
    EXPECT_EQ(values[16], 0.25) << version;
  }
}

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
  for (double& v : values) v = 0.125;
  sv_test::MemorySource source(bytes);
  EXPECT_EQ(readState(source, values), c.expectedResult);
  for (int i = 0; i < kStateValueCount; ++i) {
    EXPECT_EQ(values[i], i < c.valuesChanged ? 0.75 : 0.125) << "value " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, StateStreamShort,
                         testing::Values(ShortStreamCase{0, -1, 0}, ShortStreamCase{3, -1, 0},
                                         ShortStreamCase{4, 0, 0}, ShortStreamCase{11, 0, 0},
                                         ShortStreamCase{12, 1, 1}, ShortStreamCase{60, 7, 7},
                                         ShortStreamCase{140, 17, 17}),
                         [](const testing::TestParamInfo<ShortStreamCase>& one) {
                           return std::to_string(one.param.byteCount) + "_bytes";
                         });

TEST(StateStream, TrailingBytesAreIgnored) {
  std::vector<double> values(17, 0.5);
  values.push_back(0.9);  // an 18th value
  std::vector<uint8_t> bytes = stateBytes(8, values);
  bytes.push_back(0xAB);
  sv_test::MemorySource source(bytes);
  double read[kStateValueCount] = {};
  EXPECT_EQ(readState(source, read), 17);
  EXPECT_EQ(source.position, 140u) << "reading stops after the 17th value";
}

TEST(StateStream, ClampsOutOfRangeAndSkipsNotANumber) {
  std::vector<double> stored(17, 0.5);
  stored[0] = 1.7;
  stored[1] = -3.0;
  stored[2] = std::nan("");
  stored[3] = -INFINITY;
  double values[kStateValueCount];
  for (double& v : values) v = 0.3;
  sv_test::MemorySource source(stateBytes(8, stored));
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
  source.maxChunk = 3;
  double read[kStateValueCount] = {};
  EXPECT_EQ(readState(source, read), 17);
  EXPECT_EQ(std::memcmp(read, written, sizeof read), 0);
}

}  // namespace
