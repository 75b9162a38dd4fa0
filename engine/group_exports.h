// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The results made of one stored group, for the batch program and the
// library alike: the group as a file (an icon file as stored, or a cursor
// file), and the mapping of a PNG request.

#include <cstddef>
#include <vector>

#include "resource/icon_group.h"
#include "resource/icon_png.h"
#include "resource/result.h"

namespace nemivar::engine {

enum class GroupFileForm {
  Group,   // --format group: the group's head and entries as stored, as an icon file
  Cursor,  // --format cur: a cursor file, the hot spots in the entries
};

// The group's file, or why a cursor file cannot be made of it.
resource::Result<std::vector<std::byte>> GroupFileBytes(const resource::IconGroup& group, GroupFileForm form);

// The PNG requests the batch program makes: the largest image, side x side
// (--size N), or stored image k (--size all, one after the other).
resource::PngRequest LargestPng();
resource::PngRequest PngOfSide(int side);
resource::PngRequest PngOfImage(std::size_t image);

}  // namespace nemivar::engine
