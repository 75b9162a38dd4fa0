// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes read as a shortcut and as a version resource
// (both forms), and the paths a shortcut names (its icon, its strings, and
// the bytes themselves as UTF-16) looked up in a small Wine prefix held in
// memory, inside the prefix and outside any. Every read ends with a value
// or a reason; a path found is a file of that file system; a table chosen
// is one of the tables read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows_path.h"
#include "resource/shell_link.h"
#include "resource/version_info.h"

namespace {

using nemivar::FileState;
using nemivar::FolderEntry;
using nemivar::PathKind;

// Folders and files by full path ('/' between names), nothing else.
class MemoryFiles final : public nemivar::FileSystem {
 public:
  MemoryFiles() {
    // Add makes each parent a folder too, so dosdevices/d: is a plain folder here, not a link to a
    // drive root.
    for (const char16_t* file :
         {u"/home/u/.wine/drive_c/windows/system32/shell32.dll", u"/home/u/.wine/drive_c/windows/notepad.exe",
          u"/home/u/.wine/drive_c/users/Bob/Desktop/x.lnk", u"/home/u/.wine/drive_c/users/Bob/Desktop/App.ICO",
          u"/home/u/.wine/drive_c/Program Files/App/app.exe", u"/home/u/.wine/dosdevices/d:/data/file.ico",
          u"/home/u/.wine/drive_c/users/Public/Documents/a.exe", u"/tmp/x.lnk", u"/x/y.exe"})
      Add(file, false);
    // No file above lies under ProgramData, so it has to be added as a folder itself; it stays
    // empty.
    Add(u"/home/u/.wine/drive_c/ProgramData", true);
  }

  // Answers from KindOf alone, so a path gets one of three states: a listed file is Readable, a
  // folder is NotAFile, and the rest are Missing.
  FileState Probe(const std::u16string& path) override {
    const PathKind kind = KindOf(path);
    return kind == PathKind::File ? FileState::Readable
                                  : kind == PathKind::Folder ? FileState::NotAFile : FileState::Missing;
  }
  PathKind KindOf(const std::u16string& path) override {
    const auto it = entries_.find(path);
    if (it == entries_.end()) return PathKind::Missing;
    return it->second ? PathKind::Folder : PathKind::File;
  }
  // Gives the direct children only, in the map's path order; a file or an unknown path gives an
  // empty list.
  std::vector<FolderEntry> ReadFolder(const std::u16string& folder) override {
    std::vector<FolderEntry> entries;
    if (KindOf(folder) != PathKind::Folder) return entries;
    // The root already ends in a slash: adding another would give "//", which begins no key in the
    // map.
    const std::u16string start = folder == u"/" ? folder : folder + u"/";
    for (const auto& [path, is_folder] : entries_) {
      // The size test drops the folder's own entry and keeps the rest non-empty: listing "/" meets
      // the key "/", whose size 1 is not above 1.
      if (path.size() <= start.size() || path.compare(0, start.size(), start) != 0) continue;
      const std::u16string_view rest = std::u16string_view(path).substr(start.size());
      // Deeper paths can be skipped without losing a folder, because Add gave each folder on the
      // way its own entry.
      if (rest.find(u'/') != std::u16string_view::npos) continue;
      entries.push_back({std::u16string(rest), is_folder ? FolderEntry::Kind::Folder : FolderEntry::Kind::File});
    }
    return entries;
  }
  bool ReadList(const std::u16string&, std::string*, std::u16string* problem) override {
    *problem = u"no lists here";
    return false;
  }
  // Relative paths are taken from /home/u; "." and ".." are not resolved.
  std::u16string FullPath(const std::u16string& path) override {
    return !path.empty() && path.front() == u'/' ? path : u"/home/u/" + path;
  }
  // The key is the name unchanged, so names differing only in case, such as App.ICO and app.ico,
  // stay distinct.
  std::u16string PathKey(const std::u16string& name) const override { return name; }
  std::u16string_view FolderSeparators() const override { return u"/"; }

 private:
  // A path and every folder above it.
  void Add(std::u16string_view path, bool folder) {
    entries_[std::u16string(path)] = folder;
    // For /tmp/x.lnk the slash at 4 adds /tmp, then the search from 3 finds the slash at 0 and the
    // loop ends. Stopping at 0 also keeps slash - 1 from wrapping round; the root is added after
    // the loop.
    for (std::size_t slash = path.rfind(u'/'); slash != 0 && slash != std::u16string_view::npos;
         slash = path.rfind(u'/', slash - 1))
      entries_[std::u16string(path.substr(0, slash))] = true;
    entries_[u"/"] = true;
  }
  // True marks a folder, false a file.
  std::map<std::u16string, bool> entries_;
};

// Looks the path up for a shortcut inside the prefix and for one in /tmp, outside it. Finding
// nothing is a valid result.
void LookUp(MemoryFiles& files, std::u16string_view windows_path) {
  for (const char16_t* shortcut : {u"/home/u/.wine/drive_c/users/Bob/Desktop/x.lnk", u"/tmp/x.lnk"}) {
    const nemivar::WindowsPathLookup lookup = nemivar::FindWindowsPath(files, shortcut, windows_path);
    if (lookup.found && files.KindOf(*lookup.found) != PathKind::File) std::abort();
  }
}

void ReadVersion(std::span<const std::byte> bytes, nemivar::resource::VersionForm form) {
  const auto read = nemivar::resource::ReadVersionInfo(bytes, form);
  if (!read) {
    if (read.error().reason.empty()) std::abort();
    return;
  }
  const nemivar::resource::VersionInfo& info = *read;
  if (info.chosen && *info.chosen >= info.tables.size()) std::abort();
  // Choosing again from the same tables and translations must give the same answer, including when
  // no table is chosen.
  if (info.chosen != nemivar::resource::ChooseTable(info.tables, info.translations)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  MemoryFiles files;

  const auto link = nemivar::resource::ReadShellLink(bytes);
  if (link) {
    const auto icon = nemivar::resource::IconOfShellLink(*link);
    if (icon) {
      // An icon said to come from the icon location needs a link that has at least one of these
      // two fields.
      if (icon->from_icon_location && !link->icon_location && !link->icon_environment) std::abort();
      LookUp(files, icon->path);
    }
    for (const auto* text : {&link->relative_path, &link->working_dir, &link->environment_target})
      if (*text) LookUp(files, **text);
    if (!link->local_base_path.empty()) LookUp(files, link->local_base_path + link->common_path_suffix);
    if (!link->id_list_path.empty()) LookUp(files, link->id_list_path);
  } else if (link.error().reason.empty()) {
    std::abort();
  }

  ReadVersion(bytes, nemivar::resource::VersionForm::Wide);
  ReadVersion(bytes, nemivar::resource::VersionForm::Narrow);

  // The bytes as a path: UTF-16, at most 300 units.
  std::u16string path;
  // Low byte first: 0x41 0x00 gives "A". An odd last byte is dropped, and unpaired surrogates can
  // occur.
  for (std::size_t k = 0; k + 1 < size && path.size() < 300; k += 2)
    path.push_back(static_cast<char16_t>(data[k] | (data[k + 1] << 8)));
  LookUp(files, path);
  const auto none = [](std::u16string_view) -> std::optional<std::u16string> { return std::nullopt; };
  // With no variable known, expansion must leave the text as it was, percent signs included.
  if (nemivar::ExpandVariables(path, none) != path) std::abort();
  if (!nemivar::SameNameIgnoringCase(path, path)) std::abort();
  const auto variables = nemivar::PrefixVariables(files, u"/home/u/.wine");
  // Names match whatever their case, and the first match wins.
  const auto lookup = [&variables](std::u16string_view name) -> std::optional<std::u16string> {
    for (const auto& [key, value] : variables)
      if (nemivar::SameNameIgnoringCase(key, name)) return value;
    return std::nullopt;
  };
  LookUp(files, nemivar::ExpandVariables(path, lookup));
  return 0;
}
