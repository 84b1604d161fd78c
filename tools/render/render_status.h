#pragma once
// The two status lines sovrita-render prints on stderr around a render (not
// with --quiet): what is about to happen and what was written, so that a run
// without --key cannot silently tune to the plug-in's default key.
//
//   rendering IN (RATE Hz, CHANNELS, DURATION) in KEY SCALE[ (default ...)],
//     PRESET-AND-SETTINGS[, through MODULE][, delay kept]
//   wrote OUT (DURATION, FORMAT) in WALL s, FACTORx real time
//
// Settings are those that differ from the preset's (or, without one, the
// plug-in's defaults), as the plug-in shows them. Pure text; allocates.
#include <string>

#include "tools/render/audio_file.h"
#include "tools/render/offline_render.h"
#include "tools/render/render_options.h"

std::string describeRenderStart(const RenderOptions& options, const AudioFileInfo& input);
std::string describeRenderEnd(const RenderOptions& options, const RenderResult& result, double wallSeconds);

// "wrote PLOT (W x H pixels)": the picture --plot drew.
std::string describePlot(const RenderOptions& options, const RenderResult& result);

// A batch's lines: what is about to happen, the progress line (without the
// carriage return) and how it ended.
//   rendering N files into DIR with J jobs in KEY SCALE, PRESET-AND-SETTINGS
//   [DONE/N files] PERCENT %, TIME left
//   rendered OK of N files into DIR in WALL[, F failed][, interrupted]
std::string describeBatchStart(const RenderOptions& options, size_t files, int32_t jobs);
std::string describeBatchProgress(size_t filesDone, size_t files, double fraction, double elapsedSeconds);
std::string describeBatchEnd(const RenderOptions& options, size_t succeeded, size_t failed, size_t files,
                             bool interrupted, double wallSeconds);

// "0.5 s", "8.0 s", "1:05.3", "1:00:00.0".
std::string formatDuration(double seconds);
