// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/mun_file.h"

#include <string_view>
#include <vector>

#include "platform/file_pattern.h"
#include "platform/join_path.h"

namespace nemivar {
namespace {

// Finds a .mun file by taking a full path apart from its end, then looking up SystemResources and
// the file inside it. Each lookup returns the spelling that exists, which the next step builds on;
// a step that fails gives nothing.
bool SameAsciiName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  return true;
}

// The entry of `folder` named `name` (in any case) of that kind: the name
// itself first, then the folder's listing.
std::optional<std::u16string> FindEntry(FileSystem& files, const std::u16string& folder, std::u16string_view name,
                                        FolderEntry::Kind kind) {
  const std::u16string separator(1, files.Separator());
  const std::u16string exact = JoinPath(folder, std::u16string(name), separator);
  const PathKind wanted = kind == FolderEntry::Kind::Folder ? PathKind::Folder : PathKind::File;
  // KindOf follows links but a listing does not: a linked folder is listed as Other, so it is
  // found only under this exact spelling.
  if (files.KindOf(exact) == wanted) return exact;
  for (const FolderEntry& entry : files.ListFolder(folder)) {
    if (entry.kind == kind && SameAsciiName(entry.name, name)) return JoinPath(folder, entry.name, separator);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> MunFileFor(FileSystem& files, const std::u16string& full_path) {
  const std::u16string_view separators = files.FolderSeparators();
  // …/Windows/System32/name: the name, the system folder, the Windows folder.
  const std::size_t name_at = full_path.find_last_of(separators);
  // A name directly under the root has no system folder, and at 0 the name_at - 1 below would wrap
  // around.
  if (name_at == std::u16string::npos || name_at == 0) return std::nullopt;
  const std::u16string name = full_path.substr(name_at + 1);
  const std::size_t system_at = full_path.find_last_of(separators, name_at - 1);
  if (name.empty() || system_at == std::u16string::npos) return std::nullopt;
  // For C:\Windows\System32\shell32.dll, name_at is 19 and system_at 10, which gives the 8
  // characters from 11 on.
  const std::u16string_view system(full_path.data() + system_at + 1, name_at - system_at - 1);
  if (!SameAsciiName(system, u"System32") && !SameAsciiName(system, u"SysWOW64")) return std::nullopt;
  std::u16string windows = full_path.substr(0, system_at);
  // /System32/a.dll leaves an empty string and C:\System32\a.dll leaves "C:"; the separator makes
  // each the root folder.
  if (windows.empty() || (windows.size() == 2 && windows[1] == u':')) windows += files.Separator();
  const auto resources = FindEntry(files, windows, u"SystemResources", FolderEntry::Kind::Folder);
  if (!resources) return std::nullopt;
  return FindEntry(files, *resources, name + u".mun", FolderEntry::Kind::File);
}

}  // namespace nemivar
