/*
 * Tests for inst::WorkerChannel. setStatus stores the text and progress and pauses only when its
 * last argument is non-zero. setError records text and marks the result Failed, and a later
 * setResult still overrides it.
 */
#include "installer/worker_channel.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(WorkerChannel, StatusThenProgressAndPauseOnlyWhenAsked) {
  inst::WorkerChannel channel;
  const auto start = std::chrono::steady_clock::now();
  channel.setStatus("Проверяю папку VST3...", 0.15f, 0);
  // A pause of 0 must return promptly; 20 ms allows for scheduling jitter.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_EQ(channel.statusCopy(), "Проверяю папку VST3...");
  EXPECT_EQ(channel.progress.load(), 0.15f);
  EXPECT_EQ(channel.currentResult(), inst::WorkerResult::Running);

  const auto paused = std::chrono::steady_clock::now();
  channel.setStatus("Готово", 1.0f, 40);
  // A pause of 40 must block for at least 40 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - paused, std::chrono::milliseconds(40));
}

TEST(WorkerChannel, ErrorStoresTextAndFailed) {
  inst::WorkerChannel channel;
  channel.setError("Установщик повреждён. Скачай его заново.");
  EXPECT_EQ(channel.currentResult(), inst::WorkerResult::Failed);
  EXPECT_EQ(channel.errorCopy(), "Установщик повреждён. Скачай его заново.");
  // A Failed result is not final: setResult replaces it.
  channel.setResult(inst::WorkerResult::Succeeded);
  EXPECT_EQ(channel.currentResult(), inst::WorkerResult::Succeeded);
}

}  // namespace
