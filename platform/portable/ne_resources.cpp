#include "platform/portable/ne_resources.h"

#include <algorithm>

namespace nemivar::portable {
namespace {

constexpr std::uint32_t kRecordSize = 12;  // offset, length, flags, id, handle, usage
constexpr std::uint16_t kShiftLimit = 24;  // beyond this no offset fits a real file

}  // namespace

Result<NeResources> NeResources::Open(Bytes file, std::uint32_t header_offset) {
  NeResources ne;
  ne.file_ = file;
  ByteReader reader(file);
  // The resource table's offset is relative to the NE header; the resident
  // name table follows it, so equal offsets mean an empty table.
  NEMIVAR_CHECK(reader.Seek(std::uint64_t{header_offset} + 0x24));
  NEMIVAR_TRY(const std::uint16_t table_offset, reader.ReadU16());
  NEMIVAR_TRY(const std::uint16_t names_offset, reader.ReadU16());
  if (table_offset == names_offset) return ne;
  NEMIVAR_CHECK(reader.Seek(std::uint64_t{header_offset} + table_offset));
  NEMIVAR_TRY(ne.shift_, reader.ReadU16());
  if (ne.shift_ > kShiftLimit) return Fail("ne: alignment shift too large");
  // Each block takes at least 8 bytes, so the walk ends with the file.
  for (;;) {
    NEMIVAR_TRY(const std::uint16_t type, reader.ReadU16());
    if (type == 0) break;
    NEMIVAR_TRY(const std::uint16_t count, reader.ReadU16());
    NEMIVAR_CHECK(reader.Skip(4));
    const TypeBlock block{reader.offset(), count};
    if (std::uint64_t{count} * kRecordSize > reader.remaining()) {
      return Fail("ne: resource records past the end of the file");
    }
    NEMIVAR_CHECK(reader.Skip(std::uint64_t{count} * kRecordSize));
    // The first block of a type is the one the loader uses.
    if (type == kNeTypeGroupIcon && !ne.groups_) ne.groups_ = block;
    if (type == kNeTypeIcon && !ne.icons_) ne.icons_ = block;
  }
  ne.group_count_ = ne.groups_ ? ne.groups_->count : 0;
  return ne;
}

Result<Bytes> NeResources::RecordData(std::uint64_t record_offset) const {
  ByteReader reader(file_);
  NEMIVAR_CHECK(reader.Seek(record_offset));
  NEMIVAR_TRY(const std::uint16_t offset, reader.ReadU16());
  NEMIVAR_TRY(const std::uint16_t length, reader.ReadU16());
  const std::uint64_t start = std::uint64_t{offset} << shift_;
  if (start >= file_.size()) return Fail("ne: resource data past the end of the file");
  // Lengths count whole alignment units, so the last resource may run a
  // little past the end of a file that was not padded: keep what is there.
  const std::uint64_t size = std::min<std::uint64_t>(std::uint64_t{length} << shift_, file_.size() - start);
  return Slice(file_, start, size);
}

Result<Bytes> NeResources::Group(std::uint32_t index) const {
  if (index >= GroupCount()) return Fail("ne: icon group index out of range");
  return RecordData(groups_->records_offset + std::uint64_t{index} * kRecordSize);
}

Result<Bytes> NeResources::Icon(std::uint16_t id) const {
  if (!icons_) return Fail("ne: no icon images");
  ByteReader reader(file_);
  for (std::uint32_t i = 0; i < icons_->count; ++i) {
    const std::uint64_t record = icons_->records_offset + std::uint64_t{i} * kRecordSize;
    NEMIVAR_CHECK(reader.Seek(record + 6));
    NEMIVAR_TRY(const std::uint16_t record_id, reader.ReadU16());
    if (record_id == (id | 0x8000u)) return RecordData(record);
  }
  return Fail("ne: icon image not found");
}

}  // namespace nemivar::portable
