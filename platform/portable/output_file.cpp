#include "platform/portable/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>  // renameat2

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/posix/errno_failure.h"

namespace nemivar::portable {

using posix::FailureOfErrno;

OutputFileTestHooks& OutputFileHooks() {
  static OutputFileTestHooks hooks;
  return hooks;
}

namespace {

// --- The named temporary files, removed when a signal ends the program ----

// The named temporary files of the process at this moment: one per file
// being written (several threads can write at once) and one per old version
// waiting to be removed. Each slot is claimed, filled and then marked; the
// handler reads only marked slots, so it never sees a path half-made.
constexpr std::size_t kMarks = 64;
constexpr std::size_t kMarkPathBytes = 4096;
enum MarkState : int { kFree = 0, kFilling = 1, kMarked = 2 };
std::atomic<int> g_mark_state[kMarks];
char g_mark_path[kMarks][kMarkPathBytes];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the marks");

extern "C" void RemoveTemporariesAndDie(int signal) {
  for (std::size_t k = 0; k < kMarks; ++k)
    if (g_mark_state[k].load() == kMarked) ::unlink(g_mark_path[k]);
  // SA_RESETHAND has put back the default action: the signal, delivered
  // again once this handler returns, ends the program as it would have.
  ::raise(signal);
}

// Once per process, for the signals that still have their default action (a
// program that ignores SIGHUP, or handles SIGINT itself, keeps its own).
void InstallSignalCleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&cleanup.sa_mask);
      cleanup.sa_flags = SA_RESETHAND;
      ::sigaction(signal, &cleanup, nullptr);
    }
  });
}

std::mutex g_marks_mutex;
std::condition_variable g_mark_freed;

// A mark for `path`, made before the name is, so no moment passes in which
// it exists unmarked; -1 for a path too long to hold (left to the
// destructor). Waits while every slot is taken: each is given back soon,
// by the writer that holds it or by the remover of old versions.
int MarkTemporary(const std::string& path) {
  InstallSignalCleanup();
  if (path.size() >= kMarkPathBytes) return -1;
  std::unique_lock<std::mutex> lock(g_marks_mutex);
  for (;;) {
    for (std::size_t k = 0; k < kMarks; ++k) {
      int expected = kFree;
      if (!g_mark_state[k].compare_exchange_strong(expected, kFilling)) continue;
      std::memcpy(g_mark_path[k], path.c_str(), path.size() + 1);
      g_mark_state[k].store(kMarked);
      return static_cast<int>(k);
    }
    g_mark_freed.wait(lock);
  }
}
void UnmarkTemporary(int mark) {
  if (mark < 0) return;
  {
    std::lock_guard<std::mutex> lock(g_marks_mutex);
    g_mark_state[mark].store(kFree);
  }
  g_mark_freed.notify_one();
}

// --- Old versions, removed off the writer's path ----------------------------

// Removes the old version that a trade of names put at `old`. A folder made
// at the target's name just before the trade (which a rename would have
// refused) is not removed but traded back: the folder keeps its name.
void RemoveOldVersion(const std::string& old, const std::string& target) {
  if (::unlink(old.c_str()) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) ::unlink(old.c_str());
}

// A replaced file's old version, under the temporary name it was traded to,
// is removed by one thread of its own while the writers go on: removing a
// file costs more than making one (the file system gives back its blocks),
// and nothing waits for it but the end of the program.
class OldVersionRemover {
 public:
  ~OldVersionRemover() { Finish(); }

  void Add(std::string path, std::string target, int mark) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(Item{std::move(path), std::move(target), mark});
      if (!worker_.joinable()) {
        stopping_ = false;
        worker_ = std::thread([this] { Work(); });
      }
    }
    wake_.notify_one();
  }

  // Every old version queued so far is removed when this returns.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!worker_.joinable()) return;
      stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }

 private:
  struct Item {
    std::string path, target;
    int mark;
  };

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left
      Item item = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      RemoveOldVersion(item.path, item.target);
      UnmarkTemporary(item.mark);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::thread worker_;
  bool stopping_ = false;
};

std::atomic<bool> g_remove_later{false};

OldVersionRemover& Remover() {
  static OldVersionRemover remover;
  return remover;
}

// --- Paths ---------------------------------------------------------------

}  // namespace

SplitPath Split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

std::string TemporaryName(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  static const std::string process = std::to_string(::getpid());
  return folder + "/.nemivar-" + process + "-" + std::to_string(counter++) + ".tmp";
}

void WriteAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw Failure(FailureOfErrno(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

// An unnamed file (O_TMPFILE) given a name: through /proc, or where /proc is
// missing through the descriptor itself (which needs a privilege).
bool LinkUnnamed(int fd, const std::string& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The errors of O_TMPFILE that mean "this file system (or kernel) makes no
// unnamed files", as opposed to a folder that is missing or not writable.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The bytes are gathered and written in one go at Commit: one system call
// per file instead of one per piece, and nothing reaches a file written in
// place before the whole content is there. There is no fsync: a save is a
// convenience copy of an icon, and the rename alone already keeps the old
// file whole when anything fails.
class PortableOutputFile final : public OutputFile {
 public:
  explicit PortableOutputFile(const std::string& target) : target_(target) {
    try {
      Open();
    } catch (...) {
      Discard();  // the destructor does not run for a constructor that throws
      throw;
    }
  }

  ~PortableOutputFile() override { Discard(); }

  void Write(std::span<const std::byte> bytes) override {
    if (fd_ < 0) throw Failure(FailureKind::FileAccess);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }

  void Commit() override {
    if (fd_ < 0) throw Failure(FailureKind::FileAccess);
    WriteAll(fd_, pending_);
    if (mode_ == Mode::InPlace) return FinishInPlace();
    const OutputFileTestHooks& hooks = OutputFileHooks();
    if (hooks.before_naming) hooks.before_naming();
    if (mode_ == Mode::Unnamed) {
      // A new target is the file's first and only name: nothing is named
      // before the end. An existing one (or one made meanwhile) is replaced
      // through a temporary name.
      if (!existing_) {
        if (LinkUnnamed(fd_, target_)) return Close();
        if (errno == EEXIST) NameUnnamed();
        else NameByCopy();
      } else {
        NameUnnamed();
      }
    }
    Close();
    if (hooks.before_rename) hooks.before_rename();
    if (existing_ && Exchange()) return;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw Failure(FailureOfErrno(errno));
    UnmarkTemporary(std::exchange(mark_, -1));
    temporary_.clear();
  }

 private:
  enum class Mode { Unnamed, Named, InPlace };

  void Open() {
    const SplitPath parts = Split(target_);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") throw Failure(FailureKind::FileAccess);
    if (!LookAtTarget()) return;  // opened in place
    if (!OpenNew()) {
      // The folder takes no new file: a target that exists is written in
      // place, as the plain writer would; a new one cannot be made.
      if (!existing_) throw Failure(FailureOfErrno(errno));
      OpenInPlace(0);
      return;
    }
    if (existing_ && !KeepOwnerAndMode()) {
      Discard();
      OpenInPlace(0);
    }
  }

  // Follows a symbolic link and checks an existing target. False when the
  // target is opened in place already.
  bool LookAtTarget() {
    struct stat status {};
    if (::lstat(target_.c_str(), &status) != 0) {
      if (errno != ENOENT) throw Failure(FailureOfErrno(errno));
      return true;
    }
    if (S_ISLNK(status.st_mode)) {
      char* resolved = ::realpath(target_.c_str(), nullptr);
      if (resolved == nullptr) {
        // A link to nothing (yet): the plain writer makes the file it names.
        OpenInPlace(O_CREAT);
        return false;
      }
      target_ = resolved;
      std::free(resolved);
      if (::lstat(target_.c_str(), &status) != 0) throw Failure(FailureOfErrno(errno));
    }
    if (S_ISDIR(status.st_mode)) throw Failure(FailureKind::FileAccess);  // a folder of that name
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) throw Failure(FailureOfErrno(errno));
    existing_ = status;
    // Hard links and special files are written through, never replaced.
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1) {
      OpenInPlace(0);
      return false;
    }
    return true;
  }

  // A new file in the target's folder; false (errno set) when the folder
  // takes none.
  bool OpenNew() {
    const std::string folder = Split(target_).folder;
    if (!OutputFileHooks().without_unnamed_files) {
      fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        mode_ = Mode::Unnamed;
        return true;
      }
      if (!NoUnnamedFiles(errno)) return Refused(errno);
    }
    return OpenNamed(folder);
  }

  bool OpenNamed(const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = TemporaryName(folder);
      mark_ = MarkTemporary(candidate);
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        mode_ = Mode::Named;
        temporary_ = std::move(candidate);
        return true;
      }
      const int error = errno;
      UnmarkTemporary(std::exchange(mark_, -1));
      if (error != EEXIST) return Refused(error);
    }
    throw Failure(FailureKind::FileAccess);
  }

  // No right to make a file in the folder is an answer; anything else fails.
  static bool Refused(int error) {
    if (error != EACCES && error != EPERM && error != EROFS) throw Failure(FailureOfErrno(error));
    errno = error;
    return false;
  }

  // The replacement gets the old file's permission bits, owner and group;
  // false when the owner or group cannot be given (another user's file that
  // this user may write).
  bool KeepOwnerAndMode() {
    const struct stat& old = *existing_;
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd_, old.st_uid, old.st_gid) != 0)
      return false;
    return ::fchmod(fd_, old.st_mode & 0777) == 0;
  }

  void NameUnnamed() {
    const std::string folder = Split(target_).folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = TemporaryName(folder);
      mark_ = MarkTemporary(candidate);
      if (LinkUnnamed(fd_, candidate)) {
        temporary_ = std::move(candidate);
        return;
      }
      const int error = errno;
      UnmarkTemporary(std::exchange(mark_, -1));
      if (error != EEXIST) return NameByCopy();
    }
    throw Failure(FailureKind::FileAccess);
  }

  // Where an unnamed file cannot be given a name (no /proc), the bytes go
  // into a named temporary file instead.
  void NameByCopy() {
    const int unnamed = std::exchange(fd_, -1);
    ::close(unnamed);
    if (!OpenNamed(Split(target_).folder)) throw Failure(FailureOfErrno(errno));
    if (existing_ && !KeepOwnerAndMode()) throw Failure(FailureKind::PermissionDenied);
    WriteAll(fd_, pending_);
  }

  void OpenInPlace(int flags) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
    if (fd_ < 0) throw Failure(FailureOfErrno(errno));
    mode_ = Mode::InPlace;
  }

  // The new bytes are over the old ones; an old file that was longer loses
  // its tail.
  void FinishInPlace() {
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) &&
        ::ftruncate(fd_, static_cast<off_t>(pending_.size())) != 0)
      throw Failure(FailureOfErrno(errno));
    Close();
  }

  void Close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) throw Failure(FailureOfErrno(errno));
  }

  // The new file trades names with the old one in one step: the target is
  // the new file, the temporary name the old version, which is removed at
  // once or, for a program that writes many files, by the remover later. A rename over the old file would do the same, but
  // ext4 then writes the new file's blocks out and gives the old file's back
  // before the rename returns, which costs about three times the whole
  // save. False (nothing changed) where the file system cannot trade names
  // or the target has gone meanwhile: the rename does it then.
  bool Exchange() {
    if (OutputFileHooks().without_exchange) return false;
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno == EINVAL || errno == ENOSYS || errno == ENOENT || errno == EOPNOTSUPP) return false;
      throw Failure(FailureOfErrno(errno));
    }
    if (g_remove_later.load()) {
      Remover().Add(std::exchange(temporary_, std::string()), target_, std::exchange(mark_, -1));
    } else {
      RemoveOldVersion(std::exchange(temporary_, std::string()), target_);
      UnmarkTemporary(std::exchange(mark_, -1));
    }
    return true;
  }

  // Whatever was made and not committed goes.
  void Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) {
      ::unlink(temporary_.c_str());
      temporary_.clear();
    }
    UnmarkTemporary(std::exchange(mark_, -1));
  }

  std::string target_;
  std::optional<struct stat> existing_;
  Mode mode_ = Mode::InPlace;
  int fd_ = -1;
  std::string temporary_;  // the named temporary file, while it exists
  int mark_ = -1;          // its mark for the signal handler
  std::vector<std::byte> pending_;
};

}  // namespace

std::unique_ptr<OutputFile> CreatePortableOutputFile(const std::string& target) {
  return std::make_unique<PortableOutputFile>(target);
}

void RemoveOldVersionsLater(bool later) { g_remove_later.store(later); }

void FinishOutputFiles() { Remover().Finish(); }

}  // namespace nemivar::portable
