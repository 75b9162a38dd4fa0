// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/portable/portable_services.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/portable/output_file.h"
#include "platform/failure.h"
#include "platform/posix/errno_failure.h"
#include "platform/posix/posix_file_system.h"
#include "platform/text.h"
#include "resource/icon_extract.h"
#include "resource/resource_file.h"

namespace nemivar::portable {

namespace {

// Icon files are small; anything larger than this is not one we load.
constexpr std::size_t kMaxPictureFileBytes = 64u << 20;
// user-dirs.dirs holds a few lines; what lies past this is not read.
constexpr std::size_t kMaxUserDirsBytes = 64u << 10;

// A folder that exists and takes no new file from this user: no right to
// write, or a read-only file system. A missing folder is not one of them.
bool FolderRefusesNewFiles(const std::string& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return "/";
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Whether `path` is `folder` or lies below it (both absolute, without a
// trailing '/').
bool IsInFolder(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0 && text.size() < kMaxUserDirsBytes;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The save folder rule's facts on Linux: installed under the prefix of the
// build, under /usr or /opt, or in the bin folder of an installed tree; the
// pictures folder of the XDG user folders (made with the folders above it).
class PosixSaveFolderFacts final : public SaveFolderFacts {
 public:
  bool IsInstalled(const std::u16string& program_folder) override {
    return IsInstalledProgramFolder(Utf16ToUtf8(program_folder), NEMIVAR_INSTALL_FULL_BINDIR);
  }
  bool RefusesNewFiles(const std::u16string& folder) override { return FolderRefusesNewFiles(Utf16ToUtf8(folder)); }
  std::u16string PicturesFolder() override { return Utf8ToUtf16(UserPicturesFolder()); }
  void MakeFolder(const std::u16string& folder) override {
    if (const int error = posix::MakeFolders(Utf16ToUtf8(folder))) throw Failure(posix::FailureOfErrno(error), folder);
  }
  char16_t Separator() const override { return u'/'; }
};

SaveFolderFacts& SaveFolderFactsOfLinux() {
  static PosixSaveFolderFacts facts;  // they hold nothing
  return facts;
}

}  // namespace

bool IsInstalledProgramFolder(const std::string& folder, const std::string& install_bindir) {
  const std::string program = WithoutTrailingSlashes(folder);
  for (const std::string_view system : {"/usr", "/opt"})
    if (IsInFolder(program, system)) return true;
  if (!install_bindir.empty() && install_bindir.front() == '/' && program == WithoutTrailingSlashes(install_bindir))
    return true;
  // An installed tree elsewhere (cmake --install --prefix P, a package
  // unpacked under another root): P/bin beside P/share/doc/nemivar/copyright.
  const SplitPath parts = Split(program);
  return parts.name == "bin" && IsFile(parts.folder + (parts.folder == "/" ? "" : "/") + "share/doc/nemivar/copyright");
}

std::string PicturesFolderOfUserDirs(std::string_view text, std::string_view home) {
  constexpr std::string_view kKey = "XDG_PICTURES_DIR";
  std::string found;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const auto skip_blanks = [&line] {
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skip_blanks();
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    skip_blanks();
    if (!line.starts_with('=')) continue;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);
    std::string value;
    if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
      value = home;
      line.remove_prefix(5);
    } else if (!line.starts_with('/')) {
      continue;  // neither $HOME nor an absolute path: not a folder
    }
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') {
        closed = true;
        break;
      }
      if (line[i] == '\\' && i + 1 < line.size()) ++i;  // \" and \\ stand for the character
      value += line[i];
    }
    if (!closed) continue;
    found = WithoutTrailingSlashes(value);  // a later line wins, as in the shell
  }
  return found;
}

std::string UserPicturesFolder() {
  const std::string home = WithoutTrailingSlashes(HomeFolder());
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_folder =
      config != nullptr && config[0] == '/' ? std::string(config) : (home == "/" ? "" : home) + "/.config";
  const std::string pictures = PicturesFolderOfUserDirs(ReadSmallFile(config_folder + "/user-dirs.dirs"), home);
  // The home folder itself is what user-dirs gives for "no such folder".
  if (!pictures.empty() && pictures.front() == '/' && pictures != home) return pictures;
  return (home == "/" ? "" : home) + "/Pictures";
}

std::u16string MessageAsLine(const std::u16string& text) {
  std::u16string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    line += (c == u'\r' || c == u'\n') ? u' ' : c;
  }
  return line;
}

PortableServices::PortableServices() : save_folder_(SaveFolderFactsOfLinux()) {}
PortableServices::~PortableServices() = default;

void PortableServices::ShowMessage(const std::u16string& text, std::int32_t style,
                                   const std::u16string& title) {
  if (sink_) {
    sink_(text, style, title);
    return;
  }
  const std::string line = Utf16ToUtf8(MessageAsLine(text)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<OutputFile> PortableServices::CreateOutputFile(const std::u16string& path) {
  // The batch program writes many new names, and the window's save most
  // often one: the target is looked at only when its name is taken.
  return CreatePortableOutputFile(Utf16ToUtf8(path), Expect::NewFile);
}

std::u16string PortableServices::FindNormalFile(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  const SplitPath parts = Split(utf8);
  if (parts.name.empty() || parts.name.front() == '.') return {};
  struct stat info{};
  if (::stat(utf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return Utf8ToUtf16(parts.name);
}

bool PortableServices::EntryExists(const std::u16string& path) {
  struct stat info {};
  if (::lstat(Utf16ToUtf8(path).c_str(), &info) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

void PortableServices::RemoveFile(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  if (::unlink(utf8.c_str()) == 0) return;
  if (errno == ENOENT) throw Failure(FailureKind::FileNotFound);
  throw Failure(posix::FailureOfErrno(errno));
}

void PortableServices::SetCurrentFolder(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  if (::chdir(utf8.c_str()) == 0) return;
  throw Failure(posix::FailureOfErrno(errno, FailureKind::PathNotFound));
}

std::u16string PortableServices::ProgramFolder() {
  std::string program(256, '\0');
  for (;;) {
    const ssize_t size = ::readlink("/proc/self/exe", program.data(), program.size());
    if (size < 0) return u"/";
    if (static_cast<std::size_t>(size) < program.size()) {
      program.resize(static_cast<std::size_t>(size));
      break;
    }
    program.resize(program.size() * 2);
  }
  return Utf8ToUtf16(Split(program).folder);
}

std::u16string PortableServices::SaveFolder() { return save_folder_.SaveFolder(ProgramFolder()); }

PictureRef PortableServices::LoadPicture(const std::u16string& path) {
  auto file = resource::ResourceFile::OpenPath(Utf16ToUtf8(path));
  if (!file || file->source().size() > kMaxPictureFileBytes) throw Failure(FailureKind::BadPicture);
  auto icon = resource::DecodeIcon(*file, 0);
  if (!icon) throw Failure(FailureKind::BadPicture);
  return std::make_shared<IconPicture>(std::move(icon).value());
}

}  // namespace nemivar::portable
