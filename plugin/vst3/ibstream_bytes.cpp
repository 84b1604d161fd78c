#include "plugin/vst3/ibstream_bytes.h"

using namespace Steinberg;

int32_t IBStreamSource::read(void* dst, int32_t bytes) {
  int32 got = 0;
  if (stream_.read(dst, bytes, &got) != kResultOk || got < 0) return 0;
  return got > bytes ? bytes : got;
}

int32_t IBStreamSink::write(const void* src, int32_t bytes) {
  int32 put = 0;
  // The interface takes a non-const buffer but only reads it.
  if (stream_.write(const_cast<void*>(src), bytes, &put) != kResultOk || put < 0) return 0;
  return put > bytes ? bytes : put;
}
