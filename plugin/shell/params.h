#pragma once
// Parameter model: the static table of the plug-in's 23 parameters, the
// mapping between normalised values (0..1, what travels through the host, the
// state stream, presets and the editor) and plain values (what the user sees),
// the display texts, the text parser, and the conversion of the 17 input
// values into the engine's VoiceSettings.
//
// Pure functions over a constant table: no allocation, no locale dependence
// (numbers are formatted and parsed with '.' whatever the host's C locale),
// callable from any thread. Ids 0..16 are inputs, 17..22 read-only outputs.
#include <cstddef>
#include <cstdint>

#include "plugin/dsp/voice_settings.h"

namespace sv {

enum ParamId : int32_t {
  kParamKey = 0,
  kParamScale,
  kParamSpeed,
  kParamShift,
  kParamFormant,
  kParamConsonants,
  kParamMix,
  kParamOutput,
  kParamLowLatency,
  kParamHarmony,
  kParamHarmonySteps,
  kParamCharacter,
  kParamCharacterAmount,
  kParamStutter,
  kParamStutterRate,
  kParamDetune,
  kParamGlitchHold,
  kParamPitchIn,
  kParamPitchOut,
  kParamLevel,
  kParamTempo,
  kParamBeat,
  kParamPlaying,
};

constexpr int32_t kNumParams = 23;
constexpr int32_t kNumInputParams = 17;

struct ParamSpec {
  const char* title;
  const char* shortTitle;
  const char* units;  // empty when the parameter has none
  double min;
  double max;
  double defaultPlain;
  int32_t stepCount;  // 0 = continuous
};

// Host parameter-info flags as the VST 3 interface numbers them.
constexpr int32_t kParamFlagCanAutomate = 1;
constexpr int32_t kParamFlagIsReadOnly = 2;
constexpr int32_t kParamFlagIsList = 8;
constexpr int32_t kParamFlagIsHidden = 16;

// The row for id; ids outside 0..22 are a programming error (asserted, then clamped).
const ParamSpec& paramSpec(int32_t id);
int32_t paramFlags(int32_t id);
bool isListParam(int32_t id);

// Entries of the string lists (Key, Scale, Character, Stutter, Stutter Rate);
// 0 / nullptr for other ids or an index out of range.
int32_t listEntryCount(int32_t id);
const char* listEntry(int32_t id, int32_t index);

// Normalised <-> plain. "Speed" is square-law (plain = 400 x^2); every other
// parameter is linear, and stepped ones round the plain value to an integer.
double toPlain(int32_t id, double normalized);
double toNormalized(int32_t id, double plain);
double defaultNormalized(int32_t id);

// Whether a switch ("Low Latency", "Glitch Hold", the host's bypass, the
// "Playing" output) is on: from one half up, as the VST 3 discrete mapping
// min(stepCount, int(value * (stepCount + 1))) has it for one step. The
// engine, the controller, the editor and every text use this one reading;
// NaN is off.
constexpr bool isSwitchOn(double normalized) { return normalized >= 0.5; }

// The entry of a stepped parameter (a list's index, a step count) that a
// normalised value selects: toPlain's rounded value, as an integer.
int32_t steppedValue(int32_t id, double normalized);

// Writes the display text of a normalised value into buffer (always
// terminated, truncated to bufferSize). Shared by the host's parameter texts
// and the editor's value labels. Any double gives a sensible text: values
// outside 0..1 show as the nearest end, NaN as 0 ("Robot" for Speed, "-" for
// the pitch outputs).
void formatParamValue(int32_t id, double normalized, char* buffer, size_t bufferSize);

// Parses a user-typed text into a normalised value; false (and *normalized
// untouched) when the text means nothing for this parameter, so that a host
// keeps the old value. Every text formatParamValue writes for ids 0..16 reads
// back as the same value. Case and the blanks around the text never matter.
// - List parameters: a whole display name first ("Minor Pent.", also without
//   its final '.'), then a short form: Key as parseKeyName reads it; Scale by
//   its first four characters ("Mino" is Minor, "Phry" Phrygian); Character
//   and Stutter by three; Stutter Rate by the longest entry the text starts
//   with ("1/16t" is 1/16T). No match fails.
// - Words some parameters show: "Robot" for Speed (0 ms), "On"/"Off" for the
//   two switches, "-" for the pitch outputs (no pitch).
// - Everything else: the leading number as readNumber reads it (blanks
//   before it allowed, units after it ignored: "  100 ms" is 100), clamped
//   into range (an overflow to the end its sign points at, an underflow
//   reads as 0). A text without a number ("fast", "ms", "") fails.
bool parseParamText(int32_t id, const char* text, double* normalized);

// Reads the key name a text starts with and returns its index in the Key
// list (0 = C .. 11 = B), or -1 when the text (after leading blanks) starts
// with no note letter A..G. Any case; the accidental right after the letter
// is taken before the plain letter, so "C#" is C sharp and never C:
// sharps '#' or U+266F, flats 'b' or U+266D (UTF-8), so that "Bb" is A#,
// "Db" is C#, "Cb" is B, "E#" is F and "B#" is C. Whatever follows the name
// is left alone ("c# major" is C#); when end is given it receives where that
// rest starts, so a caller that wants the whole text to be a key can check
// for the end of text there. No allocation; any thread.
int32_t parseKeyName(const char* text, const char** end = nullptr);

// Converts the 17 input values (normalised, each saturated to 0..1).
VoiceSettings toVoiceSettings(const double* normalizedValues);

// Output-parameter encodings. Pitch: MIDI note number, negative = none -> 0;
// otherwise 0.02..1 covering notes 24..108. Tempo: 20..400 BPM -> 0..1.
double encodePitchOutput(float midiNote);
double encodeTempoOutput(double bpm);
// Inverse of encodePitchOutput for display: -1 when the value means "no pitch".
double decodePitchOutput(double normalized);
// Inverse of encodeTempoOutput: beats per minute.
double decodeTempoOutput(double normalized);

}  // namespace sv
