#pragma once
// The icon on show in its original quality: the names and the bytes of the
// files the icon's context menu writes, beside the 16-colour save.
//
// Their names (GroupFileName, PngFileName) are in iconfile/output_name.h.

#include <cstdint>
#include <string>
#include <vector>

#include "iconfile/output_name.h"
#include "resource/group_export.h"

namespace nemivar {

// The largest image of a group (the largest side, then the deepest colour)
// decoded with full alpha, and the same as PNG file bytes.
struct LargestImageExport {
  resource::RgbaImage image;
  std::vector<std::byte> png;
};
resource::Result<LargestImageExport> ExportLargestImage(const resource::IconGroup& group);

}  // namespace nemivar
