#pragma once
// An image as the exports hand it on: pixels, top row first, four bytes
// each: red, green, blue, alpha (not premultiplied).

#include <cstdint>
#include <vector>

namespace nemivar::resource {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace nemivar::resource
