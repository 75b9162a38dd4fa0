#include "resource/icon_png.h"

#include <algorithm>
#include <string>

namespace nemivar::resource {

Result<PngPlan> PlanPng(const IconGroup& group, const PngRequest& request) {
  PngPlan plan;
  switch (request.kind) {
    case PngRequest::Kind::Largest: {
      NEMIVAR_TRY(plan.image, LargestImage(group));
      break;
    }
    case PngRequest::Kind::Image:
      plan.image = request.image;
      break;
    case PngRequest::Kind::Side: {
      const auto choice = ChooseImageOfSize(group, request.side);
      if (!choice)
        return Fail("no image of " + std::to_string(request.side) + "x" + std::to_string(request.side) +
                    " or larger");
      plan.image = choice->index;
      plan.scaled = !choice->exact;
      break;
    }
    case PngRequest::Kind::Fit: {
      if (const auto choice = ChooseImageOfSize(group, request.side)) {
        plan.image = choice->index;
      } else {
        NEMIVAR_TRY(plan.image, LargestImage(group));
      }
      break;
    }
  }
  NEMIVAR_TRY(const ImageShape shape, ShapeOfStoredImage(group, plan.image));
  plan.width = shape.width;
  plan.height = shape.height;
  plan.bits = shape.bits;
  if (request.kind == PngRequest::Kind::Side && plan.scaled) plan.width = plan.height = request.side;
  if (request.kind == PngRequest::Kind::Fit) {
    const int longer = std::max(shape.width, shape.height);
    if (longer > request.side) {
      const auto scaled = [&](int length) {
        const long long rounded = (static_cast<long long>(length) * request.side + longer / 2) / longer;
        return static_cast<int>(std::max<long long>(rounded, 1));
      };
      plan.width = scaled(shape.width);
      plan.height = scaled(shape.height);
      plan.scaled = true;
    }
  }
  return plan;
}

Result<std::pair<PngPlan, RgbaImage>> IconImage(const IconGroup& group, const PngRequest& request) {
  NEMIVAR_TRY(PngPlan plan, PlanPng(group, request));
  auto image = DecodeStoredImage(group, plan.image);
  if (!image && request.kind != PngRequest::Kind::Image) {
    // An image whose header reads but whose pixels do not (a damaged PNG)
    // gives way to the best of the others; the first failure is the reason
    // when none is left.
    const FormatError failure = image.error();
    IconGroup rest = group;
    std::vector<std::size_t> original(group.images.size());
    for (std::size_t k = 0; k < original.size(); ++k) original[k] = k;
    do {
      rest.images.erase(rest.images.begin() + static_cast<std::ptrdiff_t>(plan.image));
      original.erase(original.begin() + static_cast<std::ptrdiff_t>(plan.image));
      if (rest.images.empty()) return FormatError(failure);
      auto next = PlanPng(rest, request);
      if (!next) return FormatError(failure);
      plan = *next;
      image = DecodeStoredImage(rest, plan.image);
    } while (!image);
    plan.image = original[plan.image];
  }
  if (!image) return image.error();
  if (image->width != plan.width || image->height != plan.height)
    *image = ScaleDown(*image, plan.width, plan.height);
  return std::pair<PngPlan, RgbaImage>{plan, std::move(image).value()};
}

Result<IconPng> IconImageAsPng(const IconGroup& group, const PngRequest& request, PngEffort effort) {
  NEMIVAR_TRY(auto made, IconImage(group, request));
  NEMIVAR_TRY(std::vector<std::byte> bytes, EncodePng(made.second, effort));
  return IconPng{made.first, std::move(bytes)};
}

}  // namespace nemivar::resource
