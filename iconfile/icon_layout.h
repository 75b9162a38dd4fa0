// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The one kind of file the system writes: a Windows icon file holding exactly
// one 4-bit (16-colour) image with its 1-bit transparency mask.
//
//   offset  size        piece
//   0       6           icon directory head: reserved 0, type 1, count 1
//   6       16          its one entry: W, H, 16 colours, reserved 0, planes 0
//                       and bit count 0 (not 1 and 4), image length, offset 22
//   22      40          BITMAPINFOHEADER (height counts colour and mask rows)
//   62      64          IconPalette
//   126     Sx * H      colour rows, bottom row first
//   ...     Sm' * Hm    mask rows, bottom row first
//
// For 32 x 32 that is 766 bytes: colour rows at 126, mask rows at 638. The
// head and the entry are the icon directory's (resource/icon_directory.h),
// written by its writers; every field goes through a bounds-checked
// ByteWriter into the one buffer the plan sized.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/windows_calls.h"

namespace nemivar {

// Blue, green, red, 0 for each of the 16 colours. Note the order: index 1 is
// dark red and 4 dark blue, 9 red and 12 blue.
inline constexpr std::array<RGBQUAD, 16> IconPalette = {{
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
}};

inline constexpr std::size_t kIconFileHeaderSize = 22;
inline constexpr std::size_t kImageHeaderSize = 40;
inline constexpr std::size_t kPaletteSize = 64;
inline constexpr std::size_t kColourRowsOffset = kIconFileHeaderSize + kImageHeaderSize + kPaletteSize;

// Bytes per row of W 4-bit pixels in a DIB: whole 32-bit words.
// W = 32: 16 bytes; W = 5: 20 bits -> 4 bytes.
std::int64_t ColourRowBytes(std::int64_t width);

// Bytes per mask row as icon files store it: 1 bit per pixel in whole 32-bit
// words. The platform's mask bitmap pads its rows to 16-bit words only, so a
// 16-pixel row arrives as 2 bytes and is written as 4 (48 pixels: 6 -> 8).
std::int64_t FileMaskRowBytes(std::int64_t width);

// The numbers of one image as the drawing surface and the mask bitmap give them.
struct IconImageSize {
  std::int32_t width = 0;             // W
  std::int32_t height = 0;            // H
  std::uint16_t planes = 0;           // P
  std::int32_t colour_row_bytes = 0;  // Sx
  std::int32_t mask_row_bytes = 0;    // Sm, as the platform's bitmap has it
  std::int32_t mask_row_count = 0;    // Hm: the mask rows handed over, and written
};

// Every number of the file, worked out and checked once from the image's
// numbers: the header fields and where each piece lies.
struct IconFilePlan {
  IconImageSize image;
  std::uint8_t width_byte = 0;
  std::uint8_t height_byte = 0;
  std::int32_t file_mask_row_bytes = 0;  // FileMaskRowBytes(W)
  std::int32_t colour_bytes = 0;         // Sx * H
  std::int32_t mask_bytes = 0;           // FileMaskRowBytes(W) * Hm
  std::int32_t image_size = 0;           // both blocks of rows
  std::int32_t image_length = 0;         // image_size + image header + palette
  std::int32_t height_field = 0;         // 2 * H: colour and mask rows

  std::size_t mask_rows_offset() const { return kColourRowsOffset + static_cast<std::size_t>(colour_bytes); }
  std::size_t file_bytes() const { return mask_rows_offset() + static_cast<std::size_t>(mask_bytes); }
};

// Throws Failure Overflow when W or H lies outside 0..255 (a 256-pixel side is
// not written as 0), a row length or count is negative, or a size leaves the
// 32-bit signed range.
IconFilePlan PlanIconFile(const IconImageSize& image);

// The file of a plan: colour_rows holds H rows of Sx bytes and mask_rows Hm
// rows of Sm bytes, both bottom row first; the mask rows are re-padded to
// FileMaskRowBytes(W). Throws Failure Bounds when a block of rows is shorter
// than its rows need; the bytes filled are checked against the plan.
std::vector<std::byte> LayOutIconFile(const IconFilePlan& plan, std::span<const std::byte> colour_rows,
                                      std::span<const std::byte> mask_rows);

// One image with its rows, as a caller that has them all at hand gives it.
struct IconImageRows {
  std::int32_t width = 0;                // W
  std::int32_t height = 0;               // H
  std::uint16_t planes = 0;              // P
  std::int32_t colour_row_bytes = 0;     // Sx
  std::span<const std::byte> colour_rows;  // H rows of Sx bytes, bottom row first
  std::int32_t mask_row_bytes = 0;       // Sm, as the platform's bitmap has it
  std::int32_t mask_row_count = 0;       // Hm
  std::span<const std::byte> mask_rows;  // Hm rows of Sm bytes, bottom row first
};

// PlanIconFile and LayOutIconFile in one.
std::vector<std::byte> LayOutIconFile(const IconImageRows& rows);

}  // namespace nemivar
