#pragma once
// Exports of a stored group, as pure functions: the whole group as an icon
// file or a cursor file (the images' bytes unchanged), and one image as
// RGBA pixels with full alpha, chosen as the largest or by size.
//
// The icon and cursor files are laid out as icoutils' wrestool lays them out
// (and so byte for byte the same for every group of a well-formed file): a
// 6-byte head (the group's reserved and type words, the count), a 16-byte
// entry per image, then the images in the group's order. An icon entry is the
// group entry with the image's offset in place of its id. A cursor entry has
// the image's width and height (a byte each: half the group's height, which
// counts the mask rows too), colour count and reserved 0, the hot spot where
// an icon has planes and bit count, and the size of the cursor resource, hot
// spot included, as its size: the image in the file (without the hot spot)
// is 4 bytes shorter than that entry says.

#include <cstdint>
#include <optional>
#include <vector>

#include "resource/icon_group.h"

namespace nemivar::resource {

std::vector<std::byte> IconFileOfGroup(const IconGroup& group);
// A cursor image shorter than its 4-byte hot spot is a failure.
Result<std::vector<std::byte>> CursorFileOfGroup(const IconGroup& group);

// Pixels, top row first, four bytes each: red, green, blue, alpha (not
// premultiplied).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Image `index` of the group decoded with full alpha: a 32 bpp DIB with any
// alpha byte not 0 keeps its alpha; any other DIB takes it from the AND mask
// (a set bit is transparent); palettes are expanded; PNG images are decoded.
Result<RgbaImage> DecodeStoredImage(const IconGroup& group, std::size_t index);

// The side and colour depth of image `index`, from its own header.
struct ImageShape {
  int width = 0;
  int height = 0;
  int bits = 0;  // PNG images count as 32
};
Result<ImageShape> ShapeOfStoredImage(const IconGroup& group, std::size_t index);

// The largest image: the largest side, then the deepest colour; the first
// listed wins a tie.
Result<std::size_t> LargestImage(const IconGroup& group);

// The image for `side` x `side` pixels: one of exactly that size (the
// deepest, if several), else the smallest larger one (the deepest of those);
// nothing when every image is smaller.
struct SizeChoice {
  std::size_t index = 0;
  bool exact = false;
};
std::optional<SizeChoice> ChooseImageOfSize(const IconGroup& group, int side);

// The image of `side` x `side` pixels (the deepest, if several). Without
// one, the smallest image larger than that, scaled down to `side` x `side`
// by area averaging in premultiplied alpha: each destination pixel is the
// mean of the source area it covers, weighted by how much of each source
// pixel it covers, so that transparent pixels give their colour to none.
// A failure when every image is smaller.
Result<RgbaImage> ImageOfSize(const IconGroup& group, int side);

// Area averaging of `image` to width x height (both at most the image's).
RgbaImage ScaleDown(const RgbaImage& image, int width, int height);

}  // namespace nemivar::resource
