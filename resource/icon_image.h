#pragma once
// Turning one icon image (a DIB with its AND mask, or a PNG) into the icon
// the platform holds at 32 x 32, as CreateIconFromResourceEx does for
// ExtractIconA.

#include "resource/bitmap_layout.h"
#include "resource/byte_reader.h"
#include "resource/decoded_icon.h"

namespace nemivar::resource {

Result<DecodedIcon> DecodeIconImage(Bytes image);

}  // namespace nemivar::resource
