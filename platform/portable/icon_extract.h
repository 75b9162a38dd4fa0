#pragma once
// Reading icons out of PE (PE32, PE32+), NE and icon files, and turning the
// image chosen for 32 x 32 into the pixels and mask of a platform icon, as
// ExtractIconA does. Pure functions over the file's bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/portable/result.h"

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
  // The source image has alpha: a 32 bpp DIB with any alpha byte that is not
  // 0, or a PNG with alpha (an alpha channel or a transparency chunk) and
  // any alpha value that is not 0. Decided before scaling, so an image
  // shrunk to 32 x 32 keeps it even where every scaled alpha byte is 0.
  // DrawIcon then blends by alpha onto surfaces of more than 8 bpp.
  bool has_alpha = false;
};

// The number of icons ExtractIconA(..., -1) reports for the file's bytes.
std::int32_t CountIcons(std::span<const std::byte> file);

// Icon `index` (0-based) of the file, or nothing where ExtractIconA gives 0.
std::optional<DecodedIcon> ExtractIcon(std::span<const std::byte> file, std::int32_t index);

// The bytes [offset, offset + size) of the file, which lie inside it. What
// it gives stays valid until its next call.
using ReadFilePart = std::function<Result<std::span<const std::byte>>(std::uint64_t offset, std::uint64_t size)>;

// As above, but the resource data (the icon group and the image, which lie
// anywhere in the file) come through `read_part`; only the headers and
// tables that lead to them are read from `file`. A caller holding `file` as
// a memory mapping can so copy the data out and keep the mapping's resident
// pages to those few tables.
std::optional<DecodedIcon> ExtractIcon(std::span<const std::byte> file, std::int32_t index,
                                       const ReadFilePart& read_part);

}  // namespace nemivar::portable
