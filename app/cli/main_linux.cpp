// nemivar-cli for Linux: arguments and output in UTF-8, where names that are
// not UTF-8 keep their bytes; our own calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/cli/cli.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/text.h"

namespace {

using namespace nemivar;

class LinuxPlatform final : public cli::Platform {
 public:
  WindowsCalls& calls() override { return calls_; }
  Services& services() override { return services_; }

  cli::FileState Probe(const std::u16string& path) override {
    const std::string utf8 = Utf16ToUtf8(path);
    struct stat info{};
    if (::stat(utf8.c_str(), &info) != 0) return cli::FileState::Missing;
    if (!S_ISREG(info.st_mode)) return cli::FileState::NotAFile;
    const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cli::FileState::Unreadable;
    ::close(fd);
    return cli::FileState::Readable;
  }

  bool IsFolder(const std::u16string& path) override {
    std::error_code error;
    return std::filesystem::is_directory(Utf16ToUtf8(path), error);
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
  void WriteErr(std::u16string_view text) override {
    const std::string bytes = Utf16ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
  bool ErrIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }

 private:
  int write_errno_ = 0;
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
  LinuxPlatform platform;
  return cli::Run(arguments, platform);
}
