// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The whole of a stored group as an icon file or a cursor file, the images'
// bytes unchanged, laid out as icoutils' wrestool lays them out (an icon
// file byte for byte the same for every group of a well-formed file; a cursor
// file the same but for its entries, see below):
//
//   offset       size     piece
//   0            6        head: the group's reserved and type words, the count N
//   6            16 * N   one file entry per image (resource/icon_directory.h)
//   6 + 16 * N   ...      the images in the group's order, side by side
//
// An icon entry is the group entry with the image's size and offset in place
// of its size and id (width and height as their low bytes). A cursor entry
// describes the image after it, as other programs read cursor files: the
// image's own width and height from its header (a DIB's height field halved,
// as it counts the mask rows too; 256 as 0), colour count and reserved 0,
// the hot spot (the cursor resource's first 4 bytes) where an icon has
// planes and bit count, and the image's own size, which the hot spot is not
// part of. (icoutils' wrestool copies the group's sizes instead, and so
// writes entries that icotool and ImageMagick then misread.)
//
// For a group of one 32 x 32 icon image of 744 bytes: the entry at 6, the
// image at 22, 766 bytes in all.
//
// Planned first (every entry and offset, checked to fit the 32-bit fields),
// then filled through a ByteWriter, and the bytes written checked against
// the plan.

#include <cstddef>
#include <vector>

#include "resource/icon_directory.h"
#include "resource/icon_group.h"

namespace nemivar::resource {

enum class GroupFileKind { Icon, Cursor };

struct GroupFilePlan {
  DirectoryHead head;
  std::vector<FileEntry> entries;
  std::vector<Bytes> images;  // what each entry's offset points to: views into the group's images
  std::size_t file_bytes = 0;
};

// A failure when a cursor image is shorter than its 4-byte hot spot, or when
// a size or offset leaves the 32-bit fields. The plan views the group's
// bytes: the group must outlive it.
Result<GroupFilePlan> PlanGroupFile(const IconGroup& group, GroupFileKind kind);
Result<std::vector<std::byte>> LayOutGroupFile(const GroupFilePlan& plan);
// The file's first bytes, up to its first image (the head and the entries):
// followed by plan.images, one after the other, it is the file that
// LayOutGroupFile lays out, without a copy of the images.
Result<std::vector<std::byte>> LayOutGroupFileHead(const GroupFilePlan& plan);

// An icon file of the group. Its images must fit in 4 GiB together, as the
// group reader makes sure (ReadIconGroup); std::length_error when not.
std::vector<std::byte> IconFileOfGroup(const IconGroup& group);
// A cursor image shorter than its 4-byte hot spot is a failure.
Result<std::vector<std::byte>> CursorFileOfGroup(const IconGroup& group);

}  // namespace nemivar::resource
