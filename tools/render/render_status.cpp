/*
 * Builds the one-line status texts the renderer prints on stderr, from a RenderOptions and, after
 * a render, its RenderResult. The start lines for one file and for a batch share keyAndScale and
 * settingsText, so both name the key, scale, preset and changed parameters in the same way and add
 * the tempo, module and kept delay on the same terms. The end, progress and plot lines add
 * durations through formatDuration and a speed or time-left estimate from the wall-clock time.
 * Each function only formats text and keeps no state between calls.
 */
#include "tools/render/render_status.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "plugin/presets/factory_presets.h"
#include "plugin/shell/params.h"

using namespace sv;

namespace {

// Used by formatDuration to split a rounded duration into hours, minutes and seconds.
constexpr double kSecondsPerMinute = 60.0;
constexpr double kSecondsPerHour = 3600.0;
// Differences below this are the same stored value (normalised values are
// compared, and a preset's are snapped exactly as a host stores them).
constexpr double kSameValue = 1e-9;
// Key and scale lead the line; the rest follow in the plug-in's order.
constexpr size_t kFirstSettingShown = kParamSpeed;

// Formats a single double with a printf format; snprintf truncates anything longer than 63
// characters instead of overflowing the buffer.
std::string text(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Only 1 and 2 channels have names; any other count is written as a number, e.g. "6 channels".
std::string channelText(int32_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + " channels";
}

// Low Latency and Glitch Hold are shown as on or off, with anything above 0.5 counting as on;
// every other parameter uses the plug-in's own formatted display text.
std::string paramText(int32_t id, double normalized) {
  if (id == kParamLowLatency || id == kParamGlitchHold) return normalized > 0.5 ? "on" : "off";
  char buffer[64];
  formatParamValue(id, normalized, buffer, sizeof buffer);
  return buffer;
}

// The strings describe the sample format of each container; an enum value outside the switch
// yields an empty string.
std::string formatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::Wav:
      return "32-bit float WAV";
    case OutputFormat::Aiff:
      return "32-bit float AIFF";
    case OutputFormat::Flac:
      return "24-bit FLAC";
  }
  return std::string();
}

// With --key auto, an empty detectedKey means no file has been analysed yet (the batch start
// line), so a general phrase is shown; otherwise the params' key and scale come first, followed by
// what was found.
std::string keyAndScale(const RenderOptions& options) {
  char key[32], scale[32];
  formatParamValue(kParamKey, options.params[kParamKey], key, sizeof key);
  formatParamValue(kParamScale, options.params[kParamScale], scale, sizeof scale);
  if (options.keyAuto) {
    if (options.detectedKey.empty()) return "the key and scale found by ear in each file";
    return std::string(key) + " " + scale + " (found by ear: " + options.detectedKey + ")";
  }
  std::string line = std::string(key) + " " + scale;
  const bool keyGiven = options.givenParams[kParamKey];
  const bool scaleGiven = options.givenParams[kParamScale];
  if (!keyGiven && !scaleGiven) line += " (the default; choose with --key and --scale)";
  else if (!keyGiven) line += " (default key; choose with --key)";
  else if (!scaleGiven) line += " (default scale; choose with --scale)";
  return line;
}

// The baseline is what the plug-in would hold without options: defaults, overwritten by the
// preset's values when one is chosen, so only settings the user changed on top of those are
// listed.
std::string settingsText(const RenderOptions& options) {
  std::array<double, kNumInputParams> baseline{};
  for (int32_t id = 0; id < kNumInputParams; ++id) baseline[static_cast<size_t>(id)] = defaultNormalized(id);
  if (options.presetIndex >= 0) {
    double presetValues[kPresetValueCount];
    factoryPresetValues(options.presetIndex, presetValues);
    applyPresetToParams(presetValues, baseline.data());
  }
  std::string changed;
  for (size_t id = kFirstSettingShown; id < kNumInputParams; ++id) {
    // Matching values are skipped; e.g. with no preset and only --speed given, the line is "Speed
    // 25 ms"-style text for that one parameter.
    if (std::fabs(options.params[id] - baseline[id]) < kSameValue) continue;
    if (!changed.empty()) changed += ", ";
    changed += std::string(paramSpec(static_cast<int32_t>(id)).title) + " " +
               paramText(static_cast<int32_t>(id), options.params[id]);
  }
  // No preset and no changes gives "default settings"; a preset with changes gives: preset "NAME"
  // with A x, B y.
  if (options.presetIndex < 0) return changed.empty() ? "default settings" : changed;
  std::string line = std::string("preset \"") + factoryPreset(options.presetIndex).name + "\"";
  return changed.empty() ? line : line + " with " + changed;
}

}  // namespace

std::string formatDuration(double seconds) {
  // Rounded first, so that 59.96 s reads 1:00.0 and not 60.0 s.
  const double tenths = std::round(seconds * 10.0) / 10.0;
  if (tenths < kSecondsPerMinute) return text("%.1f s", tenths);
  // Example: 3725.34 s rounds to 3725.3, giving 1 hour, 2 minutes and 5.3 s, printed as
  // "1:02:05.3".
  const auto hours = static_cast<long>(tenths / kSecondsPerHour);
  const auto minutes = static_cast<long>((tenths - static_cast<double>(hours) * kSecondsPerHour) / kSecondsPerMinute);
  const double rest = tenths - static_cast<double>(hours) * kSecondsPerHour - static_cast<double>(minutes) * kSecondsPerMinute;
  char buffer[64];
  if (hours > 0) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%04.1f", hours, minutes, rest);
  else std::snprintf(buffer, sizeof buffer, "%ld:%04.1f", minutes, rest);
  return buffer;
}

std::string describeRenderStart(const RenderOptions& options, const AudioFileInfo& input) {
  // Duration comes from the input's frame count at its own sample rate.
  const double seconds = static_cast<double>(input.frames) / input.sampleRate;
  std::string line = "rendering " + options.inputPath + " (" + text("%g Hz", input.sampleRate) + ", " +
                     channelText(input.channels) + ", " + formatDuration(seconds) + ") in " + keyAndScale(options) +
                     ", " + settingsText(options);
  // Exact comparison: the tempo is mentioned only when it differs from the 120 BPM default at all.
  if (options.tempoBpm != kDefaultTempoBpm) line += ", " + text("%g BPM", options.tempoBpm);
  if (!options.modulePath.empty()) line += ", through the module " + options.modulePath;
  if (!options.align) line += ", delay kept";
  return line;
}

// The output duration uses the input's sample rate, since frames are written at that rate.
std::string describeRenderEnd(const RenderOptions& options, const RenderResult& result, double wallSeconds) {
  const double seconds = static_cast<double>(result.outputFrames) / result.input.sampleRate;
  std::string line = "wrote " + options.outputPath + " (" + formatDuration(seconds) + ", " +
                     formatName(options.outputFormat) + ") in " + text("%.2f s", wallSeconds);
  // Skipped when no wall time was measured, which avoids dividing by zero; e.g. 60 s of output
  // written in 2 s shows "30.0x real time".
  if (wallSeconds > 0.0) line += ", " + text("%.1fx real time", seconds / wallSeconds);
  return line;
}

std::string describeBatchStart(const RenderOptions& options, size_t files, int32_t jobs) {
  std::string line = "rendering " + std::to_string(files) + (files == 1 ? " file" : " files") + " into " +
                     options.outDir + " with " + std::to_string(jobs) + (jobs == 1 ? " job" : " jobs") + " in " +
                     keyAndScale(options) + ", " + settingsText(options);
  if (options.tempoBpm != kDefaultTempoBpm) line += ", " + text("%g BPM", options.tempoBpm);
  if (!options.modulePath.empty()) line += ", through the module " + options.modulePath;
  if (!options.align) line += ", delay kept";
  return line;
}

// The time left assumes the remaining work goes at the average rate so far: fraction 0.25 after 10
// s gives 10 × 0.75 / 0.25 = 30 s left.
std::string describeBatchProgress(size_t filesDone, size_t files, double fraction, double elapsedSeconds) {
  constexpr double kPercent = 100.0;
  // Too early to say: the first blocks include set-up.
  constexpr double kMinFractionForEstimate = 0.01;
  std::string line = "[" + std::to_string(filesDone) + "/" + std::to_string(files) + " files] " +
                     text("%3.0f %%", fraction * kPercent);
  // At 100 % no estimate is shown, and below 1 % it is held back.
  if (fraction >= kMinFractionForEstimate && fraction < 1.0)
    line += ", " + formatDuration(elapsedSeconds * (1.0 - fraction) / fraction) + " left";
  return line;
}

std::string describeBatchEnd(const RenderOptions& options, size_t succeeded, size_t failed, size_t files,
                             bool interrupted, double wallSeconds) {
  // The file count here is the total asked for, so "rendered 8 of 10" can sit alongside "2 failed"
  // or "interrupted".
  std::string line = "rendered " + std::to_string(succeeded) + " of " + std::to_string(files) +
                     (files == 1 ? " file" : " files") + " into " + options.outDir + " in " +
                     formatDuration(wallSeconds);
  if (failed > 0) line += ", " + std::to_string(failed) + " failed";
  if (interrupted) line += ", interrupted";
  return line;
}

// Only the duration is filled in, which is enough for pitchPlotGeometry to give the picture's
// pixel size for the requested width; nothing is drawn here.
std::string describePlot(const RenderOptions& options, const RenderResult& result) {
  PitchPlotData data;
  data.durationSeconds = static_cast<double>(result.input.frames) / result.input.sampleRate;
  const PitchPlotGeometry geometry = pitchPlotGeometry(data, options.plotWidthPx);
  return "wrote " + options.plotPath + " (" + std::to_string(geometry.widthPx) + " x " +
         std::to_string(geometry.heightPx) + " pixels)";
}
