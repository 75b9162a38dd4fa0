#pragma once
// The icon or cursor group as the file stores it: icon n of a file (the n-th
// group in the order ExtractIconA counts them, its first language) with its
// directory and its images byte for byte. An icon file is its own group, and
// so is a cursor file.

#include <cstdint>
#include <vector>

#include "resource/resource_file.h"

namespace nemivar::resource {

// One directory entry of a group, as the group resource stores it.
// Icon groups: width, height (bytes, 0 = 256), colour count, reserved,
// planes, bit count. Cursor groups: a 16-bit width and a 16-bit height that
// counts the colour and mask rows together (twice the image's height),
// planes, bit count. Both: the image's size and its RT_ICON / RT_CURSOR id.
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

// One image: its entry and its bytes as stored (a DIB with its AND mask, or
// a PNG; a cursor image starts with its hot spot, x and y as 16-bit words).
struct StoredImage {
  GroupEntry entry;
  std::vector<std::byte> bytes;
};

struct IconGroup {
  GroupKind kind = GroupKind::Icon;
  ResourceName name;  // for an icon or cursor file: id 1
  std::uint16_t reserved = 0;
  std::uint16_t type = 1;  // as the group's head stores it: 1 icons, 2 cursors
  std::vector<StoredImage> images;  // in the group's order
};

// Group `index` of the file (0-based, in the order the extract call counts
// them), or why there is none ("icon group 3: icon image 7 is missing").
// Images of size 0 are left out, as nothing can be made of them; an image
// resource longer than its entry says (NE files pad to alignment units) is
// cut to the entry's size.
Result<IconGroup> ReadIconGroup(const ResourceFile& file, GroupKind kind, std::uint32_t index);

}  // namespace nemivar::resource
