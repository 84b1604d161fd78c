/*
 * Plans and runs a batch of renders. planBatch turns folders into their audio files, derives each
 * output path (and plot path), and records a refusal for an output that an earlier input already
 * claimed or that already exists. batchWorkers picks a thread count, and runBatch reports the
 * refusals first, then starts workers that take item indices from one shared atomic counter and
 * call runRenderJob. Meanwhile the calling thread waits on a condition variable, passes finished
 * records to callbacks.finished and reports size-weighted progress. callbacks.finished and
 * callbacks.progress run only on the calling thread, while callbacks.cancelled is also called from
 * the workers. formatBatchSummary lays the records out as a fixed-width text table.
 */
#include "tools/render/batch_render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/render/render_status.h"

namespace fs = std::filesystem;

namespace {

// The longest gap between progress reports while no file finishes, because the wait below times
// out after this long.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// Compared with the lowercased extension, so ".WAV" and ".Flac" match as well.
constexpr const char* kAudioExtensions[] = {".wav", ".aif", ".aiff", ".flac"};
constexpr const char* kFallbackExtension = ".wav";
constexpr const char* kPlotExtension = ".png";

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isAudioFileName(const fs::path& path) {
  const std::string extension = lowerCase(path.extension().string());
  return std::any_of(std::begin(kAudioExtensions), std::end(kAudioExtensions),
                     [&](const char* known) { return extension == known; });
}

// A component that starts with "." and is longer than one character makes the path hidden, e.g.
// "a/.cache/b.wav"; the length test lets "." itself through.
bool isHidden(const fs::path& relative) {
  return std::any_of(relative.begin(), relative.end(),
                     [](const fs::path& part) { return part.string().size() > 1 && part.string()[0] == '.'; });
}

// The audio files under a folder, in name order, leaving out hidden files
// and folders and the batch's own output folder (which may lie inside it).
std::vector<std::string> audioFilesUnder(const fs::path& folder, const fs::path& outDir) {
  std::vector<std::string> found;
  std::error_code code;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, code);
  // increment(code) ends the walk at the first error instead of throwing; files found up to then
  // are kept.
  for (; !code && walk != fs::recursive_directory_iterator(); walk.increment(code)) {
    const fs::directory_entry& entry = *walk;
    std::error_code ignored;
    // fs::equivalent recognises the output folder however its path is spelled; not descending into
    // it keeps earlier outputs from being picked up as new inputs.
    if (entry.is_directory(ignored) && fs::equivalent(entry.path(), outDir, ignored)) {
      walk.disable_recursion_pending();
      continue;
    }
    // Taken relative to the walked folder, so a hidden folder given as the input itself does not
    // hide everything under it.
    if (isHidden(entry.path().lexically_relative(folder))) {
      if (entry.is_directory(ignored)) walk.disable_recursion_pending();
      continue;
    }
    if (entry.is_regular_file(ignored) && isAudioFileName(entry.path())) found.push_back(entry.path().string());
  }
  // Sorting full paths gives an order that does not depend on the order in which the folder is
  // listed.
  std::sort(found.begin(), found.end());
  return found;
}

// Keeps the input's extension when outputFormatForPath recognises it and otherwise uses ".wav",
// e.g. "take.ogg" with suffix "_out" gives "take_out.wav".
std::string outputNameFor(const fs::path& input, const std::string& suffix) {
  OutputFormat format;
  const std::string extension = outputFormatForPath(input.string(), &format) ? input.extension().string()
                                                                             : kFallbackExtension;
  return input.stem().string() + suffix + extension;
}

bool checkFolder(const std::string& option, const std::string& folder, std::string* error) {
  std::error_code code;
  if (!fs::exists(folder, code)) {
    *error = option + " " + folder + ": no such folder (create it first)";
    return false;
  }
  if (!fs::is_directory(folder, code)) {
    *error = option + " " + folder + ": is not a folder";
    return false;
  }
  return true;
}

// A text longer than the width is not cut, so that row's later columns shift right.
std::string padLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string cents(const PitchSummary& summary, double value) {
  if (summary.voicedFrames == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

// Returns false only for a bad folder option or when there are no inputs at all; a problem with
// one file becomes that item's refusal, and the plan still succeeds.
bool planBatch(const RenderOptions& options, std::vector<BatchItem>* items, std::string* error) {
  items->clear();
  if (!checkFolder("--out-dir", options.outDir, error)) return false;
  if (!options.plotPath.empty() && !checkFolder("--plot", options.plotPath, error)) return false;

  std::vector<std::string> inputs;
  for (const std::string& given : options.inputPaths) {
    std::error_code code;
    if (fs::is_directory(given, code)) {
      const std::vector<std::string> found = audioFilesUnder(given, options.outDir);
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else {
      inputs.push_back(given);  // a missing or unreadable file fails on its own
    }
  }
  if (inputs.empty()) {
    *error = "no audio files (.wav, .aif, .aiff, .flac) in the inputs";
    return false;
  }

  // Keyed by the lexically normalised path, so "out/a.wav" and "out/./a.wav" collide; the first
  // input keeps the output and each later one is refused.
  std::map<fs::path, std::string> claimed;  // output -> the input that named it
  for (const std::string& input : inputs) {
    BatchItem item;
    item.inputPath = input;
    const std::string name = outputNameFor(fs::path(input), options.suffix);
    item.outputPath = (fs::path(options.outDir) / name).string();
    if (!options.plotPath.empty())
      item.plotPath = (fs::path(options.plotPath) / (fs::path(name).stem().string() + kPlotExtension)).string();
    std::error_code code;
    // The size only weighs that item's share of the batch progress; a size that cannot be read
    // becomes 0, which weightOf raises to 1.
    const uintmax_t size = fs::file_size(input, code);
    item.sizeBytes = code ? 0 : static_cast<uint64_t>(size);

    const fs::path key = fs::path(item.outputPath).lexically_normal();
    const auto earlier = claimed.find(key);
    if (earlier != claimed.end()) {
      item.refusal = item.outputPath + ": also the output of " + earlier->second + " (use --suffix or two runs)";
    } else {
      claimed.emplace(key, input);
      // Only the first claimant is checked against the disk; without --force, either an existing
      // output or an existing plot refuses the item.
      if (!options.force && fs::exists(item.outputPath, code))
        item.refusal = item.outputPath + ": exists (--force overwrites it)";
      else if (!options.force && !item.plotPath.empty() && fs::exists(item.plotPath, code))
        item.refusal = item.plotPath + ": exists (--force overwrites it)";
    }
    items->push_back(item);
  }
  return true;
}

// A positive --jobs is used as given, and otherwise the core count (hardware_concurrency may
// report 0, hence the max). The result is capped at the file count and never below 1, e.g. 8 cores
// and 3 files give 3 workers, and 0 files give 1.
int32_t batchWorkers(const RenderOptions& options, size_t files) {
  const int32_t cores = std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
  const int32_t wanted = options.jobs > 0 ? options.jobs : cores;
  return std::max<int32_t>(1, std::min<int32_t>(wanted, static_cast<int32_t>(std::max<size_t>(files, 1))));
}

std::vector<JobRecord> runBatch(const RenderOptions& options, const std::vector<BatchItem>& items, int32_t workers,
                                const BatchCallbacks& callbacks) {
  const size_t count = items.size();
  std::vector<JobRecord> records(count);
  // One fraction per item: workers write it through the render progress callback, and the
  // reporting loop reads it without the lock. Refused items start at 1, so they count as done.
  const auto fractions = std::make_unique<std::atomic<double>[]>(count);
  double totalWeight = 0.0;
  // An empty or unreadable file still counts for something.
  const auto weightOf = [&](size_t i) { return static_cast<double>(std::max<uint64_t>(items[i].sizeBytes, 1)); };
  for (size_t i = 0; i < count; ++i) {
    records[i].inputPath = items[i].inputPath;
    records[i].outputPath = items[i].outputPath;
    records[i].plotPath = items[i].plotPath;
    fractions[i].store(items[i].refusal.empty() ? 0.0 : 1.0);
    totalWeight += weightOf(i);
  }

  const auto start = std::chrono::steady_clock::now();
  size_t filesDone = 0;
  // Refusals are reported before any worker starts and count toward filesDone.
  for (size_t i = 0; i < count; ++i) {
    if (items[i].refusal.empty()) continue;
    records[i].status = JobStatus::Failed;
    records[i].error = items[i].refusal;
    ++filesDone;
    if (callbacks.finished) callbacks.finished(records[i]);
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<size_t> ended;  // finished by a worker, not yet passed to callbacks.finished
  // Each worker counts this down as it leaves, under the mutex; the loop below stops only after it
  // reaches zero.
  int32_t activeWorkers = workers;
  // Each fetch_add hands one index to exactly one worker; indices past the end stop that worker.
  std::atomic<size_t> next{0};
  const auto stopAsked = [&] { return callbacks.cancelled && callbacks.cancelled(); };

  const auto work = [&] {
    for (;;) {
      // Cancellation is checked before each new item, so items not yet taken are never started.
      if (stopAsked()) break;
      const size_t i = next.fetch_add(1);
      if (i >= count) break;
      if (!items[i].refusal.empty()) continue;
      RenderOptions fileOptions = options;
      fileOptions.inputPath = items[i].inputPath;
      fileOptions.outputPath = items[i].outputPath;
      fileOptions.plotPath = items[i].plotPath;
      fileOptions.report = true;  // the summary table needs the figures
      // The return value is ignored: when the extension is not recognised, the format copied from
      // options stays.
      outputFormatForPath(fileOptions.outputPath, &fileOptions.outputFormat);
      RenderCallbacks fileCallbacks;
      // Captures i by value, because the lambda runs during runRenderJob on this worker's thread.
      fileCallbacks.progress = [&fractions, i](double fraction) {
        fractions[i].store(fraction, std::memory_order_relaxed);
      };
      fileCallbacks.cancelled = stopAsked;
      JobRecord record;
      runRenderJob(fileOptions, &record, fileCallbacks);
      {
        // The record is stored under the lock before i is queued, so the calling thread reads
        // records[i] only after it sees i in ended; the fraction becomes 1 however the job ended.
        const std::lock_guard<std::mutex> lock(mutex);
        records[i] = std::move(record);
        fractions[i].store(1.0);
        ended.push_back(i);
      }
      wake.notify_one();
    }
    {
      // The count drops under the lock and is followed by a notify, so the waiting predicate sees
      // the last worker leave.
      const std::lock_guard<std::mutex> lock(mutex);
      --activeWorkers;
    }
    wake.notify_one();
  };

  std::vector<std::thread> pool;
  for (int32_t w = 0; w < workers; ++w) pool.emplace_back(work);

  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    // Wakes when a file finishes or every worker has left, and otherwise after kProgressInterval,
    // so progress is still reported during long files.
    wake.wait_for(lock, kProgressInterval, [&] { return !ended.empty() || activeWorkers == 0; });
    std::vector<size_t> justEnded(ended.begin(), ended.end());
    ended.clear();
    const bool allStopped = activeWorkers == 0;
    // Callbacks run without the lock, so a slow callback does not hold up the workers; workers no
    // longer write records for indices that were taken from ended.
    lock.unlock();
    for (size_t i : justEnded) {
      ++filesDone;
      if (callbacks.finished) callbacks.finished(records[i]);
    }
    // No progress report is made once every worker has stopped.
    if (callbacks.progress && !allStopped) {
      BatchProgress progress;
      progress.files = count;
      progress.filesDone = filesDone;
      double done = 0.0;
      // Weighted by file size, e.g. a finished 1000-byte file and a 3000-byte file at 0.5 give
      // (1000 + 1500) / 4000 = 0.625.
      for (size_t i = 0; i < count; ++i) done += weightOf(i) * fractions[i].load(std::memory_order_relaxed);
      progress.fraction = totalWeight > 0.0 ? done / totalWeight : 0.0;
      progress.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      callbacks.progress(progress);
    }
    lock.lock();
    // The lock is taken again before this check, so indices queued while callbacks ran are still
    // delivered before the loop ends.
    if (allStopped && ended.empty()) break;
  }
  lock.unlock();
  // By now every worker has left its loop, so the joins only reclaim the threads.
  for (std::thread& thread : pool) thread.join();
  return records;
}

// The file column is as wide as the longest input path and at least as wide as "file".
std::string formatBatchSummary(const std::vector<JobRecord>& records) {
  constexpr size_t kColumnWidth = 10;
  size_t fileWidth = 4;
  for (const JobRecord& record : records) fileWidth = std::max(fileWidth, record.inputPath.size());
  // "out median" is ten characters, so its column is one wider to keep a space after "in p95".
  std::string table = padRight("file", fileWidth) + padLeft("length", kColumnWidth) +
                      padLeft("in median", kColumnWidth) + padLeft("in p95", kColumnWidth) +
                      padLeft("out median", kColumnWidth + 1) + padLeft("out p95", kColumnWidth) +
                      padLeft("time", kColumnWidth) + "\n";
  for (const JobRecord& record : records) {
    table += padRight(record.inputPath, fileWidth);
    switch (record.status) {
      case JobStatus::Ok: {
        const RenderResult& result = record.result;
        // The length is the output frame count divided by the input's sample rate.
        table += padLeft(formatDuration(static_cast<double>(result.outputFrames) / result.input.sampleRate),
                         kColumnWidth) +
                 padLeft(cents(result.inputPitch, result.inputPitch.medianCents), kColumnWidth) +
                 padLeft(cents(result.inputPitch, result.inputPitch.p95Cents), kColumnWidth) +
                 padLeft(cents(result.outputPitch, result.outputPitch.medianCents), kColumnWidth + 1) +
                 padLeft(cents(result.outputPitch, result.outputPitch.p95Cents), kColumnWidth) +
                 padLeft(formatDuration(record.wallSeconds), kColumnWidth);
        break;
      }
      case JobStatus::Failed:
        // A failed row shows the error in place of the figures.
        table += "  failed: " + record.error;
        break;
      case JobStatus::Interrupted:
        table += "  interrupted; nothing written";
        break;
      case JobStatus::NotStarted:
        table += "  not started";
        break;
    }
    table += "\n";
  }
  return table;
}
