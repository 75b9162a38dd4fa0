// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/icon_png.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace nemivar::resource {
namespace {

using Kind = PngRequest::Kind;

PngPlan OwnSize(std::size_t image, const ImageShape& shape) {
  return {image, shape.width, shape.height, shape.bits, false};
}

// The sides of an image whose longer side is scaled to `side` (no more than
// it has), the shorter one in proportion and at least one pixel.
PngPlan Fit(std::size_t image, const ImageShape& shape, int side) {
  const int longer = std::max(shape.width, shape.height);
  if (longer <= side) return OwnSize(image, shape);
  const auto scaled = [&](int length) {
    const std::int64_t rounded = (static_cast<std::int64_t>(length) * side + longer / 2) / longer;
    return static_cast<int>(std::max<std::int64_t>(rounded, 1));
  };
  return {image, scaled(shape.width), scaled(shape.height), shape.bits, true};
}

// The plan among the images that have a shape (`shapes`: every image's, with
// the ones left out taken away).
Result<PngPlan> PlanAmong(const IconGroup& group, const ImageShapes& shapes, const PngRequest& request) {
  if ((request.kind == Kind::Side || request.kind == Kind::Fit) && request.side < 1) {
    return Fail("image size " + std::to_string(request.side) + " is not a size");
  }
  switch (request.kind) {
    case Kind::Largest: {
      const std::optional<std::size_t> largest = LargestImage(shapes);
      if (!largest) return Fail("no image of the group can be read");
      return OwnSize(*largest, *shapes[*largest]);
    }
    case Kind::Side: {
      const std::optional<SizeChoice> choice = ChooseImageOfSize(shapes, request.side);
      if (!choice) {
        const std::string side = std::to_string(request.side);
        return Fail("no image of " + side + "x" + side + " or larger");
      }
      const ImageShape& shape = *shapes[choice->index];
      if (choice->exact) return OwnSize(choice->index, shape);
      return PngPlan{choice->index, request.side, request.side, shape.bits, true};
    }
    case Kind::Fit: {
      std::optional<std::size_t> image;
      if (const auto choice = ChooseImageOfSize(shapes, request.side)) {
        image = choice->index;
      } else {
        image = LargestImage(shapes);
      }
      if (!image) return Fail("no image of the group can be read");
      return Fit(*image, *shapes[*image], request.side);
    }
    case Kind::Image: {
      NEMIVAR_TRY(const ImageShape shape, ShapeOfStoredImage(group, request.image));
      return OwnSize(request.image, shape);
    }
  }
  return Fail("unknown kind of PNG request");
}

// The planned image's pixels at the planned sides.
Result<RgbaImage> PixelsOf(const IconGroup& group, const PngPlan& plan) {
  return DecodeStoredImage(group, plan.image, plan.width, plan.height);
}

}  // namespace

Result<PngPlan> PlanPng(const IconGroup& group, const PngRequest& request) {
  if (request.kind == Kind::Image) return PlanAmong(group, {}, request);
  return PlanAmong(group, ShapesOfStoredImages(group), request);
}

namespace {

// The planned image made by `make(plan)`; when its header reads but its
// pixels do not, the best of the others by the same rule, one at a time (not
// for Kind::Image); the first failure is the reason when none is left.
template <typename Made, typename Make>
Result<std::pair<PngPlan, Made>> WithFallBack(const IconGroup& group, const PngRequest& request, Make make) {
  ImageShapes shapes;
  if (request.kind != Kind::Image) shapes = ShapesOfStoredImages(group);
  NEMIVAR_TRY(PngPlan plan, PlanAmong(group, shapes, request));
  Result<Made> made = make(plan);
  if (made || request.kind == Kind::Image) {
    NEMIVAR_TRY(Made value, std::move(made));
    return std::pair{plan, std::move(value)};
  }
  const FormatError first = made.error();
  do {
    shapes[plan.image].reset();
    auto next = PlanAmong(group, shapes, request);
    if (!next) return FormatError(first);
    plan = *next;
    made = make(plan);
  } while (!made);
  return std::pair{plan, std::move(made).value()};
}

// A stored PNG that is already the file asked for (its own size, 8 bits a
// sample at most, every CRC right: IsPlainPng) is written as it is stored:
// encoding the same pixels again would only take time.
std::optional<std::vector<std::byte>> AsStored(const IconGroup& group, const PngPlan& plan) {
  const std::vector<std::byte>& stored = group.images[plan.image].bytes;
  if (plan.scaled || !IsPlainPng(stored)) return std::nullopt;
  const auto shape = ReadPngShape(stored);
  if (!shape || shape->width != plan.width || shape->height != plan.height) return std::nullopt;
  return stored;
}

}  // namespace

Result<std::pair<PngPlan, RgbaImage>> IconImage(const IconGroup& group, const PngRequest& request) {
  return WithFallBack<RgbaImage>(group, request, [&](const PngPlan& plan) { return PixelsOf(group, plan); });
}

Result<IconPng> IconImageAsPng(const IconGroup& group, const PngRequest& request, PngEffort effort) {
  NEMIVAR_TRY(auto planned, IconImage(group, request));
  if (auto stored = AsStored(group, planned.first))
    return IconPng{planned.first, std::move(*stored), std::move(planned.second)};
  NEMIVAR_TRY(std::vector<std::byte> bytes, EncodePng(planned.second, effort));
  return IconPng{planned.first, std::move(bytes), std::move(planned.second)};
}

// Without pixels to keep: a stored PNG that is the file asked for is
// checked as the decoder reads it (CheckPng: a damaged one, even with every
// CRC right, gives way to the next image, with the reason its decoding
// gives) and handed on byte for byte; any other image is read and encoded
// row by row.
Result<IconPngFile> IconImageAsPngFile(const IconGroup& group, const PngRequest& request, PngEffort effort) {
  NEMIVAR_TRY(auto planned,
              WithFallBack<std::vector<std::byte>>(
                  group, request, [&](const PngPlan& plan) -> Result<std::vector<std::byte>> {
                    if (auto stored = AsStored(group, plan)) {
                      NEMIVAR_CHECK(WithContext(CheckPng(*stored), "image " + std::to_string(plan.image)));
                      return std::move(*stored);
                    }
                    NEMIVAR_TRY(const RgbaRows rows, StoredImageRows(group, plan.image, plan.width, plan.height));
                    NEMIVAR_TRY(std::vector<std::byte> bytes, EncodePng(rows.width, rows.height, rows.read, effort));
                    if (rows.finish) NEMIVAR_CHECK(rows.finish());
                    return bytes;
                  }));
  return IconPngFile{planned.first, std::move(planned.second)};
}

}  // namespace nemivar::resource
