// nemivar-cli for Linux: arguments and output in UTF-8, where names that are
// not UTF-8 keep their bytes; our own calls; the POSIX file system.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "app/cli/cli.h"
#include "platform/portable/output_file.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/posix/posix_file_system.h"
#include "platform/text.h"

namespace {

using namespace nemivar;

// The probe keeps the file it opened, and the calls read that descriptor:
// one open and one fstat per file.
class ProbingFileSystem final : public posix::PosixFileSystem {
 public:
  FileState Probe(const std::u16string& path) override {
    OpenedFile opened = Open(path);
    probed = std::move(opened.source);
    return opened.state;
  }
  std::unique_ptr<resource::PosixFileSource> probed;  // the file last found Readable
};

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
  FileSystem& files() override { return files_; }

  const resource::ResourceFile* FileHeldByCalls(const std::u16string& full_path) override {
    return calls_.FileOpenedFor(Utf16ToUtf8(full_path));
  }
  // Called with the full path of the file the probe has just found readable.
  std::optional<std::u16string> ReaderPath(const std::u16string& full_path, std::u16string* problem) override {
    (void)problem;
    if (files_.probed) calls_.UseOpenedFile(Utf16ToUtf8(full_path), std::move(files_.probed));
    return full_path;
  }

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
  ProbingFileSystem files_;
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
  int status = cli::kExitSomethingFailed;
  try {
    status = cli::Run(arguments, platform);
  } catch (const std::bad_alloc&) {
    // Every output file being written is gone with the stack that held it.
    static constexpr char kOutOfMemory[] = "nemivar-cli: out of memory\n";
    std::fwrite(kOutOfMemory, 1, sizeof kOutOfMemory - 1, stderr);
  } catch (const std::system_error& error) {
    // The system refused a thread (no memory for its stack, or too many).
    std::fputs(("nemivar-cli: cannot start a thread: " + std::string(error.what()) + "\n").c_str(), stderr);
  }
  // ...and are all gone before the end.
  portable::FinishOutputFiles();
  return status;
}
