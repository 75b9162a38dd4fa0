#pragma once
// PNG images inside icons, decoded with libpng to 8 bits per channel.

#include <cstdint>
#include <vector>

#include "resource/byte_reader.h"

namespace nemivar::resource {

struct PngPixels {
  int width = 0;
  int height = 0;
  bool has_alpha = false;  // the file has an alpha channel or a transparency chunk
  // Top row first, blue | green << 8 | red << 16 | alpha << 24; alpha 255
  // where the file has no alpha.
  std::vector<std::uint32_t> pixels;
};

bool HasPngSignature(Bytes data);

// 16-bit images are refused, as the icon calls refuse them. Palette and grey
// images are expanded to RGB.
Result<PngPixels> DecodePng(Bytes data);

}  // namespace nemivar::resource
