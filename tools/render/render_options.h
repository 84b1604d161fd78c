#pragma once
// Command line of sovrita-render: IN OUT and options in the units a user sees
// (--speed 25 is 25 ms, --key Bb, --scale "harmonic minor"). Every parameter
// option is checked against its parameter's range or list and converted to
// the normalised value the plug-in would receive from a host. A --preset
// sets its twelve values first; explicit options override it whatever their
// order on the command line.
//
// What people type is accepted where it is unambiguous: "--option value" and
// "--option=value"; key names with sharps or flats ("C#", "Db", "B♭");
// scale, preset and list names in any case, spacing and hyphenation, with
// natural names for scales ("harmonic minor", "aeolian"); presets in the
// kebab-case of file names ("soft-duet"). Renamed options keep working and
// leave a one-line notice. Unknown names get the nearest valid ones as a
// suggestion.
//
// Two forms: "IN OUT [options]" renders one file; "[options] --out-dir DIR
// IN..." renders every IN (files, or folders walked for audio files) into
// DIR as a batch.
//
// Pure parsing: no file-system access (the renderer checks the files).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/shell/params.h"
#include "tools/render/pitch_plot.h"

enum class OutputFormat { Wav, Aiff, Flac };

constexpr double kDefaultTempoBpm = 120.0;

struct RenderOptions {
  std::string inputPath;
  std::string outputPath;
  OutputFormat outputFormat = OutputFormat::Wav;
  std::array<double, sv::kNumInputParams> params{};  // normalised, defaults unless set
  std::array<bool, sv::kNumInputParams> givenParams{};  // set by an option (not only by the preset)
  int32_t presetIndex = -1;                      // factory preset, -1 for none
  double tempoBpm = kDefaultTempoBpm;
  int32_t blockSamples = 512;
  std::string modulePath;  // --module: render through this built module instead of the engine
  bool align = true;   // drop the processing delay so output lines up with input
  bool report = false;
  bool quiet = false;  // no status lines and no progress on stderr
  bool help = false;   // --help given: print usage, ignore everything else
  // --plot: the picture of the take (a .png file; in a batch, the folder
  // that gets one NAME.png per output) and its width in pixels.
  std::string plotPath;
  int32_t plotWidthPx = kDefaultPitchPlotWidthPx;
  std::string reportJsonPath;  // --report-json: the report's figures as JSON
  // Batch (--out-dir given): inputPath and outputPath stay empty.
  std::string outDir;
  std::vector<std::string> inputPaths;  // files and folders as given
  std::string suffix;                   // added to each output's name before its extension
  int32_t jobs = 0;                     // workers; 0 = one per core
  bool force = false;                   // overwrite existing outputs
  bool batch() const { return !outDir.empty(); }
  // MIDI (one file only): notes in, notes out, and the "MIDI Notes" mode
  // (0 Off, 1 Latch, 2 Held; Held when --midi-in is given without a mode).
  std::string midiInPath;
  std::string midiOutPath;
  int32_t midiNotesMode = -1;
  // --detect-key: only find IN's key (no OUT, nothing rendered).
  bool detectKey = false;
  // --key auto: Key and Scale are found in each IN before it is rendered;
  // detectedKey then describes what was found (set by the render job).
  bool keyAuto = false;
  std::string detectedKey;
  // One line each (no program name, no newline), e.g. "--output is now --gain".
  std::vector<std::string> notices;
};

// The --key value that asks for the key to be found by ear.
constexpr const char* kAutoKeyName = "auto";
constexpr double kMinTempoBpm = 20.0;
constexpr double kMaxTempoBpm = 400.0;
constexpr int32_t kMinBlockSamples = 1;
constexpr int32_t kMaxBlockSamples = 65536;
constexpr int32_t kMinJobs = 1;
constexpr int32_t kMaxJobs = 256;

// argv[0] is the program name. On failure returns false and sets error to one
// line without a trailing newline, naming the option and what was wrong;
// notices gathered before the failure are in options->notices either way.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error);

// True when path ends in ".png" (any case).
bool isPngPath(const std::string& path);

// True when path ends in ".mid", ".midi" or ".smf" (any case).
bool isMidiPath(const std::string& path);
// "MIDI Notes" mode of a name (Off, Latch, Held, any case): 0..2, -1 when unknown.
int32_t midiNotesModeFromName(const std::string& text);
// Output container from OUT's extension (.wav, .aif, .aiff, .flac, any case).
bool outputFormatForPath(const std::string& path, OutputFormat* format);

// Key index (0 = C .. 11 = B) of a key name as the plug-in reads it
// (parseKeyName: a letter A-G in any case, then optionally one sharp "#",
// "♯" or flat "b", "♭"; so "Bb" = "A#" = 10 and "Cb" = 11), blanks
// ignored. -1 when the text is no key name or has more after it.
int32_t keyIndexFromName(const std::string& text);

// Scale row index of a scale name: the plug-in's own names and the common
// natural names ("harmonic minor", "natural minor", "ionian", ...), folded
// as name_match.h describes. -1 when unknown.
int32_t scaleIndexFromName(const std::string& text);

// Factory preset index of a name in any case, spacing or kebab-case; -1 when
// there is none.
int32_t presetIndexFromName(const std::string& text);

// The --help text.
std::string renderUsage();
