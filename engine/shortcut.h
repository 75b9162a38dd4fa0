// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A shortcut (.lnk, known by its header, not its name) followed to the icon
// it shows: the file that holds the icon and the group of that file. A
// shortcut gives that one icon; every front door that opens a path asks
// here first.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "resource/resource_file.h"

namespace nemivar::engine {

struct ShortcutOrigin {
  std::u16string target;   // the file the icon comes from, as this system names it
  std::u16string written;  // its path as the shortcut writes it
  std::int32_t index = 0;  // the icon index as the shortcut writes it
  // The group of the target that index names (from 0): the index-th group,
  // or for a negative index the group whose resource id is -index, as
  // ExtractIconEx takes it.
  std::uint32_t group = 0;
};

// Nothing when the file at `full_path` is no shortcut (or cannot be read:
// the caller's own reading says why). Throws EngineError when it is one whose
// icon cannot be found: Format for a damaged shortcut ("lnk: ..."), NoFile
// for an icon file that is not there ("shortcut's icon C:\x.dll not found:
// looked for /prefix/dosdevices/c:/x.dll"), NoIcons for a group the target
// has not.
std::optional<ShortcutOrigin> FollowShortcut(FileSystem& files, const std::u16string& full_path);
// The same for the file already open from that path: only a file of no
// other kind is read again, and through the reader it was opened with.
std::optional<ShortcutOrigin> FollowShortcut(FileSystem& files, const std::u16string& full_path,
                                             const resource::ResourceFile& opened);

// What a shortcut starts (for a desktop entry's Exec): its target found on
// this system, the argument string as written, and its working folder where
// that is there. The target as the shell takes it: the environment block's,
// link info's, the ID list's or the relative path, in that order (never the
// icon location). Nothing when the file is no shortcut; EngineError Format
// for a damaged one, NoFile for a target that is not there.
struct ShortcutTarget {
  std::u16string program;                       // as this system names it
  std::u16string written;                       // as the shortcut writes it
  std::u16string arguments;                     // as written; may be empty
  std::optional<std::u16string> working_folder;  // found, as this system names it
};
std::optional<ShortcutTarget> ShortcutTargetOf(FileSystem& files, const std::u16string& full_path);

// The platform's own file system (the engine's, for the library).
FileSystem& EngineFileSystem();

}  // namespace nemivar::engine
