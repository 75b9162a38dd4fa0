// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The file system of Windows: for the batch program, and, with the drives
// the system names and its order of names, for the Win32 lists. Names are
// compared without regard to case (CharUpperBuffW, lstrcmpiW).

// First: windows_calls.h names constants (BI_RGB) that <windows.h> defines as macros.
#include "platform/windows_calls.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browsing.h"
#include "platform/file_system.h"

namespace nemivar::win32 {

class Win32FileSystem final : public FileSystem {
 public:
  // Paths of MAX_PATH characters and more are probed through their "\\?\"
  // form.
  FileState Probe(const std::u16string& path) override;
  PathKind KindOf(const std::u16string& path) override;
  // An existing folder without entries (an empty drive root) gives no
  // entries. A junction or link to a folder is Other, with link_to_folder.
  std::vector<FolderEntry> ReadFolder(const std::u16string& folder) override;
  bool ReadList(const std::u16string& path, std::string* bytes, std::u16string* problem) override;
  std::u16string FullPath(const std::u16string& path) override;
  // Upper case, '/' as '\': NTFS and FAT ignore case.
  std::u16string PathKey(const std::u16string& name) const override;
  std::u16string_view FolderSeparators() const override { return u"\\/:"; }
};

// The lists of the Win32 window over Win32FileSystem: entries neither hidden
// nor, for the file list, system files.
class Win32BrowsingFileSystem final : public BrowsingFileSystem {
 public:
  FileSystem& files() override { return files_; }
  // "c:", "d:", ... rooted at "c:\", without volume labels: asking for a
  // label makes a floppy or an empty optical drive wait for a medium.
  std::vector<BrowsingDrive> Drives() override;
  std::u16string FullFolderPath(const std::u16string& path) override;
  // The drive's current folder.
  std::u16string DriveStartFolder(const BrowsingDrive& drive) override;
  FoldCaseFunction PatternFold() const override;
  bool NameBefore(const std::u16string& a, const std::u16string& b) const override;

 private:
  Win32FileSystem files_;
};

// The system's full form of a path (GetFullPathNameW), or nothing where it
// makes none (an empty path).
std::optional<std::u16string> SystemFullPath(const std::u16string& path);

// True when `name` matches one of the ';'-separated wildcard patterns ('*' any
// run of characters, '?' one character), without regard to case.
bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns);

// The full form of a path as the folder and file lists keep it: absolute, no
// final '\' except at a root ("c:\"). A bare drive ("d:", also "d: [label]")
// gives that drive's current folder. Throws Failure (PathNotFound) where the
// system makes no full form.
std::u16string FullFolderPath(const std::u16string& path);

// The path in the form that takes more than MAX_PATH characters ("\\?\c:\…",
// "\\?\UNC\server\share\…"), and back.
std::u16string LongPathPrefix(const std::u16string& full_path);
std::u16string WithoutLongPathPrefix(const std::u16string& path);

// The system's text for an error code ("Access is denied."), or "error N".
std::u16string SystemMessage(unsigned long error);

// The path the user gave the program to open (`nemivar.exe FILE`), or empty:
// the first argument of a command line as the system splits it.
std::u16string PathArgument(const wchar_t* command_line);

}  // namespace nemivar::win32
