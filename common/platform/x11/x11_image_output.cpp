#include "common/platform/x11/x11_image_output.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>

namespace sv::x11 {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
// Bytes of a put-image request besides its pixels.
constexpr std::uint32_t kPutImageHeader = 64;
// Presentations a missing shared-memory completion may hold up before the
// output stops waiting for it.
constexpr int kMaxShmWaitTicks = 30;

PixelBox clipped(const PixelBox& box, int width, int height) {
  PixelBox out;
  out.x0 = std::clamp(box.x0, 0, width);
  out.y0 = std::clamp(box.y0, 0, height);
  out.x1 = std::clamp(box.x1, 0, width);
  out.y1 = std::clamp(box.y1, 0, height);
  return out;
}

// A 32-bit visual reads the top byte as alpha: the frames are opaque.
void copyRow(const std::uint32_t* in, int count, std::uint32_t* out, std::uint8_t depth) {
  std::copy(in, in + count, out);
  if (depth == 32) std::for_each(out, out + count, [](std::uint32_t& p) { p |= kOpaque; });
}

}  // namespace

ImageOutput::~ImageOutput() { close(); }

void ImageOutput::open(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, int width,
                       int height) {
  close();
  connection_ = connection;
  window_ = window;
  depth_ = depth;
  gc_ = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc_, window_, 0, nullptr);

  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
  shmAvailable_ = shm != nullptr && shm->present != 0;
  if (shmAvailable_) {
    shmCompletionEvent_ = std::uint8_t(shm->first_event + XCB_SHM_COMPLETION);
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr);
    shmAvailable_ = version != nullptr;
    std::free(version);
  }
  // The server's shared memory only works on the same machine; a remote
  // display refuses the attach, and the output then puts plain images.
  if (shmAvailable_ && !ensureShm(width, height)) shmAvailable_ = false;
}

void ImageOutput::close() {
  if (connection_ == nullptr) return;
  releaseShm();
  if (gc_ != 0) xcb_free_gc(connection_, gc_);
  gc_ = 0;
  connection_ = nullptr;
  window_ = 0;
  shmAvailable_ = false;
}

bool ImageOutput::ensureShm(int width, int height) {
  if (shmAddress_ != nullptr && shmWidth_ == width && shmHeight_ == height) return true;
  releaseShm();
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const std::uint32_t segment = xcb_generate_id(connection_);
  xcb_generic_error_t* error =
      xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, std::uint32_t(id), 0));
  // Both sides hold the segment now (or the server refused it): it goes away
  // with the last detach, even if the host dies.
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);
    shmdt(address);
    return false;
  }
  shmAddress_ = address;
  shmSegment_ = segment;
  shmWidth_ = width;
  shmHeight_ = height;
  return true;
}

void ImageOutput::releaseShm() {
  if (shmAddress_ == nullptr) return;
  xcb_shm_detach(connection_, shmSegment_);
  // The server must have let go of the memory before it is unmapped here.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  shmdt(shmAddress_);
  shmAddress_ = nullptr;
  shmSegment_ = 0;
  shmWidth_ = shmHeight_ = 0;
  shmBusy_ = false;
}

bool ImageOutput::handleEvent(std::uint8_t type) {
  if (!shmAvailable_ || type != shmCompletionEvent_) return false;
  shmBusy_ = false;
  return true;
}

bool ImageOutput::ready() {
  if (connection_ == nullptr) return false;
  if (shmBusy_ && ++shmWaitTicks_ < kMaxShmWaitTicks) return false;
  shmBusy_ = false;
  shmWaitTicks_ = 0;
  return true;
}

void ImageOutput::put(const std::uint32_t* pixels, int width, int height, const PixelBox* boxes,
                      int count) {
  if (connection_ == nullptr) return;
  const bool useShm = shmAvailable_ && ensureShm(width, height);
  int last = -1;
  for (int k = 0; k < count; ++k) {
    if (!clipped(boxes[k], width, height).empty()) last = k;
  }
  for (int k = 0; k <= last; ++k) {
    const PixelBox box = clipped(boxes[k], width, height);
    if (box.empty()) continue;
    if (!useShm) {
      putStrips(pixels, width, box);
      continue;
    }
    auto* target = static_cast<std::uint32_t*>(shmAddress_);
    for (int y = box.y0; y < box.y1; ++y) {
      const std::size_t row = std::size_t(y) * std::size_t(width) + std::size_t(box.x0);
      copyRow(pixels + row, box.width(), target + row, depth_);
    }
    // Only the last put asks for the completion event; the segment is not
    // written again until it arrives.
    xcb_shm_put_image(connection_, window_, gc_, std::uint16_t(width), std::uint16_t(height), std::uint16_t(box.x0),
                      std::uint16_t(box.y0), std::uint16_t(box.width()), std::uint16_t(box.height()),
                      std::int16_t(box.x0), std::int16_t(box.y0), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                      k == last ? 1 : 0, shmSegment_, 0);
    if (k == last) shmBusy_ = true;
  }
  xcb_flush(connection_);
}

void ImageOutput::putStrips(const std::uint32_t* pixels, int width, const PixelBox& box) {
  const std::uint32_t maxBytes = xcb_get_maximum_request_length(connection_) * 4;
  const std::uint32_t rowBytes = std::uint32_t(box.width()) * 4;
  const int rowsPerStrip = std::max(1, int((maxBytes - kPutImageHeader) / rowBytes));
  for (int y0 = box.y0; y0 < box.y1; y0 += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, box.y1 - y0);
    stripBuffer_.resize(std::size_t(box.width()) * std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
      copyRow(pixels + std::size_t(y0 + r) * std::size_t(width) + std::size_t(box.x0), box.width(),
              stripBuffer_.data() + std::size_t(r) * std::size_t(box.width()), depth_);
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, std::uint16_t(box.width()),
                  std::uint16_t(rows), std::int16_t(box.x0), std::int16_t(y0), 0, depth_,
                  std::uint32_t(stripBuffer_.size() * 4), reinterpret_cast<const std::uint8_t*>(stripBuffer_.data()));
  }
}

}  // namespace sv::x11
