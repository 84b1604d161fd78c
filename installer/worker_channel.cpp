/*
 * Carries install progress from the worker thread to the window thread through one static channel.
 * The texts are kept under the mutex, and progress and result are atomics.
 */
#include "installer/worker_channel.h"

#include <chrono>
#include <thread>

namespace inst {

void WorkerChannel::setStatus(const std::string& text, float newProgress, int pauseMs) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    status = text;
  }
  // Stored after the lock is released, so a reader may briefly see the new text with the old
  // progress.
  progress.store(newProgress);
  if (pauseMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

void WorkerChannel::setError(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex);
  error = text;
  // Stored while the lock is still held, so a reader that sees Failed and then calls errorCopy
  // always gets this text.
  result.store(static_cast<std::int32_t>(WorkerResult::Failed));
}

void WorkerChannel::setResult(WorkerResult value) { result.store(static_cast<std::int32_t>(value)); }

WorkerResult WorkerChannel::currentResult() const { return static_cast<WorkerResult>(result.load()); }

std::string WorkerChannel::statusCopy() {
  std::lock_guard<std::mutex> lock(mutex);
  return status;
}

std::string WorkerChannel::errorCopy() {
  std::lock_guard<std::mutex> lock(mutex);
  return error;
}

WorkerChannel& workerChannel() {
  // A function-local static, constructed on first use with thread-safe initialisation.
  static WorkerChannel channel;
  return channel;
}

}  // namespace inst
