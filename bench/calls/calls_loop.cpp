// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "bench/calls/calls_loop.h"

#include <cstring>
#include <vector>

#include "iconfile/icon_layout.h"

namespace nemivar::bench {

// Each icon gets its own memory DC and DIB section, and a draw counts only when DrawIcon returns
// nonzero, so the result can be lower than the number of icons extracted.
std::int32_t ExtractAndDrawAll(WindowsCalls& calls, const std::u16string& path) {
  // Index -1 asks for the number of icons instead of a handle.
  const auto count = static_cast<std::int32_t>(calls.ExtractIconA(0, path, -1));
  std::vector<Handle> icons;
  for (std::int32_t i = 0; i < count; ++i) icons.push_back(calls.ExtractIconA(0, path, i));

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = 32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 4;
  // 32 x 32 pixels at 4 bits each: 1024 / 2 = 512 bytes, the length cleared below.
  info.bmiHeader.biSizeImage = 512;
  for (std::size_t i = 0; i < IconPalette.size(); ++i) info.bmiColors[i] = IconPalette[i];

  std::int32_t drawn = 0;
  for (const Handle icon : icons) {
    const Handle dc = calls.CreateCompatibleDC(0);
    void* pixels = nullptr;
    const Handle dib = calls.CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, 0, 0);
    const Handle previous = calls.SelectObject(dc, dib);
    if (pixels) std::memset(pixels, 0, 512);
    drawn += calls.DrawIcon(dc, 0, 0, icon) != 0;
    // GDI does not delete a bitmap still selected into a DC, so the old one goes back first.
    calls.SelectObject(dc, previous);
    calls.DeleteDC(dc);
    calls.DeleteObject(dib);
  }
  for (const Handle icon : icons) calls.DestroyIcon(icon);
  return drawn;
}

}  // namespace nemivar::bench
