#pragma once
// Writes a canvas's pixels to a PNG file (8-bit RGB, top row first).
// Allocates one row-interleaved copy of the picture. Any thread.
#include <string>

namespace sv {
class Canvas;
}

namespace snapshot {

// Returns false when the file cannot be written.
bool writePng(const sv::Canvas& canvas, const std::string& path);

}  // namespace snapshot
