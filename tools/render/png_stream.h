#pragma once
// A PNG file written band by band, so that a tall picture never has to be
// held whole: 8-bit RGB, no interlace, each row filtered with "Up" (the
// plot's lanes and background repeat from row to row) and deflated by zlib
// as it arrives. Written through AtomicFile: the PNG appears only once
// finish() succeeds.
//
// Memory: zlib's deflate state (about 270 kB) and one row of filtered bytes;
// the caller keeps just the band it is drawing. Offline code; allocates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/render/atomic_file.h"

struct z_stream_s;

class PngStreamWriter {
 public:
  PngStreamWriter();
  ~PngStreamWriter();
  PngStreamWriter(const PngStreamWriter&) = delete;
  PngStreamWriter& operator=(const PngStreamWriter&) = delete;

  bool open(const std::string& path, int32_t widthPx, int32_t heightPx, std::string* error);
  // rows rows of widthPx canvas pixels (0x00RRGGBB), top row first. The rows
  // of all calls together must add up to heightPx.
  bool writeRows(const uint32_t* pixels, int32_t rows, std::string* error);
  bool finish(std::string* error);

 private:
  bool deflateSome(const uint8_t* data, size_t sizeBytes, bool last, std::string* error);
  bool writeChunk(const char* type, const uint8_t* data, size_t sizeBytes, std::string* error);

  AtomicFile file_;
  std::string path_;
  std::unique_ptr<z_stream_s> zlib_;
  bool zlibReady_ = false;
  int32_t widthPx_ = 0;
  int32_t heightPx_ = 0;
  int32_t rowsWritten_ = 0;
  std::vector<uint8_t> previousRow_;  // RGB of the row above, for the Up filter
  std::vector<uint8_t> filteredRow_;  // filter byte and filtered RGB
  std::vector<uint8_t> compressed_;   // deflate output waiting to become an IDAT chunk
};
