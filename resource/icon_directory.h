// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Icon directories, read and written here and nowhere else: the group
// resource of a PE or NE file and the head of an icon or cursor file. Both
// start with the same 6-byte head; a group resource then has 14-byte entries
// naming an RT_ICON or RT_CURSOR resource by id, a file 16-byte entries with
// the image's offset in the file. Also the choice of the image that
// ExtractIconA makes for a 32 x 32 icon.
//
//   head (6 bytes)          group entry (14 bytes)        file entry (16 bytes)
//   0  u16 reserved         0  u8  width (0 = 256) [1]    0  u8  width (0 = 256)
//   2  u16 type: 1 icons,   1  u8  height (0 = 256) [1]   1  u8  height (0 = 256)
//          2 cursors        2  u8  colour count [1]       2  u8  colour count
//   4  u16 count of         3  u8  reserved [1]           3  u8  reserved
//          entries          4  u16 planes                 4  u16 planes (cursor: hot spot x)
//                           6  u16 bit count              6  u16 bit count (cursor: hot spot y)
//                           8  u32 bytes in resource      8  u32 bytes in the image
//                           12 u16 image id               12 u32 offset of the image
//
//   [1] A cursor group has a u16 width at 0 and a u16 height at 2 instead,
//       the height counting the colour and mask rows together.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "resource/byte_reader.h"
#include "resource/byte_writer.h"

namespace nemivar::resource {

// Icon groups (RT_GROUP_ICON with RT_ICON images) or cursor groups
// (RT_GROUP_CURSOR with RT_CURSOR images, each starting with its hot spot).
enum class GroupKind { Icon, Cursor };

inline constexpr std::uint32_t kDirectoryHeadSize = 6;
inline constexpr std::uint32_t kGroupEntrySize = 14;
inline constexpr std::uint32_t kFileEntrySize = 16;

// The head of a directory.
struct DirectoryHead {
  std::uint16_t reserved = 0;
  std::uint16_t type = 0;
  std::uint16_t count = 0;
};
// The head, whose count of entries of `entry_size` bytes must be at least
// one and fit in `data`; `what` names the directory in the reasons.
// Reserved and type are checked by whoever knows the file kind.
Result<DirectoryHead> ReadDirectoryHead(Bytes data, std::uint32_t entry_size, const std::string& what);
Status WriteDirectoryHead(ByteWriter& writer, const DirectoryHead& head);

// One entry of a group resource, as it stores it (see the table).
struct GroupEntry {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t colour_count = 0;
  std::uint8_t reserved = 0;
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t bytes_in_res = 0;
  std::uint16_t id = 0;
  bool operator==(const GroupEntry&) const = default;
};
Result<GroupEntry> ReadGroupEntry(ByteReader& reader, GroupKind kind);

// One entry of an icon or cursor file, as it stores it (see the table).
struct FileEntry {
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t colour_count = 0;
  std::uint8_t reserved = 0;
  std::uint16_t planes = 0;     // cursor files: the hot spot's x
  std::uint16_t bit_count = 0;  // cursor files: the hot spot's y
  std::uint32_t bytes_in_res = 0;
  std::uint32_t image_offset = 0;
  bool operator==(const FileEntry&) const = default;
};
Result<FileEntry> ReadFileEntry(ByteReader& reader);
Status WriteFileEntry(ByteWriter& writer, const FileEntry& entry);

// An entry of either kind of icon directory, for the choice of an image.
struct IconDirEntry {
  int width = 0;   // 0 in the file means 256
  int height = 0;  // 0 in the file means 256
  std::uint8_t colour_count = 0;
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t bytes_in_res = 0;
  std::uint32_t image_id = 0;  // group entries: the RT_ICON id; icon files: the image's offset
};

// Icon group resource: the head, then 14-byte entries.
Result<std::vector<IconDirEntry>> ReadGroupDirectory(Bytes group);
// Icon file: the head, then 16-byte entries.
Result<std::vector<IconDirEntry>> ReadIconFileDirectory(Bytes file);

// Index of the entry chosen for a 32 x 32 icon at 32 bits per pixel: the
// smallest |dx| + |dy|; among the entries with exactly the |dx| and |dy| of
// the first entry at that distance (so 16 x 16 and 48 x 48 compete), the bit
// count closest to 32; the first listed wins every tie. The colour count is
// not looked at. (Measured under Wine: 16 x 16 at 8 bpp listed before
// 48 x 48 at 24 bpp gives the 48 x 48 image.)
std::size_t ChooseImageFor32(std::span<const IconDirEntry> entries);

}  // namespace nemivar::resource
