// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/shortcut.h"

#include <cstddef>
#include <fstream>
#include <vector>

#include "engine/engine_error.h"
#include "platform/text.h"
#include "platform/windows_path.h"
#include "resource/resource_file.h"
#include "resource/shell_link.h"

namespace nemivar::engine {

namespace {

// Real shortcuts are a few kilobytes; their parts have 16-bit lengths but
// the extra data may hold a few larger blocks.
constexpr std::size_t kLargestShortcut = 1 << 20;

std::optional<std::vector<std::byte>> ShortcutBytes(const std::u16string& full_path) {
  std::ifstream in(NativePath(full_path), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::byte> bytes(20);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
      !resource::LooksLikeShellLink(bytes))
    return std::nullopt;
  bytes.resize(kLargestShortcut + 1);
  in.read(reinterpret_cast<char*>(bytes.data() + 20), static_cast<std::streamsize>(bytes.size() - 20));
  bytes.resize(20 + static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::u16string Text(const std::string& reason) { return Utf8ToUtf16(reason); }

}  // namespace

std::optional<ShortcutOrigin> FollowShortcut(FileSystem& files, const std::u16string& path) {
  const std::u16string full_path = files.FullPath(path);
  const auto bytes = ShortcutBytes(full_path);
  if (!bytes) return std::nullopt;
  if (bytes->size() > kLargestShortcut)
    throw EngineError(Problem::Format, u"lnk: larger than " + DecimalText(kLargestShortcut) + u" bytes");
  const auto link = resource::ReadShellLink(*bytes);
  if (!link) throw EngineError(Problem::Format, Text(link.error().reason));
  const auto icon = resource::IconOfShellLink(*link);
  if (!icon) throw EngineError(Problem::Format, Text(icon.error().reason));
  const WindowsPathLookup lookup = FindWindowsPath(files, full_path, icon->path, ShortcutEnvironment());
  if (!lookup.found)
    throw EngineError(Problem::NoFile, u"shortcut's icon " + icon->path + u" not found: looked for " + lookup.looked_for);
  ShortcutOrigin origin{*lookup.found, icon->path, icon->index, 0};
  const auto target = resource::ResourceFile::OpenPath(NativePath(origin.target));
  const std::u16string whose = u"shortcut's icon " + icon->path + u": ";
  if (!target) throw EngineError(Problem::Unreadable, whose + u"cannot be read: " + Text(target.error().reason));
  const auto count = target->GroupCount(resource::GroupKind::Icon);
  if (!count) throw EngineError(Problem::Format, whose + u"has no icons: " + Text(count.error().reason));
  if (icon->index >= 0) {
    if (static_cast<std::uint32_t>(icon->index) >= *count)
      throw EngineError(Problem::NoIcons, whose + u"has " + DecimalText(*count) + u" icons: no icon " +
                                              DecimalText(static_cast<long long>(icon->index) + 1));
    origin.group = static_cast<std::uint32_t>(icon->index);
    return origin;
  }
  // A negative index names a resource id: the group that has it.
  const long long id = -static_cast<long long>(icon->index);
  for (std::uint32_t k = 0; k < *count; ++k) {
    const auto group = target->Group(resource::GroupKind::Icon, k);
    if (group && group->name.id && *group->name.id == id) {
      origin.group = k;
      return origin;
    }
  }
  throw EngineError(Problem::NoIcons, whose + u"no icon group with id " + DecimalText(id));
}

}  // namespace nemivar::engine
