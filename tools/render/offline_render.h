#pragma once
// The offline render: reads IN, runs it through ProcessorCore (or, with
// --module, through the built plug-in module) exactly as a host would and
// writes OUT.
//
// Host behaviour reproduced: set-up at IN's rate with --block as the maximum
// block size, activation, input channels handed over as the input bus (the
// core folds them to mono), blocks of --block samples, every input parameter
// sent as a change in the first block, and a playing transport with tempo and
// musical position valid whose position advances from 0 block by block.
//
// MIDI: --midi-in's notes go to the processor in the block and at the offset
// where they fall; the notes it reports go to --midi-out at their output
// time (less the delay when aligned, like OUT). The MIDI file is read before
// OUT is opened, so a damaged one leaves nothing behind.
//
// Delay: the processor's output lags its input by its latency L. Aligned
// (default) renders feed L extra zero samples at the end and drop the first L
// output samples, so OUT has IN's length and lines up with it; unaligned
// renders keep the lag and also have IN's length.
//
// Memory stays bounded whatever the file's length: audio moves block by
// block, and --report analyses the mono folds of what goes in and what comes
// out while rendering (PitchStatistics), keeping no signal; --plot keeps
// one pitch point per analysis frame (8 bytes per 5 to 6 ms).
//
// Offline code: allocates, does file I/O, returns errors as one line of text.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/render/audio_file.h"
#include "tools/render/pitch_report.h"
#include "tools/render/render_options.h"

struct RenderResult {
  AudioFileInfo input;
  int32_t latencySamples = 0;
  int64_t outputFrames = 0;
  size_t midiNotesWritten = 0;  // notes in the --midi-out file
  bool cancelled = false;  // stopped by RenderCallbacks::cancelled; nothing written
  // Filled only when the render measures pitch (--report, --report-json,
  // --plot, every file of a batch): the mono fold of IN and of OUT as written.
  ScaleGrid grid;
  PitchSummary inputPitch;
  PitchSummary outputPitch;
  // Kept only for --plot: one point per analysis frame of IN and of OUT.
  std::vector<PitchTracePoint> inputTrace;
  std::vector<PitchTracePoint> outputTrace;
};

struct RenderCallbacks {
  // Once IN and OUT are open and the processor is ready, before the first block.
  std::function<void(const AudioFileInfo& input)> started;
  // After every block with the share of the work done (0..1).
  std::function<void(double fraction)> progress;
  // Asked before every block and before OUT is moved into place; true stops
  // the render, removes the temporary file and leaves OUT as it was.
  std::function<bool()> cancelled;
};

bool renderFile(const RenderOptions& options, RenderResult* result, std::string* error,
                const RenderCallbacks& callbacks = RenderCallbacks());

// Whether a render with these options measures the pitch of IN and OUT.
bool measuresPitch(const RenderOptions& options);

// The grid --report measures against: the key, scale and A4 reference of the
// render's settings.
ScaleGrid reportGridFor(const RenderOptions& options);

// True when both paths name the same file: the same path after
// normalisation, or (when both exist) the same file through links.
bool refersToSameFile(const std::string& first, const std::string& second);
