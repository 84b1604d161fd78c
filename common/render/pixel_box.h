#pragma once
// PixelBox: a half-open rectangle of device pixels [x0, x1) x [y0, y1), the
// unit in which finished frames are copied between canvases and handed to a
// window. Plain value type; any thread.
namespace sv {

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

}  // namespace sv
