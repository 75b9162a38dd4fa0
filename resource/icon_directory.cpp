// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/icon_directory.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace nemivar::resource {
namespace {

// Converts icon directories between bytes and structs, and chooses an entry for a 32 x 32 icon.
// ReadGroupDirectory and ReadIconFileDirectory share ReadDirectory, which has the head checked and
// then passes one advancing reader to the entry reader it was given. Both yield IconDirEntry, with
// a stored side of 0 already turned into 256, so that ChooseImageFor32 can compare sides from
// either source as plain numbers.
constexpr int kSide = 32;
constexpr int kDepth = 32;

int Side(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

// The head and its entries, each as an entry for the choice of an image.
template <typename ReadEntry>
Result<std::vector<IconDirEntry>> ReadDirectory(Bytes data, std::uint32_t entry_size, const std::string& what,
                                                ReadEntry read_entry) {
  // Comes before the vector is sized: the count is then known to be backed by data, so the entry
  // reads below have enough bytes.
  NEMIVAR_TRY(const DirectoryHead head, ReadDirectoryHead(data, entry_size, what));
  // A second reader, started past the head, because ReadDirectoryHead advances only its own.
  ByteReader reader(data, kDirectoryHeadSize);
  std::vector<IconDirEntry> entries(head.count);
  for (IconDirEntry& entry : entries) {
    NEMIVAR_TRY(entry, read_entry(reader));
  }
  return entries;
}

}  // namespace

Result<DirectoryHead> ReadDirectoryHead(Bytes data, std::uint32_t entry_size, const std::string& what) {
  ByteReader reader(data);
  if (data.size() < kDirectoryHeadSize) {
    return Fail(what + ": " + std::to_string(data.size()) + " bytes, too short for its head");
  }
  DirectoryHead head;
  NEMIVAR_TRY(head.reserved, reader.ReadU16());
  NEMIVAR_TRY(head.type, reader.ReadU16());
  NEMIVAR_TRY(head.count, reader.ReadU16());
  if (head.count == 0) return Fail(what + ": no entries");
  // remaining() no longer includes the 6 head bytes: two group entries need 2 * 14 = 28 more, so
  // 34 bytes in all. Bytes after the entries are allowed, as an icon file has its images there.
  if (std::uint64_t{head.count} * entry_size > reader.remaining()) {
    return Fail(what + ": " + std::to_string(head.count) + " entries of " + std::to_string(entry_size) +
                " bytes past the end of its " + std::to_string(data.size()) + " bytes");
  }
  return head;
}

Status WriteDirectoryHead(ByteWriter& writer, const DirectoryHead& head) {
  // Checked for the whole head first, so that a buffer too short for it is left untouched.
  if (writer.remaining() < kDirectoryHeadSize) return Fail("icon directory head past the end of the data");
  NEMIVAR_CHECK(writer.WriteU16(head.reserved));
  NEMIVAR_CHECK(writer.WriteU16(head.type));
  return writer.WriteU16(head.count);
}

// Both kinds take 4 bytes before `planes`, as four single bytes or two 16-bit words, so the rest
// is read alike and an entry is 14 bytes either way. Sides stay as stored: a 0 is not turned into
// 256 here.
Result<GroupEntry> ReadGroupEntry(ByteReader& reader, GroupKind kind) {
  GroupEntry e;
  if (kind == GroupKind::Icon) {
    NEMIVAR_TRY(const std::uint8_t width, reader.ReadU8());
    NEMIVAR_TRY(const std::uint8_t height, reader.ReadU8());
    e.width = width;
    e.height = height;
    NEMIVAR_TRY(e.colour_count, reader.ReadU8());
    NEMIVAR_TRY(e.reserved, reader.ReadU8());
  } else {
    NEMIVAR_TRY(e.width, reader.ReadU16());
    NEMIVAR_TRY(e.height, reader.ReadU16());
  }
  NEMIVAR_TRY(e.planes, reader.ReadU16());
  NEMIVAR_TRY(e.bit_count, reader.ReadU16());
  NEMIVAR_TRY(e.bytes_in_res, reader.ReadU32());
  NEMIVAR_TRY(e.id, reader.ReadU16());
  return e;
}

Result<FileEntry> ReadFileEntry(ByteReader& reader) {
  FileEntry e;
  NEMIVAR_TRY(e.width, reader.ReadU8());
  NEMIVAR_TRY(e.height, reader.ReadU8());
  NEMIVAR_TRY(e.colour_count, reader.ReadU8());
  NEMIVAR_TRY(e.reserved, reader.ReadU8());
  NEMIVAR_TRY(e.planes, reader.ReadU16());
  NEMIVAR_TRY(e.bit_count, reader.ReadU16());
  NEMIVAR_TRY(e.bytes_in_res, reader.ReadU32());
  NEMIVAR_TRY(e.image_offset, reader.ReadU32());
  return e;
}

Status WriteFileEntry(ByteWriter& writer, const FileEntry& e) {
  // Checked once for the whole entry, so that a failure writes none of it.
  if (writer.remaining() < kFileEntrySize) return Fail("icon directory entry past the end of the data");
  NEMIVAR_CHECK(writer.WriteU8(e.width));
  NEMIVAR_CHECK(writer.WriteU8(e.height));
  NEMIVAR_CHECK(writer.WriteU8(e.colour_count));
  NEMIVAR_CHECK(writer.WriteU8(e.reserved));
  NEMIVAR_CHECK(writer.WriteU16(e.planes));
  NEMIVAR_CHECK(writer.WriteU16(e.bit_count));
  NEMIVAR_CHECK(writer.WriteU32(e.bytes_in_res));
  return writer.WriteU32(e.image_offset);
}

Result<std::vector<IconDirEntry>> ReadGroupDirectory(Bytes group) {
  return ReadDirectory(group, kGroupEntrySize, "group directory", [](ByteReader& reader) -> Result<IconDirEntry> {
    NEMIVAR_TRY(const GroupEntry e, ReadGroupEntry(reader, GroupKind::Icon));
    // The casts lose nothing, as an entry read as GroupKind::Icon has sides of one byte each.
    return IconDirEntry{Side(static_cast<std::uint8_t>(e.width)), Side(static_cast<std::uint8_t>(e.height)),
                        e.colour_count, e.planes, e.bit_count, e.bytes_in_res, e.id};
  });
}

Result<std::vector<IconDirEntry>> ReadIconFileDirectory(Bytes file) {
  return ReadDirectory(file, kFileEntrySize, "icon file directory", [](ByteReader& reader) -> Result<IconDirEntry> {
    NEMIVAR_TRY(const FileEntry e, ReadFileEntry(reader));
    return IconDirEntry{Side(e.width), Side(e.height), e.colour_count, e.planes, e.bit_count, e.bytes_in_res,
                        e.image_offset};
  });
}

// Works in two passes: the first finds the nearest size, the second the best depth among entries
// that share its distances. An empty span gives 0, which is no valid index, so callers must rule
// that out before using the result.
std::size_t ChooseImageFor32(std::span<const IconDirEntry> entries) {
  int best_distance = std::numeric_limits<int>::max();
  int best_dx = 0;
  int best_dy = 0;
  for (const IconDirEntry& entry : entries) {
    const int dx = std::abs(entry.width - kSide);
    const int dy = std::abs(entry.height - kSide);
    const int distance = dx + dy;
    // Strictly less, so the first entry at the smallest distance fixes the pair. With 16 x 32
    // listed before 32 x 16, both are at distance 16, but the pair is (16, 0) and the second entry
    // drops out below.
    if (distance < best_distance) {
      best_distance = distance;
      best_dx = dx;
      best_dy = dy;
    }
  }
  std::size_t chosen = 0;
  int best_depth_gap = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IconDirEntry& entry = entries[i];
    if (std::abs(entry.width - kSide) != best_dx || std::abs(entry.height - kSide) != best_dy) continue;
    // Depths of 8, 24 and 32 give gaps of 24, 8 and 0. A bit count of 0 is taken as it stands,
    // with a gap of 32, and so loses to any of these.
    const int gap = std::abs(int{entry.bit_count} - kDepth);
    if (gap < best_depth_gap) {
      best_depth_gap = gap;
      chosen = i;
    }
  }
  return chosen;
}

}  // namespace nemivar::resource
