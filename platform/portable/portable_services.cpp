#include "platform/portable/portable_services.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/portable/output_file.h"
#include "platform/failure.h"
#include "platform/posix/errno_failure.h"
#include "platform/text.h"
#include "resource/icon_extract.h"
#include "resource/resource_file.h"

namespace nemivar::portable {

namespace {

// Icon files are small; anything larger than this is not one we load.
constexpr std::size_t kMaxPictureFileBytes = 64u << 20;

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

// What `xdg-user-dir PICTURES` prints, without its line break; empty when it
// cannot be run.
std::string XdgPicturesFolder() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-user-dir";
  char which[] = "PICTURES";
  char* arguments[] = {program, which, nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[1024];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0 && text.size() < 8192;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
  }
  ::close(out[0]);
  while (!text.empty() && (text.back() == '\n' || text.back() == '/')) text.pop_back();
  return text;
}

// The user's pictures folder: xdg-user-dir's answer, unless it has none and
// gives the home folder itself; then ~/Pictures.
std::string UserPicturesFolder() {
  std::string home = HomeFolder();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  const std::string xdg = XdgPicturesFolder();
  if (!xdg.empty() && xdg.front() == '/' && xdg != home) return xdg;
  return (home == "/" ? "" : home) + "/Pictures";
}

// The save folder rule's facts on Linux: the pictures folder of the XDG user
// folders (made with the folders above it).
class PosixSaveFolderFacts final : public SaveFolderFacts {
 public:
  bool RefusesNewFiles(const std::u16string& folder) override { return FolderRefusesNewFiles(Utf16ToUtf8(folder)); }
  std::u16string PicturesFolder() override { return Utf8ToUtf16(UserPicturesFolder()); }
  void MakeFolder(const std::u16string& folder) override {
    std::error_code error;
    std::filesystem::create_directories(Utf16ToUtf8(folder), error);
    if (error) throw Failure(posix::FailureOfErrno(error.value()), folder);
  }
  char16_t Separator() const override { return u'/'; }
};

SaveFolderFacts& SaveFolderFactsOfLinux() {
  static PosixSaveFolderFacts facts;  // they hold nothing
  return facts;
}

}  // namespace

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
  return CreatePortableOutputFile(Utf16ToUtf8(path));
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
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return u"/";
  const std::string folder = Split(program.string()).folder;
  return Utf8ToUtf16(folder);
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
