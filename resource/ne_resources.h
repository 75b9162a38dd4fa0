// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The resource table of a 16-bit NE file: an alignment shift, then one block
// per type (type id, count, 4 reserved bytes, then `count` 12-byte resource
// records), ended by a type id of 0. Integer ids carry the high bit (0x8000);
// an id without it is the offset of a name (a length byte, then the
// characters) from the start of the table.

#include <cstdint>
#include <optional>
#include <string>

#include "resource/byte_source.h"
#include "resource/pe_resources.h"

namespace nemivar::resource {

inline constexpr std::uint16_t kNeTypeCursor = 0x8001;
inline constexpr std::uint16_t kNeTypeIcon = 0x8003;
inline constexpr std::uint16_t kNeTypeGroupCursor = 0x800C;
inline constexpr std::uint16_t kNeTypeGroupIcon = 0x800E;
inline constexpr std::uint16_t kNeTypeVersionInfo = 0x8010;

// The image type that goes with a group type (icons with icon groups,
// cursors with cursor groups).
struct NeTypes {
  std::uint16_t group = kNeTypeGroupIcon;
  std::uint16_t image = kNeTypeIcon;
};

class NeResources {
 public:
  // The resource table of an NE file whose header starts at `header_offset`.
  // `reader` must outlive the view.
  static Result<NeResources> Open(CachedReader& reader, std::uint32_t header_offset);

  // The number of groups; 0 unless images of the matching type exist too.
  std::uint32_t GroupCount(NeTypes types = {}) const;
  // Where the bytes of group `index` (in table order) lie.
  Result<FileRange> Group(std::uint32_t index, NeTypes types = {}) const;
  // The id of group `index`: the integer id without its high bit, or the name.
  Result<std::uint16_t> GroupId(std::uint32_t index, NeTypes types = {}) const;
  Result<std::string> GroupName(std::uint32_t index, NeTypes types = {}) const;
  // Where the bytes of the image with integer id `id` lie; nothing when no
  // image has that id.
  Result<std::optional<FileRange>> Image(std::uint16_t id, NeTypes types = {}) const;
  // Where the bytes of the resource of type `type` (one of the types above)
  // with integer id `id` lie; nothing when there is none.
  Result<std::optional<FileRange>> Find(std::uint16_t type, std::uint16_t id) const;
  // There are groups of the type, but no images of the matching type.
  bool GroupsWithoutImages(NeTypes types = {}) const { return Block(types.group) && !Block(types.image); }

 private:
  struct TypeBlock {
    std::uint64_t records_offset = 0;  // in the file
    std::uint16_t count = 0;
  };
  static constexpr std::size_t kKnownTypes = 5;
  const std::optional<TypeBlock>& Block(std::uint16_t type) const;
  Result<std::uint64_t> GroupRecord(std::uint32_t index, NeTypes types) const;
  Result<FileRange> RecordData(std::uint64_t record_offset) const;

  CachedReader* reader_ = nullptr;
  std::uint64_t table_offset_ = 0;
  std::uint16_t shift_ = 0;
  // The first block of each type we read: cursors, icons, cursor groups, icon
  // groups, versions.
  std::optional<TypeBlock> blocks_[kKnownTypes];
};

}  // namespace nemivar::resource
