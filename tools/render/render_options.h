#pragma once
// Command line of sovrita-render: IN OUT and options in the units a user sees
// (--speed 25 is 25 ms, --key C#, --scale "Harm. Minor"). Every parameter
// option is checked against its parameter's range or list and converted to
// the normalised value the plug-in would receive from a host. A --preset
// sets its twelve values first; explicit options override it whatever their
// order on the command line.
//
// Pure parsing: no file-system access (the renderer checks the files).
#include <array>
#include <cstdint>
#include <string>

#include "plugin/shell/params.h"

enum class OutputFormat { Wav, Aiff };

struct RenderOptions {
  std::string inputPath;
  std::string outputPath;
  OutputFormat outputFormat = OutputFormat::Wav;
  std::array<double, kNumInputParams> params{};  // normalised, defaults unless set
  double tempoBpm = 120.0;
  int32_t blockSamples = 512;
  std::string modulePath;  // --module: render through this built module instead of the engine
  bool align = true;   // drop the processing delay so output lines up with input
  bool report = false;
  bool help = false;   // --help given: print usage, ignore everything else
};

constexpr double kMinTempoBpm = 20.0;
constexpr double kMaxTempoBpm = 400.0;
constexpr int32_t kMinBlockSamples = 1;
constexpr int32_t kMaxBlockSamples = 65536;

// argv[0] is the program name. On failure returns false and sets error to one
// line without a trailing newline, naming the option and what was wrong.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error);

// Output container from OUT's extension (.wav, .aif, .aiff, any case).
bool outputFormatForPath(const std::string& path, OutputFormat* format);

// The --help text.
std::string renderUsage();
