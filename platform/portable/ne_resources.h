#pragma once
// The resource table of a 16-bit NE file: an alignment shift, then one block
// per type (type id, count, 4 reserved bytes, then `count` 12-byte resource
// records), ended by a type id of 0. Integer ids carry the high bit (0x8000).

#include <cstdint>
#include <optional>

#include "platform/portable/byte_reader.h"

namespace nemivar::portable {

inline constexpr std::uint16_t kNeTypeIcon = 0x8003;
inline constexpr std::uint16_t kNeTypeGroupIcon = 0x800E;

class NeResources {
 public:
  // The resource table of an NE file whose header starts at `header_offset`.
  static Result<NeResources> Open(Bytes file, std::uint32_t header_offset);

  // The number of icon groups; 0 unless icon images exist too.
  std::uint32_t GroupCount() const { return icons_ ? group_count_ : 0; }
  // The bytes of group `index` in table order.
  Result<Bytes> Group(std::uint32_t index) const;
  // The bytes of the icon image with integer id `id`.
  Result<Bytes> Icon(std::uint16_t id) const;

 private:
  struct TypeBlock {
    std::uint64_t records_offset = 0;  // in the file
    std::uint16_t count = 0;
  };

  Result<Bytes> RecordData(std::uint64_t record_offset) const;

  Bytes file_;
  std::uint16_t shift_ = 0;
  std::optional<TypeBlock> groups_;
  std::optional<TypeBlock> icons_;
  std::uint32_t group_count_ = 0;
};

}  // namespace nemivar::portable
