// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The floor for writing a batch of icon files: creates COUNT files of SIZE
// bytes (184 and 766: the icon files of Wine's shell32.dll) in a folder, each
// put in place atomically, and does nothing else. The time of the batch
// program on the same folder is measured against it (bench/files.sh).
//
//   floor-writer [--mode rename|tmpfile|exchange] [--threads N]
//                [--unlink now|end|background] [--count N] [--size N] FOLDER
//
// Modes, each file written whole before it gets its name:
//   rename    a named temporary file (O_CREAT | O_EXCL), write, close, rename
//             over the target: the way the icon files are written today.
//   tmpfile   an unnamed file (O_TMPFILE) in the folder, write, then linkat
//             gives it the target's name; fails where the target exists.
//   exchange  as tmpfile, but linked under a temporary name that then trades
//             places with the target (renameat2 RENAME_EXCHANGE); the old
//             version, now under the temporary name, is removed:
//               now         right after the exchange,
//               end         after every file is in place, over the same
//                           threads (the default),
//               background  by a child process the program does not wait for.
//             A target that is not there is simply renamed into place.
// The files are shared out over N threads (--threads, default 1).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

enum class Mode { kRename, kTmpfile, kExchange };
enum class Unlink { kNow, kEnd, kBackground };

struct Options {
  Mode mode = Mode::kTmpfile;
  Unlink unlink = Unlink::kEnd;
  unsigned threads = 1;
  unsigned count = 184;
  unsigned size = 766;
  std::string folder;
};

[[noreturn]] void Die(const std::string& what, int error = 0) {
  std::fprintf(stderr, "floor-writer: %s%s%s\n", what.c_str(), error ? ": " : "",
               error ? std::strerror(error) : "");
  std::fflush(stderr);
  std::_Exit(1);  // also from a worker thread, with the others still running
}

unsigned Number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0)
    Die("not a positive number: " + std::string(text));
  return value;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) Die("missing value after " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--mode") {
      const std::string_view mode = value();
      if (mode == "rename") options.mode = Mode::kRename;
      else if (mode == "tmpfile") options.mode = Mode::kTmpfile;
      else if (mode == "exchange") options.mode = Mode::kExchange;
      else Die("unknown mode " + std::string(mode));
    } else if (arg == "--unlink") {
      const std::string_view when = value();
      if (when == "now") options.unlink = Unlink::kNow;
      else if (when == "end") options.unlink = Unlink::kEnd;
      else if (when == "background") options.unlink = Unlink::kBackground;
      else Die("unknown --unlink " + std::string(when));
    } else if (arg == "--threads") {
      options.threads = Number(value());
    } else if (arg == "--count") {
      options.count = Number(value());
    } else if (arg == "--size") {
      options.size = Number(value());
    } else if (!arg.empty() && arg[0] == '-') {
      Die("unknown option " + std::string(arg));
    } else if (options.folder.empty()) {
      options.folder = arg;
    } else {
      Die("one folder only");
    }
  }
  if (options.folder.empty()) Die("usage: floor-writer [options] FOLDER");
  return options;
}

void WriteAll(int fd, const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Die("write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// An unnamed file in the folder holding the bytes.
int UnnamedFile(int folder, const std::vector<unsigned char>& bytes) {
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) Die("O_TMPFILE", errno);
  WriteAll(fd, bytes);
  return fd;
}

void Link(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
    Die("linkat " + name, errno);
}

struct Writer {
  const Options& options;
  int folder;
  std::mutex mutex;
  std::vector<std::string> replaced;  // old versions left for --unlink end/background

  void One(unsigned index) {
    std::vector<unsigned char> bytes(options.size);
    for (std::size_t k = 0; k < bytes.size(); ++k)
      bytes[k] = static_cast<unsigned char>((k * 131u + index * 7u) & 0xffu);
    const std::string name = "shell" + std::to_string(index) + ".ico";
    const std::string temporary =
        ".floor-" + std::to_string(::getpid()) + "-" + std::to_string(index) + ".tmp";
    switch (options.mode) {
      case Mode::kRename: {
        const int fd = ::openat(folder, temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) Die("open " + temporary, errno);
        WriteAll(fd, bytes);
        if (::close(fd) != 0) Die("close", errno);
        if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
          Die("rename " + name, errno);
        break;
      }
      case Mode::kTmpfile: {
        const int fd = UnnamedFile(folder, bytes);
        Link(fd, folder, name);
        if (::close(fd) != 0) Die("close", errno);
        break;
      }
      case Mode::kExchange: {
        const int fd = UnnamedFile(folder, bytes);
        Link(fd, folder, temporary);
        if (::close(fd) != 0) Die("close", errno);
        if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
          if (options.unlink == Unlink::kNow) {
            if (::unlinkat(folder, temporary.c_str(), 0) != 0) Die("unlink", errno);
          } else {
            const std::lock_guard lock(mutex);
            replaced.push_back(temporary);
          }
        } else if (errno == ENOENT) {
          if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0)
            Die("rename " + name, errno);
        } else {
          Die("RENAME_EXCHANGE " + name, errno);
        }
        break;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  const int folder = ::open(options.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) Die("open " + options.folder, errno);

  // Runs body(t) for t = 0 .. threads-1, each on a thread of its own.
  const auto on_threads = [&options](auto&& body) {
    if (options.threads == 1) {
      body(0u);
      return;
    }
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < options.threads; ++t) threads.emplace_back(body, t);
  };

  Writer writer{options, folder, {}, {}};
  on_threads([&writer, &options](unsigned t) {
    for (unsigned i = 1 + t; i <= options.count; i += options.threads) writer.One(i);
  });

  if (!writer.replaced.empty()) {
    if (options.unlink == Unlink::kBackground) {
      // The threads are done: the child has the only one.
      const pid_t child = ::fork();
      if (child < 0) Die("fork", errno);
      if (child > 0) return 0;
    }
    const std::vector<std::string>& names = writer.replaced;
    on_threads([&names, &options, folder](unsigned t) {
      for (std::size_t k = t; k < names.size(); k += options.threads)
        if (::unlinkat(folder, names[k].c_str(), 0) != 0) Die("unlink " + names[k], errno);
    });
  }
  ::close(folder);
  return 0;
}
