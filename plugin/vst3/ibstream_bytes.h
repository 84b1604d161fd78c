#pragma once
// The host's IBStream seen as the state stream's sv::ByteSource / sv::ByteSink. The
// stream is borrowed, not referenced: the adapters live for one call only.
#include "plugin/shell/state_stream.h"
#include "pluginterfaces/base/ibstream.h"

class IBStreamSource : public sv::ByteSource {
 public:
  explicit IBStreamSource(Steinberg::IBStream& stream) : stream_(stream) {}
  int32_t read(void* dst, int32_t bytes) override;

 private:
  Steinberg::IBStream& stream_;
};

class IBStreamSink : public sv::ByteSink {
 public:
  explicit IBStreamSink(Steinberg::IBStream& stream) : stream_(stream) {}
  int32_t write(const void* src, int32_t bytes) override;

 private:
  Steinberg::IBStream& stream_;
};
