// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A view of the resource tree of a PE file (PE32 or PE32+): the tree's
// directories by offset, each entry checked against its directory's counts.
// The headers and section table are read once, when the view is opened;
// directories and entries are read as they are asked for, through the cached
// reader of the open file, each checked against the file's size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resource/byte_source.h"

namespace nemivar::resource {

inline constexpr std::uint16_t kRtCursor = 1;
inline constexpr std::uint16_t kRtIcon = 3;
inline constexpr std::uint16_t kRtGroupCursor = 12;
inline constexpr std::uint16_t kRtGroupIcon = 14;

// Where a resource's bytes lie in the file.
struct FileRange {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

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
  // The resource tree of a PE file whose "PE\0\0" the caller has found at
  // `header_offset`. A file without resources gives a tree whose root has no
  // entries. `reader` must outlive the view.
  static Result<PeResources> Open(CachedReader& reader, std::uint32_t header_offset);

  ResourceDirectory root() const { return root_; }

  Result<ResourceEntry> Entry(const ResourceDirectory& directory, std::uint32_t index) const;
  // The directory an entry points at. Readers walk exactly three levels
  // (type, name, language) and never recurse, so a tree that points back at
  // itself cannot make them loop.
  Result<ResourceDirectory> Subdirectory(const ResourceEntry& entry) const;
  // The numeric entry with `id`: a binary search over the numeric entries,
  // as the loader looks up ids (files store them sorted).
  Result<ResourceEntry> FindId(const ResourceDirectory& directory, std::uint16_t id) const;
  // The same, with nothing where no entry has the id (a failure only where
  // the directory cannot be read).
  Result<std::optional<ResourceEntry>> LookupId(const ResourceDirectory& directory, std::uint16_t id) const;
  // Where the bytes of the resource that a language-level entry points at lie.
  Result<FileRange> Data(const ResourceEntry& entry) const;
  // The name of a named entry: a length, then that many UTF-16LE code units.
  Result<std::u16string> Name(const ResourceEntry& entry) const;

  // Name (or id) entry -> its first language -> where its data lies.
  Result<FileRange> FirstLanguageData(const ResourceEntry& name_entry) const;

 private:
  struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
  };

  Result<ResourceDirectory> ReadDirectory(std::uint64_t offset) const;
  Result<std::uint64_t> FileOffsetOf(std::uint32_t rva, std::uint32_t size) const;

  CachedReader* reader_ = nullptr;
  std::uint64_t tree_offset_ = 0;  // file offset of the root directory; tree offsets count from here
  ResourceDirectory root_;
  std::vector<Section> sections_;
};

}  // namespace nemivar::resource
