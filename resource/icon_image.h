// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Turning one icon image (a DIB with its AND mask, or a PNG) into the icon
// the platform holds at 32 x 32, as CreateIconFromResourceEx does for
// ExtractIconA.

#include <functional>
#include <span>
#include <utility>

#include "resource/bitmap_layout.h"
#include "resource/byte_reader.h"
#include "resource/decoded_icon.h"

namespace nemivar::resource {

Result<DecodedIcon> DecodeIconImage(Bytes image);

// The side and depth of an image from its header (a PNG's from the PNG
// module, with its limits), for the exports.
struct ImageHeader {
  int width = 0;
  int height = 0;
  int bits = 0;  // of the stored image; 32 for PNG
};
Result<ImageHeader> ShapeOfImage(Bytes image);

// The exports take an image of at most this side, a DIB as a PNG (the PNG
// module's limit): no icon has more, and a larger one would make output out
// of all proportion to the bytes it came from (a 1-bit DIB of 32768 x 32768
// is 256 MB in the file and 4 GB as pixels). The 16-colour icon takes a DIB
// of any side up to 32768, as it scales the rows as they are read.
inline constexpr int kExportSideLimit = 4096;

// An image at its own size with full alpha, for the exports, one row at a
// time: top row first, blue | green << 8 | red << 16 | alpha << 24, alpha 255
// opaque. A 32 bpp DIB with any alpha byte not 0 keeps its alpha; any other
// DIB takes it from the AND mask; palettes are expanded; a PNG image is
// decoded. A DIB's rows are read from its bytes (which must outlive this) as
// they are asked for, so that nothing holds its pixels whole; a PNG image is
// decoded whole, as its codec decodes.
class ImageRows {
 public:
  using RowReader = std::function<void(int y, std::span<std::uint32_t> row)>;
  ImageRows(int width, int height, int bits, RowReader read) : width_(width), height_(height), bits_(bits),
                                                               read_(std::move(read)) {}
  int width() const { return width_; }
  int height() const { return height_; }
  int bits() const { return bits_; }
  // Row y (top row first) into `row`, `width` values.
  void Row(int y, std::span<std::uint32_t> row) const { read_(y, row); }

 private:
  int width_, height_, bits_;
  RowReader read_;
};
// Why the image cannot be read, and a side beyond kExportSideLimit.
Result<ImageRows> ReadImageRows(Bytes image);

}  // namespace nemivar::resource
