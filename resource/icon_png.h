// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// An icon's image as a PNG file at a size, composed once for every front
// door: the window's menu and clipboard (the largest image), the batch
// program (the largest, a size, or every image at its own size) and the
// thumbnailer (a size that the image fits in).
//
// First the plan: which stored image, and the sides of the PNG, from the
// images' headers only. Then the pixels: the planned image decoded with full
// alpha (DecodeStoredImage), scaled down by area averaging (ScaleDown) when
// the plan's sides are not the image's, and encoded (EncodePng). An image
// whose header reads but whose pixels do not (a damaged PNG) gives way to
// the best of the others by the same rule.

#include <cstddef>
#include <utility>
#include <vector>

#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"
#include "resource/rgba_image.h"

namespace nemivar::resource {

// Which image of a group, at what size.
struct PngRequest {
  enum class Kind {
    Largest,  // the largest image (LargestImage), at its own size
    Side,     // side x side: the image of that size (ChooseImageOfSize), else the next larger scaled down to exactly
              // side x side; a failure "no image of NxN or larger" when all are smaller
    Fit,      // the thumbnailer's rule: ChooseImageOfSize(side) else LargestImage, longer side scaled to at most
              // `side`, the other in proportion and at least 1 (48 x 24 at 32 is 32 x 16, 3 x 1 at 2 is 2 x 1)
    Image,    // stored image `image` at its own size (no fall-back)
  };
  Kind kind = Kind::Largest;
  int side = 0;           // Side, Fit: at least 1 ("image size 0 is not a size")
  std::size_t image = 0;  // Image: its index in the group ("image 5 of 3" past the end)
};

// The plan: which stored image, and the PNG's sides; `bits` is the stored
// image's depth (PNG images count as 32).
struct PngPlan {
  std::size_t image = 0;
  int width = 0, height = 0, bits = 0;
  bool scaled = false;  // the sides are not the image's own
  bool operator==(const PngPlan&) const = default;
};

// No decoding (for --list). Failures: a side below 1; "no image of the group
// can be read" (Largest, Fit); "no image of NxN or larger" (Side); for
// Image, why its header cannot be read ("image 2: dib: unknown header size
// 7").
Result<PngPlan> PlanPng(const IconGroup& group, const PngRequest& request);

struct IconPng {
  PngPlan plan;                  // after any fall-back
  std::vector<std::byte> bytes;  // the PNG file
  RgbaImage image;               // its pixels (the clipboard takes both)
};

// Plans, decodes, scales, encodes. When the planned image's header reads but
// its pixels do not (a damaged PNG), the best of the remaining images is
// taken instead (not for Kind::Image); the first failure is the reason when
// none is left.
Result<IconPng> IconImageAsPng(const IconGroup& group, const PngRequest& request,
                               PngEffort effort = PngEffort::Smallest);

// The PNG file alone, for whoever keeps no pixels (the batch program, the
// thumbnailer): the same plan, fall-back and bytes as IconImageAsPng, with
// the rows handed to the encoder as they are read or scaled, so that no
// image is held whole (only a PNG image in the group at its own size, or an
// interlaced one, which its codec decodes whole; a scaled PNG image is
// decoded as the rows are read, and one found damaged after its last row
// gives way as a damaged one does). A stored PNG that is handed on as stored
// (IsPlainPng) is first read as the decoder reads it (CheckPng), so one
// whose data does not decode gives way to the next image, with the same
// reason, as in IconImageAsPng.
struct IconPngFile {
  PngPlan plan;                  // after any fall-back
  std::vector<std::byte> bytes;  // the PNG file
};
Result<IconPngFile> IconImageAsPngFile(const IconGroup& group, const PngRequest& request,
                                       PngEffort effort = PngEffort::Smallest);

// The same, the pixels only (for the clipboard and whoever needs pixels).
Result<std::pair<PngPlan, RgbaImage>> IconImage(const IconGroup& group, const PngRequest& request);

}  // namespace nemivar::resource
