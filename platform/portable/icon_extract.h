#pragma once
// Reading icons out of PE (PE32, PE32+), NE and icon files, and turning the
// image chosen for 32 x 32 into the pixels and mask of a platform icon, as
// ExtractIconA does. Pure functions over the file's bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nemivar::portable {

// An icon as the platform holds it after extraction.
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
};

// The number of icons ExtractIconA(..., -1) reports for the file's bytes.
std::int32_t CountIcons(std::span<const std::byte> file);

// Icon `index` (0-based) of the file, or nothing where ExtractIconA gives 0.
std::optional<DecodedIcon> ExtractIcon(std::span<const std::byte> file, std::int32_t index);

}  // namespace nemivar::portable
