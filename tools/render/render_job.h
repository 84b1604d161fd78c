#pragma once
// One file's whole job, the same in a single render and in a batch: the
// render itself (renderFile), then the picture when --plot asks for one, and
// the record of how it went that the summary table and the JSON report read.
//
// Offline code: allocates, does file I/O; errors are one line of text.
#include <string>

#include "tools/render/offline_render.h"
#include "tools/render/render_options.h"

enum class JobStatus { Ok, Failed, Interrupted, NotStarted };

struct JobRecord {
  std::string inputPath;
  std::string outputPath;
  std::string plotPath;  // empty: no picture asked for
  JobStatus status = JobStatus::NotStarted;
  std::string error;     // for Failed and Interrupted
  double wallSeconds = 0.0;
  RenderResult result;   // traces already dropped
  // --key auto: "C# Minor", and the options the file was rendered with.
  std::string detectedKey;
  RenderOptions resolvedOptions;
};

// options names one input, output and (optionally) plot. Renders, writes
// the picture, and fills record. A picture that cannot be written fails the
// job (the rendered file stays). Returns record->status == JobStatus::Ok.
bool runRenderJob(const RenderOptions& options, JobRecord* record, const RenderCallbacks& callbacks);

// The data of the picture for a finished render.
PitchPlotData plotDataFor(const RenderOptions& options, const RenderResult& result);

// The machine-readable report of the jobs (one in a single render): the
// settings that apply to all of them, then per file its paths, status, length,
// time and the pitch figures before and after, as JSON.
std::string reportJson(const RenderOptions& options, const std::vector<JobRecord>& records);
