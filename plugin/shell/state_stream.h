#pragma once
// The processor's state stream: what the host stores in a project for the
// plug-in. Layout, little-endian throughout:
//   offset 0   int32  version (written as 8; every version is read alike)
//   offset 4   17 IEEE-754 doubles, the normalised values of ids 0..16
// That core is 140 bytes. Readers that know only the core ignore whatever
// follows it, so everything newer goes after it as tagged records:
//   4 bytes   tag, four ASCII letters
//   uint32    payload length in bytes
//   payload
// A reader skips a record whose tag it does not know and drops a record whose
// payload runs past the end of the stream; it never asks the stream for more
// than a record says it holds. A tag names one payload layout for good: a
// layout that changes gets a new tag, so the tag is the record's version.
//
// Records written today:
//   "Prm1"  values of parameters beyond the 17, as (uint32 id, double
//           normalised value) pairs of 12 bytes; ids the reader does not keep
//           are skipped, and a trailing partial pair is ignored.
//
// The functions work over two tiny byte-stream interfaces so that the VST 3
// stream, a memory buffer or a test fixture can all be used. No allocation.
#include <cstdint>

#include "plugin/shell/host_params.h"

namespace sv {

constexpr int32_t kStateVersion = 8;
constexpr int32_t kStateValueCount = 17;
constexpr int32_t kStateBytes = 4 + 8 * kStateValueCount;

// The parameters beyond the 17 that the state keeps, in the order written.
// The host's bypass switch is one: hosts restore a plug-in bypassed through
// its own switch from the plug-in's state on project reload and undo. "MIDI
// Notes" is the other: a project that was corrected from MIDI must be again.
constexpr int32_t kStateExtraIds[] = {kParamBypass, kParamMidiNotes};
constexpr int32_t kStateExtraCount = static_cast<int32_t>(sizeof kStateExtraIds / sizeof kStateExtraIds[0]);
// Bytes of one extra-parameter pair, of a record header, and of a whole
// state as writeState() writes it with every extra value.
constexpr int32_t kStateExtraPairBytes = 4 + 8;
constexpr int32_t kStateRecordHeaderBytes = 4 + 4;
constexpr int32_t kStateWrittenBytes = kStateBytes + kStateRecordHeaderBytes + kStateExtraPairBytes * kStateExtraCount;

// Values of the kept extra parameters, by their index in kStateExtraIds.
struct StateExtras {
  double values[kStateExtraCount] = {};
  // Whether a stream carried the value (always true for what is written).
  bool present[kStateExtraCount] = {};

  // Index of `id` in kStateExtraIds, or -1.
  static int32_t indexOf(int32_t id);
  // Stores a value for a kept id (others are ignored) and marks it present.
  void set(int32_t id, double value);
  // The value of a kept id when present; false otherwise.
  bool get(int32_t id, double* value) const;
};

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

// Writes the version and the 17 values, then, when extras is given, one
// "Prm1" record with every kept extra value (present or not). Returns false
// when the sink refused any byte (callers at the host boundary may still
// report success).
bool writeState(ByteSink& sink, const double values[kStateValueCount], const StateExtras* extras = nullptr);

// Reads a state into values. Returns -1 when not even the version could be
// read (values untouched); otherwise the number of values read (0..17): values
// beyond a short stream keep what the caller had. Each value read is clamped
// to 0..1; a value that is not a number is skipped (its slot keeps the
// caller's value) so a damaged stream cannot put NaN into the settings.
// When extras is given and all 17 values were read, the records after them
// are read too: each kept extra value found is clamped and stored in extras
// and marked present; the rest of extras stays as the caller had it.
int32_t readState(ByteSource& source, double values[kStateValueCount], StateExtras* extras = nullptr);

}  // namespace sv
