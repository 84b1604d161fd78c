/*
 * Turns the render tool's command line into RenderOptions, with errors and help text worded for
 * people. Every option name lives in the kOptions table with a kind that decides whether it takes
 * a value and how that value is checked; parameter options are checked against the plug-in's own
 * parameter specs and stored normalised. parseRenderOptions first scans for help, then walks the
 * arguments, splitting --name=value, mapping renamed names, and collecting parameter values in
 * command-line order. After the walk it checks which mode the line asks for (key detection, batch
 * or single file) and only then applies the preset and the explicit values, so explicit values
 * override the preset wherever they appear. Unknown names get a nearest-name suggestion through
 * closestNames and didYouMean, or else the full list of valid names.
 */
#include "tools/render/render_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "plugin/presets/factory_presets.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/number_text.h"
#include "plugin/shell/params.h"
#include "tools/render/name_match.h"

using namespace sv;

namespace {

// How a table entry's value is read; takesValue and the switch in parseRenderOptions both handle
// every enumerator, so a new kind needs a case in each.
enum class OptionKind {
  ListParam,    // value must name an entry of the parameter's list
  NumberParam,  // value is a number within the parameter's plain range
  SwitchParam,  // no value; turns a toggle parameter on
  Preset,
  Tempo,
  Block,
  Module,
  NoAlign,
  Report,
  Plot,
  PlotWidth,
  ReportJson,
  OutDir,
  Suffix,
  Jobs,
  Force,
  Quiet,
  DetectKey,
  Help,
  MidiIn,
  MidiOut,
  MidiNotes,
};

// One command-line option: paramId is kNoParam for kinds that set no parameter, and what is the
// noun the unknown-name messages use for a value that names nothing.
struct OptionSpec {
  const char* name;
  OptionKind kind;
  int32_t paramId;  // for the three parameter kinds
  const char* what;  // how an error names the value ("key", "scale", ...)
};

constexpr int32_t kNoParam = -1;

// Looked up by exact, case-sensitive name, first match wins. The position in this table, counting
// all entries except "-h", becomes the index of each name in unknownOptionMessage's suggestions.
constexpr OptionSpec kOptions[] = {
    {"--preset", OptionKind::Preset, kNoParam, "preset"},
    {"--key", OptionKind::ListParam, kParamKey, "key"},
    {"--scale", OptionKind::ListParam, kParamScale, "scale"},
    {"--speed", OptionKind::NumberParam, kParamSpeed, nullptr},
    {"--shift", OptionKind::NumberParam, kParamShift, nullptr},
    {"--formant", OptionKind::NumberParam, kParamFormant, nullptr},
    {"--consonants", OptionKind::NumberParam, kParamConsonants, nullptr},
    {"--mix", OptionKind::NumberParam, kParamMix, nullptr},
    {"--gain", OptionKind::NumberParam, kParamOutput, nullptr},
    {"--low-latency", OptionKind::SwitchParam, kParamLowLatency, nullptr},
    {"--harmony", OptionKind::NumberParam, kParamHarmony, nullptr},
    {"--harmony-steps", OptionKind::NumberParam, kParamHarmonySteps, nullptr},
    {"--character", OptionKind::ListParam, kParamCharacter, "character"},
    {"--amount", OptionKind::NumberParam, kParamCharacterAmount, nullptr},
    {"--stutter", OptionKind::ListParam, kParamStutter, "stutter mode"},
    {"--stutter-rate", OptionKind::ListParam, kParamStutterRate, "stutter rate"},
    {"--detune", OptionKind::NumberParam, kParamDetune, nullptr},
    {"--glitch-hold", OptionKind::SwitchParam, kParamGlitchHold, nullptr},
    {"--tempo", OptionKind::Tempo, kNoParam, nullptr},
    {"--block", OptionKind::Block, kNoParam, nullptr},
    {"--module", OptionKind::Module, kNoParam, nullptr},
    {"--no-align", OptionKind::NoAlign, kNoParam, nullptr},
    {"--report", OptionKind::Report, kNoParam, nullptr},
    {"--report-json", OptionKind::ReportJson, kNoParam, nullptr},
    {"--plot", OptionKind::Plot, kNoParam, nullptr},
    {"--plot-width", OptionKind::PlotWidth, kNoParam, nullptr},
    {"--out-dir", OptionKind::OutDir, kNoParam, nullptr},
    {"--suffix", OptionKind::Suffix, kNoParam, nullptr},
    {"--jobs", OptionKind::Jobs, kNoParam, nullptr},
    {"--force", OptionKind::Force, kNoParam, nullptr},
    {"--quiet", OptionKind::Quiet, kNoParam, nullptr},
    {"--detect-key", OptionKind::DetectKey, kNoParam, nullptr},
    {"--help", OptionKind::Help, kNoParam, nullptr},
    {"--midi-in", OptionKind::MidiIn, kNoParam, nullptr},
    {"--midi-out", OptionKind::MidiOut, kNoParam, nullptr},
    {"--midi-notes", OptionKind::MidiNotes, kNoParam, "MIDI Notes mode"},
    {"-h", OptionKind::Help, kNoParam, nullptr},
};

// Earlier names that still work: "--output" read like the output file and
// "--rate" like a sample rate.
struct RenamedOption {
  const char* oldName;
  const char* newName;
};
// Every newName must be an entry of kOptions: unknownOptionMessage dereferences the search for it
// without a check.
constexpr RenamedOption kRenamedOptions[] = {
    {"--output", "--gain"},
    {"--rate", "--stutter-rate"},
};

// Scale names people use besides the plug-in's own (matched folded).
struct ScaleAlias {
  const char* name;
  int32_t scale;
};
// Each alias maps to an index into the scale parameter's list, the same index the list entry
// itself would give.
constexpr ScaleAlias kScaleAliases[] = {
    {"natural minor", 0},     {"aeolian", 0},           {"ionian", 1},
    {"harmonic minor", 2},    {"phrygian dominant", 5}, {"minor pentatonic", 6},
    {"pentatonic minor", 6},  {"major pentatonic", 7},  {"pentatonic major", 7},
};

// Every key spelling suggestions may name: the plug-in's sharps and the flats.
constexpr const char* kKeySpellings[] = {"C",  "C#", "Db", "D",  "D#", "Eb", "E",  "F", "F#",
                                         "Gb", "G",  "G#", "Ab", "A",  "A#", "Bb", "B"};

// Kinds that consume the next argument (or the text after '=') as their value; the rest are flags,
// for which "--name=value" is an error.
bool takesValue(OptionKind kind) {
  switch (kind) {
    case OptionKind::ListParam:
    case OptionKind::NumberParam:
    case OptionKind::Preset:
    case OptionKind::Tempo:
    case OptionKind::Block:
    case OptionKind::Module:
    case OptionKind::Plot:
    case OptionKind::PlotWidth:
    case OptionKind::ReportJson:
    case OptionKind::OutDir:
    case OptionKind::Suffix:
    case OptionKind::Jobs:
    case OptionKind::MidiIn:
    case OptionKind::MidiOut:
    case OptionKind::MidiNotes:
      return true;
    case OptionKind::SwitchParam:
    case OptionKind::NoAlign:
    case OptionKind::Report:
    case OptionKind::Force:
    case OptionKind::Quiet:
    case OptionKind::DetectKey:
    case OptionKind::Help:
      return false;
  }
  return false;
}

const OptionSpec* findOption(const std::string& name) {
  for (const OptionSpec& option : kOptions)
    if (name == option.name) return &option;
  return nullptr;
}

const RenamedOption* findRenamed(const std::string& name) {
  for (const RenamedOption& renamed : kRenamedOptions)
    if (name == renamed.oldName) return &renamed;
  return nullptr;
}

// Stops at the end of either string and succeeds only when both end together: ".PNG" equals
// ".png", but ".pn" does not equal ".png".
bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// An option name as people mistype it: case, underscores and the number of
// leading dashes do not matter for the comparison.
std::string foldOptionName(const std::string& name) {
  // Example: "--Plot_Width" folds to "plot-width". A name made only of dashes leaves start at the
  // end and folds to an empty string.
  std::string folded;
  size_t start = name.find_first_not_of('-');
  if (start == std::string::npos) start = name.size();
  for (size_t i = start; i < name.size(); ++i) {
    const char c = name[i] == '_' ? '-' : name[i];
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

// Builds the candidates for a mistyped option name: each table name folded, shown as written, then
// the renamed names as extra spellings.
std::string unknownOptionMessage(const std::string& name) {
  std::vector<NameCandidate> candidates;
  int index = 0;
  for (const OptionSpec& option : kOptions) {
    // "-h" is left out of the suggestions, and index counts only the names added, so it matches
    // the table position skipping that entry.
    if (std::strcmp(option.name, "-h") == 0) continue;
    candidates.push_back({foldOptionName(option.name), option.name, index++});
  }
  // A slip on an old name points at its new one.
  for (const RenamedOption& renamed : kRenamedOptions) {
    // An old name gets the index of its new name's candidate and is shown as the new name, so
    // "--rat" points at "--stutter-rate" rather than at a name that is gone.
    const auto same = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const NameCandidate& c) { return c.shownAs == renamed.newName; });
    candidates.push_back({foldOptionName(renamed.oldName), renamed.newName, same->index});
  }
  const std::string suggestion = didYouMean(closestNames(foldOptionName(name), candidates));
  // Without a close enough name the message points at --help instead.
  return "unknown option " + name + " (" + (suggestion.empty() ? "see --help" : suggestion) + ")";
}

// A value given for a numeric option: the whole text must be one number as
// the plug-in's number reader reads it (so no blanks, units, hex, inf or nan).
enum class OptionNumber { Ok, NotANumber, Overflow };

// The reader must consume the whole text: "25ms" or " 25" is NotANumber. A full-length read that
// overflows is reported separately so the caller can word it as a range problem.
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
  // %g keeps at most six significant digits and drops trailing zeros: 0.5 prints as "0.5", 415 as
  // "415", -24 as "-24".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Every value error starts this way, e.g. "--speed fast: ".
std::string optionPrefix(const std::string& name, const char* value) { return name + " " + value + ": "; }

// The list's entries in list order, joined by ", ", for the "valid:" part of an error.
std::string listOfEntries(int32_t id) {
  std::string list;
  for (int32_t i = 0; i < listEntryCount(id); ++i) {
    if (i > 0) list += ", ";
    list += listEntry(id, i);
  }
  return list;
}

std::string presetNames() {
  std::string names;
  for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
    if (i > 0) names += ", ";
    names += quoted(factoryPreset(i).name);
  }
  return names;
}

// Suggestions for an unknown name, else the whole list of valid names.
std::string unknownNameMessage(const std::string& optionName, const char* value, const char* what,
                               const std::vector<NameCandidate>& candidates, const std::string& validList) {
  // The value is folded the same way as the candidates, so a near match in any case or spacing can
  // be offered; with none, the whole valid list is printed.
  const std::string suggestion = didYouMean(closestNames(foldName(value), candidates));
  return optionPrefix(optionName, value) + "unknown " + what + " (" +
         (suggestion.empty() ? "valid: " + validList : suggestion) + ")";
}

// Candidate index is the entry's list index; shownAs is quoted because entries such as "Harm.
// Minor" contain blanks and dots.
std::vector<NameCandidate> listCandidates(int32_t id) {
  std::vector<NameCandidate> candidates;
  for (int32_t i = 0; i < listEntryCount(id); ++i)
    candidates.push_back({foldName(listEntry(id, i)), quoted(listEntry(id, i)), i});
  return candidates;
}

// Key and scale have their own readers (key signs, scale aliases); every other list matches its
// entries folded, in full. Text that folds to nothing never matches, even an entry that would also
// fold to nothing.
int32_t listIndexFromName(int32_t id, const char* value) {
  switch (id) {
    case kParamKey:
      return keyIndexFromName(value);
    case kParamScale:
      return scaleIndexFromName(value);
    default:
      break;
  }
  const std::string folded = foldName(value);
  if (folded.empty()) return -1;
  for (int32_t i = 0; i < listEntryCount(id); ++i)
    if (folded == foldName(listEntry(id, i))) return i;
  return -1;
}

// For the key, candidates are the sharp and flat spellings, each given the index keyIndexFromName
// reads from it, so "Db" and "C#" share one index. The scale adds its aliases to its own entries;
// other lists offer only their entries.
std::string unknownListMessage(const std::string& optionName, const OptionSpec& option, const char* value) {
  const int32_t id = option.paramId;
  std::vector<NameCandidate> candidates;
  std::string valid = listOfEntries(id);
  if (id == kParamKey) {
    for (const char* spelling : kKeySpellings)
      candidates.push_back({foldName(spelling), quoted(spelling), keyIndexFromName(spelling)});
    valid += " or flats such as Bb";
  } else {
    candidates = listCandidates(id);
    if (id == kParamScale) {
      for (const ScaleAlias& alias : kScaleAliases)
        candidates.push_back({foldName(alias.name), quoted(alias.name), alias.scale});
      valid += ", or names such as \"harmonic minor\"";
    }
  }
  return unknownNameMessage(optionName, value, option.what, candidates, valid);
}

// A list index becomes the parameter's normalised value linearly over its plain range: with min 0
// and max 11, index 3 gives 3 / 11 ≈ 0.273.
bool parseListValue(const std::string& optionName, const OptionSpec& option, const char* value, double* normalized,
                    std::string* error) {
  const int32_t index = listIndexFromName(option.paramId, value);
  if (index < 0) {
    *error = unknownListMessage(optionName, option, value);
    return false;
  }
  const ParamSpec& param = paramSpec(option.paramId);
  *normalized = (static_cast<double>(index) - param.min) / (param.max - param.min);
  return true;
}

// Reads value as one number within minValue..maxValue (units may be empty),
// whole when asked. The number checked is the number returned: there is no
// second reading of the text that could disagree with the first.
bool parseBoundedNumber(const std::string& name, const char* value, double minValue, double maxValue,
                        const char* units, bool wholeNumber, double* out, std::string* error) {
  // Checks run in this order: not a number, then overflow or outside the range, then whole-number.
  // So "--block 512.5" reports "must be a whole number" only because 512.5 is within range, while
  // "1e999" reports the range.
  double parsed = 0.0;
  const OptionNumber number = parseNumber(value, &parsed);
  if (number == OptionNumber::NotANumber) {
    *error = optionPrefix(name, value) + "not a number";
    return false;
  }
  if (number == OptionNumber::Overflow || parsed < minValue || parsed > maxValue) {
    std::string range = formatBound(minValue) + " to " + formatBound(maxValue);
    // Units are appended only when non-empty, so --jobs shows "1 to 64"-style bounds with no
    // trailing blank.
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
bool parseNumberValue(const std::string& optionName, const OptionSpec& option, const char* value,
                      double* normalized, std::string* error) {
  // A parameter with steps takes only whole plain values; the checked plain value then goes
  // through toNormalized, the plug-in's own conversion.
  const int32_t id = option.paramId;
  const ParamSpec& param = paramSpec(id);
  double plain = 0.0;
  if (!parseBoundedNumber(optionName, value, param.min, param.max, param.units, param.stepCount > 0, &plain, error))
    return false;
  *normalized = toNormalized(id, plain);
  return true;
}

// Only the exact spellings; folded or mistyped forms go through the normal option lookup.
bool isHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

// A notice is kept once however often it is triggered: two uses of --rate give one line.
void addNotice(RenderOptions* options, const std::string& notice) {
  if (std::find(options->notices.begin(), options->notices.end(), notice) == options->notices.end())
    options->notices.push_back(notice);
}

}  // namespace

// Only spaces are removed, not other blanks. The reader must stop exactly at the end of the
// compacted text, so "A#m" is rejected rather than read as A#.
int32_t keyIndexFromName(const std::string& text) {
  // The plug-in's own key reader (sharps, flats, the ♯ and ♭ signs), which
  // here must take the whole text; blanks anywhere are dropped ("A #").
  std::string compact;
  for (char c : text)
    if (c != ' ') compact += c;
  const char* end = nullptr;
  const int32_t key = parseKeyName(compact.c_str(), &end);
  return key >= 0 && *end == '\0' ? key : -1;
}

// The plug-in's own scale names are tried before the aliases; empty or blank text matches nothing.
int32_t scaleIndexFromName(const std::string& text) {
  const std::string folded = foldName(text);
  if (folded.empty()) return -1;
  for (int32_t i = 0; i < listEntryCount(kParamScale); ++i)
    if (folded == foldName(listEntry(kParamScale, i))) return i;
  for (const ScaleAlias& alias : kScaleAliases)
    if (folded == foldName(alias.name)) return alias.scale;
  return -1;
}

// Folded whole-name match, so "soft-duet" and "Soft Duet" find the same preset.
int32_t presetIndexFromName(const std::string& text) {
  const std::string folded = foldName(text);
  if (folded.empty()) return -1;
  for (int32_t i = 0; i < kFactoryPresetCount; ++i)
    if (folded == foldName(factoryPreset(i).name)) return i;
  return -1;
}

// The name must be longer than the extension: "a.png" and "A.PNG" pass, ".png" alone does not.
bool isPngPath(const std::string& path) {
  constexpr size_t kExtensionLength = 4;
  return path.size() > kExtensionLength &&
         equalsIgnoringCase(path.c_str() + path.size() - kExtensionLength, ".png");
}

// The extension is everything from the last dot, and only when that dot lies after the last slash
// or backslash: "dir.v2/out" has none. The comparison is of the whole extension, so ".wave" is
// rejected.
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
  if (equalsIgnoringCase(extension.c_str(), ".flac")) {
    *format = OutputFormat::Flac;
    return true;
  }
  return false;
}

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error) {
  // --help anywhere wins over everything else on the line, mistakes included.
  for (int i = 1; i < argc; ++i) {
    // Returns before any other argument is read, leaving every other field of options as it was,
    // so a line with both a mistake and --help shows the help.
    if (isHelp(argv[i])) {
      options->help = true;
      return true;
    }
  }

  // Everything is built in a local copy; options is written whole only on success, and on failure
  // only its notices are copied, so a rename notice still reaches the user with the error.
  RenderOptions parsed;
  // Every input parameter starts at its default, so a preset or explicit values change only what
  // they name.
  for (int32_t id = 0; id < kNumInputParams; ++id) parsed.params[static_cast<size_t>(id)] = defaultNormalized(id);

  // Parameter values as given, in order, applied after the preset once parsing is done; a repeated
  // option keeps the last value.
  std::vector<std::pair<int32_t, double>> explicitValues;
  std::vector<std::string> positional;
  auto failWith = [&](const std::string& message) {
    options->notices = parsed.notices;
    *error = message;
    return false;
  };

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is positional; anything else starting with '-' is taken as an option, unless an
    // option that takes a value has already consumed it.
    const bool looksLikeOption = arg.size() > 1 && arg[0] == '-';
    if (!looksLikeOption) {
      positional.push_back(arg);
      continue;
    }
    // "--name=value" carries its value; a value may itself contain '='.
    std::string typedName = arg;
    std::string inlineValue;
    bool hasInlineValue = false;
    const size_t equals = arg.find('=');
    // Only "--" arguments are split, at the first '=': "--suffix=a=b" gives the value "a=b", while
    // "-h=x" stays one name and is unknown.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      typedName = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
      hasInlineValue = true;
    }
    const RenamedOption* renamed = findRenamed(typedName);
    // A renamed option is looked up by its new name but messages still quote the name as typed.
    const OptionSpec* option = findOption(renamed != nullptr ? renamed->newName : typedName);
    if (option == nullptr) return failWith(unknownOptionMessage(typedName));

    const char* value = nullptr;
    if (takesValue(option->kind)) {
      if (hasInlineValue) {
        value = inlineValue.c_str();
      } else if (i + 1 < argc) {
        // The next argument is taken as the value even when it starts with '-', which is how
        // "--shift -7" works.
        value = argv[++i];
      } else {
        return failWith(typedName + " needs a value");
      }
    } else if (hasInlineValue) {
      return failWith(typedName + " takes no value");
    }

    // The old names are kept working, but a non-numeric value after "--output" means the user
    // meant the output file, so that case gets its own explanation instead of "not a number".
    if (renamed != nullptr) {
      double ignored = 0.0;
      // "--output out.wav" was meant as the output file: say so instead of
      // "not a number".
      if (option->kind == OptionKind::NumberParam && parseNumber(value, &ignored) == OptionNumber::NotANumber)
        return failWith(optionPrefix(typedName, value) + typedName + " is now " + renamed->newName +
                        ", the output level in dB; OUT is the second file name after IN");
      addNotice(&parsed, std::string(renamed->oldName) + " is now " + renamed->newName);
    }

    double normalized = 0.0;
    double number = 0.0;
    std::string message;
    switch (option->kind) {
      case OptionKind::ListParam:
        // "auto" for --key, in any case or spacing, sets keyAuto and stores no key value, so the
        // key parameter keeps its default or preset value.
        if (option->paramId == kParamKey && foldName(value) == foldName(kAutoKeyName)) {
          parsed.keyAuto = true;
          break;
        }
        if (!parseListValue(typedName, *option, value, &normalized, &message)) return failWith(message);
        explicitValues.emplace_back(option->paramId, normalized);
        break;
      case OptionKind::NumberParam:
        if (!parseNumberValue(typedName, *option, value, &normalized, &message)) return failWith(message);
        explicitValues.emplace_back(option->paramId, normalized);
        break;
      case OptionKind::SwitchParam:
        // A switch is only ever turned on; normalised 1.0 is the toggle's on value.
        explicitValues.emplace_back(option->paramId, 1.0);
        break;
      case OptionKind::Preset: {
        // An unknown preset lists every preset name quoted when no near name is found.
        parsed.presetIndex = presetIndexFromName(value);
        if (parsed.presetIndex < 0) {
          std::vector<NameCandidate> candidates;
          for (int32_t k = 0; k < kFactoryPresetCount; ++k)
            candidates.push_back({foldName(factoryPreset(k).name), quoted(factoryPreset(k).name), k});
          return failWith(unknownNameMessage(typedName, value, "preset", candidates, presetNames()));
        }
        break;
      }
      case OptionKind::Tempo:
        // Tempo may be fractional, unlike block size, plot width and jobs.
        if (!parseBoundedNumber(typedName, value, kMinTempoBpm, kMaxTempoBpm, "BPM", false, &number, &message))
          return failWith(message);
        parsed.tempoBpm = number;
        break;
      case OptionKind::Block:
        if (!parseBoundedNumber(typedName, value, kMinBlockSamples, kMaxBlockSamples, "samples", true, &number,
                                &message))
          return failWith(message);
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
      case OptionKind::Plot:
        parsed.plotPath = value;
        break;
      case OptionKind::PlotWidth:
        if (!parseBoundedNumber(typedName, value, kMinPitchPlotWidthPx, kMaxPitchPlotWidthPx, "pixels", true, &number,
                                &message))
          return failWith(message);
        parsed.plotWidthPx = static_cast<int32_t>(number);
        break;
      case OptionKind::ReportJson:
        parsed.reportJsonPath = value;
        break;
      case OptionKind::OutDir:
        parsed.outDir = value;
        break;
      case OptionKind::Suffix:
        // Only '/' is refused, so the suffix cannot move an output out of the output folder.
        if (std::strchr(value, '/') != nullptr) return failWith(optionPrefix(typedName, value) + "must not contain /");
        parsed.suffix = value;
        break;
      case OptionKind::Jobs:
        if (!parseBoundedNumber(typedName, value, kMinJobs, kMaxJobs, "", true, &number, &message))
          return failWith(message);
        parsed.jobs = static_cast<int32_t>(number);
        break;
      case OptionKind::Force:
        parsed.force = true;
        break;
      case OptionKind::Quiet:
        parsed.quiet = true;
        break;
      case OptionKind::DetectKey:
        parsed.detectKey = true;
        break;
      // Never reached with a real effect: any help argument already returned at the start.
      case OptionKind::Help:
        break;
      case OptionKind::MidiIn:
        parsed.midiInPath = value;
        break;
      case OptionKind::MidiOut:
        parsed.midiOutPath = value;
        break;
      case OptionKind::MidiNotes: {
        // An unknown mode falls back to the fixed list "Off, Latch, Held" when no near name is
        // found.
        const int32_t mode = midiNotesModeFromName(value);
        if (mode < 0) {
          std::vector<NameCandidate> candidates;
          for (int32_t k = 0; k < static_cast<int32_t>(std::size(kMidiNotesNames)); ++k)
            candidates.push_back({foldName(kMidiNotesNames[k]), kMidiNotesNames[k], k});
          return failWith(unknownNameMessage(typedName, value, "MIDI Notes mode", candidates, "Off, Latch, Held"));
        }
        parsed.midiNotesMode = mode;
        break;
      }
    }
  }

  // A scale given explicitly contradicts --key auto, which finds key and scale together; a scale
  // set only by a preset is not counted.
  const bool scaleGiven = std::any_of(explicitValues.begin(), explicitValues.end(),
                                      [](const std::pair<int32_t, double>& v) { return v.first == kParamScale; });
  if (parsed.keyAuto && scaleGiven)
    return failWith("--scale cannot go with --key auto: the scale is found with the key");
  // Key detection reads IN only: no OUT, no batch. The preset and explicit values are still
  // applied because settings such as --detune move the note grid used for detection, but
  // givenParams is not filled and the MIDI Notes default below is not applied.
  if (parsed.detectKey) {
    // Only IN is read; nothing is rendered.
    if (!parsed.outDir.empty()) return failWith("--detect-key takes one IN file, not a batch");
    // With too many files the first extra one is named in the message.
    if (positional.size() != 1)
      return failWith(positional.empty() ? "missing IN file for --detect-key (see --help)"
                                         : "unexpected argument " + positional[1] + " (--detect-key reads IN only)");
    parsed.inputPath = positional[0];
    if (parsed.presetIndex >= 0) {
      double presetValues[kPresetValueCount];
      factoryPresetValues(parsed.presetIndex, presetValues);
      applyPresetToParams(presetValues, parsed.params.data());
    }
    for (const auto& [id, value] : explicitValues) parsed.params[static_cast<size_t>(id)] = value;
    *options = parsed;
    return true;
  }

  // In a batch every positional is an IN (files or folders); MIDI files belong to one IN OUT pair,
  // and --plot must name a folder, so a .png name is refused.
  if (!parsed.outDir.empty()) {
    if (positional.empty()) return failWith("missing IN files for --out-dir (see --help)");
    if (!parsed.midiInPath.empty() || !parsed.midiOutPath.empty())
      return failWith(std::string(parsed.midiInPath.empty() ? "--midi-out" : "--midi-in") +
                      " applies to one file (IN OUT), not to a batch");
    parsed.inputPaths = positional;
    if (!parsed.plotPath.empty() && isPngPath(parsed.plotPath))
      return failWith("--plot " + parsed.plotPath + ": in a batch --plot names the folder for the pictures");
  } else {
    // Batch-only options in a single render are refused; only the first of --suffix, --jobs and
    // --force found is named.
    const char* batchOnly = !parsed.suffix.empty() ? "--suffix" : parsed.jobs != 0 ? "--jobs" : parsed.force ? "--force" : nullptr;
    if (batchOnly != nullptr) return failWith(std::string(batchOnly) + " applies to a batch (--out-dir DIR IN...)");
    if (positional.size() < 2)
      return failWith(positional.empty() ? "missing IN and OUT files (see --help)" : "missing OUT file (see --help)");
    if (positional.size() > 2)
      return failWith("unexpected argument " + positional[2] + " (only IN and OUT are positional)");
    parsed.inputPath = positional[0];
    parsed.outputPath = positional[1];
    // OUT's format comes from its extension alone and is chosen here, before anything is read.
    if (!outputFormatForPath(parsed.outputPath, &parsed.outputFormat))
      return failWith(parsed.outputPath + ": unsupported output type (use .wav, .aif, .aiff or .flac)");
    if (!parsed.plotPath.empty() && !isPngPath(parsed.plotPath))
      return failWith("--plot " + parsed.plotPath + ": the picture is a PNG (name it .png)");
    if (!parsed.midiOutPath.empty() && !isMidiPath(parsed.midiOutPath))
      return failWith("--midi-out " + parsed.midiOutPath + ": a Standard MIDI File (name it .mid)");
  }
  // Notes from a file drive the targeting while held unless a mode is given.
  if (parsed.midiNotesMode < 0) parsed.midiNotesMode = parsed.midiInPath.empty() ? 0 : 2;

  // The preset goes first and the explicit values after it, so "--speed 10 --preset X" keeps the
  // speed of 10. givenParams marks only the explicit values, not those the preset set.
  if (parsed.presetIndex >= 0) {
    double presetValues[kPresetValueCount];
    factoryPresetValues(parsed.presetIndex, presetValues);
    applyPresetToParams(presetValues, parsed.params.data());
  }
  for (const auto& [id, value] : explicitValues) {
    parsed.params[static_cast<size_t>(id)] = value;
    parsed.givenParams[static_cast<size_t>(id)] = true;
  }

  *options = parsed;
  return true;
}

// Case-insensitive suffix test: "take.MID" passes, and a path that is exactly ".mid" passes too
// since the length test is >=.
bool isMidiPath(const std::string& path) {
  for (const std::string extension : {".mid", ".midi", ".smf"}) {
    if (path.size() < extension.size()) continue;
    std::string end = path.substr(path.size() - extension.size());
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (end == extension) return true;
  }
  return false;
}

// Folded whole-name match against the MIDI Notes names; -1 when none matches.
int32_t midiNotesModeFromName(const std::string& text) {
  const std::string folded = foldName(text);
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(kMidiNotesNames)); ++k)
    if (folded == foldName(kMidiNotesNames[k])) return k;
  return -1;
}

// The preset list is wrapped so no line exceeds kUsageWidth characters: each line starts with
// three spaces, each name carries a leading space and, except the last, a trailing comma, and a
// name that would overflow starts a new line.
std::string renderUsage() {
  constexpr size_t kUsageWidth = 78;  // characters per line of the help text
  std::string presets;
  std::string line = "   ";
  for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
    const std::string name = std::string(" ") + factoryPreset(i).name + (i + 1 < kFactoryPresetCount ? "," : "");
    if (line.size() + name.size() > kUsageWidth) {
      presets += line + "\n";
      line = "   ";
    }
    line += name;
  }
  // The last, partly filled line is flushed after the loop.
  presets += line + "\n";

  // A raw string literal, so quotes and backslashes inside the help text need no escaping; the
  // generated preset list is appended after its final heading.
  return std::string(R"(Usage: sovrita-render IN OUT [options]
       sovrita-render [options] --out-dir DIR IN...

Runs IN through the plug-in's processor exactly as a host would (mono fold,
host-sized blocks, settings applied as parameter changes in the first block,
a playing transport at --tempo) and writes OUT in stereo at IN's sample rate.
IN: WAV, AIFF or FLAC, 16/24/32-bit PCM or float, 8 to 192 kHz, any channel
count. OUT: .wav or .aif/.aiff (32-bit float) or .flac (24-bit); never the
input file. OUT is written to a temporary file beside it and moved into place
only on success (also not on Ctrl-C). One line on stderr says what is about
to be rendered, one what was written and how fast.

Options take their value as "--speed 25" or "--speed=25". Names of keys,
scales, presets and lists are matched in any case, spacing and hyphenation.

Settings (values in the units the plug-in shows; numbers are decimal with
'.' as the point and an optional exponent such as 2.5e1, nothing else):
  --preset NAME         factory preset (list below), e.g. "Natural Fix" or
                        natural-fix; the options below override it in any
                        order. A preset leaves key and scale alone.
  --key NAME            C, C#, D, D#, E, F, F#, G, G#, A, A#, B, or flats:
                        Db, Eb, Gb, Ab, Bb (also with "#" or "b" signs);
                        default C#. "auto": listen to IN first and correct
                        with the key and scale found there (as --detect-key
                        finds them; the status line names them; not with
                        --scale)
  --scale NAME          Minor, Major, "Harm. Minor", Phrygian, Dorian,
                        "Phryg. Dominant", "Minor Pent.", "Major Pent.",
                        Blues, Chromatic; also "natural minor" or aeolian,
                        ionian, "harmonic minor", "phrygian dominant",
                        "minor pentatonic", "major pentatonic"; default Minor
  --speed MS            retune speed 0 to 400 ms (0 = instant)
  --shift STEPS         -7 to 14 scale steps
  --formant ST          -12 to 12 semitones
  --consonants PCT      0 to 100 %
  --mix PCT             0 to 100 %
  --gain DB             output level -24 to 12 dB (formerly --output)
  --low-latency         low-latency mode
  --harmony PCT         harmony voice level 0 to 100 %
  --harmony-steps STEPS -7 to 7 scale steps
  --character NAME      Off, Drive, Radio, Crush, Glitch, Downsample, Lo-Fi
  --amount PCT          character amount 0 to 100 %
  --stutter NAME        Off, Gate, Repeat
  --stutter-rate NAME   1/4, 1/8, 1/8T, 1/16, 1/16T, 1/32 (formerly --rate)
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
                        (measured while rendering, in fixed memory)
  --report-json FILE    write the same figures as JSON (per file in a batch)
  --plot FILE.png       draw the take: the scale's note lanes, the input's
                        pitch and the corrected pitch over it, one row per
                        20 s, with the figures of --report in the header
  --plot-width N        the picture's width, 400 to 8000 pixels (default 1600)
  --midi-in FILE.mid    target notes from a Standard MIDI File (every track
                        and channel, the file's tempo map honoured; its time
                        0 is IN's first sample); "MIDI Notes" becomes Held
                        unless --midi-notes says otherwise
  --midi-notes NAME     Off, Latch or Held: what MIDI notes do (default Off,
                        Held with --midi-in)
  --midi-out FILE.mid   write the notes the voice is corrected to, as the
                        plug-in's "MIDI Out" reports them, in time with OUT
  --quiet               no status lines and no progress bar on stderr
  --detect-key          only listen: print IN's key and scale with a
                        confidence (0 to 1) and the runner-up, and render
                        nothing (no OUT). The key is found from the sung
                        notes as the plug-in's Learn finds it; --detune
                        moves its note grid. Exit status 1 with a message
                        when nothing in IN is sung
  --help                this text

Many files (a batch):
  --out-dir DIR         render every IN into DIR, under its own name; a
                        folder given as IN is walked for .wav, .aif, .aiff
                        and .flac files. One progress line, a summary table
                        at the end (per file: length, median and p95 cents
                        before and after, time), exit status 1 if any file
                        failed. A failed file leaves no output behind and
                        does not stop the others; Ctrl-C finishes nothing
                        more and prints what was done. With --plot DIR each
                        output gets DIR/NAME.png.
  --suffix TEXT         add TEXT to each output's name before its extension
  --jobs N              files rendered at once (default: one per core)
  --force               overwrite outputs that already exist (they are
                        otherwise left alone and reported as failed)

Factory presets (any case, or as in file names: soft-duet):
)") + presets;
}
