// nemivar-cli for Linux: UTF-8 arguments and output, our own calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

  std::u16string PathKey(const std::u16string& full_path) override { return full_path; }
  std::u16string_view FolderSeparators() const override { return u"/"; }

  void WriteOut(std::u16string_view text) override { Write(stdout, text); }
  void WriteErr(std::u16string_view text) override { Write(stderr, text); }
  bool ErrIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }

 private:
  static void Write(std::FILE* stream, std::u16string_view text) {
    const std::string utf8 = Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    if (stream == stderr) std::fflush(stream);
  }

  portable::PortableCalls calls_;
  portable::PortableServices services_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  LinuxPlatform platform;
  const int status = cli::Run(arguments, platform);
  std::fflush(stdout);
  return status;
}
