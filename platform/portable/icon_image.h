#pragma once
// Turning one icon image (a DIB with its AND mask, or a PNG) into the icon
// the platform holds at 32 x 32, as CreateIconFromResourceEx does for
// ExtractIconA.

#include "platform/portable/byte_reader.h"
#include "platform/portable/icon_extract.h"

namespace nemivar::portable {

inline constexpr int kIconSide = 32;

Result<DecodedIcon> DecodeIconImage(Bytes image);

}  // namespace nemivar::portable
