#pragma once
// What the install worker tells the window thread: the current step's text,
// the failure text, progress 0..1 and the outcome. One process-wide
// instance (workerChannel()).
//
// Thread: the worker writes, the window thread reads on its tick. The two
// texts are only touched under the mutex (readers copy them out); progress
// and result are sequentially consistent atomics. Portable.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace inst {

enum class WorkerResult : std::int32_t { Running = 0, Succeeded = 1, Failed = 2 };

struct WorkerChannel {
  std::mutex mutex;
  std::string status;  // guarded by mutex
  std::string error;   // guarded by mutex
  std::atomic<float> progress{0.0f};
  std::atomic<std::int32_t> result{static_cast<std::int32_t>(WorkerResult::Running)};

  // Worker side. setStatus sleeps pauseMs after the report, outside the lock.
  void setStatus(const std::string& text, float newProgress, int pauseMs);
  void setError(const std::string& text);
  void setResult(WorkerResult value);

  // Reader side.
  WorkerResult currentResult() const;
  std::string statusCopy();
  std::string errorCopy();
};

WorkerChannel& workerChannel();

}  // namespace inst
