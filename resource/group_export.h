// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Exports of a stored group, as pure functions: one image as RGBA pixels
// with full alpha, and the choice of an image, as the largest or by size.
// The whole group as an icon or cursor file is in resource/group_file.h, an
// image as PNG at a size in resource/icon_png.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "resource/group_file.h"
#include "resource/icon_group.h"
#include "resource/rgba_image.h"

namespace nemivar::resource {

// Image `index` of the group decoded with full alpha: a 32 bpp DIB with any
// alpha byte not 0 keeps its alpha; any other DIB takes it from the AND mask
// (a set bit is transparent); palettes are expanded; PNG images are decoded.
Result<RgbaImage> DecodeStoredImage(const IconGroup& group, std::size_t index);
// The same at width x height, no more than the image's own sides, scaled
// down (ScaleDown) as its rows are read: a DIB's pixels are never held whole.
// A failure when the decoded image is smaller than that ("image 2: its
// pixels are smaller than its header says").
Result<RgbaImage> DecodeStoredImage(const IconGroup& group, std::size_t index, int width, int height);
// The same as rows to be read in order, each once: the image's own rows as
// they are asked for (a DIB's from its bytes, which must outlive this), or
// scaled down (ScaledRows) as they are asked for, so that no image is held
// whole (but a PNG image at its own size or interlaced, which its codec
// decodes whole). A PNG image that is scaled is decoded as its rows are
// read, and whether it was damaged is known only after the last row:
// `finish` (when set) then gives DecodeStoredImage's failure, and the rows
// read before it are of no use.
struct RgbaRows {
  int width = 0;
  int height = 0;
  RgbaRowReader read;
  std::function<Status()> finish;
};
Result<RgbaRows> StoredImageRows(const IconGroup& group, std::size_t index, int width, int height);

// The side and colour depth of image `index`, from its own header.
struct ImageShape {
  int width = 0;
  int height = 0;
  int bits = 0;  // PNG images count as 32
};
Result<ImageShape> ShapeOfStoredImage(const IconGroup& group, std::size_t index);
// The shape of every image; none for an image whose header cannot be read,
// which is then never chosen.
using ImageShapes = std::vector<std::optional<ImageShape>>;
ImageShapes ShapesOfStoredImages(const IconGroup& group);

// The largest image: the largest side, then the deepest colour; the first
// listed wins a tie.
Result<std::size_t> LargestImage(const IconGroup& group);
// The same among the images that have a shape.
std::optional<std::size_t> LargestImage(std::span<const std::optional<ImageShape>> shapes);

// The image for `side` x `side` pixels: one of exactly that size (the
// deepest, if several), else the smallest larger one (the deepest of those);
// nothing when every image is smaller.
struct SizeChoice {
  std::size_t index = 0;
  bool exact = false;
};
std::optional<SizeChoice> ChooseImageOfSize(const IconGroup& group, int side);
// The same among the images that have a shape.
std::optional<SizeChoice> ChooseImageOfSize(std::span<const std::optional<ImageShape>> shapes, int side);

// Area averaging of `image` to width x height (both at most the image's), in
// premultiplied alpha: each destination pixel is the mean of the source area
// it covers, weighted by how much of each source pixel it covers, so that
// transparent pixels give their colour to none.
RgbaImage ScaleDown(const RgbaImage& image, int width, int height);
// The same over a source of source_width x source_height pixels read one row
// at a time; each row is asked for once, in order, and only one is held.
RgbaImage ScaleDown(int source_width, int source_height, int width, int height, const RgbaRowReader& read_row);
// The same as rows, each made as it is asked for (in order, each once),
// from the source rows it covers: no image is held.
RgbaRowReader ScaledRows(int source_width, int source_height, int width, int height, RgbaRowReader read_row);

}  // namespace nemivar::resource
