#pragma once
// The file system of the Win32 lists: the drives the system names, folder
// listings without hidden entries (and, for the file list, without system
// files), names compared and ordered as the system does without regard to
// case (CompareStringOrdinal, lstrcmpiW, CharUpperBuffW).

// First: windows_calls.h names constants (BI_RGB) that <windows.h> defines as macros.
#include "platform/windows_calls.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/browsing.h"

namespace nemivar::win32 {

class Win32FileSystem final : public BrowsingFileSystem {
 public:
  // "c:", "d:", ... rooted at "c:\", without volume labels: asking for a
  // label makes a floppy or an empty optical drive wait for a medium.
  std::vector<BrowsingDrive> Drives() override;
  std::u16string FullFolderPath(const std::u16string& path) override;
  // The drive's current folder.
  std::u16string DriveStartFolder(const BrowsingDrive& drive) override;
  FolderContents ReadFolder(const std::u16string& folder) override;
  PathKind KindOf(const std::u16string& path) override;
  char16_t Separator() const override { return u'\\'; }
  bool SamePath(const std::u16string& a, const std::u16string& b) const override;
  FoldCaseFunction PatternFold() const override;
  bool NameBefore(const std::u16string& a, const std::u16string& b) const override;
};

// True when `name` matches one of the ';'-separated wildcard patterns ('*' any
// run of characters, '?' one character), without regard to case.
bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns);

// The full form of a path as the folder and file lists keep it: absolute, no
// final '\' except at a root ("c:\"). A bare drive ("d:", also "d: [label]")
// gives that drive's current folder.
std::u16string FullFolderPath(const std::u16string& path);

// The path the user gave the program to open (`nemivar.exe FILE`), or empty:
// the first argument of a command line as the system splits it.
std::u16string PathArgument(const wchar_t* command_line);

}  // namespace nemivar::win32
