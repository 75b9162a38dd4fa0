// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// An icon as the platform holds it after extraction: 32 x 32 pixels and mask.

#include <cstdint>
#include <vector>

namespace nemivar::resource {

struct DecodedIcon {
  // 1 bpp black-and-white image: no colour bitmap; `mask` then has 32 x 64
  // pixels, the AND mask in the top half and the XOR bits in the bottom half.
  bool monochrome = false;
  int width = 32;
  int height = 32;  // of the colour image; the mask has 64 rows when monochrome
  // width * height pixels, top row first, each as a 32 bpp DIB holds it:
  // blue | green << 8 | red << 16 | alpha << 24. Empty when monochrome.
  std::vector<std::uint32_t> colour;
  // One entry per mask pixel, top row first: 1 = transparent (AND bit set).
  std::vector<std::uint8_t> mask;
  // The source image has alpha: a 32 bpp DIB with any alpha byte that is not
  // 0, or a PNG with alpha (an alpha channel or a transparency chunk) and
  // any alpha value that is not 0. Decided before scaling, so an image
  // shrunk to 32 x 32 keeps it even where every scaled alpha byte is 0.
  // DrawIcon then blends by alpha onto surfaces of more than 8 bpp.
  bool has_alpha = false;
};

}  // namespace nemivar::resource
