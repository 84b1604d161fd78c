#pragma once
// Puts part of a finished frame on a window: the pixels are a top-down
// 32-bit picture (0x00RRGGBB words, rows top to bottom, as the canvas keeps
// them); `area` is in the window's client pixels and is clipped to the
// picture. One SetDIBitsToDevice, no other GDI drawing. Shared by the
// editor's and the dancer's paint handlers. Header only; Windows only.
#include <windows.h>
#undef RGB

#include <algorithm>
#include <cstdint>

namespace sv {

inline void blitTopDown(HDC dc, const std::uint32_t* pixels, int width, int height, const RECT& area) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const LONG left = std::max<LONG>(area.left, 0);
  const LONG top = std::max<LONG>(area.top, 0);
  const LONG right = std::min<LONG>(area.right, width);
  const LONG bottom = std::min<LONG>(area.bottom, height);
  if (right <= left || bottom <= top) return;
  // For a top-down picture the source row is counted from the bottom.
  SetDIBitsToDevice(dc, left, top, DWORD(right - left), DWORD(bottom - top), left, height - bottom, 0,
                    UINT(height), pixels, &info, DIB_RGB_COLORS);
}

}  // namespace sv
