// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/open_path.h"

#include <optional>

#include "platform/failure.h"
#include "platform/mun_file.h"
#include "platform/shortcut_icon.h"
#include "platform/text.h"

namespace nemivar {

namespace {

// The folder that holds a full path: "/tmp" for "/tmp/a.exe", "/" for
// "/a.exe", "c:\" for "c:\a.exe".
std::u16string FolderOf(const std::u16string& path, char16_t separator) {
  const std::size_t last = path.rfind(separator);
  if (last == std::u16string::npos) return path;
  std::u16string folder = path.substr(0, last);
  if (folder.empty() || (folder.size() == 2 && folder[1] == u':')) folder += separator;
  return folder;
}

void ShowFolder(const Controls& controls, BrowsingFileSystem& file_system, const std::u16string& folder) {
  const std::u16string before = controls.Dir1.Path();
  controls.Dir1.SetPath(folder);
  // The folder list was there already: no change event listed the file list
  // again, and the file may be newer than its listing.
  if (file_system.files().SamePath(before, controls.Dir1.Path())) controls.File1.SetPath(controls.Dir1.Path());
}

// A shortcut stands for the file its icon comes from.
std::u16string FileToOpen(FileSystem& files, const std::u16string& full) {
  const auto shortcut = ReadShortcutIcon(files, full);
  if (!shortcut) return full;
  if (!*shortcut) throw Failure(FailureKind::BadPicture, full + u": " + Utf8ToUtf16(shortcut->error().reason));
  const WindowsPathLookup& lookup = shortcut->value().lookup;
  if (!lookup.found) throw Failure(FailureKind::FileNotFound, lookup.looked_for);
  return *lookup.found;
}

}  // namespace

void OpenPath(BrowsingFileSystem& file_system, const Controls& controls, WindowEvents& events,
              const std::u16string& path) {
  const std::u16string full = file_system.FullFolderPath(path);
  switch (file_system.files().KindOf(full)) {
    case PathKind::Missing:
      throw Failure(FailureKind::FileNotFound, full);
    case PathKind::Folder:
      ShowFolder(controls, file_system, full);
      return;
    case PathKind::File: {
      const std::u16string file = FileToOpen(file_system.files(), full);
      const char16_t separator = file_system.files().Separator();
      const std::u16string folder = FolderOf(file, separator);
      ShowFolder(controls, file_system, folder);
      const std::u16string name = file.substr(file.rfind(separator) + 1);
      const bool listed = controls.File1.SelectFile(name);
      const std::optional<std::u16string> mun = MunFileFor(file_system.files(), file);
      if (listed && !mun) {
        events.File1_DblClick();
      } else {
        events.OpenGivenFile(folder, name, mun ? *mun : std::u16string());
      }
      return;
    }
  }
}

std::u16string OpenPathFailedText(const std::u16string& path) { return u"ファイル " + path + u" を開けませんでした。"; }

}  // namespace nemivar
