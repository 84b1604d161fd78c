#pragma once
// The processor's state stream: what the host stores in a project for the
// plug-in. Layout, little-endian throughout:
//   offset 0   int32  version (written as 8; every version is read alike)
//   offset 4   17 IEEE-754 doubles, the normalised values of ids 0..16
// 140 bytes in all. Output parameters are not part of it.
//
// The functions work over two tiny byte-stream interfaces so that the VST 3
// stream, a memory buffer or a test fixture can all be used. No allocation.
#include <cstdint>

constexpr int32_t kStateVersion = 8;
constexpr int32_t kStateValueCount = 17;
constexpr int32_t kStateBytes = 4 + 8 * kStateValueCount;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `bytes` bytes into dst; returns how many arrived (0 at the end
  // of the stream or on failure).
  virtual int32_t read(void* dst, int32_t bytes) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes `bytes` bytes; returns how many were accepted.
  virtual int32_t write(const void* src, int32_t bytes) = 0;
};

// Writes the version and the 17 values. Returns false when the sink refused
// any byte (callers at the host boundary may still report success).
bool writeState(ByteSink& sink, const double values[kStateValueCount]);

// Reads a state into values. Returns -1 when not even the version could be
// read (values untouched); otherwise the number of values read (0..17): values
// beyond a short stream keep what the caller had. Each value read is clamped
// to 0..1; a value that is not a number is skipped (its slot keeps the
// caller's value) so a damaged stream cannot put NaN into the settings.
// Bytes after the 17th value are ignored.
int32_t readState(ByteSource& source, double values[kStateValueCount]);
