#pragma once
// A batch (--out-dir DIR IN...): every input file rendered into DIR by a
// pool of worker threads, each running one file's job at a time with its own
// processor, so a batch uses every core while a file's own render stays the
// single-threaded, host-like loop. A failing file does not stop the others
// and leaves nothing behind (every output goes through a temporary file).
//
// planBatch expands the inputs (folders walked, recursively and in name
// order, for .wav, .aif, .aiff and .flac files, hidden files and DIR itself
// left out) and names each output DIR/NAME[SUFFIX].EXT after its input. A
// file is refused before any work when its output exists (without --force)
// or another input already claims the same output name.
//
// runBatch calls its callbacks on the calling thread only (the workers never
// print); memory is one engine, one block of buffers and the pitch
// statistics per worker, plus a plot's traces while it is drawn.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/render/render_job.h"
#include "tools/render/render_options.h"

struct BatchItem {
  std::string inputPath;
  std::string outputPath;
  std::string plotPath;   // empty without --plot
  std::string refusal;    // why the file is not rendered; empty when it is
  uint64_t sizeBytes = 0;  // of the input, weighs its share of the progress
};

// Fails (with one line in *error) only for the batch as a whole: DIR or the
// plot folder missing, an input that does not exist, no audio file found.
bool planBatch(const RenderOptions& options, std::vector<BatchItem>* items, std::string* error);

// Workers to use: --jobs, or one per core, never more than the files.
int32_t batchWorkers(const RenderOptions& options, size_t files);

struct BatchProgress {
  size_t filesDone = 0;  // finished, failed or refused
  size_t files = 0;
  double fraction = 0.0;   // of the work, weighed by input size
  double elapsedSeconds = 0.0;
};

struct BatchCallbacks {
  // About five times a second while files are rendered.
  std::function<void(const BatchProgress&)> progress;
  // Once per file as it ends, in the order they end (refused ones first).
  std::function<void(const JobRecord&)> finished;
  // Asked by the workers between blocks: true stops every running render
  // (their temporary files are removed) and starts no more files.
  std::function<bool()> cancelled;
};

// One record per item, in the items' order; refused and never started files
// included.
std::vector<JobRecord> runBatch(const RenderOptions& options, const std::vector<BatchItem>& items,
                                int32_t workers, const BatchCallbacks& callbacks);

// The summary table: per file its length, median and p95 cents before and
// after, and the time it took, or why it has no figures.
std::string formatBatchSummary(const std::vector<JobRecord>& records);
