#pragma once
// RGBA pixels as a PNG file (8 bits per channel, with alpha), written with
// libpng, or on Windows with the platform's own codec (WIC): the files of the
// two builds differ, their pixels do not.

#include <vector>

#include "resource/group_export.h"

namespace nemivar::resource {

Result<std::vector<std::byte>> EncodePng(const RgbaImage& image);

}  // namespace nemivar::resource
