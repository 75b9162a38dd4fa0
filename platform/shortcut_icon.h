// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The file that holds the icon a shortcut (.lnk) shows, found on this system:
// the shortcut read (resource/shell_link.h), its icon's Windows path found
// (platform/windows_path.h). The window opens that file; the engine takes
// the icon from it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows_path.h"
#include "resource/result.h"

namespace nemivar {

struct ShortcutIcon {
  std::u16string written;   // the icon's path as the shortcut writes it
  std::int32_t index = 0;   // the icon index as the shortcut writes it
  WindowsPathLookup lookup;  // where it is, or where it was looked for
};

// Real shortcuts are a few kilobytes: their parts have 16-bit lengths, and
// the extra data a few blocks. A larger file is no shortcut this reads.
inline constexpr std::size_t kLargestShortcut = 1 << 20;

// The bytes of the file at `full_path` when it starts as a shortcut does,
// at most kLargestShortcut + 1 of them (so that a larger file shows as one);
// nothing when it cannot be opened or starts otherwise.
std::optional<std::vector<std::byte>> ReadShortcutBytes(const std::u16string& full_path);

// Nothing when the file at `full_path` does not start as a shortcut does
// (or cannot be read: the caller's own reading says why); the reader's
// reason ("lnk: ...") when it is a damaged one.
std::optional<resource::Result<ShortcutIcon>> ReadShortcutIcon(FileSystem& files, const std::u16string& full_path);
// The same for a shortcut whose bytes are read already.
resource::Result<ShortcutIcon> ShortcutIconOf(FileSystem& files, const std::u16string& full_path,
                                              std::span<const std::byte> bytes);

}  // namespace nemivar
