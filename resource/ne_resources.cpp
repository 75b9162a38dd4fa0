// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/ne_resources.h"

#include <algorithm>
#include <string>

namespace nemivar::resource {
namespace {

constexpr std::uint32_t kRecordSize = 12;  // offset, length, flags, id, handle, usage
constexpr std::uint16_t kShiftLimit = 24;  // beyond this no offset fits a real file
// The order here must match the slots of `blocks_`: Open and Block both use the position of an id
// in this list as the index into that array, and its length must equal `kKnownTypes`.
constexpr std::uint16_t kKnownTypeIds[] = {kNeTypeCursor, kNeTypeIcon, kNeTypeGroupCursor, kNeTypeGroupIcon,
                                           kNeTypeVersionInfo};

}  // namespace

// Walks the resource table once and keeps just the place and count of the blocks of known types.
// Records are read later, through `reader`, when a caller asks for one.
Result<NeResources> NeResources::Open(CachedReader& reader, std::uint32_t header_offset) {
  NeResources ne;
  ne.reader_ = &reader;
  // The resource table's offset is relative to the NE header; the resident
  // name table follows it, so equal offsets mean an empty table.
  auto table_offset = reader.U16(std::uint64_t{header_offset} + 0x24);
  auto names_offset = reader.U16(std::uint64_t{header_offset} + 0x26);
  if (!table_offset || !names_offset) return Fail("ne: header past the end of the file");
  // This view has no blocks, so GroupCount gives 0 and Find gives nothing; the shift is never read
  // because there may be no table to hold it.
  if (*table_offset == *names_offset) return ne;
  std::uint64_t at = std::uint64_t{header_offset} + *table_offset;
  // Kept for GroupName, because name offsets count from the alignment shift at the start of the
  // table, not from the first block.
  ne.table_offset_ = at;
  auto shift = reader.U16(at);
  if (!shift) return Fail("ne: resource table at " + std::to_string(at) + " past the end of the file");
  ne.shift_ = *shift;
  if (ne.shift_ > kShiftLimit) return Fail("ne: alignment shift " + std::to_string(ne.shift_) + " too large");
  at += 2;
  // Each block takes at least 8 bytes, so the walk ends with the file.
  for (;;) {
    auto type = reader.U16(at);
    if (!type) return Fail("ne: resource table has no end (past the end of the file at " + std::to_string(at) + ")");
    if (*type == 0) break;
    auto count = reader.U16(at + 2);
    // The 8 bytes of the block header must lie within the file before `records_offset` is
    // subtracted from the file size below, or that unsigned subtraction would wrap.
    if (!count || at + 8 > reader.size()) {
      return Fail("ne: resource type block at " + std::to_string(at) + " cut short");
    }
    const TypeBlock block{at + 8, *count};
    if (std::uint64_t{*count} * kRecordSize > reader.size() - block.records_offset) {
      return Fail("ne: " + std::to_string(*count) + " resource records of type " + std::to_string(*type & 0x7FFF) +
                  " past the end of the file");
    }
    // For example, a block at 0x200 with 3 records has them at 0x208, and the next block starts 36
    // bytes on, at 0x22C. Blocks of unknown types are stepped over in the same way.
    at = block.records_offset + std::uint64_t{*count} * kRecordSize;
    // The first block of a type is the one the loader uses.
    for (std::size_t i = 0; i < kKnownTypes; ++i) {
      if (*type == kKnownTypeIds[i] && !ne.blocks_[i]) ne.blocks_[i] = block;
    }
  }
  return ne;
}

// Returns a reference in all cases, so the empty answer for an unknown type must be a static
// object that outlives the call.
const std::optional<NeResources::TypeBlock>& NeResources::Block(std::uint16_t type) const {
  static const std::optional<TypeBlock> kNone;
  for (std::size_t i = 0; i < kKnownTypes; ++i) {
    if (kKnownTypeIds[i] == type) return blocks_[i];
  }
  return kNone;
}

std::uint32_t NeResources::GroupCount(NeTypes types) const {
  const auto& groups = Block(types.group);
  return groups && Block(types.image) ? groups->count : 0;
}

// An index below GroupCount proves that the group block exists, so the dereference at the end
// needs no test of its own.
Result<std::uint64_t> NeResources::GroupRecord(std::uint32_t index, NeTypes types) const {
  if (index >= GroupCount(types)) {
    return Fail("ne: group " + std::to_string(index) + " of " + std::to_string(GroupCount(types)));
  }
  return Block(types.group)->records_offset + std::uint64_t{index} * kRecordSize;
}

// Offset and length are both stored in units of 1 << `shift_` bytes. With a shift of 4, an offset
// of 0x120 and a length of 3 give 48 bytes at 0x1200.
Result<FileRange> NeResources::RecordData(std::uint64_t record_offset) const {
  auto offset = reader_->U16(record_offset);
  auto length = reader_->U16(record_offset + 2);
  if (!offset || !length) return Fail("ne: resource record past the end of the file");
  const std::uint64_t start = std::uint64_t{*offset} << shift_;
  // This also keeps the subtraction below from wrapping. In the example above, a file of 0x1220
  // bytes would cut the 48 bytes down to 32.
  if (start >= reader_->size()) {
    return Fail("ne: resource data at " + std::to_string(start) + " past the end of the file");
  }
  // Lengths count whole alignment units, so the last resource may run a
  // little past the end of a file that was not padded: keep what is there.
  const std::uint64_t size = std::min<std::uint64_t>(std::uint64_t{*length} << shift_, reader_->size() - start);
  return FileRange{start, static_cast<std::uint32_t>(size)};
}

Result<FileRange> NeResources::Group(std::uint32_t index, NeTypes types) const {
  NEMIVAR_TRY(const std::uint64_t record, GroupRecord(index, types));
  return RecordData(record);
}

Result<std::uint16_t> NeResources::GroupId(std::uint32_t index, NeTypes types) const {
  NEMIVAR_TRY(const std::uint64_t record, GroupRecord(index, types));
  NEMIVAR_TRY(const std::uint16_t id, reader_->U16(record + 6));
  return id;
}

Result<std::string> NeResources::GroupName(std::uint32_t index, NeTypes types) const {
  NEMIVAR_TRY(const std::uint16_t id, GroupId(index, types));
  if ((id & 0x8000u) != 0) return Fail("ne: group has an integer id");
  // A table at 0x480 and an id of 0x40 put the length byte at 0x4C0 and the characters from 0x4C1
  // on. The bytes are copied as they are, with no change of encoding.
  const std::uint64_t at = table_offset_ + id;
  NEMIVAR_TRY(const std::vector<std::byte> length, reader_->ReadRange(at, 1));
  NEMIVAR_TRY(const std::vector<std::byte> characters,
              reader_->ReadRange(at + 1, std::to_integer<std::uint64_t>(length[0])));
  std::string name;
  for (std::byte c : characters) name.push_back(static_cast<char>(c));
  return name;
}

Result<std::optional<FileRange>> NeResources::Image(std::uint16_t id, NeTypes types) const {
  return Find(types.image, id);
}

// Scans the records in table order and takes the first match, so no sorting is assumed. A missing
// block or id is an empty success; a failure means that a record could not be read or its data
// starts past the end.
Result<std::optional<FileRange>> NeResources::Find(std::uint16_t type, std::uint16_t id) const {
  const auto& block = Block(type);
  if (!block) return std::optional<FileRange>();
  for (std::uint32_t i = 0; i < block->count; ++i) {
    const std::uint64_t record = block->records_offset + std::uint64_t{i} * kRecordSize;
    NEMIVAR_TRY(const std::uint16_t record_id, reader_->U16(record + 6));
    // Id 5 is stored as 0x8005. A record with a name has the high bit clear and so can never
    // match.
    if (record_id == (id | 0x8000u)) {
      NEMIVAR_TRY(const FileRange range, RecordData(record));
      return std::optional<FileRange>(range);
    }
  }
  return std::optional<FileRange>();
}

}  // namespace nemivar::resource
