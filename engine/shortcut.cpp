// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/shortcut.h"

#include <algorithm>
#include <vector>

#include "engine/engine_error.h"
#include "platform/shortcut_icon.h"
#include "platform/text.h"
#include "resource/resource_file.h"
#include "resource/shell_link.h"

namespace nemivar::engine {

namespace {

// Follows a shortcut either to the icon group it shows or to the program it starts. The two
// FollowShortcut overloads differ in where the bytes come from, a path or the reader of a file
// already open, and both end in Follow, which opens the icon file and turns the written index into
// a group number. ShortcutTargetOf parses the link itself and looks up its target and working
// folder. An empty result means there is no shortcut to follow, while a shortcut that cannot be
// followed throws EngineError.
std::u16string Text(const std::string& reason) { return Utf8ToUtf16(reason); }

ShortcutOrigin Follow(const resource::Result<ShortcutIcon>& read);

}  // namespace

std::optional<ShortcutOrigin> FollowShortcut(FileSystem& files, const std::u16string& path) {
  const auto read = ReadShortcutIcon(files, files.FullPath(path));
  // Two layers of result: an empty optional ends the matter here, while a filled one may still
  // hold an error, which Follow throws.
  if (!read) return std::nullopt;
  return Follow(*read);
}

std::optional<ShortcutOrigin> FollowShortcut(FileSystem& files, const std::u16string& path,
                                             const resource::ResourceFile& opened) {
  if (opened.kind() != resource::FileKind::Other) return std::nullopt;
  resource::CachedReader& reader = opened.reader();
  // The first bytes settle whether this is a shortcut before the whole file is read; the minimum
  // keeps the range inside a file shorter than 20 bytes.
  const auto start = reader.ReadRange(0, std::min<std::uint64_t>(reader.size(), 20));
  if (!start || !resource::LooksLikeShellLink(*start)) return std::nullopt;
  // Tested after the header, so a large file of another sort gives nothing instead of an error,
  // and before the full read, so an oversized one is never loaded.
  if (reader.size() > kLargestShortcut)
    throw EngineError(Problem::Format, u"lnk: larger than " + DecimalText(kLargestShortcut) + u" bytes");
  const auto bytes = reader.ReadRange(0, reader.size());
  if (!bytes) throw EngineError(Problem::Unreadable, u"cannot be read: " + Text(bytes.error().reason));
  return Follow(ShortcutIconOf(files, files.FullPath(path), *bytes));
}

std::optional<ShortcutTarget> ShortcutTargetOf(FileSystem& files, const std::u16string& path) {
  const std::u16string full_path = files.FullPath(path);
  const auto read = ReadShortcutBytes(full_path);
  if (!read) return std::nullopt;
  const std::vector<std::byte>& bytes = *read;
  if (bytes.size() > kLargestShortcut)
    throw EngineError(Problem::Format, u"lnk: larger than " + DecimalText(kLargestShortcut) + u" bytes");
  auto link = resource::ReadShellLink(bytes);
  if (!link) throw EngineError(Problem::Format, Text(link.error().reason));
  // The target is where the icon comes from when no icon location is set.
  resource::ShellLink target_only = *link;
  // Changes the copy only: the arguments and working folder are still read from link below. The
  // location, its environment form and the flag all go, so that none of them can win over the
  // target.
  target_only.icon_location.reset();
  target_only.icon_environment.reset();
  target_only.flags &= ~resource::kLinkHasExpIcon;
  const auto target = resource::IconOfShellLink(target_only);
  if (!target) throw EngineError(Problem::Format, u"lnk: no target path");
  const WindowsPathLookup found = FindWindowsPath(files, full_path, target->path);
  if (!found.found)
    throw EngineError(Problem::NoFile,
                      u"shortcut's target " + target->path + u" not found: looked for " + found.looked_for);
  ShortcutTarget result{*found.found, target->path, link->arguments.value_or(u""), std::nullopt};
  // A missing working folder is no error, unlike a missing target: the field just stays empty.
  if (link->working_dir && !link->working_dir->empty()) {
    const WindowsPathLookup folder = FindWindowsPath(files, full_path, *link->working_dir);
    // A lookup finds files only; a folder is where the walk ended.
    if (files.IsFolder(folder.looked_for)) result.working_folder = folder.looked_for;
  }
  return result;
}

namespace {

ShortcutOrigin Follow(const resource::Result<ShortcutIcon>& read) {
  if (!read) throw EngineError(Problem::Format, Text(read.error().reason));
  const ShortcutIcon& icon = read.value();
  if (!icon.lookup.found)
    throw EngineError(Problem::NoFile,
                      u"shortcut's icon " + icon.written + u" not found: looked for " + icon.lookup.looked_for);
  ShortcutOrigin origin{*icon.lookup.found, icon.written, icon.index, 0};
  // The shortcut gives only an index, so the icon file is opened to check that such a group
  // exists.
  const auto target = resource::ResourceFile::OpenPath(NativePath(origin.target));
  const std::u16string whose = u"shortcut's icon " + icon.written + u": ";
  if (!target) throw EngineError(Problem::Unreadable, whose + u"cannot be read: " + Text(target.error().reason));
  const auto count = target->GroupCount(resource::GroupKind::Icon);
  if (!count) throw EngineError(Problem::Format, whose + u"has no icons: " + Text(count.error().reason));
  if (icon.index >= 0) {
    // The index is not negative here, so the cast keeps its value. The message counts from 1:
    // index 3 in a file of 3 groups reports "no icon 4".
    if (static_cast<std::uint32_t>(icon.index) >= *count)
      throw EngineError(Problem::NoIcons, whose + u"has " + DecimalText(*count) + u" icons: no icon " +
                                              DecimalText(static_cast<long long>(icon.index) + 1));
    origin.group = static_cast<std::uint32_t>(icon.index);
    return origin;
  }
  // A negative index names a resource id: the group that has it.
  const long long id = -static_cast<long long>(icon.index);
  // Index -5 looks for id 5. Groups that cannot be read or have no numeric id are passed over, and
  // the first match wins. The id is 64-bit because the lowest 32-bit index has no positive 32-bit
  // counterpart.
  for (std::uint32_t k = 0; k < *count; ++k) {
    const auto group = target->Group(resource::GroupKind::Icon, k);
    if (group && group->name.id && *group->name.id == id) {
      origin.group = k;
      return origin;
    }
  }
  throw EngineError(Problem::NoIcons, whose + u"no icon group with id " + DecimalText(id));
}

}  // namespace

}  // namespace nemivar::engine
