// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/failure.h"
#include "platform/posix/errno_failure.h"
#include "platform/text.h"

namespace nemivar::posix {

namespace {

// Answers questions about paths with direct POSIX calls: what a path names, what a folder holds,
// which bytes a list gives, how a path reads in full. Paths arrive as UTF-16 and become UTF-8 for
// the system calls; names read back go the other way. Trouble is reported in three ways: reading a
// folder throws the Failure built here, with DeviceUnavailable for an errno outside the known
// groups, the list readers fill in a message, and the posix MakeFolders returns an errno. Between
// calls, only a PosixList keeps anything open.
Failure ListingFailure(int error, const std::u16string& folder) {
  return Failure(FailureOfErrno(error, FailureKind::DeviceUnavailable), folder);
}

// What an entry is, from the listing's type where it gives one.
void SetKind(int folder_fd, const char* name, unsigned char type, FolderEntry& entry) {
  struct stat own {};
  if (type == DT_UNKNOWN) {
    // Looks at the link itself, so that a link still reaches the DT_LNK branch below. An entry
    // that has vanished since the listing keeps the Kind::Other that ReadFolder gave it.
    if (::fstatat(folder_fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return;
    type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISREG(own.st_mode) ? DT_REG : S_ISLNK(own.st_mode) ? DT_LNK : DT_UNKNOWN;
  }
  if (type == DT_DIR) {
    entry.kind = FolderEntry::Kind::Folder;
  } else if (type == DT_REG) {
    entry.kind = FolderEntry::Kind::File;
  } else if (type == DT_LNK) {
    struct stat target {};
    // Follows the link. A dangling link stays Other; a link to a folder stays Other too and is
    // known only by link_to_folder.
    if (::fstatat(folder_fd, name, &target, 0) != 0) return;
    if (S_ISREG(target.st_mode)) entry.kind = FolderEntry::Kind::File;
    entry.link_to_folder = S_ISDIR(target.st_mode);
  }
}

}  // namespace

PosixFileSystem::OpenedFile PosixFileSystem::Open(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Kept before stat, which may overwrite errno.
    const int error = errno;
    struct stat info {};
    // stat needs no right to the file itself, only to the folders above it, so a regular file of
    // mode 000 comes back Unreadable and a folder of mode 000 NotAFile.
    if ((error == EACCES || error == EPERM) && ::stat(utf8.c_str(), &info) == 0)
      return {S_ISREG(info.st_mode) ? FileState::Unreadable : FileState::NotAFile, nullptr};
    return {FileState::Missing, nullptr};
  }
  auto source = resource::PosixFileSource::Adopt(fd);
  if (!source) return {FileState::NotAFile, nullptr};
  return {FileState::Readable, std::move(source).value()};
}

PathKind PosixFileSystem::KindOf(const std::u16string& path) {
  struct stat info {};
  if (::stat(Utf16ToUtf8(path).c_str(), &info) != 0) return PathKind::Missing;
  // Links are followed, and whatever is no folder counts as File, a device or FIFO included.
  return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

std::vector<FolderEntry> PosixFileSystem::ReadFolder(const std::u16string& folder) {
  const std::string local = Utf16ToUtf8(folder);
  struct stat info {};
  if (::stat(local.c_str(), &info) != 0) throw ListingFailure(errno, folder);
  if (!S_ISDIR(info.st_mode)) throw Failure(FailureKind::PathNotFound, folder);
  if (::access(local.c_str(), R_OK | X_OK) != 0) throw ListingFailure(errno, folder);
  DIR* dir = ::opendir(local.c_str());
  if (dir == nullptr) throw ListingFailure(errno, folder);
  // Closes the stream on the throw inside the loop as well as on the return.
  struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared each round because the calls in the loop body may leave it set.
    errno = 0;
    const dirent* found = ::readdir(dir);
    if (found == nullptr) {
      if (errno != 0) throw ListingFailure(errno, folder);
      break;
    }
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    FolderEntry entry{Utf8ToUtf16(name), FolderEntry::Kind::Other};
    entry.hidden = name[0] == '.';
    // The kind is looked up by the raw bytes of the name, relative to the open folder, so the
    // folder's path is not resolved again.
    SetKind(::dirfd(dir), name, found->d_type, entry);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Appends to `bytes` without clearing it; after a failed read the part already read stays there.
// The path "-" means standard input, so a file of that name must be given as "./-".
bool PosixFileSystem::ReadList(const std::u16string& path, std::string* bytes, std::u16string* problem) {
  const bool standard_input = path == u"-";
  const int fd = standard_input ? STDIN_FILENO : ::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = Utf8ToUtf16(std::strerror(errno));
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A signal came before any byte was read; nothing is lost by trying again.
      if (errno == EINTR) continue;
      *problem = Utf8ToUtf16(std::strerror(errno));
      ok = false;
      break;
    }
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
  if (!standard_input) ::close(fd);
  return ok;
}

namespace {

// Owns its descriptor except for standard input, which stays open for the process. A copy would
// close the same number twice, hence no copying.
class PosixList final : public ListReader {
 public:
  explicit PosixList(int fd) : fd_(fd) {}
  ~PosixList() override {
    if (fd_ != STDIN_FILENO) ::close(fd_);
  }
  PosixList(const PosixList&) = delete;
  PosixList& operator=(const PosixList&) = delete;
  // True with an empty piece is the end of the input; false is a failed read. A piece shorter than
  // kPiece is not necessarily the last, since a pipe gives what it has.
  bool Next(std::string* piece, std::u16string* problem) override {
    piece->resize(kPiece);
    for (;;) {
      const ssize_t got = ::read(fd_, piece->data(), kPiece);
      if (got >= 0) {
        piece->resize(static_cast<std::size_t>(got));
        return true;
      }
      if (errno == EINTR) continue;
      *problem = Utf8ToUtf16(std::strerror(errno));
      piece->clear();
      return false;
    }
  }

 private:
  static constexpr std::size_t kPiece = 65536;
  int fd_;
};

}  // namespace

std::unique_ptr<ListReader> PosixFileSystem::OpenList(const std::u16string& path, std::u16string* problem) {
  const bool standard_input = path == u"-";
  const int fd = standard_input ? STDIN_FILENO : ::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = Utf8ToUtf16(std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<PosixList>(fd);
}

std::u16string PosixFileSystem::FullPath(const std::u16string& path) {
  std::u16string absolute = path;
  if (absolute.empty() || absolute.front() != u'/') {
    char* here = ::getcwd(nullptr, 0);
    // "/" stands in when the current folder cannot be told, for instance after it was removed. An
    // empty path gives the current folder.
    absolute = Utf8ToUtf16(here ? here : "/") + u"/" + absolute;
    std::free(here);
  }
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  // From /home/u, "a/../b/" becomes "/home/u/a/../b/": "a" is pushed and popped again, the empty
  // part after the last '/' is dropped, and "/home/u/b" remains.
  while (start <= absolute.size()) {
    std::size_t end = absolute.find(u'/', start);
    if (end == std::u16string::npos) end = absolute.size();
    std::u16string part = absolute.substr(start, end - start);
    if (part == u"..") {
      // At the root ".." has nothing to take away: "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::u16string clean;
  for (const std::u16string& part : parts) clean += u"/" + part;
  return clean.empty() ? u"/" : clean;
}

int MakeFolders(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat found {};
  if (::stat(path.c_str(), &found) == 0) return S_ISDIR(found.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  // The folder above first (the path without its last name and the
  // separators before it); "/" and a name with none above are there.
  std::size_t end = path.find_last_not_of('/');
  if (end != std::string::npos) end = path.find_last_of('/', end);
  if (end != std::string::npos) {
    const std::size_t above = path.find_last_not_of('/', end);
    if (above != std::string::npos) {
      // Recurses until a folder is found: for "/a/b//c/" the folder above is "/a/b", made before
      // the mkdir below. An error up there ends the whole chain.
      if (const int error = MakeFolders(path.substr(0, above + 1))) return error;
    }
  }
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  // Made by another thread or process in the meantime.
  const int error = errno;
  // EEXIST alone does not prove a folder: a dangling link passes the first stat as ENOENT and then
  // makes mkdir fail this way, so the error stands unless stat now finds a folder.
  return error == EEXIST && ::stat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode) ? 0 : error;
}

}  // namespace nemivar::posix

namespace nemivar {

// An empty optional means success; otherwise it holds the system's text for the error.
std::optional<std::u16string> MakeFolders(const std::u16string& path) {
  const int error = posix::MakeFolders(Utf16ToUtf8(path));
  if (error == 0) return std::nullopt;
  return Utf8ToUtf16(std::strerror(error));
}

}  // namespace nemivar
