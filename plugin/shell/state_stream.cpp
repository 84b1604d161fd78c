#include "plugin/shell/state_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads exactly `bytes` bytes, tolerating streams that deliver in pieces.
bool readFully(ByteSource& source, uint8_t* dst, int32_t bytes) {
  int32_t done = 0;
  while (done < bytes) {
    const int32_t got = source.read(dst + done, bytes - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

bool writeFully(ByteSink& sink, const uint8_t* src, int32_t bytes) {
  int32_t done = 0;
  while (done < bytes) {
    const int32_t put = sink.write(src + done, bytes - done);
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

void storeLittleEndian(uint64_t bits, uint8_t* out, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t loadLittleEndian(const uint8_t* in, int32_t bytes) {
  uint64_t bits = 0;
  for (int32_t i = 0; i < bytes; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return bits;
}

}  // namespace

bool writeState(ByteSink& sink, const double values[kStateValueCount]) {
  uint8_t bytes[kStateBytes];
  storeLittleEndian(static_cast<uint32_t>(kStateVersion), bytes, 4);
  for (int32_t i = 0; i < kStateValueCount; ++i) {
    uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    storeLittleEndian(bits, bytes + 4 + 8 * i, 8);
  }
  return writeFully(sink, bytes, kStateBytes);
}

int32_t readState(ByteSource& source, double values[kStateValueCount]) {
  uint8_t versionBytes[4];
  if (!readFully(source, versionBytes, 4)) return -1;
  int32_t count = 0;
  while (count < kStateValueCount) {
    uint8_t valueBytes[8];
    if (!readFully(source, valueBytes, 8)) break;
    const uint64_t bits = loadLittleEndian(valueBytes, 8);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isnan(value)) values[count] = std::clamp(value, 0.0, 1.0);
    ++count;
  }
  return count;
}
