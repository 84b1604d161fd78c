// The dancer window's render loop: a frame reaches the front buffer whole
// and is announced, skipped frames keep the last one, the platform's cursor
// and pin reach the drawing, and the thread paces itself and stops.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "dancer/dancer_test_support.h"
#include "plugin/dancer/dancer_frame_loop.h"

namespace {

using dancer_test::FakeSource;
using dancer_test::makeScene;

// Snapshot of the loop's front buffer; paints counts how often paintFront ran the callback, 0
// meaning it had no frame to offer.
struct FrontCopy {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  int paints = 0;
};

// The copy is taken inside the callback, while the loop hands out the front pixels.
FrontCopy readFront(sv::DancerFrameLoop& loop) {
  FrontCopy copy;
  loop.paintFront([&copy](const std::uint32_t* pixels, int width, int height) {
    // The size_t casts keep the width x height product out of int arithmetic.
    copy.pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
    copy.width = width;
    copy.height = height;
    ++copy.paints;
  });
  return copy;
}

TEST(DancerFrameLoop, PublishesEachDrawnFrameAndKeepsItOverSkippedOnes) {
  const FakeSource source;
  auto scene = makeScene(false);
  sv::DancerFrameLoop loop;
  int announced = 0;
  sv::DancerFrameLoop::Hooks hooks;
  hooks.frameReady = [&announced] { ++announced; };
  loop.configure(*scene, &source, 1.0f, hooks);

  // No frame has been rendered yet, so paintFront must not call back.
  EXPECT_EQ(readFront(loop).paints, 0) << "painted before the first frame";

  loop.setClientSize(300, 200);
  ASSERT_TRUE(loop.renderFrame(0.0195f));
  EXPECT_EQ(announced, 1);
  const FrontCopy first = readFront(loop);
  EXPECT_EQ(first.paints, 1);
  EXPECT_EQ(first.width, 300);
  EXPECT_EQ(first.height, 200);
  // The published frame holds exactly the scene canvas's pixels.
  EXPECT_EQ(first.pixels, scene->canvas().pixels);

  // A height of 12 makes renderFrame skip the frame. The front keeps the earlier 300 x 200 frame,
  // and frameReady is not called.
  loop.setClientSize(300, 12);  // minimised or being created
  EXPECT_FALSE(loop.renderFrame(0.0195f));
  EXPECT_EQ(announced, 1) << "a skipped frame was announced";
  const FrontCopy kept = readFront(loop);
  EXPECT_EQ(kept.height, 200);
  EXPECT_EQ(kept.pixels, first.pixels);

  // After a skip, rendering resumes at the new size.
  loop.setClientSize(240, 260);
  ASSERT_TRUE(loop.renderFrame(0.0195f));
  EXPECT_EQ(readFront(loop).width, 240);
}

TEST(DancerFrameLoop, DrawsNothingWithoutASource) {
  auto scene = makeScene(false);
  sv::DancerFrameLoop loop;
  // A null source makes renderFrame return false, so the front stays empty.
  loop.configure(*scene, nullptr, 1.0f, {});
  loop.setClientSize(300, 200);
  EXPECT_FALSE(loop.renderFrame(0.0195f));
  EXPECT_EQ(readFront(loop).paints, 0);
}

TEST(DancerFrameLoop, ThePlatformsCursorAndPinReachTheFrame) {
  const FakeSource source;
  auto plainScene = makeScene(false);
  auto hoveredScene = makeScene(false);
  auto pinnedScene = makeScene(false);
  sv::DancerFrameLoop plain, hovered, pinned;
  sv::DancerFrameLoop::Hooks inside;
  // The hooked cursor reports the pointer inside at (10, 10); after one frame, the hovered scene's
  // hover() reads 0.195 while the plain scene's stays 0.
  inside.cursor = [] { return sv::DancerCursor{true, 10, 10}; };
  plain.configure(*plainScene, &source, 1.0f, {});
  hovered.configure(*hoveredScene, &source, 1.0f, inside);
  pinned.configure(*pinnedScene, &source, 1.0f, {});
  pinned.setPinned(true);
  for (sv::DancerFrameLoop* loop : {&plain, &hovered, &pinned}) {
    loop->setClientSize(442, 406);
    ASSERT_TRUE(loop->renderFrame(0.0195f));
  }
  EXPECT_FLOAT_EQ(hoveredScene->hover(), 0.195f);
  EXPECT_EQ(plainScene->hover(), 0.0f);
  EXPECT_NE(readFront(pinned).pixels, readFront(plain).pixels) << "the pin does not show";
}

TEST(DancerFrameLoop, TheThreadPacesItsFramesAndStops) {
  const FakeSource source;
  auto scene = makeScene(false);
  sv::DancerFrameLoop loop;
  // stop() with no thread running must return without effect.
  loop.stop();  // safe before any start

  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::condition_variable enough;
  std::vector<Clock::time_point> frameStarts;
  constexpr std::size_t kFrames = 6;
  sv::DancerFrameLoop::Hooks hooks;
  // The cursor hook runs on the loop's thread once per frame, so it timestamps each frame's start.
  // The shared vector is guarded by `lock`, and the waiter is woken once kFrames have been
  // recorded.
  hooks.cursor = [&] {
    std::lock_guard<std::mutex> guard(lock);
    frameStarts.push_back(Clock::now());
    if (frameStarts.size() >= kFrames) enough.notify_one();
    return sv::DancerCursor{};
  };
  loop.configure(*scene, &source, 1.0f, hooks);
  loop.setClientSize(200, 200);
  // Taken before start() so that every frame's time counts from a point no later than the thread's
  // own start.
  const Clock::time_point started = Clock::now();
  loop.start();
  EXPECT_TRUE(loop.running());
  {
    std::unique_lock<std::mutex> guard(lock);
    // The 5-second bound keeps a stalled loop from hanging the test.
    ASSERT_TRUE(enough.wait_for(guard, std::chrono::seconds(5), [&] { return frameStarts.size() >= kFrames; }));
  }
  loop.stop();
  EXPECT_FALSE(loop.running());

  std::size_t framesAtStop = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    framesAtStop = frameStarts.size();
    // Frames keep a 19.5 ms cadence from the start: frame k never comes
    // before (k + 1) intervals have passed, however late the one before it
    // was woken, and never within half an interval of the one before.
    constexpr double kIntervalMs = 19.5;
    // With a 19.5 ms interval, frame 0 must come at or after 19.5 ms and frame 2 at or after 58.5
    // ms, and any two frames must be at least 9.75 ms apart.
    for (std::size_t k = 0; k < frameStarts.size(); ++k) {
      const double sinceStartMs = std::chrono::duration<double, std::milli>(frameStarts[k] - started).count();
      EXPECT_GE(sinceStartMs, double(k + 1) * kIntervalMs) << "frame " << k << " came early";
      if (k == 0) continue;
      const double gapMs = std::chrono::duration<double, std::milli>(frameStarts[k] - frameStarts[k - 1]).count();
      EXPECT_GE(gapMs, kIntervalMs / 2) << "frames " << k - 1 << " and " << k;
    }
  }
  // 60 ms covers about three intervals; any frame drawn after stop() would show up as a larger
  // count here.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(frameStarts.size(), framesAtStop) << "frames after stop()";
  }
  // The last frame stays readable at its 200-pixel width after the thread has stopped.
  EXPECT_EQ(readFront(loop).width, 200);
  loop.stop();  // and again
}

}  // namespace
