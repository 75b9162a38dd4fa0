// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// An image as the exports hand it on: pixels, top row first, four bytes
// each: red, green, blue, alpha (not premultiplied).

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace nemivar::resource {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// An image handed on one row at a time: `read(y, row)` fills row y (top row
// first) with its width * 4 bytes. Whoever takes one says in what order it
// asks for the rows.
using RgbaRowReader = std::function<void(int y, std::span<std::uint8_t> row)>;

}  // namespace nemivar::resource
