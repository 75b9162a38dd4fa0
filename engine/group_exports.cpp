// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/group_exports.h"

#include "resource/group_file.h"

namespace nemivar::engine {

// Hands a stored group to the writer for the wanted form, and builds PNG requests in which fields
// that the kind does not use are 0.
resource::Result<std::vector<std::byte>> GroupFileBytes(const resource::IconGroup& group, GroupFileForm form) {
  if (form == GroupFileForm::Cursor) return resource::CursorFileOfGroup(group);
  // Plain bytes wrapped as a success; only the cursor form can bring an error.
  return resource::IconFileOfGroup(group);
}

resource::PngRequest LargestPng() { return {resource::PngRequest::Kind::Largest, 0, 0}; }
resource::PngRequest PngOfSide(int side) { return {resource::PngRequest::Kind::Side, side, 0}; }
resource::PngRequest PngOfImage(std::size_t image) { return {resource::PngRequest::Kind::Image, 0, image}; }

}  // namespace nemivar::engine
