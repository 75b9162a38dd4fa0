#pragma once
// Private to the PNG module (resource/png_image.h): the platform's codec
// behind it, libpng (posix/png_codec_libpng.cpp) or WIC (win32/png_codec_wic.cpp). The
// module has checked the header, the limits and the image before either is
// called.

#include <vector>

#include "resource/png_image.h"

namespace nemivar::resource::png_codec {

// `data` is a PNG file whose header gave `shape` (sides within the limit,
// 8 bits or fewer per sample). The codec refuses an image whose pixels turn
// out of another shape.
Result<PngPixels> Decode(Bytes data, const PngShape& shape);

// `image` has width * height * 4 bytes, both sides at least 1.
Result<std::vector<std::byte>> Encode(const RgbaImage& image, PngEffort effort);

}  // namespace nemivar::resource::png_codec
