// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The arithmetic of bitmaps, named once: row lengths, packed colour indexes
// and the side of the platform's icons.
//
//   - A DIB (in a file, or a DIB section) pads each row to whole 32-bit
//     words: a 15-pixel row at 4 bpp holds 60 bits and takes 8 bytes; its
//     1-bit mask row takes 4. DibRowBytes(7, 4) = 4, DibRowBytes(7, 24) = 24.
//   - A device-dependent bitmap (what GetIconInfo hands out) pads each row to
//     whole 16-bit words: DdbRowBytes(32, 1) = 4, DdbRowBytes(7, 1) = 2,
//     DdbRowBytes(32, 32) = 128.
//   - Pixels of 1, 4 and 8 bits are colour-table indexes, the left pixel in
//     the most significant bits of its byte: at 4 bpp the byte 0x3A holds
//     pixel 0 = 3 and pixel 1 = 10.

#include <cstddef>
#include <cstdint>

namespace nemivar::resource {

// Every icon that the calls hold is 32 x 32, the size DrawIcon draws at.
inline constexpr int kIconSide = 32;

constexpr std::int64_t DibRowBytes(std::int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }
constexpr std::int64_t DdbRowBytes(std::int64_t width, int bits) {
  return ((width * bits + 15) >> 3) & ~std::int64_t{1};
}

// Pixel x of a row of packed `bits`-bit indexes (1, 2, 4 or 8).
inline std::uint32_t PackedIndex(const std::byte* row, std::size_t x, int bits) {
  const auto per_byte = static_cast<std::size_t>(8 / bits);
  const unsigned byte = std::to_integer<unsigned>(row[x / per_byte]);
  const auto shift = static_cast<unsigned>((per_byte - 1 - x % per_byte) * static_cast<std::size_t>(bits));
  return (byte >> shift) & ((1u << bits) - 1);
}

static_assert(DibRowBytes(15, 4) == 8 && DibRowBytes(15, 1) == 4 && DibRowBytes(7, 24) == 24);
static_assert(DdbRowBytes(32, 1) == 4 && DdbRowBytes(7, 1) == 2 && DdbRowBytes(32, 32) == 128);

}  // namespace nemivar::resource
