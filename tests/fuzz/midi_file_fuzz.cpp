// The renderer's MIDI file reader: any bytes give either an error line or a
// list of note events in time order with every field in MIDI's ranges, and
// neither our chunk check nor the library behind it reads past the input.
// The library is not built with the sanitizers, so the input is placed to
// end exactly at an inaccessible page: a read past its end faults even
// there.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "tools/render/midi_file.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kMaxNote = 127;
constexpr int kMaxChannel = 15;

// A copy of the input whose last byte is the last of a readable page, with
// a page that cannot be read right after it.
class GuardedCopy {
 public:
  GuardedCopy(const std::uint8_t* data, std::size_t size) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (size + page - 1) / page;
    mappedBytes_ = (dataPages + 1) * page;
    void* map = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) svfuzz::fail("mmap failed");
    mapped_ = static_cast<std::uint8_t*>(map);
    if (mprotect(mapped_ + dataPages * page, page, PROT_NONE) != 0) svfuzz::fail("mprotect failed");
    bytes_ = mapped_ + dataPages * page - size;
    if (size > 0) std::memcpy(bytes_, data, size);
  }
  ~GuardedCopy() { munmap(mapped_, mappedBytes_); }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  const std::uint8_t* bytes() const { return bytes_; }

 private:
  std::uint8_t* mapped_ = nullptr;
  std::size_t mappedBytes_ = 0;
  std::uint8_t* bytes_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const GuardedCopy copy(data, size);
  std::vector<TimedNoteEvent> events;
  std::string error;
  if (!readMidiNotesFromBytes(copy.bytes(), size, kSampleRate, &events, &error)) {
    if (error.empty()) svfuzz::fail("a refused file gave no error line");
    if (!events.empty()) svfuzz::fail("a refused file left events behind");
    return 0;
  }
  for (std::size_t k = 0; k < events.size(); ++k) {
    const TimedNoteEvent& timed = events[k];
    if (timed.sample < 0) svfuzz::fail("an event before the start");
    if (k > 0 && timed.sample < events[k - 1].sample) svfuzz::fail("events out of time order");
    if (timed.event.note > kMaxNote || timed.event.velocity > kMaxNote || timed.event.channel > kMaxChannel)
      svfuzz::fail("an event field outside MIDI's range");
  }
  return 0;
}
