// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/icon_scale.h"

namespace nemivar::resource {

// Splits one axis into inclusive source ranges using only an integer error term, so ScaleImage can
// apply the same plan to columns and rows.
std::vector<AxisStep> PlanAxis(int source, int destination) {
  std::vector<AxisStep> steps(static_cast<std::size_t>(destination));
  if (source <= 0 || destination <= 0) return steps;
  if (source > destination) {
    int err = 3 * destination - 2 * source;
    int d = 0;
    bool started = false;
    for (int s = 0; s < source && d < destination; ++s) {
      // The first source pixel after an advance opens the range; later ones only move its end.
      if (!started) {
        steps[d].first = s;
        started = true;
      }
      steps[d].last = s;
      if (err > 0) {
        ++d;
        started = false;
        err += 2 * destination - 2 * source;
      } else {
        err += 2 * destination;
      }
    }
  } else {
    int err = 3 * source - 2 * destination;
    int s = 0;
    for (int d = 0; d < destination; ++d) {
      // Enlarging 2 to 3, err runs 0, 4, 2, giving sources 0, 0, 1.
      steps[d] = {s, s};
      if (err > 0) {
        // err is also positive at the last destination, so this keeps s below source.
        if (s + 1 < source) ++s;
        err += 2 * source - 2 * destination;
      } else {
        err += 2 * source;
      }
    }
  }
  return steps;
}

}  // namespace nemivar::resource
