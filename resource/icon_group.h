// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The icon or cursor group as the file stores it: icon n of a file (the n-th
// group in the order ExtractIconA counts them, its first language) with its
// directory and its images byte for byte. An icon file is its own group, and
// so is a cursor file; read as an icon, a cursor file is its images without
// their hot spots. An animated cursor's frames are a group each, of either
// kind, read as the icon or cursor file each frame is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resource/icon_directory.h"
#include "resource/resource_file.h"

namespace nemivar::resource {

// One image: its entry (GroupEntry, as a group resource stores it; an icon
// or cursor file's entries are given that form) and its bytes as stored (a DIB with its AND mask, or
// a PNG; a cursor image starts with its hot spot, x and y as 16-bit words).
struct StoredImage {
  GroupEntry entry;
  std::vector<std::byte> bytes;
};

// An image of a group that could not be read: its place among the group's
// entries (from 0) and why.
struct UnreadImage {
  std::size_t image = 0;
  std::string reason;
};

struct IconGroup {
  GroupKind kind = GroupKind::Icon;
  ResourceName name;  // for an icon or cursor file: id 1
  std::uint16_t reserved = 0;
  std::uint16_t type = 1;  // as the group's head stores it: 1 icons, 2 cursors
  std::vector<StoredImage> images;  // in the group's order
  // Each image left out as it could not be read (its resource is missing,
  // or lies past the end of the file), in the group's order.
  std::vector<UnreadImage> unread;
};

// Group `index` of the file (0-based, in the order the extract call counts
// them), or why there is none ("icon group 3: icon image 7 is missing").
// Images of size 0 are left out, as nothing can be made of them, and so are
// images that cannot be read (`unread` says why): the others are the group,
// as Windows loads the one image it picks. A group none of whose images can
// be read fails with the first one's reason. An image
// resource longer than its entry says (NE files pad to alignment units) is
// cut to the entry's size. Each image is a copy of its bytes: a group whose
// images together take more bytes than the file has (entries that name one
// image, or overlapping ranges, many times) is refused before any is read
// ("icon group 0: its images take more than the file holds (…)"), so that a
// group never holds more than its file, nor its icon file more than the
// file and 16 bytes an entry.
Result<IconGroup> ReadIconGroup(const ResourceFile& file, GroupKind kind, std::uint32_t index);

}  // namespace nemivar::resource
