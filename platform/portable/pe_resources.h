#pragma once
// A view of the resource tree of a PE file (PE32 or PE32+): the tree's
// directories by offset, each entry checked against its directory's counts.
// Nothing is copied; every read goes through a bounds-checked cursor.

#include <cstdint>
#include <vector>

#include "platform/portable/byte_reader.h"

namespace nemivar::portable {

inline constexpr std::uint16_t kRtIcon = 3;
inline constexpr std::uint16_t kRtGroupIcon = 14;

// One entry of a resource directory: a name or id, and what it points at.
struct ResourceEntry {
  std::uint32_t name_or_id = 0;  // high bit set: offset of a name; else the id in the low 16 bits
  std::uint32_t target = 0;      // high bit set: offset of a subdirectory; else of a data entry

  bool is_named() const { return (name_or_id & 0x8000'0000u) != 0; }
  std::uint16_t id() const { return static_cast<std::uint16_t>(name_or_id & 0xFFFFu); }
  bool is_directory() const { return (target & 0x8000'0000u) != 0; }
  std::uint32_t target_offset() const { return target & 0x7FFF'FFFFu; }
};

// One resource directory: named entries first, then numeric ones.
struct ResourceDirectory {
  std::uint32_t offset = 0;  // from the start of the resource tree
  std::uint16_t named_count = 0;
  std::uint16_t id_count = 0;

  std::uint32_t size() const { return std::uint32_t{named_count} + id_count; }
};

class PeResources {
 public:
  // The resource tree of a PE file (the caller has seen "MZ" and "PE\0\0").
  // A file without resources gives a tree whose root has no entries.
  static Result<PeResources> Open(Bytes file);

  ResourceDirectory root() const { return root_; }

  Result<ResourceEntry> Entry(const ResourceDirectory& directory, std::uint32_t index) const;
  // The directory an entry points at. Readers walk exactly three levels
  // (type, name, language) and never recurse, so a tree that points back at
  // itself cannot make them loop.
  Result<ResourceDirectory> Subdirectory(const ResourceEntry& entry) const;
  // The numeric entry with `id`: a binary search over the numeric entries,
  // as the loader looks up ids (files store them sorted).
  Result<ResourceEntry> FindId(const ResourceDirectory& directory, std::uint16_t id) const;
  // The bytes of the resource that a language-level entry points at.
  Result<Bytes> Data(const ResourceEntry& entry) const;

  // Type -> name (index-th entry, or by id) -> first language -> data.
  Result<ResourceDirectory> TypeDirectory(std::uint16_t type) const;
  Result<Bytes> FirstLanguageData(const ResourceEntry& name_entry) const;

 private:
  struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
  };

  Result<ResourceDirectory> ReadDirectory(std::uint64_t offset) const;
  Result<std::uint64_t> FileOffsetOf(std::uint32_t rva, std::uint32_t size) const;

  Bytes file_;
  Bytes tree_;  // the file from the root directory on; tree offsets count from here
  ResourceDirectory root_;
  std::vector<Section> sections_;
};

}  // namespace nemivar::portable
