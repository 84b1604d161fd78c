// sovrita-render: runs an audio file through the plug-in's processor offline.
// Usage and options: sovrita-render --help.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "tools/render/atomic_file.h"
#include "tools/render/batch_render.h"
#include "tools/render/key_detect.h"
#include "tools/render/offline_render.h"
#include "tools/render/pitch_report.h"
#include "tools/render/render_job.h"
#include "tools/render/render_options.h"
#include "tools/render/render_status.h"

namespace {

constexpr const char* kProgramName = "sovrita-render";
// Shorter renders finish before a progress bar would be of any use.
constexpr double kMinSecondsForProgress = 5.0;
constexpr int kProgressBarWidth = 40;
// Conventional exit status of a program stopped by a signal: 128 + its number.
constexpr int kSignalStatusBase = 128;

// The signal that asked the render to stop, 0 while none has. The handler
// does nothing else: the render loops (the batch's workers on their own
// threads) look at it between blocks, and the normal exit path removes the
// temporary files and clears the progress line. A lock-free atomic may be
// written by a signal handler and read from any thread.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set inside a signal handler");

extern "C" void onStopSignal(int signal) { gStopSignal = signal; }

void catchStopSignals() {
  for (int signal : {SIGINT, SIGTERM}) {
    // A signal the caller ignores (a background job of a shell without job
    // control ignores SIGINT) stays ignored.
    if (std::signal(signal, onStopSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

// Ends the process the way the signal would have, so that a calling shell
// or script sees a stopped run (status 130 for SIGINT, 143 for SIGTERM).
int exitForSignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return kSignalStatusBase + signal;
}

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
    lastFilled_ = -1;
  }

 private:
  int lastFilled_ = -1;
};

// The batch's one progress line, rewritten in place on a terminal.
class ProgressLine {
 public:
  void show(const std::string& line) {
    const size_t pad = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(stderr);
    shownLength_ = line.size();
  }
  void clear() {
    if (shownLength_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownLength_), "");
    shownLength_ = 0;
  }

 private:
  size_t shownLength_ = 0;
};

void say(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str()); }

int fail(const std::string& message) {
  say(message);
  return 1;
}

bool writeTextFile(const std::string& path, const std::string& text, std::string* error) {
  AtomicFile file;
  return file.open(path, error) && file.write(text.data(), text.size(), error) && file.commit(error);
}

// --report-json must be writable and must not name a file the run reads or
// writes; checked before any rendering.
bool checkReportPath(const RenderOptions& options, const std::vector<std::string>& audioFiles, std::string* error) {
  if (options.reportJsonPath.empty()) return true;
  if (!destinationFolderExists(options.reportJsonPath, error)) return false;
  for (const std::string& audio : audioFiles) {
    if (refersToSameFile(options.reportJsonPath, audio)) {
      *error = "--report-json " + options.reportJsonPath + ": is " + audio + ", an audio file of this run";
      return false;
    }
  }
  return true;
}

int renderBatch(const RenderOptions& options) {
  std::vector<BatchItem> items;
  std::string error;
  if (!planBatch(options, &items, &error)) return fail(error);
  std::vector<std::string> audioFiles;
  for (const BatchItem& item : items) audioFiles.insert(audioFiles.end(), {item.inputPath, item.outputPath});
  if (!checkReportPath(options, audioFiles, &error)) return fail(error);
  const int32_t workers = batchWorkers(options, items.size());
  if (!options.quiet) say(describeBatchStart(options, items.size(), workers));

  ProgressLine line;
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO) != 0;
  BatchCallbacks callbacks;
  callbacks.progress = [&](const BatchProgress& progress) {
    if (showProgress)
      line.show(describeBatchProgress(progress.filesDone, progress.files, progress.fraction, progress.elapsedSeconds));
  };
  callbacks.finished = [&](const JobRecord& record) {
    if (record.status != JobStatus::Failed) return;
    line.clear();
    say(record.error);
  };
  callbacks.cancelled = [] { return gStopSignal != 0; };

  const auto startTime = std::chrono::steady_clock::now();
  const std::vector<JobRecord> records = runBatch(options, items, workers, callbacks);
  line.clear();
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();

  size_t succeeded = 0;
  size_t failed = 0;
  for (const JobRecord& record : records) {
    if (record.status == JobStatus::Ok) ++succeeded;
    if (record.status == JobStatus::Failed) ++failed;
  }
  std::fputs(formatBatchSummary(records).c_str(), stdout);
  std::fflush(stdout);
  bool jsonWritten = true;
  if (!options.reportJsonPath.empty()) {
    jsonWritten = writeTextFile(options.reportJsonPath, reportJson(options, records), &error);
    if (!jsonWritten) say(error);
  }
  const bool interrupted = gStopSignal != 0;
  if (!options.quiet) say(describeBatchEnd(options, succeeded, failed, records.size(), interrupted, wallSeconds));
  if (interrupted) return exitForSignal(gStopSignal);
  return failed > 0 || !jsonWritten ? 1 : 0;
}

// --detect-key: the key line on stdout, or why there is none.
int detectKey(const RenderOptions& options) {
  KeyDetection detection;
  std::string error;
  if (!detectFileKey(options.inputPath, reportGridFor(options).a4Hz, &detection, &error,
                     [] { return gStopSignal != 0; })) {
    if (gStopSignal != 0) return exitForSignal(gStopSignal);
    return fail(error);
  }
  if (!detection.result.best.valid()) return fail(noKeyMessage(options.inputPath, detection));
  std::printf("%s\n", describeKeyDetection(detection).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RenderOptions options;
  std::string error;
  const bool parsed = parseRenderOptions(argc, argv, &options, &error);
  for (const std::string& notice : options.notices) say(notice);
  if (!parsed) return fail(error);
  if (options.help) {
    std::fputs(renderUsage().c_str(), stdout);
    return 0;
  }
  catchStopSignals();
  if (options.batch()) return renderBatch(options);
  if (options.detectKey) return detectKey(options);

  // The file's length is known only once the renderer has opened it.
  ProgressBar bar;
  JobRecord record;
  const bool showProgressHere = !options.quiet && isatty(STDERR_FILENO) != 0;
  bool showProgress = false;
  RenderCallbacks callbacks;
  callbacks.started = [&](const AudioFileInfo& input) {
    // With --key auto the job has found the key by now, and the line says which.
    if (!options.quiet) say(describeRenderStart(options.keyAuto ? record.resolvedOptions : options, input));
    showProgress = showProgressHere && static_cast<double>(input.frames) > kMinSecondsForProgress * input.sampleRate;
  };
  callbacks.progress = [&](double fraction) {
    if (showProgress) bar.update(fraction);
  };
  callbacks.cancelled = [] { return gStopSignal != 0; };

  if (!checkReportPath(options, {options.inputPath, options.outputPath}, &error)) return fail(error);
  const bool ok = runRenderJob(options, &record, callbacks);
  bar.finish();
  const RenderResult& result = record.result;
  if (result.cancelled) {
    if (!options.quiet) say(record.error);
    return exitForSignal(gStopSignal);
  }
  if (!options.reportJsonPath.empty()) {
    std::string jsonError;
    if (!writeTextFile(options.reportJsonPath, reportJson(options, {record}), &jsonError)) {
      if (!ok) say(record.error);
      return fail(jsonError);
    }
  }
  if (!ok) return fail(record.error);
  if (!options.quiet) {
    say(describeRenderEnd(options, result, record.wallSeconds));
    if (!options.plotPath.empty()) say(describePlot(options, result));
  }

  if (options.report) {
    std::fputs(formatPitchReport(result.grid, {"input " + options.inputPath, "output " + options.outputPath},
                                 {result.inputPitch, result.outputPitch})
                   .c_str(),
               stdout);
  }
  return 0;
}
