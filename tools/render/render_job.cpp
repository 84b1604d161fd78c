/*
 * Runs one input file's whole job and turns finished jobs into a JSON report. runRenderJob threads
 * one ok flag through its steps (plot folder check, optional key detection, renderFile, optional
 * picture), so a failed step skips every later one and leaves its message in error; an exception
 * from any step becomes a failed job. Afterwards it stamps the wall time, status and error into
 * the JobRecord and frees the pitch traces. reportJson reads those records: the shared settings
 * first, then one object per file, with the figures only for files whose status is Ok.
 */
#include "tools/render/render_job.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>

#include "plugin/presets/factory_presets.h"
#include "plugin/shell/params.h"
#include "tools/render/atomic_file.h"
#include "tools/render/json_writer.h"
#include "tools/render/key_detect.h"

using namespace sv;

namespace {

// Text of a status as the report prints it. The return after the switch is reached only by a value
// outside the four enumerators.
const char* statusName(JobStatus status) {
  switch (status) {
    case JobStatus::Ok:
      return "ok";
    case JobStatus::Failed:
      return "failed";
    case JobStatus::Interrupted:
      return "interrupted";
    case JobStatus::NotStarted:
      return "not started";
  }
  return "";
}

// Cents to 0.001: the streaming statistics are exact to 0.005 cents, and
// more digits would only show binary fractions (55.605000000000004).
constexpr double kCentsDigits = 1000.0;
// Wall times to the millisecond.
constexpr double kSecondsDigits = 1000.0;

// Rounds to 1/digits: 55.605000000000004 with digits 1000 gives round(55605.000000000004) = 55605,
// then 55605 / 1000 = 55.605.
double rounded(double value, double digits) { return std::round(value * digits) / digits; }

// The cents figures mean something only when at least one frame was voiced, so with zero voiced
// frames both are written as null while the frame counts are still written.
void writePitch(JsonWriter& json, const PitchSummary& summary) {
  json.beginObject();
  json.key("frames");
  json.value(static_cast<int64_t>(summary.frames));
  json.key("voiced_frames");
  json.value(static_cast<int64_t>(summary.voicedFrames));
  const bool voiced = summary.voicedFrames > 0;
  json.key("median_cents");
  if (voiced) json.value(rounded(summary.medianCents, kCentsDigits));
  else json.null();
  json.key("p95_cents");
  if (voiced) json.value(rounded(summary.p95Cents, kCentsDigits));
  else json.null();
  json.endObject();
}

}  // namespace

// The traces are pointed to, not copied, so the returned data is valid only while result lives and
// before its traces are cleared; runRenderJob uses it before it empties them. Duration is input
// frames over the input rate: 96000 frames at 48000 Hz give 2 s.
PitchPlotData plotDataFor(const RenderOptions& options, const RenderResult& result) {
  PitchPlotData data;
  data.fileName = std::filesystem::path(options.inputPath).filename().string();
  data.grid = result.grid;
  if (options.presetIndex >= 0) data.presetName = factoryPreset(options.presetIndex).name;
  data.durationSeconds = static_cast<double>(result.input.frames) / result.input.sampleRate;
  data.before = result.inputPitch;
  data.after = result.outputPitch;
  data.inputTrace = &result.inputTrace;
  data.outputTrace = &result.outputTrace;
  return data;
}

bool runRenderJob(const RenderOptions& options, JobRecord* record, const RenderCallbacks& callbacks) {
  record->inputPath = options.inputPath;
  record->outputPath = options.outputPath;
  record->plotPath = options.plotPath;
  // Started before key detection, so the wall time covers detection, render and picture.
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  bool ok = false;
  try {
    // A picture that could not be written is found out before the render.
    ok = options.plotPath.empty() || destinationFolderExists(options.plotPath, &error);
    // --key auto: a first pass finds the key, the render then uses it.
    RenderOptions resolved = options;
    // With --key auto a detection that fails, or that finds no valid best key, fails the job with
    // the detection's message, and the render below is skipped.
    if (ok && options.keyAuto) {
      KeyDetection detection;
      ok = detectFileKey(options.inputPath, reportGridFor(options).a4Hz, &detection, &error, callbacks.cancelled);
      if (ok && !detection.result.best.valid()) {
        ok = false;
        error = noKeyMessage(options.inputPath, detection);
      }
      if (ok) resolved = withDetectedKey(options, detection);
      // The key text is recorded only when the resolved options carry a detected key; the resolved
      // options are stored either way.
      record->detectedKey = resolved.detectedKey.empty() ? std::string() : keyGuessText(detection.result.best);
      record->resolvedOptions = resolved;
    }
    // ok && short-circuits: a missing plot folder or a failed detection never starts the render.
    ok = ok && renderFile(resolved, &record->result, &error, callbacks);
    // The picture uses the resolved options, so with --key auto its plot data comes from the
    // render done in the found key.
    if (ok && !options.plotPath.empty())
      ok = writePitchPlot(plotDataFor(resolved, record->result), resolved.plotWidthPx, resolved.plotPath, &error);
  } catch (const std::exception& e) {
    ok = false;
    error = std::string("render failed: ") + e.what();
  }
  // Measured on every path, failures and exceptions included.
  record->wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The traces served the picture; a batch keeps only the figures.
  std::vector<PitchTracePoint>().swap(record->result.inputTrace);
  std::vector<PitchTracePoint>().swap(record->result.outputTrace);
  // A job that did not succeed counts as Interrupted only when the render reported cancellation;
  // every other failure is Failed.
  record->status = ok ? JobStatus::Ok : record->result.cancelled ? JobStatus::Interrupted : JobStatus::Failed;
  record->error = ok ? std::string() : error;
  return ok;
}

// The report's header settings come from options, not from any file's resolved options: with --key
// auto key and scale are both written as kAutoKeyName, and each file's found key appears as
// key_found.
std::string reportJson(const RenderOptions& options, const std::vector<JobRecord>& records) {
  const ScaleGrid grid = reportGridFor(options);
  JsonWriter json;
  json.beginObject();
  json.key("key");
  if (options.keyAuto) json.value(kAutoKeyName);
  else json.value(listEntry(kParamKey, grid.key));
  json.key("scale");
  if (options.keyAuto) json.value(kAutoKeyName);
  else json.value(listEntry(kParamScale, grid.scale));
  json.key("a4_hz");
  json.value(grid.a4Hz);
  json.key("preset");
  if (options.presetIndex >= 0) json.value(factoryPreset(options.presetIndex).name);
  else json.null();
  json.key("cents_from");
  json.value("the nearest note of the scale");
  json.key("files");
  json.beginArray();
  for (const JobRecord& record : records) {
    json.beginObject();
    json.key("input");
    json.value(record.inputPath);
    json.key("output");
    json.value(record.outputPath);
    if (!record.plotPath.empty()) {
      json.key("plot");
      json.value(record.plotPath);
    }
    if (!record.detectedKey.empty()) {
      json.key("key_found");
      json.value(record.detectedKey);
    }
    json.key("status");
    json.value(statusName(record.status));
    // A file that did not finish has no trustworthy figures, so its object closes after status
    // and, if there is one, its error.
    if (record.status != JobStatus::Ok) {
      if (!record.error.empty()) {
        json.key("error");
        json.value(record.error);
      }
      json.endObject();
      continue;
    }
    const RenderResult& result = record.result;
    json.key("seconds");
    // Length of the written output, which can differ from the input's frame count, over the
    // input's sample rate.
    json.value(static_cast<double>(result.outputFrames) / result.input.sampleRate);
    json.key("sample_rate");
    json.value(result.input.sampleRate);
    json.key("channels");
    json.value(static_cast<int64_t>(result.input.channels));
    json.key("render_seconds");
    json.value(rounded(record.wallSeconds, kSecondsDigits));
    json.key("before");
    writePitch(json, result.inputPitch);
    json.key("after");
    writePitch(json, result.outputPitch);
    json.endObject();
  }
  json.endArray();
  json.endObject();
  return json.text();
}
