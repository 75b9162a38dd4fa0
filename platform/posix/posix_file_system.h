// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The file system of Linux (POSIX calls, no toolkit): for the batch program
// and the Qt window's lists alike.
//
// Names pass through the project's reversible conversion (platform/text.h):
// a name that is not valid UTF-8 comes back as the same bytes.

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "resource/posix/file_source.h"

namespace nemivar::posix {

class PosixFileSystem : public FileSystem {
 public:
  // The file a path names, opened for reading, and what Probe says of it.
  // O_NONBLOCK keeps a FIFO from blocking the open; the fstat then finds it
  // no file. No right to open it: a file that is there is Unreadable, one
  // that cannot even be looked at is Missing, as far as this user can tell.
  struct OpenedFile {
    FileState state = FileState::Missing;
    std::unique_ptr<resource::PosixFileSource> source;  // when Readable
  };
  static OpenedFile Open(const std::u16string& path);

  FileState Probe(const std::u16string& path) override { return Open(path).state; }
  PathKind KindOf(const std::u16string& path) override;
  // Telling folders from files needs the right to read the folder and to
  // enter it; without either the folder is PermissionDenied.
  std::vector<FolderEntry> ReadFolder(const std::u16string& folder) override;
  bool ReadList(const std::u16string& path, std::string* bytes, std::u16string* problem) override;
  // Read 64 KiB at a time.
  std::unique_ptr<ListReader> OpenList(const std::u16string& path, std::u16string* problem) override;
  // On the text alone: no link is followed and no byte of a name is changed;
  // "." and ".." parts are taken away, no final '/' but at the root ("/").
  std::u16string FullPath(const std::u16string& path) override;
  std::u16string PathKey(const std::u16string& name) const override { return name; }
  std::u16string_view FolderSeparators() const override { return u"/"; }
};

// Makes the folder at `path` and the folders above it where they are
// missing; 0, or the errno of the first that cannot be made (ENOTDIR where
// a file is in the way).
int MakeFolders(const std::string& path);

}  // namespace nemivar::posix
