#include "plugin/shell/params.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "plugin/shell/number_text.h"

namespace sv {

namespace {

// Units texts are plain ASCII; the host gets them widened to UTF-16.
constexpr ParamSpec kParamTable[kNumParams] = {
    {"Key", "Key", "", 0, 11, 1, 11},
    {"Scale", "Scale", "", 0, 9, 0, 9},
    {"Speed", "Speed", "ms", 0, 400, 0, 0},
    {"Shift", "Shift", "st", -7, 14, 0, 21},
    {"Formant", "Formant", "st", -12, 12, 0, 0},
    {"Consonants", "Cons", "%", 0, 100, 100, 0},
    {"Mix", "Mix", "%", 0, 100, 100, 0},
    {"Output", "Output", "dB", -24, 12, 0, 0},
    {"Low Latency", "LowLat", "", 0, 1, 0, 1},
    {"Harmony", "Harm", "%", 0, 100, 0, 0},
    {"Harmony Steps", "HSteps", "st", -7, 7, 2, 14},
    {"Character", "Char", "", 0, 6, 0, 6},
    {"Character Amount", "CharAmt", "%", 0, 100, 50, 0},
    {"Stutter", "Stutter", "", 0, 2, 0, 2},
    {"Stutter Rate", "Rate", "", 0, 5, 3, 5},
    {"Detune", "Detune", "Hz", 415, 466, 440, 0},
    {"Glitch Hold", "GHold", "", 0, 1, 0, 1},
    {"Pitch In", "PIn", "", 0, 1, 0, 0},
    {"Pitch Out", "POut", "", 0, 1, 0, 0},
    {"Level", "Level", "", 0, 1, 0, 0},
    {"Tempo", "BPM", "", 0, 1, 0, 0},
    {"Beat", "Beat", "", 0, 1, 0, 0},
    {"Playing", "Play", "", 0, 1, 0, 0},
};

constexpr const char* kKeyNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int32_t kKeyCount = 12;
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == kKeyCount);
constexpr const char* kScaleNames[] = {"Minor",  "Major",           "Harm. Minor", "Phrygian",
                                       "Dorian", "Phryg. Dominant", "Minor Pent.", "Major Pent.",
                                       "Blues",  "Chromatic"};
constexpr const char* kCharacterNames[] = {"Off", "Drive", "Radio", "Crush", "Glitch", "Downsample", "Lo-Fi"};
constexpr const char* kStutterNames[] = {"Off", "Gate", "Repeat"};
constexpr const char* kStutterRateNames[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};

struct StringList {
  const char* const* entries;
  int32_t count;
};

template <size_t N>
constexpr StringList listOf(const char* const (&entries)[N]) {
  return {entries, static_cast<int32_t>(N)};
}

StringList stringListFor(int32_t id) {
  switch (id) {
    case kParamKey: return listOf(kKeyNames);
    case kParamScale: return listOf(kScaleNames);
    case kParamCharacter: return listOf(kCharacterNames);
    case kParamStutter: return listOf(kStutterNames);
    case kParamStutterRate: return listOf(kStutterRateNames);
    default: return {nullptr, 0};
  }
}

constexpr double kSpeedMaxMs = 400.0;

int32_t clampId(int32_t id) {
  assert(id >= 0 && id < kNumParams);
  return std::clamp(id, 0, kNumParams - 1);
}

double saturate(double x) {
  if (!(x > 0.0)) return 0.0;  // also maps NaN to 0
  return x < 1.0 ? x : 1.0;
}

// round() of the parameter model: nearest integer, halves away from zero.
int32_t roundToInt(double v) { return static_cast<int32_t>(std::lround(v)); }

// Bounded text builder: appends and truncates, always terminated.
class TextOut {
 public:
  TextOut(char* buffer, size_t size) : buffer_(buffer), size_(size) {
    if (size_ > 0) buffer_[0] = '\0';
  }
  void put(const char* text) {
    if (text == nullptr) return;
    while (*text) putChar(*text++);
  }
  void putChar(char c) {
    if (size_ == 0 || length_ + 1 >= size_) return;
    buffer_[length_++] = c;
    buffer_[length_] = '\0';
  }
  // Fixed-point number with '.' as the decimal separator, like printf's "%.Nf"
  // (and "%+.Nf" with forceSign) in the C locale.
  // A value whose digits do not fit (or a non-finite one) adds nothing, so
  // the text stays what was put before; callers pass values of their range.
  void putFixed(double value, int decimals, bool forceSign = false) {
    char digits[64];
    if (!std::isfinite(value)) return;
    const auto result = std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return;
    *result.ptr = '\0';
    if (forceSign && digits[0] != '-') putChar('+');
    put(digits);
  }
  void putInt(int32_t value, bool forceSign = false) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits - 1, value);
    *result.ptr = '\0';
    if (forceSign && value >= 0) putChar('+');
    put(digits);
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

bool equalsIgnoreCase(char a, char b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A typed text without the blanks around it, as [begin, end).
struct TrimmedText {
  const char* begin;
  const char* end;
};

TrimmedText trimBlanks(const char* text) {
  while (isBlank(*text)) ++text;
  const char* end = text + std::strlen(text);
  while (end > text && isBlank(end[-1])) --end;
  return {text, end};
}

// True when the trimmed text is the whole of name, ignoring ASCII case.
bool isWholeName(TrimmedText text, const char* name) {
  const size_t length = std::strlen(name);
  if (static_cast<size_t>(text.end - text.begin) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!equalsIgnoreCase(text.begin[i], name[i])) return false;
  }
  return true;
}

// True when the first `length` characters of text equal those of name,
// ignoring ASCII case. A text shorter than `length` does not match unless
// name ends at the same place.
bool prefixMatches(const char* text, const char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (!equalsIgnoreCase(text[i], name[i])) return false;
    if (text[i] == '\0') return true;
  }
  return true;
}

// The number a host's text starts with: blanks may come first and trailing
// units are ignored ("  440.5 Hz" reads 440.5).
NumberRead hostTextNumber(const char* text) {
  while (isBlank(*text)) ++text;
  return readNumber(text);
}

// The accidentals a key name may carry, in ASCII and as the UTF-8 music signs.
constexpr const char* kSharpSigns[] = {"#", "\xE2\x99\xAF"};  // '#', U+266F
constexpr const char* kFlatSigns[] = {"b", "B", "\xE2\x99\xAD"};  // 'b' in any case, U+266D

// Length of the sign in signs that text starts with, 0 when none.
template <size_t N>
size_t signAt(const char* text, const char* const (&signs)[N]) {
  for (const char* sign : signs) {
    const size_t length = std::strlen(sign);
    if (std::strncmp(text, sign, length) == 0) return length;
  }
  return 0;
}

// Semitone of a natural note letter above C, -1 for anything else.
int32_t letterSemitone(char letter) {
  constexpr int32_t kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  if (upper < 'A' || upper > 'G') return -1;
  return kSemitones[upper - 'A'];
}

// Full display names first, so that every text the plug-in shows reads back
// as itself ("Minor Pent." is not "Minor"); then the short forms people type.
// The name's final '.' may be left out ("Minor Pent").
int32_t matchWholeName(const StringList& list, TrimmedText text) {
  for (int32_t i = 0; i < list.count; ++i) {
    if (isWholeName(text, list.entries[i])) return i;
  }
  for (int32_t i = 0; i < list.count; ++i) {
    const size_t length = std::strlen(list.entries[i]);
    if (length < 2 || list.entries[i][length - 1] != '.') continue;
    if (static_cast<size_t>(text.end - text.begin) != length - 1) continue;
    if (prefixMatches(text.begin, list.entries[i], length - 1)) return i;
  }
  return -1;
}

int32_t matchListText(int32_t id, const char* typed) {
  if (id == kParamKey) return parseKeyName(typed);
  const StringList list = stringListFor(id);
  const TrimmedText trimmed = trimBlanks(typed);
  const int32_t whole = matchWholeName(list, trimmed);
  if (whole >= 0) return whole;
  const char* text = trimmed.begin;
  switch (id) {
    case kParamStutterRate:
      // Longer names first so that "1/16T" wins over "1/16".
      for (int32_t i = list.count - 1; i >= 0; --i) {
        if (prefixMatches(text, list.entries[i], std::strlen(list.entries[i]))) return i;
      }
      return -1;
    case kParamScale:
      // Four characters decide, list order wins: "Mino" is Minor, "Phry" Phrygian.
      for (int32_t i = 0; i < list.count; ++i) {
        if (prefixMatches(text, list.entries[i], 4)) return i;
      }
      return -1;
    default:  // Character, Stutter: three characters decide
      for (int32_t i = 0; i < list.count; ++i) {
        if (prefixMatches(text, list.entries[i], 3)) return i;
      }
      return -1;
  }
}

// The words the two switches show ("On"/"Off"), read back as 1 and 0.
bool matchSwitchWord(TrimmedText text, double* normalized) {
  if (isWholeName(text, "On")) {
    *normalized = 1.0;
    return true;
  }
  if (isWholeName(text, "Off")) {
    *normalized = 0.0;
    return true;
  }
  return false;
}

}  // namespace

const ParamSpec& paramSpec(int32_t id) { return kParamTable[clampId(id)]; }

bool isListParam(int32_t id) { return stringListFor(id).count > 0; }

int32_t paramFlags(int32_t id) {
  if (id >= kNumInputParams) return kParamFlagIsReadOnly | kParamFlagIsHidden;
  return isListParam(id) ? (kParamFlagCanAutomate | kParamFlagIsList) : kParamFlagCanAutomate;
}

int32_t listEntryCount(int32_t id) { return stringListFor(id).count; }

const char* listEntry(int32_t id, int32_t index) {
  const StringList list = stringListFor(id);
  if (index < 0 || index >= list.count) return nullptr;
  return list.entries[index];
}

double toPlain(int32_t id, double normalized) {
  const ParamSpec& param = paramSpec(id);
  const double x = saturate(normalized);
  if (id == kParamSpeed) return kSpeedMaxMs * x * x;
  const double plain = param.min + (param.max - param.min) * x;
  return param.stepCount >= 1 ? std::round(plain) : plain;
}

double toNormalized(int32_t id, double plain) {
  const ParamSpec& param = paramSpec(id);
  if (std::isnan(plain)) plain = param.min;
  plain = std::clamp(plain, param.min, param.max);
  if (id == kParamSpeed) return std::sqrt(plain / kSpeedMaxMs);
  return (plain - param.min) / (param.max - param.min);
}

double defaultNormalized(int32_t id) { return toNormalized(id, paramSpec(id).defaultPlain); }

int32_t steppedValue(int32_t id, double normalized) { return roundToInt(toPlain(id, normalized)); }

void formatParamValue(int32_t id, double x, char* buffer, size_t bufferSize) {
  TextOut out(buffer, bufferSize);
  id = clampId(id);
  if (id == kParamSpeed) {
    // Judged on the raw value so that a host sending a value outside 0..1 still
    // gets a sensible text.
    if (x < 0.0 || std::isnan(x)) {
      out.put("Robot");
      return;
    }
    const double ms = x > 1.0 ? kSpeedMaxMs : kSpeedMaxMs * x * x;
    if (ms < 0.5) {
      out.put("Robot");
      return;
    }
    out.putFixed(ms, 0);
    out.put(" ms");
    return;
  }

  const ParamSpec& param = paramSpec(id);
  double e = param.min + (param.max - param.min) * saturate(x);
  // The outputs encode everything in 0..1; a host that hands back something
  // else (huge, negative, NaN) sees the text of the nearest end, NaN that of
  // 0 ("none", no level, no tempo).
  const double outputValue = saturate(x);
  if (param.stepCount > 0) e = std::round(e);

  switch (id) {
    case kParamKey:
    case kParamScale:
    case kParamCharacter:
    case kParamStutter:
    case kParamStutterRate:
      out.put(listEntry(id, roundToInt(e)));
      return;
    case kParamShift:
    case kParamHarmonySteps: {
      const int32_t steps = roundToInt(e);
      if (steps == 0) {
        out.put("0 steps");
        return;
      }
      out.putInt(steps, true);
      out.put(std::abs(steps) == 1 ? " step" : " steps");
      return;
    }
    case kParamFormant:
    case kParamOutput: {
      const char* unit = id == kParamFormant ? " st" : " dB";
      if (std::fabs(e) < 0.05) {
        out.put("0.0");
      } else {
        out.putFixed(e, 1, true);
      }
      out.put(unit);
      return;
    }
    case kParamConsonants:
    case kParamMix:
    case kParamHarmony:
    case kParamCharacterAmount:
      out.putFixed(e, 0);
      out.put("%");
      return;
    case kParamLowLatency:
      out.put(isSwitchOn(x) ? "On" : "Off");
      return;
    case kParamDetune:
      out.putFixed(e, std::fabs(e - std::round(e)) < 0.05 ? 0 : 1);
      out.put(" Hz");
      return;
    case kParamGlitchHold:
      out.putFixed(e, 2);
      return;
    case kParamPitchIn:
    case kParamPitchOut: {
      const double midi = decodePitchOutput(outputValue);
      if (midi < 0.0) {
        out.put("-");
      } else {
        out.putFixed(midi, 1);
      }
      return;
    }
    case kParamTempo:
      out.putFixed(decodeTempoOutput(outputValue), 0);
      return;
    default:  // Level, Beat, Playing: the value itself
      out.putFixed(outputValue, 2);
      return;
  }
}

int32_t parseKeyName(const char* text, const char** end) {
  if (text == nullptr) return -1;
  while (isBlank(*text)) ++text;
  const int32_t natural = letterSemitone(*text);
  if (natural < 0) return -1;
  const char* after = text + 1;
  int32_t key = natural;
  // The sign is tried before the plain letter: "C#" is C sharp, not C.
  if (const size_t sharp = signAt(after, kSharpSigns)) {
    key += 1;
    after += sharp;
  } else if (const size_t flat = signAt(after, kFlatSigns)) {
    key -= 1;
    after += flat;
  }
  if (end != nullptr) *end = after;
  return (key + kKeyCount) % kKeyCount;
}

bool parseParamText(int32_t id, const char* text, double* normalized) {
  if (text == nullptr || normalized == nullptr) return false;
  id = clampId(id);
  const ParamSpec& param = paramSpec(id);
  if (isListParam(id)) {
    const int32_t index = matchListText(id, text);
    if (index < 0) return false;
    const double plain = std::clamp(static_cast<double>(index), param.min, param.max);
    *normalized = (plain - param.min) / (param.max - param.min);
    return true;
  }
  // The words some parameters show instead of a number read back as the
  // value they stand for.
  const TrimmedText trimmed = trimBlanks(text);
  if (id == kParamSpeed && isWholeName(trimmed, "Robot")) {
    *normalized = 0.0;
    return true;
  }
  if ((id == kParamLowLatency || id == kParamGlitchHold) && matchSwitchWord(trimmed, normalized)) return true;
  if ((id == kParamPitchIn || id == kParamPitchOut) && isWholeName(trimmed, "-")) {
    *normalized = 0.0;
    return true;
  }
  // A text without a number is refused, so that the host keeps the old value
  // instead of a typo setting the bottom of the range. An overflow
  // (+-HUGE_VAL) clamps to the end its sign points at, and an underflow has
  // already read as 0.
  const NumberRead number = hostTextNumber(text);
  if (number.kind == NumberKind::None) return false;
  *normalized = toNormalized(id, number.value);
  return true;
}

VoiceSettings toVoiceSettings(const double* v) {
  // Every value as the table reads it; the engine's fractions (Consonants,
  // Mix, Harmony, Character Amount) are the normalised values themselves.
  auto plain = [v](int32_t id) { return static_cast<float>(toPlain(id, v[id])); };
  auto stepped = [v](int32_t id) { return steppedValue(id, v[id]); };
  auto fraction = [v](int32_t id) { return static_cast<float>(saturate(v[id])); };
  VoiceSettings s;
  s.key = stepped(kParamKey);
  s.scale = stepped(kParamScale);
  s.speedMs = plain(kParamSpeed);
  s.shiftSteps = stepped(kParamShift);
  s.formantSemitones = plain(kParamFormant);
  // A4 in hundredths of a hertz, as the editor's finest detune step.
  s.a4Hz = static_cast<float>(std::round(toPlain(kParamDetune, v[kParamDetune]) * 100.0) / 100.0);
  s.consonants = fraction(kParamConsonants);
  s.mix = fraction(kParamMix);
  s.outputDb = plain(kParamOutput);
  s.lowLatency = isSwitchOn(saturate(v[kParamLowLatency]));
  s.harmony = fraction(kParamHarmony);
  s.harmonySteps = stepped(kParamHarmonySteps);
  s.character = stepped(kParamCharacter);
  s.stutter = stepped(kParamStutter);
  s.stutterRate = stepped(kParamStutterRate);
  s.characterAmount = fraction(kParamCharacterAmount);
  s.glitchHold = isSwitchOn(saturate(v[kParamGlitchHold]));
  return s;
}

// The tempo output covers 20..400 BPM in 0..1.
constexpr double kTempoSlowestBpm = 20.0;
constexpr double kTempoSpanBpm = 380.0;

// Pitch outputs cover MIDI notes 24..108 in 0.02..1; 0 is reserved for "none".
constexpr double kPitchFloor = 0.02;
constexpr double kPitchSpan = 0.98;
constexpr double kPitchLowNote = 24.0;
constexpr double kPitchNoteRange = 84.0;

double encodePitchOutput(float midiNote) {
  if (!(midiNote >= 0.0f)) return 0.0;
  const double x = kPitchFloor + kPitchSpan * (static_cast<double>(midiNote) - kPitchLowNote) / kPitchNoteRange;
  return std::clamp(x, kPitchFloor, 1.0);
}

double decodeTempoOutput(double x) { return kTempoSlowestBpm + kTempoSpanBpm * x; }

double decodePitchOutput(double x) {
  if (!(x >= 0.01)) return -1.0;
  const double midi = kPitchLowNote + kPitchNoteRange * (x - kPitchFloor) / kPitchSpan;
  return midi < 0.0 ? -1.0 : midi;
}

double encodeTempoOutput(double bpm) {
  if (std::isnan(bpm)) return 0.0;
  return std::clamp((bpm - kTempoSlowestBpm) / kTempoSpanBpm, 0.0, 1.0);
}

}  // namespace sv
