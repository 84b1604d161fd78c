/*
 * Turns the processor state into bytes and back: a version word, 17 doubles, then tagged records,
 * of which only "Prm1" is parsed. writeState builds the whole state in one stack buffer and hands
 * it to the sink through writeFully. readState pulls bytes through readFully, which loops over
 * partial deliveries, and reads records only once all 17 values have arrived. Extra values pass
 * through StateExtras, which maps each id to its slot in kStateExtraIds.
 */
#include "plugin/shell/state_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sv {

namespace {

// Reads exactly `bytes` bytes, tolerating streams that deliver in pieces.
bool readFully(ByteSource& source, uint8_t* dst, int32_t bytes) {
  int32_t done = 0;
  while (done < bytes) {
    const int32_t got = source.read(dst + done, bytes - done);
    // A read of zero or less means end or failure; dst may then be partly filled, and callers
    // treat it as a cut-off stream.
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

bool writeFully(ByteSink& sink, const uint8_t* src, int32_t bytes) {
  int32_t done = 0;
  while (done < bytes) {
    const int32_t put = sink.write(src + done, bytes - done);
    // A sink that accepts nothing ends the loop instead of spinning forever.
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

void storeLittleEndian(uint64_t bits, uint8_t* out, int32_t bytes) {
  // Byte i holds bits 8i..8i+7, so 0x0102 stored in two bytes becomes {0x02, 0x01} whatever the
  // host's byte order.
  for (int32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t loadLittleEndian(const uint8_t* in, int32_t bytes) {
  uint64_t bits = 0;
  for (int32_t i = 0; i < bytes; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return bits;
}

void storeDouble(double value, uint8_t* out) {
  uint64_t bits = 0;
  // memcpy carries the double's bit pattern into an integer without breaking aliasing rules.
  std::memcpy(&bits, &value, sizeof bits);
  storeLittleEndian(bits, out, 8);
}

double loadDouble(const uint8_t* in) {
  const uint64_t bits = loadLittleEndian(in, 8);
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

constexpr uint8_t kExtraParamsTag[4] = {'P', 'r', 'm', '1'};

// Reads and drops `bytes` bytes; false when the stream ended first.
bool skipBytes(ByteSource& source, uint32_t bytes) {
  uint8_t scratch[256];
  while (bytes > 0) {
    // At most 256 bytes per piece, so any payload length needs no allocation; for example, 600
    // bytes are read as 256, 256 and 88.
    const auto piece = static_cast<int32_t>(std::min<uint32_t>(bytes, sizeof scratch));
    if (!readFully(source, scratch, piece)) return false;
    bytes -= static_cast<uint32_t>(piece);
  }
  return true;
}

// The pairs of a "Prm1" payload of `length` bytes, into a copy of extras that
// is kept only when the whole payload arrived. False when the stream ended.
bool readExtraParams(ByteSource& source, uint32_t length, StateExtras& extras) {
  StateExtras taken = extras;
  uint32_t left = length;
  // With a length of 26, two pairs (24 bytes) are parsed, and the 2 trailing bytes are skipped
  // below.
  while (left >= static_cast<uint32_t>(kStateExtraPairBytes)) {
    uint8_t pair[kStateExtraPairBytes];
    if (!readFully(source, pair, kStateExtraPairBytes)) return false;
    left -= static_cast<uint32_t>(kStateExtraPairBytes);
    const auto id = static_cast<int32_t>(static_cast<uint32_t>(loadLittleEndian(pair, 4)));
    const double value = loadDouble(pair + 4);
    // NaN values are dropped, and set() ignores ids that are not kept.
    if (!std::isnan(value)) taken.set(id, std::clamp(value, 0.0, 1.0));
  }
  if (!skipBytes(source, left)) return false;
  extras = taken;
  return true;
}

void readRecords(ByteSource& source, StateExtras& extras) {
  for (;;) {
    uint8_t header[kStateRecordHeaderBytes];
    if (!readFully(source, header, kStateRecordHeaderBytes)) return;
    const auto length = static_cast<uint32_t>(loadLittleEndian(header + 4, 4));
    const bool known = std::memcmp(header, kExtraParamsTag, sizeof kExtraParamsTag) == 0;
    // An unknown payload is skipped whole, so the next header starts at the right byte.
    const bool complete = known ? readExtraParams(source, length, extras) : skipBytes(source, length);
    if (!complete) return;
  }
}

}  // namespace

int32_t StateExtras::indexOf(int32_t id) {
  for (int32_t i = 0; i < kStateExtraCount; ++i)
    if (kStateExtraIds[i] == id) return i;
  return -1;
}

void StateExtras::set(int32_t id, double value) {
  const int32_t index = indexOf(id);
  if (index < 0) return;
  values[index] = value;
  present[index] = true;
}

bool StateExtras::get(int32_t id, double* value) const {
  const int32_t index = indexOf(id);
  if (index < 0 || !present[index]) return false;
  *value = values[index];
  return true;
}

bool writeState(ByteSink& sink, const double values[kStateValueCount], const StateExtras* extras) {
  uint8_t bytes[kStateWrittenBytes];
  storeLittleEndian(static_cast<uint32_t>(kStateVersion), bytes, 4);
  for (int32_t i = 0; i < kStateValueCount; ++i) storeDouble(values[i], bytes + 4 + 8 * i);
  // Without extras, only the 140-byte core leaves the buffer.
  if (extras == nullptr) return writeFully(sink, bytes, kStateBytes);
  uint8_t* record = bytes + kStateBytes;
  std::memcpy(record, kExtraParamsTag, sizeof kExtraParamsTag);
  // The length always covers every kept pair: 2 × 12 = 24 bytes, giving 140 + 8 + 24 = 172 bytes
  // in all.
  storeLittleEndian(static_cast<uint32_t>(kStateExtraPairBytes * kStateExtraCount), record + 4, 4);
  uint8_t* pair = record + kStateRecordHeaderBytes;
  for (int32_t i = 0; i < kStateExtraCount; ++i, pair += kStateExtraPairBytes) {
    storeLittleEndian(static_cast<uint32_t>(kStateExtraIds[i]), pair, 4);
    storeDouble(extras->values[i], pair + 4);
  }
  return writeFully(sink, bytes, kStateWrittenBytes);
}

int32_t readState(ByteSource& source, double values[kStateValueCount], StateExtras* extras) {
  uint8_t versionBytes[4];
  if (!readFully(source, versionBytes, 4)) return -1;
  int32_t count = 0;
  while (count < kStateValueCount) {
    uint8_t valueBytes[8];
    if (!readFully(source, valueBytes, 8)) break;
    const double value = loadDouble(valueBytes);
    if (!std::isnan(value)) values[count] = std::clamp(value, 0.0, 1.0);
    // The count grows for a skipped NaN too, so that slot still counts as read.
    ++count;
  }
  if (extras != nullptr && count == kStateValueCount) readRecords(source, *extras);
  return count;
}

}  // namespace sv
