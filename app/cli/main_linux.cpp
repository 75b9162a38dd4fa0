// nemivar-cli for Linux: arguments and output in UTF-8, where names that are
// not UTF-8 keep their bytes; our own calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <system_error>

#include "app/cli/cli.h"
#include "platform/portable/output_file.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/text.h"

namespace {

using namespace nemivar;

class LinuxPlatform final : public cli::Platform {
 public:
  WindowsCalls& calls() override { return calls_; }
  // (The files stay as they are while the program runs: each thread opens a
  // file once, not once per icon.)
  std::unique_ptr<WindowsCalls> NewCalls() override { return std::make_unique<portable::PortableCalls>(true); }
  // One thread per processor, at most four: each thread's calls hold a view
  // of the file being read, so memory grows with the threads, while the time
  // is mostly the file system's (creating the output files), which more
  // threads do not shorten.
  unsigned Processors() override {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count < kMostDefaultThreads ? count : kMostDefaultThreads;
  }
  static constexpr unsigned kMostDefaultThreads = 4;
  Services& services() override { return services_; }

  // The file is opened here once, and the calls read the same descriptor:
  // one open and one fstat per file. O_NONBLOCK keeps a FIFO from blocking
  // the open; the fstat then finds it no file.
  cli::FileState Probe(const std::u16string& path) override {
    probed_.reset();
    const std::string utf8 = Utf16ToUtf8(path);
    const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      const int error = errno;
      struct stat info{};
      // No right to open it: a file that is there is unreadable, one that
      // cannot even be looked at is missing, as far as this user can tell.
      if ((error == EACCES || error == EPERM) && ::stat(utf8.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) ? cli::FileState::Unreadable : cli::FileState::NotAFile;
      return cli::FileState::Missing;
    }
    auto source = resource::PosixFileSource::Adopt(fd);
    if (!source) return cli::FileState::NotAFile;
    probed_ = std::move(source).value();
    return cli::FileState::Readable;
  }

  const resource::ResourceFile* FileHeldByCalls(const std::u16string& full_path) override {
    return calls_.FileOpenedFor(Utf16ToUtf8(full_path));
  }

  // Called with the full path of the file Probe has just found readable.
  std::optional<std::u16string> ReaderPath(const std::u16string& full_path, std::u16string* problem) override {
    (void)problem;
    if (probed_) calls_.UseOpenedFile(Utf16ToUtf8(full_path), std::move(probed_));
    return full_path;
  }

  bool IsFolder(const std::u16string& path) override {
    std::error_code error;
    return std::filesystem::is_directory(Utf16ToUtf8(path), error);
  }

  std::vector<cli::FolderEntry> ListFolder(const std::u16string& folder) override {
    std::vector<cli::FolderEntry> entries;
    const std::string bytes = Utf16ToUtf8(folder);
    DIR* dir = ::opendir(bytes.c_str());
    if (dir == nullptr) return entries;
    const std::string prefix = bytes.ends_with('/') ? bytes : bytes + "/";
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat own{};
      if (::lstat((prefix + name).c_str(), &own) != 0) continue;
      cli::FolderEntry item{Utf8ToUtf16(name), cli::FolderEntry::Kind::Other};
      if (S_ISDIR(own.st_mode)) {
        item.kind = cli::FolderEntry::Kind::Folder;
      } else if (S_ISREG(own.st_mode)) {
        item.kind = cli::FolderEntry::Kind::File;
      } else if (S_ISLNK(own.st_mode)) {
        struct stat target{};
        if (::stat((prefix + name).c_str(), &target) == 0 && S_ISREG(target.st_mode))
          item.kind = cli::FolderEntry::Kind::File;
      }
      entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return entries;
  }

  bool ReadList(const std::u16string& path, std::string* bytes, std::u16string* problem) override {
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

  std::u16string FullPath(const std::u16string& path) override {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(Utf16ToUtf8(path), error);
    return error ? path : Utf8ToUtf16(full.lexically_normal().string());
  }

  std::u16string PathKey(const std::u16string& name) override { return name; }
  std::u16string_view FolderSeparators() const override { return u"/"; }

  bool WriteOut(std::u16string_view text) override {
    const std::string bytes = Utf16ToUtf8(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
    write_errno_ = errno;
    return false;
  }
  bool FlushOut() override {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    write_errno_ = errno;
    return false;
  }
  std::u16string LastWriteProblem() override {
    return Utf8ToUtf16(write_errno_ != 0 ? std::strerror(write_errno_) : "write failed");
  }
  bool WriteOutBytes(std::span<const std::byte> bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
    write_errno_ = errno;
    return false;
  }
  void WriteErr(std::u16string_view text) override {
    const std::string bytes = Utf16ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
  bool ErrIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
  std::size_t ErrColumns() override {
    struct winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
  }

 private:
  int write_errno_ = 0;
  std::unique_ptr<resource::PosixFileSource> probed_;
  portable::PortableCalls calls_;
  portable::PortableServices services_;
};

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is a failed write to report, not a
  // signal that ends the program unreported.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  // Old versions of replaced files are removed off the writers' path...
  portable::RemoveOldVersionsLater();
  LinuxPlatform platform;
  const int status = cli::Run(arguments, platform);
  // ...and are all gone before the end.
  portable::FinishOutputFiles();
  return status;
}
