#pragma once
// Audio file access for the renderer, through libsndfile.
//
// AudioReader accepts WAV, AIFF and FLAC with 16/24/32-bit PCM or float
// samples at 8 to 192 kHz and any channel count, and hands out interleaved
// floats (PCM scaled to -1..1).
//
// AtomicAudioWriter writes 32-bit float WAV or AIFF, or 24-bit FLAC (clipped
// at full scale), into a hidden temporary file in the destination's folder
// and renames it over the destination only in commit(); a writer destroyed
// without commit() removes its temporary file, so a failed run never leaves
// a half-written or misnamed file behind. A destination whose folder does
// not exist is refused with a message naming that folder.
//
// Offline tool code: allocates and does I/O freely; errors come back as one
// line of text.
#include <cstdint>
#include <string>

#include "tools/render/render_options.h"

struct sf_private_tag;  // libsndfile's SNDFILE

constexpr double kMinFileSampleRate = 8000.0;
constexpr double kMaxFileSampleRate = 192000.0;

struct AudioFileInfo {
  double sampleRate = 0.0;
  int32_t channels = 0;
  int64_t frames = 0;
};

class AudioReader {
 public:
  AudioReader() = default;
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  bool open(const std::string& path, std::string* error);
  const AudioFileInfo& info() const { return info_; }
  // Reads up to `frames` frames; returns how many arrived (fewer only at the
  // end of the file or on a read error).
  int64_t read(float* interleaved, int64_t frames);

 private:
  sf_private_tag* file_ = nullptr;
  AudioFileInfo info_;
};

class AtomicAudioWriter {
 public:
  AtomicAudioWriter() = default;
  ~AtomicAudioWriter();
  AtomicAudioWriter(const AtomicAudioWriter&) = delete;
  AtomicAudioWriter& operator=(const AtomicAudioWriter&) = delete;

  bool open(const std::string& destination, OutputFormat format, double sampleRate, int32_t channels,
            std::string* error);
  bool write(const float* interleaved, int64_t frames, std::string* error);
  // Closes the temporary file and moves it onto the destination.
  bool commit(std::string* error);
  const std::string& temporaryPath() const { return temporaryPath_; }

 private:
  void discard();

  sf_private_tag* file_ = nullptr;
  std::string destination_;
  std::string temporaryPath_;
};
