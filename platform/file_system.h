// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The file system as the batch program and the window's folder and file
// lists see it: whether a file can be read, what a folder holds, full paths,
// and when two names name the same file. One implementation per platform:
// platform/posix/posix_file_system.h and platform/windows/win32_file_system.h.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nemivar {

// Whether a file named by the user can be read.
enum class FileState { Readable, Missing, NotAFile, Unreadable };

// What is at a path, a link counted as what it leads to.
enum class PathKind { Missing, Folder, File };

// One entry of a folder. `kind` is what the entry itself is, as --recursive
// takes it: a link to a folder is Other (not entered), a link to a file is a
// File; devices, pipes and links that lead nowhere are Other.
struct FolderEntry {
  enum class Kind { File, Folder, Other };
  std::u16string name;
  Kind kind = Kind::Other;
  bool link_to_folder = false;  // a symbolic link or junction that leads to a folder
  bool hidden = false;          // Linux: the name starts with '.'; Windows: the hidden attribute
  bool system = false;          // Windows: the system attribute
};

// A --files-from list read a piece at a time.
class ListReader {
 public:
  virtual ~ListReader() = default;
  // The next bytes of the list into *piece (empty at its end); false, with
  // the reason in *problem, when it cannot be read on.
  virtual bool Next(std::string* piece, std::u16string* problem) = 0;
};

// Makes a folder and the folders above it where they are missing (from
// several threads at once); the system's reason when it cannot. One
// implementation per platform, beside its FileSystem.
std::optional<std::u16string> MakeFolders(const std::u16string& path);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual FileState Probe(const std::u16string& path) = 0;
  virtual PathKind KindOf(const std::u16string& path) = 0;
  bool IsFolder(const std::u16string& path) { return KindOf(path) == PathKind::Folder; }

  // The entries of a folder but "." and "..", in no particular order. Throws
  // Failure: PathNotFound when the folder does not exist or is no folder,
  // PermissionDenied when it cannot be read or entered, DeviceUnavailable for
  // any other reason it cannot be listed.
  virtual std::vector<FolderEntry> ReadFolder(const std::u16string& folder) = 0;
  // The same, with no entries where the folder cannot be listed.
  std::vector<FolderEntry> ListFolder(const std::u16string& folder);

  // The bytes of a --files-from list ("-": standard input); false, with the
  // reason in *problem, when it cannot be read.
  virtual bool ReadList(const std::u16string& path, std::string* bytes, std::u16string* problem) = 0;
  // The same list opened to be read a piece at a time; nothing, with the
  // reason in *problem, when it cannot be opened. By default ReadList reads
  // it all at once, and the reader gives it as one piece.
  virtual std::unique_ptr<ListReader> OpenList(const std::u16string& path, std::u16string* problem);

  // The absolute form of a path, relative paths taken from the current
  // directory; the path itself where the system makes none.
  virtual std::u16string FullPath(const std::u16string& path) = 0;

  // Two names in one folder that name the same file have the same key
  // (case-folded where the file system ignores case).
  virtual std::u16string PathKey(const std::u16string& name) const = 0;
  bool SamePath(const std::u16string& a, const std::u16string& b) const { return PathKey(a) == PathKey(b); }

  // The characters that end a folder in a path ("/" or "\/:"); the first is
  // the one the system writes.
  virtual std::u16string_view FolderSeparators() const = 0;
  char16_t Separator() const { return FolderSeparators().front(); }
};

}  // namespace nemivar
