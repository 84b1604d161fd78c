#pragma once
// sv::x11::ImageOutput: puts finished frames (0x00RRGGBB, top row first) into
// an X11 window. Where the server offers MIT-SHM on this machine the pixels go
// through a shared-memory segment (one copy, no socket traffic); a remote
// display, or a server without the extension, gets plain put-image requests
// cut into strips that fit the server's request limit. Shared by the editor
// view and the dancer window.
//
// Thread: whichever thread owns the connection (the host's run loop).
// Allocation: the segment is made again when the frame size changes; the
// strip buffer grows to the largest strip.
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "common/render/pixel_box.h"

namespace sv::x11 {

class ImageOutput {
 public:
  ImageOutput() = default;
  ~ImageOutput();  // releases the segment (the connection must still be open)
  ImageOutput(const ImageOutput&) = delete;
  ImageOutput& operator=(const ImageOutput&) = delete;

  // Starts drawing into `window` (of `depth` bits) on `connection`, with a
  // segment for width x height pixels when shared memory works.
  void open(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, int width, int height);
  // Frees the segment and the graphics context. Call before the connection
  // closes; safe when not open.
  void close();

  // Handles the completion event of a shared-memory put; true when `type`
  // (response type without the sent bit) was one.
  bool handleEvent(std::uint8_t type);
  // Whether a new frame may go out: false while the server has not finished
  // reading the segment (for at most a few dozen calls, so a lost completion
  // never stalls the window for good).
  bool ready();
  // Puts the given boxes of a width x height frame; boxes are clipped to the
  // frame, empty ones skipped. Flushes the connection.
  void put(const std::uint32_t* pixels, int width, int height, const PixelBox* boxes, int count);
  bool sharedMemory() const { return shmAvailable_; }

 private:
  bool ensureShm(int width, int height);
  void releaseShm();
  void putStrips(const std::uint32_t* pixels, int width, const PixelBox& box);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::uint8_t depth_ = 24;
  bool shmAvailable_ = false;
  std::uint8_t shmCompletionEvent_ = 0;
  std::uint32_t shmSegment_ = 0;
  void* shmAddress_ = nullptr;
  int shmWidth_ = 0, shmHeight_ = 0;
  bool shmBusy_ = false;  // the server has not read the segment yet
  int shmWaitTicks_ = 0;
  std::vector<std::uint32_t> stripBuffer_;
};

}  // namespace sv::x11
