#pragma once
// The icon on show in its original quality: the names and the bytes of the
// files the icon's context menu writes, beside the 16-colour save.
//
// Names follow the window's rule (iconfile/output_name.h) and can never be
// the name of a 16-colour file, which ends in a digit and ".ico":
//   notepa1.ico          the 16-colour save
//   notepa1.group.ico    the icon's group as the file stores it
//   notepa1.256.png      its largest image (256 x 256) as a PNG
//   notepa1.48x32.png    the same for an image that is not square

#include <cstdint>
#include <string>
#include <vector>

#include "resource/group_export.h"

namespace nemivar {

// The name of the group's icon file, from the 16-colour file's name.
std::u16string GroupFileName(const std::u16string& output_file_name);
// The name of a PNG file of an image of that size, from the same.
std::u16string PngFileName(const std::u16string& output_file_name, int width, int height);

// The largest image of a group (the largest side, then the deepest colour)
// decoded with full alpha, and the same as PNG file bytes.
struct LargestImageExport {
  resource::RgbaImage image;
  std::vector<std::byte> png;
};
resource::Result<LargestImageExport> ExportLargestImage(const resource::IconGroup& group);

}  // namespace nemivar
