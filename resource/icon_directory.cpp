#include "resource/icon_directory.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace nemivar::resource {
namespace {

constexpr int kSide = 32;
constexpr int kDepth = 32;

int Side(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

// Reads the head and `entry_size`-byte entries; the last field differs.
Result<std::vector<IconDirEntry>> ReadDirectory(Bytes data, std::uint32_t entry_size, const std::string& what) {
  // Reserved and type are checked by whoever knows the file kind.
  NEMIVAR_TRY(const DirectoryHead head, ReadDirectoryHead(data, entry_size, what));
  ByteReader reader(data);
  NEMIVAR_CHECK(reader.Skip(6));
  std::vector<IconDirEntry> entries(head.count);
  for (IconDirEntry& entry : entries) {
    NEMIVAR_TRY(const std::uint8_t width, reader.ReadU8());
    NEMIVAR_TRY(const std::uint8_t height, reader.ReadU8());
    entry.width = Side(width);
    entry.height = Side(height);
    NEMIVAR_TRY(entry.colour_count, reader.ReadU8());
    NEMIVAR_CHECK(reader.Skip(1));
    NEMIVAR_TRY(entry.planes, reader.ReadU16());
    NEMIVAR_TRY(entry.bit_count, reader.ReadU16());
    NEMIVAR_TRY(entry.bytes_in_res, reader.ReadU32());
    if (entry_size == 14) {
      NEMIVAR_TRY(const std::uint16_t id, reader.ReadU16());
      entry.image_id = id;
    } else {
      NEMIVAR_TRY(entry.image_id, reader.ReadU32());
    }
  }
  return entries;
}

}  // namespace

Result<DirectoryHead> ReadDirectoryHead(Bytes data, std::uint32_t entry_size, const std::string& what) {
  ByteReader reader(data);
  if (data.size() < 6) return Fail(what + ": " + std::to_string(data.size()) + " bytes, too short for its head");
  DirectoryHead head;
  NEMIVAR_TRY(head.reserved, reader.ReadU16());
  NEMIVAR_TRY(head.type, reader.ReadU16());
  NEMIVAR_TRY(head.count, reader.ReadU16());
  if (head.count == 0) return Fail(what + ": no entries");
  if (std::uint64_t{head.count} * entry_size > reader.remaining()) {
    return Fail(what + ": " + std::to_string(head.count) + " entries of " + std::to_string(entry_size) +
                " bytes past the end of its " + std::to_string(data.size()) + " bytes");
  }
  return head;
}

Result<std::vector<IconDirEntry>> ReadGroupDirectory(Bytes group) {
  return ReadDirectory(group, 14, "group directory");
}

Result<std::vector<IconDirEntry>> ReadIconFileDirectory(Bytes file) {
  return ReadDirectory(file, 16, "icon file directory");
}

std::size_t ChooseImageFor32(std::span<const IconDirEntry> entries) {
  int best_distance = std::numeric_limits<int>::max();
  int best_dx = 0;
  int best_dy = 0;
  for (const IconDirEntry& entry : entries) {
    const int dx = std::abs(entry.width - kSide);
    const int dy = std::abs(entry.height - kSide);
    const int distance = dx + dy;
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
    const int gap = std::abs(int{entry.bit_count} - kDepth);
    if (gap < best_depth_gap) {
      best_depth_gap = gap;
      chosen = i;
    }
  }
  return chosen;
}

}  // namespace nemivar::resource
