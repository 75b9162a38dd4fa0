// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// resource/: the file formats, on both platforms; uses only the C++ library,
// libpng (Linux) or WIC (Windows), and the system's file reads.
//
// An open resource file: the byte source of a PE (PE32, PE32+), NE, icon,
// cursor or animated cursor file and the index of its resources, read once when it is opened
// (the headers, the section table, the type directories of the groups and
// images). Counting, taking one icon and reading a whole group then only
// follow the index to what they need.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resource/ani_file.h"
#include "resource/byte_source.h"
#include "resource/file_source.h"
#include "resource/icon_directory.h"
#include "resource/ne_resources.h"
#include "resource/pe_resources.h"

namespace nemivar::resource {

enum class FileKind { Other, Pe, Ne, IconFile, CursorFile, AnimatedCursor };

// A resource's name in its directory: an integer id, or a name (NE names
// are bytes, each taken as the code unit of its value). Neither: a name that
// could not be read.
struct ResourceName {
  std::optional<std::uint16_t> id;
  std::u16string name;  // when there is no id
  bool operator==(const ResourceName&) const = default;
};

// A group resource as the file stores it: its name and its bytes.
struct GroupResource {
  ResourceName name;
  std::vector<std::byte> bytes;
};

class ResourceFile {
 public:
  // Reads the index; a file that is of no known kind, or whose index is
  // damaged, opens too and then has no groups (GroupCount says why).
  static ResourceFile Open(std::unique_ptr<ByteSource> source);
  // The file at `path` through the platform's file source.
  static Result<ResourceFile> OpenPath(const NativeFileName& path);

  FileKind kind() const;
  ByteSource& source();
  CachedReader& reader() const;

  // The number of groups as the extract call counts them (the entries of
  // the group type's directory, however many languages each has; an icon
  // file is one group, of either kind: a cursor as an icon is its images
  // without their hot spots), or why there are none. An animated cursor has
  // one group a frame, of either kind (its frames are icon or cursor files).
  // ExtractIconA takes no icon of a cursor or an animated cursor (see
  // CountIcons in resource/icon_extract.h).
  Result<std::uint32_t> GroupCount(GroupKind kind) const;
  // Group `index` in that order (its first language). Icon and cursor files
  // have no group resource: see IconFileDirectory.
  Result<GroupResource> Group(GroupKind kind, std::uint32_t index) const;
  // Where the image with id `id` that a group names lies.
  Result<FileRange> Image(GroupKind kind, std::uint16_t id) const;
  // Icon and cursor files: the directory at the start of the file.
  Result<std::vector<IconDirEntry>> FileDirectory() const;
  // Where the version resource lies, as the version calls find it (PE: type
  // 16, id 1, in the language the loader picks for a US English user:
  // neutral, then English, then the first stored; NE: type 0x8010, id 1);
  // nothing where the file has none, and for icon and cursor files.
  Result<std::optional<FileRange>> VersionResource() const;
  // Animated cursors: where frame `index` lies (an icon or cursor file).
  Result<FileRange> AniFrame(std::uint32_t index) const;

 private:
  struct State;
  explicit ResourceFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;

 public:
  ResourceFile(ResourceFile&&) noexcept;
  ResourceFile& operator=(ResourceFile&&) noexcept;
  ~ResourceFile();
};

}  // namespace nemivar::resource
