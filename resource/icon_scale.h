// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Stretching an icon image to the size of the platform's icons, the way the
// icon calls do it: Bresenham-like stepping along each axis, where shrinking
// ANDs every source pixel into its destination pixel (so black, and an
// opaque 0 mask bit, wins) and enlarging repeats source pixels.
//
// Shrinking S source pixels into D < S: err starts at 3D - 2S; each source
// pixel is ANDed into the current destination pixel, which starts as all
// ones; then if err > 0 the next destination pixel becomes current and err
// grows by 2D - 2S, otherwise by 2D. 48 -> 32 pixels: sources 0 and 1 go to
// destination 0, 2 to 1, 3 and 4 to 2, 5 to 3, and so on.
// Enlarging S <= D: err starts at 3S - 2D; each destination pixel copies the
// current source pixel; then if err > 0 the next source pixel becomes
// current and err grows by 2S - 2D, otherwise by 2S. S == D copies.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nemivar::resource {

// One axis: for each destination index, the range of source indexes that
// combine into it (shrinking), or the one source index it copies (enlarging:
// first == last).
struct AxisStep {
  int first = 0;
  int last = 0;  // inclusive
};
std::vector<AxisStep> PlanAxis(int source, int destination);

// Scales a source of `source_width` x `source_height` values to
// `width` x `height`. `read_row(y, row)` fills source row y (top row first);
// rows are read once each, in order. `all_ones` starts every combined cell.
template <typename Value, typename ReadRow>
std::vector<Value> ScaleImage(int source_width, int source_height, int width, int height,
                              Value all_ones, ReadRow read_row) {
  if (source_width == width && source_height == height) {
    // Nothing to scale: the rows go straight into place.
    std::vector<Value> same(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      read_row(y, std::span<Value>(same.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width)));
    return same;
  }
  const std::vector<AxisStep> columns = PlanAxis(source_width, width);
  const std::vector<AxisStep> rows = PlanAxis(source_height, height);
  std::vector<Value> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), all_ones);
  std::vector<Value> source_row(static_cast<std::size_t>(source_width));
  std::vector<Value> scaled_row(static_cast<std::size_t>(width));
  int loaded = -1;  // source row held in scaled_row
  for (int y = 0; y < height; ++y) {
    std::span<Value> target(out.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
    for (int sy = rows[y].first; sy <= rows[y].last; ++sy) {
      if (sy != loaded) {
        read_row(sy, std::span<Value>(source_row));
        for (int x = 0; x < width; ++x) {
          Value cell = all_ones;
          for (int sx = columns[x].first; sx <= columns[x].last; ++sx) cell &= source_row[sx];
          scaled_row[x] = cell;
        }
        loaded = sy;
      }
      for (int x = 0; x < width; ++x) target[x] &= scaled_row[x];
    }
  }
  return out;
}

}  // namespace nemivar::resource
