// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The Windows icon and drawing calls that the system uses, as one interface.
// The Windows build forwards them to the real functions; the Linux build has
// its own implementation of them. Handles are 32-bit values and 0 is never a
// valid handle. No caller tests a result: a failed call hands back 0 or leaves
// a record as it was.

#include <cstdint>
#include <string>

namespace nemivar {

using Handle = std::uint32_t;  // HICON, HBITMAP, HDC, HGDIOBJ

// The records keep the platform's field order and widths. Only the pixel
// pointer of BITMAP is as wide as a pointer of the build (24 bytes on 32-bit
// Windows).
struct ICONINFO {
  std::int32_t fIcon = 0;
  std::uint32_t xHotspot = 0;
  std::uint32_t yHotspot = 0;
  Handle hbmMask = 0;
  Handle hbmColor = 0;
};

struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 0;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

struct BITMAPINFOHEADER {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};

// A header followed by room for a 256-entry colour table; the calls read
// biClrUsed entries (or 2^biBitCount when that is 0 and the depth is 8 or less).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_BITFIELDS = 3;
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;

class WindowsCalls {
 public:
  virtual ~WindowsCalls() = default;

  // index -1: the number of icons in the file; otherwise the handle of icon
  // `index` (0-based), or 0. The path is handed to the platform as its own
  // file name (the ANSI code page on Windows).
  virtual Handle ExtractIconA(Handle instance, const std::u16string& path, std::int32_t index) = 0;
  virtual std::int32_t DestroyIcon(Handle icon) = 0;
  virtual std::int32_t DrawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) = 0;
  virtual std::int32_t GetIconInfo(Handle icon, ICONINFO* info) = 0;
  // Fills `size` bytes (at most sizeof(BITMAP)) of the record; returns the bytes filled.
  virtual std::int32_t GetObjectA(Handle object, std::int32_t size, BITMAP* record) = 0;
  virtual Handle CreateCompatibleDC(Handle dc) = 0;
  virtual Handle CreateDIBSection(Handle dc, const BITMAPINFO* info, std::uint32_t usage,
                                  void** bits, Handle section, std::uint32_t offset) = 0;
  virtual Handle SelectObject(Handle dc, Handle object) = 0;
  virtual std::int32_t GetBitmapBits(Handle bitmap, std::int32_t count, void* bits) = 0;
  virtual std::int32_t DeleteObject(Handle object) = 0;
  virtual std::int32_t DeleteDC(Handle dc) = 0;
};

}  // namespace nemivar
