// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// ExtractIconA over an open resource file: its icon groups in directory
// order, the image chosen for 32 x 32, and its decoding.

#include "resource/icon_extract.h"

#include <string>

#include "resource/icon_directory.h"
#include "resource/icon_image.h"

namespace nemivar::resource {
namespace {

// The image chosen for 32 x 32 in icon group `index`, as stored, and what
// its failures are said under ("icon image 7").
Result<StoredIcon> ReadFromGroup(const ResourceFile& file, std::uint32_t index) {
  NEMIVAR_TRY(const GroupResource group, file.Group(GroupKind::Icon, index));
  NEMIVAR_TRY(const std::vector<IconDirEntry> entries, ReadGroupDirectory(group.bytes));
  const IconDirEntry& chosen = entries[ChooseImageFor32(entries)];
  const auto id = static_cast<std::uint16_t>(chosen.image_id);
  NEMIVAR_TRY(const FileRange range, file.Image(GroupKind::Icon, id));
  CachedReader& reader = file.reader();
  StoredIcon stored;
  stored.context = "icon image " + std::to_string(id);
  NEMIVAR_TRY(stored.image, WithContext(reader.ReadRange(range.offset, range.size), stored.context));
  return stored;
}

Result<StoredIcon> ReadFromIconFile(const ResourceFile& file) {
  NEMIVAR_TRY(const std::vector<IconDirEntry> entries, file.FileDirectory());
  const std::size_t chosen_index = ChooseImageFor32(entries);
  const IconDirEntry& chosen = entries[chosen_index];
  CachedReader& reader = file.reader();
  StoredIcon stored;
  stored.context = "image " + std::to_string(chosen_index);
  NEMIVAR_TRY(stored.image, WithContext(reader.ReadRange(chosen.image_id, chosen.bytes_in_res), stored.context));
  return stored;
}

}  // namespace

Result<std::int32_t> CountIcons(const ResourceFile& file) {
  // The call gives no icon of a cursor file, nor of an animated cursor.
  if (file.kind() == FileKind::CursorFile) return Fail("cursor file: ExtractIconA takes no icon of a cursor");
  if (file.kind() == FileKind::AnimatedCursor) return Fail("ani: ExtractIconA takes no icon of an animated cursor");
  NEMIVAR_TRY(const std::uint32_t count, file.GroupCount(GroupKind::Icon));
  if (count == 0) return Fail("no icon groups");
  return static_cast<std::int32_t>(count);
}

Result<StoredIcon> ReadStoredIcon(const ResourceFile& file, std::int32_t index) {
  // Negative indexes other than -1 name a group by resource id on Windows;
  // nothing here asks for that, and they give no icon.
  if (index < 0) return Fail("icon index " + std::to_string(index) + " is negative");
  NEMIVAR_TRY(const std::int32_t count, CountIcons(file));
  const std::string context = "icon group " + std::to_string(index);
  if (index >= count) return Fail(context + ": the file has " + std::to_string(count));
  if (file.kind() == FileKind::IconFile) return ReadFromIconFile(file);
  NEMIVAR_TRY(StoredIcon stored, WithContext(ReadFromGroup(file, static_cast<std::uint32_t>(index)), context));
  stored.context = context + ": " + stored.context;
  return stored;
}

Result<DecodedIcon> DecodeStoredIcon(const StoredIcon& stored) {
  return WithContext(DecodeIconImage(stored.image), stored.context);
}

Result<DecodedIcon> DecodeIcon(const ResourceFile& file, std::int32_t index) {
  NEMIVAR_TRY(const StoredIcon stored, ReadStoredIcon(file, index));
  return DecodeStoredIcon(stored);
}

Result<std::int32_t> CountIcons(std::span<const std::byte> bytes) {
  return CountIcons(ResourceFile::Open(std::make_unique<MemorySource>(bytes)));
}

Result<DecodedIcon> DecodeIcon(std::span<const std::byte> bytes, std::int32_t index) {
  return DecodeIcon(ResourceFile::Open(std::make_unique<MemorySource>(bytes)), index);
}

}  // namespace nemivar::resource
