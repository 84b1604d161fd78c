/*
 * Writes a 24-bit RGB PNG a band of rows at a time, never holding the whole image. open() writes
 * the signature and IHDR and starts a deflate stream. writeRows() turns each row of 0x00RRGGBB
 * pixels into bytes with the Up filter, against the row before, and feeds them to deflate.
 * Deflate's output fills a 64 KiB buffer that leaves as an IDAT chunk each time it is full.
 * finish() flushes the stream into a last IDAT, adds IEND and commits the file. The calls must
 * come in that order, with exactly the declared number of rows.
 */
#include "tools/render/png_stream.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kBytesPerPixel = 3;
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterUp = 2;
// Deflate output is flushed into IDAT chunks of this size.
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kIhdrBytes = 13;
// zlib's fastest level: on a ten-minute plot it takes a third less time than
// the default level for a file about a tenth larger.
constexpr int kDeflateLevel = 1;

void putBigEndian32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

PngStreamWriter::PngStreamWriter() : zlib_(std::make_unique<z_stream_s>()) {}

PngStreamWriter::~PngStreamWriter() {
  // Only a stream that deflateInit accepted is released, so a failed or never-called open() leaves
  // nothing to end.
  if (zlibReady_) deflateEnd(zlib_.get());
}

bool PngStreamWriter::writeChunk(const char* type, const uint8_t* data, size_t sizeBytes, std::string* error) {
  uint8_t head[8];
  putBigEndian32(head, static_cast<uint32_t>(sizeBytes));
  std::memcpy(head + 4, type, 4);
  // The chunk CRC covers the type and the data but not the length, as PNG requires.
  uLong crc = crc32(0L, head + 4, 4);
  if (sizeBytes > 0) crc = crc32(crc, data, static_cast<uInt>(sizeBytes));
  uint8_t tail[4];
  putBigEndian32(tail, static_cast<uint32_t>(crc));
  return file_.write(head, sizeof head, error) && file_.write(data, sizeBytes, error) &&
         file_.write(tail, sizeof tail, error);
}

bool PngStreamWriter::open(const std::string& path, int32_t widthPx, int32_t heightPx, std::string* error) {
  if (widthPx <= 0 || heightPx <= 0) {
    *error = path + ": empty picture";
    return false;
  }
  path_ = path;
  widthPx_ = widthPx;
  heightPx_ = heightPx;
  rowsWritten_ = 0;
  const size_t rowBytes = static_cast<size_t>(widthPx) * kBytesPerPixel;
  // The first row is filtered against zeros, which makes its Up-filtered bytes equal to its raw
  // bytes.
  previousRow_.assign(rowBytes, 0);
  // Each filtered row carries one leading filter-type byte before its width × 3 colour bytes.
  filteredRow_.assign(rowBytes + 1, 0);
  compressed_.assign(kChunkBytes, 0);
  // Reopening ends the previous deflate stream before its state is reset.
  if (zlibReady_) deflateEnd(zlib_.get());
  *zlib_ = z_stream_s{};
  zlibReady_ = deflateInit(zlib_.get(), kDeflateLevel) == Z_OK;
  if (!zlibReady_) {
    *error = path + ": cannot start the PNG compressor";
    return false;
  }
  zlib_->next_out = compressed_.data();
  zlib_->avail_out = static_cast<uInt>(kChunkBytes);
  if (!file_.open(path, error)) return false;

  uint8_t header[kIhdrBytes] = {};
  putBigEndian32(header, static_cast<uint32_t>(widthPx));
  putBigEndian32(header + 4, static_cast<uint32_t>(heightPx));
  header[8] = kBitDepth;
  header[9] = kColourTypeRgb;  // compression, filter method and interlace stay 0
  return file_.write(kPngSignature.data(), kPngSignature.size(), error) &&
         writeChunk("IHDR", header, sizeof header, error);
}

bool PngStreamWriter::deflateSome(const uint8_t* data, size_t sizeBytes, bool last, std::string* error) {
  z_stream_s& z = *zlib_;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(sizeBytes);
  for (;;) {
    const int status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) {
      *error = path_ + ": PNG compression failed";
      return false;
    }
    const bool full = z.avail_out == 0;
    const bool ended = status == Z_STREAM_END;
    // Output leaves as an IDAT chunk when the buffer is full or the stream has ended. An empty
    // buffer at the end writes no chunk.
    if (full || ended) {
      const size_t produced = kChunkBytes - z.avail_out;
      if (produced > 0 && !writeChunk("IDAT", compressed_.data(), produced, error)) return false;
      z.next_out = compressed_.data();
      z.avail_out = static_cast<uInt>(kChunkBytes);
    }
    // Without Z_FINISH deflate stops early only when its output is full.
    if (last ? ended : !full) return true;
  }
}

bool PngStreamWriter::writeRows(const uint32_t* pixels, int32_t rows, std::string* error) {
  // Too many rows are refused before any of them is filtered, which leaves the stream unchanged.
  if (rowsWritten_ + rows > heightPx_) {
    *error = path_ + ": more rows than the picture holds";
    return false;
  }
  const size_t width = static_cast<size_t>(widthPx_);
  for (int32_t row = 0; row < rows; ++row) {
    const uint32_t* source = pixels + static_cast<size_t>(row) * width;
    filteredRow_[0] = kFilterUp;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t pixel = source[x];
      const uint8_t rgb[kBytesPerPixel] = {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                           static_cast<uint8_t>(pixel)};
      for (size_t c = 0; c < kBytesPerPixel; ++c) {
        uint8_t& above = previousRow_[x * kBytesPerPixel + c];
        // The Up filter stores each byte minus the one above it, modulo 256: 10 under 250 stores
        // 16. The raw byte then becomes the next row's reference.
        filteredRow_[1 + x * kBytesPerPixel + c] = static_cast<uint8_t>(rgb[c] - above);
        above = rgb[c];
      }
    }
    if (!deflateSome(filteredRow_.data(), filteredRow_.size(), false, error)) return false;
    ++rowsWritten_;
  }
  return true;
}

bool PngStreamWriter::finish(std::string* error) {
  // A short picture is refused rather than closed, since IHDR already declared heightPx_ rows.
  if (rowsWritten_ != heightPx_) {
    *error = path_ + ": picture ended after " + std::to_string(rowsWritten_) + " of " + std::to_string(heightPx_) +
             " rows";
    return false;
  }
  return deflateSome(nullptr, 0, true, error) && writeChunk("IEND", nullptr, 0, error) && file_.commit(error);
}
