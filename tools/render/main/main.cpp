// sovrita-render: runs an audio file through the plug-in's processor offline.
// Usage and options: sovrita-render --help.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/offline_render.h"
#include "tools/render/pitch_report.h"
#include "tools/render/render_options.h"

namespace {

constexpr const char* kProgramName = "sovrita-render";
// Shorter renders finish before a progress bar would be of any use.
constexpr double kMinSecondsForProgress = 5.0;
constexpr int kProgressBarWidth = 40;

class ProgressBar {
 public:
  void update(double fraction) {
    const int filled = static_cast<int>(fraction * kProgressBarWidth);
    if (filled == lastFilled_) return;
    lastFilled_ = filled;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kProgressBarWidth - filled), ' ').c_str(),
                 static_cast<int>(fraction * 100.0));
    std::fflush(stderr);
  }
  void finish() {
    if (lastFilled_ >= 0) std::fprintf(stderr, "\r%*s\r", kProgressBarWidth + 8, "");
  }

 private:
  int lastFilled_ = -1;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  RenderOptions options;
  std::string error;
  if (!parseRenderOptions(argc, argv, &options, &error)) return fail(error);
  if (options.help) {
    std::fputs(renderUsage().c_str(), stdout);
    return 0;
  }

  // The file's length is known only once the renderer has opened it, so the
  // bar decides on its first update.
  ProgressBar bar;
  const bool terminal = isatty(STDERR_FILENO) != 0;
  RenderResult result;
  bool showProgress = false;
  bool decided = false;
  const RenderProgress progress = [&](double fraction) {
    if (!decided) {
      decided = true;
      showProgress = terminal && static_cast<double>(result.input.frames) > kMinSecondsForProgress * result.input.sampleRate;
    }
    if (showProgress) bar.update(fraction);
  };

  bool ok = false;
  try {
    ok = renderFile(options, &result, &error, progress);
  } catch (const std::exception& e) {
    error = std::string("render failed: ") + e.what();
  }
  bar.finish();
  if (!ok) return fail(error);

  if (options.report) {
    const VoiceSettings settings = toVoiceSettings(options.params.data());
    ScaleGrid grid;
    grid.key = settings.key;
    grid.scale = settings.scale;
    grid.a4Hz = static_cast<double>(settings.a4Hz);
    const double rate = result.input.sampleRate;
    const std::vector<PitchSummary> summaries = {
        summarisePitch(result.inputMono.data(), result.inputMono.size(), rate, grid),
        summarisePitch(result.outputMono.data(), result.outputMono.size(), rate, grid)};
    std::fputs(formatPitchReport(grid, {"input " + options.inputPath, "output " + options.outputPath}, summaries).c_str(),
               stdout);
  }
  return 0;
}
