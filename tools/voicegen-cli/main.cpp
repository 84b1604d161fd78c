// sovrita-voicegen: renders the synthetic singing phrase into a mono 24-bit
// WAV file, for demos and for listening to what the corrector is fed.
#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "plugin/shell/params.h"
#include "voicegen/voice_phrase.h"

using namespace sv;

namespace {

constexpr const char* kProgram = "sovrita-voicegen";

struct NumericOption {
  const char* flag;
  double min;
  double max;
  const char* unit;
  bool integer;
};

constexpr NumericOption kRateOption = {"--rate", 8000.0, 192000.0, "Hz", true};
constexpr NumericOption kSecondsOption = {"--seconds", 0.1, 600.0, "s", false};
// The upper bound is the largest uint32_t, so a value that passes this check survives the cast to
// options.seed unchanged.
constexpr NumericOption kSeedOption = {"--seed", 0.0, 4294967295.0, "", true};
constexpr NumericOption kOffPitchOption = {"--off-pitch", 0.0, 100.0, "cents", false};
constexpr NumericOption kVibratoOption = {"--vibrato", 0.0, 200.0, "cents", false};
constexpr NumericOption kLevelOption = {"--level", 0.01, 1.0, "(peak, 1 = full scale)", false};

constexpr const char* kUsage = R"(Usage: sovrita-voicegen OUT.wav [options]

Writes a synthetic sung phrase (a major-scale melody in KEY with off-pitch
notes, vibrato, glides, consonants and breaths) as a mono 24-bit WAV file.

Options:
  --rate HZ             sample rate, 8000 to 192000 (default 44100)
  --seconds S           length, 0.1 to 600 (default 8)
  --seed N              variation of the performance, 0 to 4294967295 (default 1)
  --off-pitch C         largest per-note detune in cents, 0 to 100 (default 35)
  --vibrato C           vibrato depth in cents, 0 to 200 (default 30)
  --key NAME            C, C#, D, D#, E, F, F#, G, G#, A, A#, B or a flat such
                        as Bb (default C)
  --level X             peak amplitude, 0.01 to 1 (default 0.3)
  --help                this text
)";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  std::exit(1);
}

// Ten significant digits print the bounds exactly in messages, e.g. 4294967295 and 0.1.
std::string formatNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

double parseNumber(const NumericOption& option, const char* text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // The whole text must parse. "12abc" stops at 'a', "1e999" sets ERANGE, and "inf" or "nan" parse
  // but are not finite, so all three are rejected.
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
    fail(std::string(option.flag) + " " + text + ": not a number");
  }
  // This checks the parsed value, not its spelling, so "4.41e4" and "44100.0" pass as whole
  // numbers while "44100.5" fails.
  if (option.integer && v != std::floor(v)) {
    fail(std::string(option.flag) + " " + text + ": not a whole number");
  }
  if (v < option.min || v > option.max) {
    // Seed has an empty unit, so its message ends "0 to 4294967295" with no trailing space.
    fail(std::string(option.flag) + " " + text + ": out of range " + formatNumber(option.min) +
         " to " + formatNumber(option.max) + (option.unit[0] ? " " : "") + option.unit);
  }
  return v;
}

// The key reader of the plug-in's own Key parameter, so that a name means the
// same key here: sharps and flats, '#'/'b' or the music signs, any case.
int32_t parseKey(const char* text) {
  const char* end = nullptr;
  const int32_t key = parseKeyName(text, &end);
  // A negative result means no key name was recognised. Text left after the recognised name, as in
  // "Cx", is also refused.
  if (key < 0 || *end != '\0') {
    fail(std::string("--key ") + text + ": unknown key (use C, C#, D, D#, E, F, F#, G, G#, A, A# or B; flats such as Bb also)");
  }
  return key;
}

bool hasWavExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The cast to unsigned char keeps tolower defined for bytes above 127. Lowering the case lets
  // "OUT.WAV" pass as well.
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext == ".wav";
}

// Writes to a neighbour file first so a failed run never leaves a partial OUT.
void writeWav(const std::filesystem::path& outPath, const std::vector<float>& samples,
              int32_t sampleRateHz) {
  // The partial file sits beside the target, e.g. "take.wav.partial", so the final rename never
  // leaves that directory.
  std::filesystem::path partial = outPath;
  partial += ".partial";
  SF_INFO info = {};
  info.samplerate = sampleRateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  // With a null handle, sf_strerror reports the error of the failed sf_open.
  SNDFILE* file = sf_open(partial.string().c_str(), SFM_WRITE, &info);
  if (file == nullptr) fail("cannot write " + outPath.string() + ": " + sf_strerror(nullptr));
  const sf_count_t count = static_cast<sf_count_t>(samples.size());
  const sf_count_t written = sf_write_float(file, samples.data(), count);
  // The file is closed before the check so the handle is released even on failure. A close error
  // counts as a failed write, since buffered data may not have reached the disk.
  const int closed = sf_close(file);
  std::error_code ignored;
  if (written != count || closed != 0) {
    std::filesystem::remove(partial, ignored);
    fail("cannot write " + outPath.string() + ": write failed");
  }
  std::error_code error;
  // The rename happens only after a complete write. On failure the partial file is removed, so
  // neither a half-written output nor a leftover ".partial" remains.
  std::filesystem::rename(partial, outPath, error);
  if (error) {
    std::filesystem::remove(partial, ignored);
    fail("cannot write " + outPath.string() + ": " + error.message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  VoicePhraseOptions options;
  const char* outPath = nullptr;
  // Options and the output path may come in any order. A repeated flag simply overwrites the
  // earlier value, so "--seed 3 --seed 5" renders seed 5.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help is answered as soon as it is reached, but only if no earlier argument has already
    // failed: "--bogus --help" exits with the unknown-option error.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // A lone "-" is not an option here and falls through to be taken as the output path.
    if (arg.size() > 1 && arg[0] == '-') {
      const bool known = arg == kRateOption.flag || arg == kSecondsOption.flag ||
                         arg == kSeedOption.flag || arg == kOffPitchOption.flag ||
                         arg == kVibratoOption.flag || arg == kLevelOption.flag || arg == "--key";
      if (!known) fail("unknown option " + arg + " (see --help)");
      // The value is taken from the next argument without checking for a leading dash. So "--seed
      // -1" reaches parseNumber and is rejected as out of range, not reported as a missing value.
      if (i + 1 >= argc) fail(arg + " needs a value");
      const char* value = argv[++i];
      if (arg == kRateOption.flag) {
        options.sampleRate = parseNumber(kRateOption, value);
      } else if (arg == kSecondsOption.flag) {
        options.lengthSeconds = parseNumber(kSecondsOption, value);
      } else if (arg == kSeedOption.flag) {
        options.seed = static_cast<uint32_t>(parseNumber(kSeedOption, value));
      } else if (arg == kOffPitchOption.flag) {
        options.offPitchCents = static_cast<float>(parseNumber(kOffPitchOption, value));
      } else if (arg == kVibratoOption.flag) {
        options.vibratoCents = static_cast<float>(parseNumber(kVibratoOption, value));
      } else if (arg == kLevelOption.flag) {
        options.level = static_cast<float>(parseNumber(kLevelOption, value));
      } else {
        options.key = parseKey(value);
      }
    } else if (outPath == nullptr) {
      outPath = argv[i];
    } else {
      fail("unexpected argument " + arg + " (only OUT.wav is positional)");
    }
  }
  if (outPath == nullptr) fail("missing OUT.wav (see --help)");
  // The extension is checked before rendering, so a wrong name fails at once instead of after up
  // to 600 s of synthesis.
  if (!hasWavExtension(outPath)) fail(std::string(outPath) + ": the output must be a .wav file");

  VoicePhrase phrase;
  // Any std::exception from rendering, such as a rejected sample rate or length, becomes the usual
  // one-line error and exit status 1.
  try {
    phrase = renderVoicePhrase(options);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  // The rate was set as a whole number through --rate, so the conversion to int32_t is exact for
  // those values.
  writeWav(outPath, phrase.samples, static_cast<int32_t>(options.sampleRate));
  std::printf("%s: %.2f s at %.0f Hz, %zu notes in %s major, seed %u\n", outPath,
              options.lengthSeconds, options.sampleRate, phrase.notes.size(),
              listEntry(kParamKey, options.key), options.seed);
  return 0;
}
