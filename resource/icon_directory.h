#pragma once
// Icon directories: the group resource of a PE or NE file (6-byte head, then
// 14-byte entries naming an RT_ICON resource by id) and the head of an icon
// file (6-byte head, then 16-byte entries with the image's file offset), and
// the choice of the image that ExtractIconA makes for a 32 x 32 icon.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "resource/byte_reader.h"

namespace nemivar::resource {

struct IconDirEntry {
  int width = 0;   // 0 in the file means 256
  int height = 0;  // 0 in the file means 256
  std::uint8_t colour_count = 0;
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t bytes_in_res = 0;
  std::uint32_t image_id = 0;  // group entries: the RT_ICON id; icon files: the image's offset
};

// The head of a directory: reserved, type, and the count of its entries of
// `entry_size` bytes, which must be at least one and fit in `data`; `what`
// names the directory in the reasons.
struct DirectoryHead {
  std::uint16_t reserved = 0;
  std::uint16_t type = 0;
  std::uint16_t count = 0;
};
Result<DirectoryHead> ReadDirectoryHead(Bytes data, std::uint32_t entry_size, const std::string& what);

// Group resource: reserved, type, count, then 14-byte entries.
Result<std::vector<IconDirEntry>> ReadGroupDirectory(Bytes group);
// Icon file: reserved (0), type (1), count, then 16-byte entries.
Result<std::vector<IconDirEntry>> ReadIconFileDirectory(Bytes file);

// Index of the entry chosen for a 32 x 32 icon at 32 bits per pixel: the
// smallest |dx| + |dy|; among the entries with exactly the |dx| and |dy| of
// the first entry at that distance (so 16 x 16 and 48 x 48 compete), the bit
// count closest to 32; the first listed wins every tie. The colour count is
// not looked at. (Measured under Wine: 16 x 16 at 8 bpp listed before
// 48 x 48 at 24 bpp gives the 48 x 48 image.)
std::size_t ChooseImageFor32(std::span<const IconDirEntry> entries);

}  // namespace nemivar::resource
