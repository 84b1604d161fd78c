/*
 * Reads and writes audio files through libsndfile. AudioReader::open checks the path, opens it,
 * then refuses any container other than WAV, AIFF or FLAC, any sample type other than 16/24/32-bit
 * PCM, float or double, any rate outside kMinFileSampleRate..kMaxFileSampleRate and a file without
 * channels; info_ is filled only once every check passes. AtomicAudioWriter is used as open,
 * write, then commit: open reserves a temporary file beside the destination with
 * createTemporaryFileBeside and has sf_open write into it, and commit closes it and renames it
 * with moveIntoPlace. discard, which the destructor also runs, closes any handle and deletes any
 * temporary file still recorded.
 */
#include "tools/render/audio_file.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/render/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Only the container bits of the libsndfile format count; WAVEX and RF64 are reported as WAV, and
// null means a container open refuses.
const char* containerName(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      return "WAV";
    case SF_FORMAT_AIFF:
      return "AIFF";
    case SF_FORMAT_FLAC:
      return "FLAC";
    default:
      return nullptr;
  }
}

// Only the sample-encoding bits count here; the container has already been checked by
// containerName.
bool isSupportedSampleType(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return true;
    default:
      return false;
  }
}

// sfInfo.samplerate is an int, so this prints whole numbers, e.g. 96000 as "96000 Hz".
std::string formatRate(double rate) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g Hz", rate);
  return buffer;
}

}  // namespace

AudioReader::~AudioReader() {
  if (file_ != nullptr) sf_close(file_);
}

bool AudioReader::open(const std::string& path, std::string* error) {
  std::error_code code;
  if (!fs::exists(path, code)) {
    *error = path + ": no such file";
    return false;
  }
  if (fs::is_directory(path, code)) {
    *error = path + ": is a folder, not an audio file";
    return false;
  }
  SF_INFO sfInfo{};
  // With a null handle, sf_strerror reports why this failed sf_open failed.
  file_ = sf_open(path.c_str(), SFM_READ, &sfInfo);
  if (file_ == nullptr) {
    *error = path + ": cannot read (" + sf_strerror(nullptr) + ")";
    return false;
  }
  // Once sf_open has succeeded, a later refusal leaves file_ open; the destructor closes it.
  const char* container = containerName(sfInfo.format);
  if (container == nullptr) {
    *error = path + ": unsupported format (read WAV, AIFF or FLAC)";
    return false;
  }
  if (!isSupportedSampleType(sfInfo.format)) {
    *error = path + ": unsupported sample type in " + container + " (read 16/24/32-bit PCM or float)";
    return false;
  }
  // A rate such as 4000 is refused and 44100 accepted; both bounds are inclusive.
  const double rate = sfInfo.samplerate;
  if (rate < kMinFileSampleRate || rate > kMaxFileSampleRate) {
    *error = path + ": unsupported sample rate " + formatRate(rate) + " (read 8000 to 192000 Hz)";
    return false;
  }
  if (sfInfo.channels < 1) {
    *error = path + ": no audio channels";
    return false;
  }
  // Written only after all checks, so a refused file leaves info_ as it was.
  info_.sampleRate = rate;
  info_.channels = sfInfo.channels;
  info_.frames = sfInfo.frames;
  return true;
}

int64_t AudioReader::read(float* interleaved, int64_t frames) {
  // read counts frames, not samples: the buffer must hold frames times info().channels floats.
  if (file_ == nullptr || frames <= 0) return 0;
  return sf_readf_float(file_, interleaved, frames);
}

AtomicAudioWriter::~AtomicAudioWriter() { discard(); }

void AtomicAudioWriter::discard() {
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
  if (!temporaryPath_.empty()) {
    std::error_code ignored;
    fs::remove(temporaryPath_, ignored);
    temporaryPath_.clear();
  }
}

bool AtomicAudioWriter::open(const std::string& destination, OutputFormat format, double sampleRate,
                             int32_t channels, std::string* error) {
  // Discarding first means a second open drops the previous temporary file instead of leaving it
  // behind.
  discard();
  destination_ = destination;
  temporaryPath_ = createTemporaryFileBeside(destination, error);
  if (temporaryPath_.empty()) return false;
  SF_INFO sfInfo{};
  // libsndfile takes an integer rate, so a fractional rate is truncated, e.g. 44100.7 becomes
  // 44100.
  sfInfo.samplerate = static_cast<int>(sampleRate);
  sfInfo.channels = channels;
  switch (format) {
    case OutputFormat::Wav:
      sfInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
      break;
    case OutputFormat::Aiff:
      sfInfo.format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
      break;
    case OutputFormat::Flac:
      // FLAC is stored as 24-bit PCM, which is why clipping is turned on below.
      sfInfo.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
      break;
  }
  // Opens the empty file that createTemporaryFileBeside has already created, so its name is
  // reserved before anything is written.
  file_ = sf_open(temporaryPath_.c_str(), SFM_WRITE, &sfInfo);
  if (file_ == nullptr) {
    *error = destination + ": cannot write (" + sf_strerror(nullptr) + ")";
    // sf_open may have created the file before failing.
    discard();
    return false;
  }
  // Integer output: samples beyond full scale are clipped, never wrapped
  // round to the other sign.
  if (format == OutputFormat::Flac) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool AtomicAudioWriter::write(const float* interleaved, int64_t frames, std::string* error) {
  // Zero frames succeed without touching the file, even when nothing is open.
  if (frames <= 0) return true;
  if (file_ == nullptr || sf_writef_float(file_, interleaved, frames) != frames) {
    *error = destination_ + ": write failed (" + (file_ != nullptr ? sf_strerror(file_) : "not open") + ")";
    return false;
  }
  return true;
}

bool AtomicAudioWriter::commit(std::string* error) {
  if (file_ == nullptr) {
    *error = destination_ + ": nothing to commit";
    return false;
  }
  // sf_close finishes the file's headers, so a failure here means the file may be incomplete; it
  // is deleted instead of moved.
  const int closeResult = sf_close(file_);
  file_ = nullptr;
  if (closeResult != 0) {
    *error = destination_ + ": write failed (" + sf_error_number(closeResult) + ")";
    discard();
    return false;
  }
  // moveIntoPlace removes the temporary file itself when the rename fails, so only the path is
  // forgotten here.
  if (!moveIntoPlace(temporaryPath_, destination_, error)) {
    temporaryPath_.clear();
    return false;
  }
  // After the rename the temporary name is the destination, so the path is cleared to keep discard
  // from deleting the finished file.
  temporaryPath_.clear();
  return true;
}
