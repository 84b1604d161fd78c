#include "tools/render/render_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "plugin/presets/factory_presets.h"
#include "plugin/shell/number_text.h"

namespace {

enum class OptionKind {
  ListParam,    // value must be a whole entry of the parameter's list
  NumberParam,  // value is a number within the parameter's plain range
  SwitchParam,  // no value; turns a toggle parameter on
  Preset,
  Tempo,
  Block,
  Module,
  NoAlign,
  Report,
  Help,
};

struct OptionSpec {
  const char* name;
  OptionKind kind;
  int32_t paramId;  // for the three parameter kinds
  const char* what;  // how an error names the value ("key", "scale", ...)
};

constexpr int32_t kNoParam = -1;

constexpr OptionSpec kOptions[] = {
    {"--preset", OptionKind::Preset, kNoParam, "preset"},
    {"--key", OptionKind::ListParam, kParamKey, "key"},
    {"--scale", OptionKind::ListParam, kParamScale, "scale"},
    {"--speed", OptionKind::NumberParam, kParamSpeed, nullptr},
    {"--shift", OptionKind::NumberParam, kParamShift, nullptr},
    {"--formant", OptionKind::NumberParam, kParamFormant, nullptr},
    {"--consonants", OptionKind::NumberParam, kParamConsonants, nullptr},
    {"--mix", OptionKind::NumberParam, kParamMix, nullptr},
    {"--output", OptionKind::NumberParam, kParamOutput, nullptr},
    {"--low-latency", OptionKind::SwitchParam, kParamLowLatency, nullptr},
    {"--harmony", OptionKind::NumberParam, kParamHarmony, nullptr},
    {"--harmony-steps", OptionKind::NumberParam, kParamHarmonySteps, nullptr},
    {"--character", OptionKind::ListParam, kParamCharacter, "character"},
    {"--amount", OptionKind::NumberParam, kParamCharacterAmount, nullptr},
    {"--stutter", OptionKind::ListParam, kParamStutter, "stutter mode"},
    {"--rate", OptionKind::ListParam, kParamStutterRate, "stutter rate"},
    {"--detune", OptionKind::NumberParam, kParamDetune, nullptr},
    {"--glitch-hold", OptionKind::SwitchParam, kParamGlitchHold, nullptr},
    {"--tempo", OptionKind::Tempo, kNoParam, nullptr},
    {"--block", OptionKind::Block, kNoParam, nullptr},
    {"--module", OptionKind::Module, kNoParam, nullptr},
    {"--no-align", OptionKind::NoAlign, kNoParam, nullptr},
    {"--report", OptionKind::Report, kNoParam, nullptr},
    {"--help", OptionKind::Help, kNoParam, nullptr},
    {"-h", OptionKind::Help, kNoParam, nullptr},
};

bool takesValue(OptionKind kind) {
  switch (kind) {
    case OptionKind::ListParam:
    case OptionKind::NumberParam:
    case OptionKind::Preset:
    case OptionKind::Tempo:
    case OptionKind::Block:
    case OptionKind::Module:
      return true;
    case OptionKind::SwitchParam:
    case OptionKind::NoAlign:
    case OptionKind::Report:
    case OptionKind::Help:
      return false;
  }
  return false;
}

const OptionSpec* findOption(const char* name) {
  for (const OptionSpec& option : kOptions)
    if (std::strcmp(option.name, name) == 0) return &option;
  return nullptr;
}

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// A value given for a numeric option: the whole text must be one number as
// the plug-in's number reader reads it (so no blanks, units, hex, inf or nan).
enum class OptionNumber { Ok, NotANumber, Overflow };

OptionNumber parseNumber(const char* text, double* value) {
  const char* last = text + std::strlen(text);
  const NumberRead read = readNumber(text, last);
  if (read.kind == NumberKind::None || read.end != last) return OptionNumber::NotANumber;
  if (read.kind == NumberKind::Overflow) return OptionNumber::Overflow;
  *value = read.value;
  return OptionNumber::Ok;
}

// Shortest text of a range bound: 0, -24, 415, 0.5.
std::string formatBound(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

std::string optionPrefix(const char* name, const char* value) { return std::string(name) + " " + value + ": "; }

std::string listOfEntries(int32_t id) {
  std::string list;
  for (int32_t i = 0; i < listEntryCount(id); ++i) {
    if (i > 0) list += ", ";
    list += listEntry(id, i);
  }
  return list;
}

bool parseListValue(const OptionSpec& option, const char* value, double* normalized, std::string* error) {
  const int32_t id = option.paramId;
  for (int32_t i = 0; i < listEntryCount(id); ++i) {
    if (!equalsIgnoringCase(value, listEntry(id, i))) continue;
    // The host-text parser matches by prefix, which cannot reach entries such
    // as "Minor Pent." (its first letters select "Minor"); the whole-entry
    // match already found the index, so the parser's result is used only when
    // it agrees with it.
    const ParamSpec& param = paramSpec(id);
    const double byIndex = (static_cast<double>(i) - param.min) / (param.max - param.min);
    double parsed = 0.0;
    *normalized = parseParamText(id, listEntry(id, i), &parsed) && parsed == byIndex ? parsed : byIndex;
    return true;
  }
  *error = optionPrefix(option.name, value) + "unknown " + option.what + " (valid: " + listOfEntries(id) + ")";
  return false;
}

// Reads value as one number within minValue..maxValue (units may be empty),
// whole when asked. The number checked is the number returned: there is no
// second reading of the text that could disagree with the first.
bool parseBoundedNumber(const char* name, const char* value, double minValue, double maxValue, const char* units,
                         bool wholeNumber, double* out, std::string* error) {
  double parsed = 0.0;
  const OptionNumber number = parseNumber(value, &parsed);
  if (number == OptionNumber::NotANumber) {
    *error = optionPrefix(name, value) + "not a number";
    return false;
  }
  if (number == OptionNumber::Overflow || parsed < minValue || parsed > maxValue) {
    std::string range = formatBound(minValue) + " to " + formatBound(maxValue);
    if (units[0] != '\0') range += std::string(" ") + units;
    *error = optionPrefix(name, value) + "out of range " + range;
    return false;
  }
  if (wholeNumber && parsed != std::round(parsed)) {
    *error = optionPrefix(name, value) + "must be a whole number";
    return false;
  }
  *out = parsed;
  return true;
}

// A numeric parameter: its plain value checked against the parameter's range
// and steps, then normalised as the plug-in itself normalises it.
bool parseNumberValue(const OptionSpec& option, const char* value, double* normalized, std::string* error) {
  const int32_t id = option.paramId;
  const ParamSpec& param = paramSpec(id);
  double plain = 0.0;
  if (!parseBoundedNumber(option.name, value, param.min, param.max, param.units, param.stepCount > 0, &plain, error))
    return false;
  *normalized = toNormalized(id, plain);
  return true;
}

std::string presetNames() {
  std::string names;
  for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
    if (i > 0) names += ", ";
    names += quoted(factoryPreset(i).name);
  }
  return names;
}

}  // namespace

bool outputFormatForPath(const std::string& path, OutputFormat* format) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string extension = path.substr(dot);
  if (equalsIgnoringCase(extension.c_str(), ".wav")) {
    *format = OutputFormat::Wav;
    return true;
  }
  if (equalsIgnoringCase(extension.c_str(), ".aif") || equalsIgnoringCase(extension.c_str(), ".aiff")) {
    *format = OutputFormat::Aiff;
    return true;
  }
  return false;
}

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error) {
  RenderOptions parsed;
  for (int32_t id = 0; id < kNumInputParams; ++id) parsed.params[static_cast<size_t>(id)] = defaultNormalized(id);

  std::vector<std::pair<int32_t, double>> explicitValues;
  int32_t presetIndex = -1;
  std::vector<std::string> positional;

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool looksLikeOption = arg[0] == '-' && arg[1] != '\0';
    if (!looksLikeOption) {
      positional.emplace_back(arg);
      continue;
    }
    const OptionSpec* option = findOption(arg);
    if (option == nullptr) {
      *error = std::string("unknown option ") + arg + " (see --help)";
      return false;
    }
    if (option->kind == OptionKind::Help) {
      options->help = true;
      return true;
    }
    const char* value = nullptr;
    if (takesValue(option->kind)) {
      if (i + 1 >= argc) {
        *error = std::string(option->name) + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    double normalized = 0.0;
    double number = 0.0;
    switch (option->kind) {
      case OptionKind::ListParam:
        if (!parseListValue(*option, value, &normalized, error)) return false;
        explicitValues.emplace_back(option->paramId, normalized);
        break;
      case OptionKind::NumberParam:
        if (!parseNumberValue(*option, value, &normalized, error)) return false;
        explicitValues.emplace_back(option->paramId, normalized);
        break;
      case OptionKind::SwitchParam:
        explicitValues.emplace_back(option->paramId, 1.0);
        break;
      case OptionKind::Preset:
        presetIndex = findFactoryPreset(value);
        if (presetIndex < 0) {
          *error = optionPrefix(option->name, value) + "unknown preset (valid: " + presetNames() + ")";
          return false;
        }
        break;
      case OptionKind::Tempo:
        if (!parseBoundedNumber(option->name, value, kMinTempoBpm, kMaxTempoBpm, "BPM", false, &number, error))
          return false;
        parsed.tempoBpm = number;
        break;
      case OptionKind::Block:
        if (!parseBoundedNumber(option->name, value, kMinBlockSamples, kMaxBlockSamples, "samples", true, &number,
                                 error))
          return false;
        parsed.blockSamples = static_cast<int32_t>(number);
        break;
      case OptionKind::Module:
        parsed.modulePath = value;
        break;
      case OptionKind::NoAlign:
        parsed.align = false;
        break;
      case OptionKind::Report:
        parsed.report = true;
        break;
      case OptionKind::Help:
        break;
    }
  }

  if (positional.size() < 2) {
    *error = positional.empty() ? "missing IN and OUT files (see --help)" : "missing OUT file (see --help)";
    return false;
  }
  if (positional.size() > 2) {
    *error = "unexpected argument " + positional[2] + " (only IN and OUT are positional)";
    return false;
  }
  parsed.inputPath = positional[0];
  parsed.outputPath = positional[1];
  if (!outputFormatForPath(parsed.outputPath, &parsed.outputFormat)) {
    *error = parsed.outputPath + ": unsupported output type (use .wav, .aif or .aiff)";
    return false;
  }

  if (presetIndex >= 0) {
    double presetValues[kPresetValueCount];
    factoryPresetValues(presetIndex, presetValues);
    applyPresetToParams(presetValues, parsed.params.data());
  }
  for (const auto& [id, value] : explicitValues) parsed.params[static_cast<size_t>(id)] = value;

  *options = parsed;
  return true;
}

std::string renderUsage() {
  return R"(Usage: sovrita-render IN OUT [options]

Runs IN through the plug-in's processor exactly as a host would (mono fold,
host-sized blocks, settings applied as parameter changes in the first block,
a playing transport at --tempo) and writes OUT as 32-bit float stereo at IN's
sample rate. IN: WAV, AIFF or FLAC, 16/24/32-bit PCM or float, 8 to 192 kHz,
any channel count. OUT: .wav, .aif or .aiff; never the input file. OUT is
written to a temporary file beside it and moved into place only on success.

Settings (values in the units the plug-in shows; numbers are decimal with
'.' as the point and an optional exponent such as 2.5e1, nothing else):
  --preset NAME         factory preset, e.g. "Natural Fix" (case-insensitive);
                        the options below override it in any order
  --key NAME            C, C#, D, D#, E, F, F#, G, G#, A, A#, B (default C#)
  --scale NAME          Minor, Major, "Harm. Minor", Phrygian, Dorian,
                        "Phryg. Dominant", "Minor Pent.", "Major Pent.",
                        Blues, Chromatic (default Minor)
  --speed MS            retune speed 0 to 400 ms (0 = instant)
  --shift STEPS         -7 to 14 scale steps
  --formant ST          -12 to 12 semitones
  --consonants PCT      0 to 100 %
  --mix PCT             0 to 100 %
  --output DB           -24 to 12 dB
  --low-latency         low-latency mode
  --harmony PCT         harmony voice level 0 to 100 %
  --harmony-steps STEPS -7 to 7 scale steps
  --character NAME      Off, Drive, Radio, Crush, Glitch, Downsample, Lo-Fi
  --amount PCT          character amount 0 to 100 %
  --stutter NAME        Off, Gate, Repeat
  --rate NAME           1/4, 1/8, 1/8T, 1/16, 1/16T, 1/32
  --detune HZ           A4 reference 415 to 466 Hz
  --glitch-hold         hold the glitch repeat

Rendering:
  --tempo BPM           host tempo 20 to 400 (default 120)
  --block N             host block size in samples (default 512)
  --module PATH         render through the built plug-in module (a .vst3
                        bundle folder or the library inside it), loaded and
                        driven through its VST 3 interfaces like a host does,
                        instead of the processor compiled into this program
  --no-align            keep the plug-in's processing delay: OUT has IN's
                        length, starts with the delay's worth of start-up
                        silence and misses the last delay's worth of audio,
                        exactly as a host without delay compensation would
                        record it. By default the delay is removed: the first
                        delay's worth of output is dropped and as many zero
                        samples are fed at the end, so OUT lines up with IN.
  --report              print, for IN and OUT, the share of voiced frames and
                        the median and 95th-percentile distance in cents of
                        the detected pitch from the nearest note of the scale
  --help                this text
)";
}
