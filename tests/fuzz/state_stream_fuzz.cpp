// The processor state stream: any bytes, delivered in pieces of any size as a
// host's stream may, never put a value outside 0..1 (or NaN) into the
// settings or the records after them, and are never read beyond their end; a
// written state reads back bit for bit, records included.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fuzz_input.h"
#include "plugin/shell/params.h"
#include "plugin/shell/state_stream.h"

using namespace sv;

namespace {

// A stream that hands out at most `piece` bytes per read (piece 0: all asked).
class PiecewiseSource : public ByteSource {
 public:
  PiecewiseSource(const std::uint8_t* data, std::size_t size, int32_t piece) : data_(data), size_(size), piece_(piece) {}
  int32_t read(void* dst, int32_t bytes) override {
    if (bytes <= 0) return 0;
    std::size_t n = std::min(std::size_t(bytes), size_ - at_);
    if (piece_ > 0) n = std::min(n, std::size_t(piece_));
    std::memcpy(dst, data_ + at_, n);
    at_ += n;
    return int32_t(n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  int32_t piece_;
};

class BufferSink : public ByteSink {
 public:
  int32_t write(const void* src, int32_t bytes) override {
    if (bytes < 0 || std::size_t(bytes) > sizeof buffer - used) return 0;
    std::memcpy(buffer + used, src, std::size_t(bytes));
    used += std::size_t(bytes);
    return bytes;
  }
  std::uint8_t buffer[kStateWrittenBytes] = {};
  std::size_t used = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // First byte: the piece size of the stream's reads (0 = whole reads).
  const int32_t piece = data[0] % 9;
  double values[kStateValueCount];
  for (int32_t id = 0; id < kStateValueCount; ++id) values[id] = defaultNormalized(id);
  PiecewiseSource source(data + 1, size - 1, piece);
  StateExtras extras;
  const int32_t read = readState(source, values, &extras);
  svfuzz::check(read >= -1 && read <= kStateValueCount, "readState result in -1..17", read);
  for (double v : values) svfuzz::check(v >= 0.0 && v <= 1.0, "state value within 0..1", v);
  for (int32_t i = 0; i < kStateExtraCount; ++i) {
    svfuzz::check(extras.values[i] >= 0.0 && extras.values[i] <= 1.0, "extra value within 0..1", extras.values[i]);
    svfuzz::check(extras.present[i] || extras.values[i] == 0.0, "an absent extra value keeps the caller's");
  }

  BufferSink sink;
  svfuzz::check(writeState(sink, values, &extras) && sink.used == std::size_t(kStateWrittenBytes),
                "state written whole");
  double again[kStateValueCount] = {};
  StateExtras extrasAgain;
  PiecewiseSource back(sink.buffer, sink.used, piece);
  svfuzz::check(readState(back, again, &extrasAgain) == kStateValueCount, "written state reads 17 values");
  svfuzz::check(std::memcmp(values, again, sizeof values) == 0, "state round trip bit for bit");
  for (int32_t i = 0; i < kStateExtraCount; ++i) {
    svfuzz::check(extrasAgain.present[i], "every written extra value reads back");
    svfuzz::check(std::memcmp(&extras.values[i], &extrasAgain.values[i], sizeof(double)) == 0,
                  "extra value round trip bit for bit");
  }
  return 0;
}
