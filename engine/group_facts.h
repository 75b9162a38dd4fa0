// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// What the directory of a stored group says of each image, as the batch
// program's --list and --json say it and the library hands it out: its side
// (an icon group's sides are bytes, 0 standing for 256; a cursor's from the
// image's own header), its depth, and whether it is a PNG.

#include <cstddef>

#include "resource/icon_group.h"

namespace nemivar::engine {

struct ImageFacts {
  int width = 0, height = 0, bits = 0;
  bool png = false;
};

// Image `k` of the group (k below the group's image count).
ImageFacts FactsOf(const resource::IconGroup& group, std::size_t k);

}  // namespace nemivar::engine
