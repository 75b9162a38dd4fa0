#pragma once
// An icon's image as a PNG at a size: which stored image, scaled how, and
// encoded.

#include <cstddef>
#include <utility>
#include <vector>

#include "resource/group_export.h"
#include "resource/png_encode.h"

namespace nemivar::resource {

struct PngRequest {
  enum class Kind { Largest, Side, Fit, Image };
  Kind kind = Kind::Largest;
  int side = 0;
  std::size_t image = 0;
};

struct PngPlan {
  std::size_t image = 0;
  int width = 0, height = 0, bits = 0;
  bool scaled = false;
};
Result<PngPlan> PlanPng(const IconGroup& group, const PngRequest& request);

struct IconPng {
  PngPlan plan;
  std::vector<std::byte> bytes;
};
Result<IconPng> IconImageAsPng(const IconGroup& group, const PngRequest& request,
                               PngEffort effort = PngEffort::Smallest);
Result<std::pair<PngPlan, RgbaImage>> IconImage(const IconGroup& group, const PngRequest& request);

}  // namespace nemivar::resource
