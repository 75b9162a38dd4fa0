// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-cli for Linux: arguments and output in UTF-8, where names that are
// not UTF-8 keep their bytes; our own calls; the POSIX file system.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/cli/cli.h"
#include "app/cli/sha256.h"
#include "app/cli/options.h"
#include "engine/icon_theme.h"
#include "platform/portable/output_file.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/posix/confinement.h"
#include "platform/posix/posix_file_system.h"
#include "platform/text.h"
#include "resource/icon_extract.h"

namespace {

using namespace nemivar;

// The probe keeps the file it opened, and the calls read that descriptor:
// one open and one fstat per file. An input read ahead is the probe's in
// its turn.
class ProbingFileSystem final : public posix::PosixFileSystem {
 public:
  FileState Probe(const std::u16string& path) override {
    OpenedFile opened = Open(path);
    probed = std::move(opened.source);
    read.reset();
    return opened.state;
  }
  // The file last found Readable: opened by the probe, or read ahead.
  std::unique_ptr<resource::PosixFileSource> probed;
  std::optional<cli::ReadInput> read;
};

// What was read ahead of the file the calls hold: each stored icon and
// group taken once, where the calls still hold that file.
class ReadOfHeldFile {
 public:
  void Keep(std::string path, const resource::ResourceFile* held, cli::ReadInput& read) {
    path_ = std::move(path);
    held_ = held;
    kind_ = read.kind;
    icons_ = std::move(read.icons);
    groups_ = std::move(read.groups);
  }
  void Clear() { *this = ReadOfHeldFile(); }
  std::optional<resource::Result<resource::StoredIcon>> Icon(const portable::PortableCalls& calls,
                                                             const resource::ResourceFile& file, std::int32_t index) {
    return Holds(calls, file) ? TakeFrom(icons_, index) : std::nullopt;
  }
  std::optional<resource::Result<resource::IconGroup>> Group(const portable::PortableCalls& calls,
                                                             const resource::ResourceFile& file,
                                                             resource::GroupKind kind, std::uint32_t index) {
    return Holds(calls, file) && kind == kind_ ? TakeFrom(groups_, index) : std::nullopt;
  }

 private:
  // (A file the calls open in place of it may take its place in memory.)
  bool Holds(const portable::PortableCalls& calls, const resource::ResourceFile& file) const {
    return held_ != nullptr && held_ == &file && calls.FileOpenedFor(path_) == held_;
  }
  template <typename Key, typename Value>
  static std::optional<Value> TakeFrom(std::map<Key, Value>& read, Key key) {
    const auto found = read.find(key);
    if (found == read.end()) return std::nullopt;
    std::optional<Value> taken(std::move(found->second));
    read.erase(found);
    return taken;
  }

  std::string path_;
  const resource::ResourceFile* held_ = nullptr;
  resource::GroupKind kind_ = resource::GroupKind::Icon;
  std::map<std::int32_t, resource::Result<resource::StoredIcon>> icons_;
  std::map<std::uint32_t, resource::Result<resource::IconGroup>> groups_;
};

class LinuxPlatform final : public cli::Platform {
 public:
  WindowsCalls& calls() override { return calls_; }
  // (The threads read no file: IconTaker hands them what the probe's file
  // holds.)
  std::unique_ptr<WindowsCalls> NewCalls() override { return std::make_unique<portable::PortableCalls>(true); }
  // One thread per processor, at most four: with the inputs read ahead, what
  // is left of the time is mostly the file system's (each output file is
  // named in the one folder, under that folder's lock), which more threads
  // do not shorten: 8 and 15 threads measured no faster than 4, for more
  // processor time.
  unsigned Processors() override {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count < kMostDefaultThreads ? count : kMostDefaultThreads;
  }
  static constexpr unsigned kMostDefaultThreads = 4;
  Services& services() override { return services_; }
  FileSystem& files() override { return files_; }

  // The stored image read here from the file the probe opened; the thread
  // that draws only decodes it. (Every calls object of this platform, its
  // own and each thread's, is a PortableCalls.)
  std::function<Handle(WindowsCalls& calls)> IconTaker(Handle instance, const std::u16string& reader_path,
                                                      std::int32_t index) override {
    const resource::ResourceFile* file = calls_.FileOpenedFor(Utf16ToUtf8(reader_path));
    if (file == nullptr) return cli::Platform::IconTaker(instance, reader_path, index);
    std::optional<resource::Result<resource::StoredIcon>> read = read_.Icon(calls_, *file, index);
    auto stored = read ? std::move(*read) : resource::ReadStoredIcon(*file, index);
    if (!stored) return [](WindowsCalls&) { return Handle{0}; };
    return [stored = std::make_shared<const resource::StoredIcon>(std::move(stored).value())](WindowsCalls& calls) {
      auto decoded = resource::DecodeStoredIcon(*stored);
      return decoded ? static_cast<portable::PortableCalls&>(calls).CreateIconFromDecoded(std::move(decoded).value())
                     : Handle{0};
    };
  }
  const resource::ResourceFile* FileHeldByCalls(const std::u16string& full_path) override {
    return calls_.FileOpenedFor(Utf16ToUtf8(full_path));
  }
  resource::Result<resource::IconGroup> ReadGroup(const resource::ResourceFile& file, resource::GroupKind kind,
                                                  std::uint32_t index) override {
    if (auto read = read_.Group(calls_, file, kind, index)) return std::move(*read);
    return cli::Platform::ReadGroup(file, kind, index);
  }
  // Called with the full path of the file the probe has just found readable.
  std::optional<std::u16string> ReaderPath(const std::u16string& full_path, std::u16string* problem) override {
    (void)problem;
    read_.Clear();
    const std::string path = Utf16ToUtf8(full_path);
    if (files_.read && files_.read->file) {
      calls_.UseOpenedFile(path, std::move(*files_.read->file));
      read_.Keep(path, calls_.FileOpenedFor(path), *files_.read);
    } else if (files_.probed) {
      calls_.UseOpenedFile(path, std::move(files_.probed));
    }
    files_.read.reset();
    return full_path;
  }

  // Inputs read ahead on the reading threads: opened as the probe opens
  // them, with their resources read.
  bool WritesHeldPiecesAtOnce() const override { return true; }

  std::function<cli::ReadInput(const std::u16string& file)> InputOpener() override {
    return [](const std::u16string& file) {
      posix::PosixFileSystem::OpenedFile opened = posix::PosixFileSystem::Open(file);
      cli::ReadInput read;
      read.state = opened.state;
      if (opened.source) read.file = resource::ResourceFile::Open(std::move(opened.source));
      return read;
    };
  }
  void UseReadInput(cli::ReadInput read) override {
    files_.probed.reset();
    files_.read = std::move(read);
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
  ReadOfHeldFile read_;
};

// The folder that a run writes into: --output-dir, the folder of -o's file
// (after symbolic links), else the current folder; nothing for --list, -o -
// and a folder that does not exist (which the run then reports).
std::optional<std::string> WriteFolderOf(const cli::Options& options) {
  if (options.list) return std::nullopt;
  std::string folder = ".";
  if (options.output_file) {
    if (*options.output_file == u"-") return std::nullopt;
    std::string named = Utf16ToUtf8(*options.output_file);
    if (char* resolved = ::realpath(named.c_str(), nullptr)) {
      named = resolved;
      std::free(resolved);
    }
    folder = portable::Split(named).folder;
  } else if (options.output_dir) {
    folder = Utf16ToUtf8(*options.output_dir);
  }
  if (::access(folder.c_str(), F_OK) != 0) return std::nullopt;
  return folder;
}

// --sandbox: once the options are read, the run may read any file but make,
// write and remove files only in its output folder, and opens no socket and
// starts no program. False (said on standard error) when the confinement
// cannot be put in place: the run must not go on.
bool ConfineForSandbox(const std::vector<std::u16string>& arguments) {
  std::u16string problem;
  const std::optional<cli::Options> options = cli::ParseOptions(arguments, &problem);
  // Wrong usage, --help and --version read no file: Run answers them.
  if (!options || !options->sandbox || options->help || options->version) return true;
  posix::ConfinementRules rules;
  rules.open_files = true;
  rules.threads = true;
  if (options->format == cli::Format::Hicolor && !options->list) {
    // The theme's folder is made now, its size folders later, within it.
    // A folder that cannot be made is reported by the run.
    if (options->output_dir) (void)MakeFolders(*options->output_dir);
    rules.make_folders = true;
  }
  if (const auto folder = WriteFolderOf(*options)) rules.write_folders.push_back(*folder);
  // The hash library is mapped before the confinement, which may forbid it.
  if (options->json || options->name_rule == cli::NameRule::Hash) {
    try {
      cli::LoadSha256();
    } catch (const std::exception&) {
      // Said by the run at its first digest.
    }
  }
  try {
    const posix::Confinement confinement = posix::Confine(rules);
    if (!confinement.landlock && !confinement.by_caller) {
      std::fputs("nemivar-cli: --sandbox: this kernel has no Landlock: files are not held to the output folder\n",
                 stderr);
    }
  } catch (const posix::ConfinementError& failure) {
    std::fprintf(stderr, "nemivar-cli: --sandbox: %s\n", failure.what());
    return false;
  }
  return true;
}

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
  if (!ConfineForSandbox(arguments)) return cli::kExitSomethingFailed;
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
