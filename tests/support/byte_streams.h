#pragma once
// In-memory byte streams for state-stream tests.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plugin/shell/state_stream.h"

namespace sv_test {

class MemorySource : public sv::ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> data) : bytes(std::move(data)) {}
  int32_t read(void* dst, int32_t count) override {
    const size_t left = bytes.size() - position;
    const size_t n = std::min({left, static_cast<size_t>(count), maxChunk});
    if (n == 0) return 0;
    std::memcpy(dst, bytes.data() + position, n);
    position += n;
    return static_cast<int32_t>(n);
  }
  std::vector<uint8_t> bytes;
  size_t position = 0;
  size_t maxChunk = SIZE_MAX;  // lower it to deliver in pieces, as some host streams do
};

class MemorySink : public sv::ByteSink {
 public:
  int32_t write(const void* src, int32_t count) override {
    const auto* p = static_cast<const uint8_t*>(src);
    bytes.insert(bytes.end(), p, p + count);
    return count;
  }
  std::vector<uint8_t> bytes;
};

}  // namespace sv_test
