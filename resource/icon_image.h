#pragma once
// Turning one icon image (a DIB with its AND mask, or a PNG) into the icon
// the platform holds at 32 x 32, as CreateIconFromResourceEx does for
// ExtractIconA.

#include "resource/bitmap_layout.h"
#include "resource/byte_reader.h"
#include "resource/decoded_icon.h"

namespace nemivar::resource {

Result<DecodedIcon> DecodeIconImage(Bytes image);

// An image at its own size with full alpha, for the exports: top row first,
// blue | green << 8 | red << 16 | alpha << 24, alpha 255 opaque. A 32 bpp DIB
// with any alpha byte not 0 keeps its alpha; any other DIB takes it from the
// AND mask; palettes are expanded; a PNG image is decoded.
struct FullImage {
  int width = 0;
  int height = 0;
  int bits = 0;  // of the stored image; 32 for PNG
  std::vector<std::uint32_t> pixels;
};
Result<FullImage> DecodeFullImage(Bytes image);
// The same without the pixels: the side and depth from the header (a PNG's
// from the PNG module, with its limits).
Result<FullImage> ShapeOfImage(Bytes image);

}  // namespace nemivar::resource
