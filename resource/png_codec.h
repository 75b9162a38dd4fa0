// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Private to the PNG module (resource/png_image.h): the platform's codec
// behind it, libpng (posix/png_codec_libpng.cpp) or WIC (win32/png_codec_wic.cpp). The
// module has checked the header, the limits and the image before either is
// called.

#include <memory>
#include <vector>

#include "resource/png_image.h"

namespace nemivar::resource::png_codec {

// `data` is a PNG file whose header gave `shape` (sides within the limit).
// The codec refuses an image whose pixels turn out of another shape, takes
// 16-bit samples' high bytes, and passes over wrong chunk CRCs.
Result<PngPixels> Decode(Bytes data, const PngShape& shape);
// Its rows as they are read (resource/png_image.h's PngRows), with Decode's
// failures before the first row; nothing where the codec decodes only whole
// images (WIC) or the image is interlaced, which Decode then decodes.
Result<std::unique_ptr<PngRows>> DecodeRows(Bytes data, const PngShape& shape);
// Whether Decode would decode `data`, with its failures, without the pixels.
Status Check(Bytes data, const PngShape& shape);

// Both sides at least 1; `rows` gives each row (width * 4 bytes) once, in
// order, as the encoder takes it.
Result<std::vector<std::byte>> Encode(int width, int height, const RgbaRowReader& rows, PngEffort effort);

}  // namespace nemivar::resource::png_codec
