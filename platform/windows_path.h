// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A Windows path written in a shortcut, found on this system through the
// file system.
//
// Where the file system is Windows' own, the path is taken as it is:
// "%VAR%" expanded from the process's environment, a relative path from the
// shortcut's folder.
//
// Elsewhere (Linux), the shortcut's Wine prefix is the nearest folder above
// the shortcut that holds `drive_c` or `dosdevices`. In it, "X:\..." is
// `dosdevices/x:` (a link in real prefixes) or, for C: without one,
// `drive_c`; "\..." is on C:; "%VAR%" is expanded from the table that
// PrefixVariables gives; each component is then matched as Windows matches
// names: the exact name first, else the one name of the folder that equals
// it ignoring case. A relative path is taken from the shortcut's folder.
// Outside any prefix a path's drive letter is dropped and the rest taken
// from the root of the file system ("C:\x\y" is "/x/y"); "%VAR%" is kept.
// A variable that cannot be expanded is kept as written, so the path looked
// for shows it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace nemivar {

struct WindowsPathLookup {
  std::optional<std::u16string> found;  // the file, as this system names it
  std::u16string looked_for;            // the path looked for, as this system names it
};

// The value of an environment variable (its name as written between the
// % signs), or nothing.
using Environment = std::function<std::optional<std::u16string>(std::u16string_view name)>;

// `shortcut` is the full path of the shortcut; `environment` is used on
// Windows only.
WindowsPathLookup FindWindowsPath(FileSystem& files, std::u16string_view shortcut, std::u16string_view windows_path,
                                  const Environment& environment = {});

// The prefix holding `folder` (a full path of this system), if any.
std::optional<std::u16string> WinePrefixOf(FileSystem& files, std::u16string_view folder);

// The variables the prefix's programs see, as Wine sets them: SystemRoot
// and windir (C:\windows), SystemDrive, ProgramFiles and its (x86) and
// Common forms, ProgramData and ALLUSERSPROFILE, PUBLIC, and from the
// prefix's one user folder (C:\users\NAME other than Public) USERPROFILE,
// USERNAME, HOMEDRIVE, HOMEPATH, APPDATA, LOCALAPPDATA, TEMP and TMP.
std::vector<std::pair<std::u16string, std::u16string>> PrefixVariables(FileSystem& files,
                                                                       std::u16string_view prefix);

// "%NAME%" replaced by its value where `lookup` has one (names ignore
// case); every other character kept.
std::u16string ExpandVariables(std::u16string_view text, const Environment& lookup);

// Two names equal as Windows compares file names (ASCII, Latin-1, Greek
// and Cyrillic letters ignore case).
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace nemivar
