#pragma once
// RGBA pixels as a PNG file (8 bits per channel, with alpha), written with
// libpng, or on Windows with the platform's own codec (WIC): the files of the
// two builds differ, their pixels do not.

#include <vector>

#include "resource/group_export.h"

namespace nemivar::resource {

// How hard the encoder works to make the file small. Smallest: zlib's
// default level with libpng's adaptive filters, for files that are kept.
// Fastest: level 1 and no filter, for files read once and thrown away (a
// thumbnail, which the desktop's service decodes and stores again): a
// 256 x 256 icon in about a fifth of the time, some 30 % larger. WIC has no
// such setting and takes none.
enum class PngEffort { Smallest, Fastest };

Result<std::vector<std::byte>> EncodePng(const RgbaImage& image, PngEffort effort = PngEffort::Smallest);

}  // namespace nemivar::resource
