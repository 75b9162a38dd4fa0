// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/portable/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>  // renameat2

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/portable/output_file_test_hooks.h"
#include "platform/posix/errno_failure.h"
#include "resource/posix/io_vector.h"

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
// being removed. A slot is claimed first; its path is filled, marked and the
// name made inside a naming section (below). The handler reads only marked
// slots, once no section is open and none can open, so it never sees a path
// half-made nor misses a name about to be made.
constexpr std::size_t kMarks = 64;
constexpr std::size_t kMarkPathBytes = 4096;
enum MarkState : int { kFree = 0, kClaimed = 1, kMarked = 2 };
std::atomic<int> g_mark_state[kMarks];
char g_mark_path[kMarks][kMarkPathBytes];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the marks");

// The threads inside a naming section, and whether a handler has begun to
// remove the temporaries (no section opens after that).
std::atomic<int> g_naming{0};
std::atomic<bool> g_dying{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

// How long a handler waits for the sections to close: a name is made in one
// system call, so this is only a bound for a file system that hangs.
constexpr int kSectionWaitMilliseconds = 2000;

sigset_t CleanupSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

extern "C" void RemoveTemporariesAndDie(int signal) {
  g_dying.store(true);
  // The threads that are making a name finish it (they have the signals
  // blocked, so this thread is none of them); poll is async-signal-safe.
  for (int waited = 0; g_naming.load() != 0 && waited < kSectionWaitMilliseconds; ++waited) ::poll(nullptr, 0, 1);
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
      cleanup.sa_mask = CleanupSignals();
      cleanup.sa_flags = SA_RESETHAND;
      ::sigaction(signal, &cleanup, nullptr);
    }
  });
}

// The span in which a thread fills its mark and makes the temporary name:
// the cleanup signals are blocked on this thread, and a handler running on
// another one waits until the section is closed. A thread that would open a
// section after a handler has begun waits for the end instead. Nothing in a
// section takes a lock or allocates, so a handler that interrupted a thread
// holding one cannot keep a section from closing.
class NamingSection {
 public:
  NamingSection() {
    const sigset_t signals = CleanupSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &kept_);
    g_naming.fetch_add(1);
    if (g_dying.load()) {
      g_naming.fetch_sub(1);
      for (;;) ::pause();  // the handler ends the program
    }
  }
  ~NamingSection() {
    g_naming.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &kept_, nullptr);
  }
  NamingSection(const NamingSection&) = delete;
  NamingSection& operator=(const NamingSection&) = delete;

 private:
  sigset_t kept_;
};

std::mutex g_marks_mutex;
std::condition_variable g_mark_freed;

// A free slot for a temporary's path, or -1 for a path too long to hold
// (left to the destructor). Waits while every slot is taken: each is given
// back soon, by the writer that holds it or by the remover of old versions.
int ClaimMark(const std::string& path) {
  InstallSignalCleanup();
  if (path.size() >= kMarkPathBytes) return -1;
  std::unique_lock<std::mutex> lock(g_marks_mutex);
  for (;;) {
    for (std::size_t k = 0; k < kMarks; ++k) {
      int expected = kFree;
      if (g_mark_state[k].compare_exchange_strong(expected, kClaimed)) return static_cast<int>(k);
    }
    g_mark_freed.wait(lock);
  }
}
// Inside a naming section: the handler removes `path` from now on.
void FillMark(int mark, const std::string& path) {
  if (mark < 0) return;
  std::memcpy(g_mark_path[mark], path.c_str(), path.size() + 1);
  g_mark_state[mark].store(kMarked);
}
void UnmarkTemporary(int mark) {
  if (mark < 0) return;
  {
    std::lock_guard<std::mutex> lock(g_marks_mutex);
    g_mark_state[mark].store(kFree);
  }
  g_mark_freed.notify_one();
}

// --- Old versions, removed at once ----------------------------------------

// Removes the old version that a trade of names put at `old`. A folder made
// at the target's name just before the trade (which a rename would have
// refused) is not removed but traded back: the folder keeps its name.
void RemoveOldVersion(const std::string& old, const std::string& target) {
  if (::unlink(old.c_str()) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) ::unlink(old.c_str());
}

// A helper thread that removes one replaced file's old version at a time,
// so that a writer can go on to its next file: removing a file costs more
// than making one (the file system gives back its blocks). It holds at most
// one old version; a writer that finds it busy removes its own, so old
// versions never wait in a queue (a SIGKILL leaves at most one per thread).
class OldVersionRemover {
 public:
  ~OldVersionRemover() { Finish(); }

  // False when the helper is busy: the caller removes the old version.
  bool TryTake(std::string& path, const std::string& target, int mark) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (item_) return false;
      item_ = Item{std::move(path), target, mark};
      if (!worker_.joinable()) {
        stopping_ = false;
        worker_ = std::thread([this] { Work(); });
      }
    }
    wake_.notify_one();
    return true;
  }

  // The old version taken last is removed when this returns.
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
      wake_.wait(lock, [this] { return stopping_ || item_; });
      if (!item_) return;  // stopping, and nothing left
      const Item item = *item_;
      lock.unlock();
      RemoveOldVersion(item.path, item.target);
      UnmarkTemporary(item.mark);
      lock.lock();
      item_.reset();  // free only now: the removal is done
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Item> item_;
  std::thread worker_;
  bool stopping_ = false;
};

std::atomic<bool> g_remove_later{false};

OldVersionRemover& Remover() {
  static OldVersionRemover remover;
  return remover;
}

// --- Temporaries of programs that have ended -------------------------------

// The process id in a temporary's name ".nemivar-PID-N.tmp"; 0 for any other
// name.
pid_t ProcessOfTemporaryName(std::string_view name) {
  constexpr std::string_view kFront = ".nemivar-", kBack = ".tmp";
  if (!name.starts_with(kFront) || !name.ends_with(kBack)) return 0;
  name = name.substr(kFront.size(), name.size() - kFront.size() - kBack.size());
  const auto hyphen = name.find('-');
  if (hyphen == std::string_view::npos || hyphen == 0 || hyphen > 9 || hyphen + 1 == name.size()) return 0;
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(name.substr(0, hyphen)) || !digits(name.substr(hyphen + 1))) return 0;
  pid_t process = 0;
  for (const char c : name.substr(0, hyphen)) process = process * 10 + (c - '0');
  return process;
}

// A folder larger than this, as the system gives a folder's size (about
// 30,000 names on ext4, 50,000 on tmpfs), is listed only by a process that
// has written kFilesBeforeLargeSweep files into it: a program started once
// for each file of a large folder would otherwise list the whole folder for
// every one of them.
constexpr std::uint64_t kLargestFolderSweptAtOnce = std::uint64_t{1} << 20;
constexpr unsigned kFilesBeforeLargeSweep = 64;

// Removes the temporaries in `folder` that a program which has ended left
// (a SIGKILL, a crash): this user's regular files of the temporary pattern
// whose process id names no process. Once per folder and process, at its
// first file there (at its kFilesBeforeLargeSweep-th in a large folder).
void RemoveTemporariesOfEndedPrograms(const std::string& folder) {
  struct Sweep {
    unsigned files = 0;
    bool large = false;
    bool done = false;
  };
  static std::mutex mutex;
  static std::map<std::string, Sweep> sweeps;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto [found, first] = sweeps.try_emplace(folder);
    Sweep& sweep = found->second;
    if (sweep.done) return;
    if (first) {
      const std::uint64_t largest = OutputFileHooks().largest_folder_swept_at_once.value_or(kLargestFolderSweptAtOnce);
      struct stat status {};
      sweep.large = ::stat(folder.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) > largest;
    }
    if (sweep.large && ++sweep.files < kFilesBeforeLargeSweep) return;
    sweep.done = true;
  }
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  DIR* entries = ::fdopendir(folder_fd);
  if (entries == nullptr) {
    ::close(folder_fd);
    return;
  }
  const pid_t self = ::getpid();
  std::vector<std::string> ended;
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t process = ProcessOfTemporaryName(entry->d_name);
    if (process <= 0 || process == self) continue;
    if (::kill(process, 0) == 0 || errno != ESRCH) continue;  // alive, or another user's
    struct stat status {};
    if (::fstatat(folder_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
    ended.emplace_back(entry->d_name);
  }
  for (const std::string& name : ended) ::unlinkat(folder_fd, name.c_str(), 0);
  ::closedir(entries);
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
  // The id of this process, also in a child forked after the first name.
  return folder + "/.nemivar-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

using Pieces = std::span<const std::span<const std::byte>>;

// Writes all of the pieces, one after the other, from `offset` on (at the
// current position where it is negative): one writev (pwritev) for up to
// IOV_MAX pieces, more where the system writes less. 0, or the errno of
// the failure.
int WritePieces(int fd, Pieces pieces, off_t offset) {
  for (resource::IoVector<const std::byte> vector(pieces); !vector.done();) {
    const std::span<const ::iovec> left = vector.left();
    const int count = static_cast<int>(left.size());
    const ssize_t written = offset < 0 ? ::writev(fd, left.data(), count) : ::pwritev(fd, left.data(), count, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    if (offset >= 0) offset += written;
    vector.Passed(static_cast<std::size_t>(written));
  }
  return 0;
}

// The same at `offset`.
int WriteAllAt(int fd, Pieces pieces, off_t offset) { return WritePieces(fd, pieces, offset); }
int WriteAllAt(int fd, std::span<const std::byte> bytes, off_t offset) {
  return WritePieces(fd, Pieces(&bytes, 1), offset);
}

void WriteAll(int fd, Pieces pieces) {
  if (const int error = WritePieces(fd, pieces, -1); error != 0) throw Failure(FailureOfErrno(error));
}

// The old bytes of a file written in place are kept up to this size (an
// icon file is far smaller); a larger file relies on the room reserved.
constexpr off_t kKeptBytesLimit = off_t{64} << 20;

// The whole content of the regular file `fd` of `size` bytes, or nothing
// where it cannot be read (a file this user may write but not read) or is
// larger than the limit.
std::optional<std::vector<std::byte>> ReadWhole(int fd, off_t size) {
  if (size < 0 || size > kKeptBytesLimit) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

int CloseFile(int fd) {
  const OutputFileTestHooks& hooks = OutputFileHooks();
  return hooks.close ? hooks.close(fd) : ::close(fd);
}

// The path by which an unnamed file (O_TMPFILE) is given a name.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file given a name: through /proc, or where /proc is missing
// through the descriptor itself (which needs a privilege). Neither takes a
// lock nor allocates: it runs inside a naming section.
bool LinkUnnamed(int fd, const std::string& proc, const std::string& name) {
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The errors of O_TMPFILE that mean "this file system (or kernel) makes no
// unnamed files", as opposed to a folder that is missing or not writable.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The errors of fallocate that mean "this file system reserves no room
// ahead", as opposed to a disk without the room.
bool NoReservation(int error) { return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

// The bytes are gathered and written in one go at Commit: one system call
// per file instead of one per piece, and nothing reaches a file written in
// place before the whole content is there. Bytes written held are written
// from where they are, with one writev: a file made of held pieces is not
// copied (and no fresh pages are touched for a copy). A copied piece after
// held ones copies those too. There is no fsync: a save is a
// convenience copy of an icon, and the rename alone already keeps the old
// file whole when anything fails.
class PortableOutputFile final : public OutputFile {
 public:
  PortableOutputFile(const std::string& target, Expect expect) : target_(target), expect_(expect) {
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
    if (!copied_) {
      for (const std::span<const std::byte> piece : held_) pending_.insert(pending_.end(), piece.begin(), piece.end());
      held_.clear();
      copied_ = true;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }

  void WriteHeld(std::span<const std::byte> bytes) override {
    if (fd_ < 0) throw Failure(FailureKind::FileAccess);
    if (copied_) return Write(bytes);
    held_.push_back(bytes);
  }

  void Commit() override {
    if (fd_ < 0) throw Failure(FailureKind::FileAccess);
    if (mode_ == Mode::InPlace) return CommitInPlace();
    WriteAll(fd_, Content());
    const OutputFileTestHooks& hooks = OutputFileHooks();
    if (hooks.before_naming) hooks.before_naming();
    if (unlooked_) {
      if (LinkUnnamed(fd_, ProcPath(fd_), target_)) return CloseNamedTarget();
      // The name is taken (or the file cannot be linked, without /proc):
      // the target is looked at, and the commit made the plain way.
      OpenLookedNow();
      if (mode_ == Mode::InPlace) return CommitInPlace();
      WriteAll(fd_, Content());
    }
    if (mode_ == Mode::Unnamed) {
      // A new target is the file's first and only name: nothing is named
      // before the end. An existing one (or one made meanwhile) is replaced
      // through a temporary name.
      if (!existing_) {
        if (LinkUnnamed(fd_, ProcPath(fd_), target_)) return CloseNamedTarget();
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

  // What was written, in order.
  Pieces Content() {
    if (!copied_) return held_;
    whole_ = pending_;
    return Pieces(&whole_, 1);
  }
  std::size_t ContentSize() {
    std::size_t size = 0;
    for (const std::span<const std::byte> piece : Content()) size += piece.size();
    return size;
  }

  void Open() {
    const SplitPath parts = Split(target_);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") throw Failure(FailureKind::FileAccess);
    if (OpenUnlooked()) return;
    OpenLooked();
  }

  // The target as the plain writer finds it: followed, checked, and opened
  // in place or as a new file.
  void OpenLooked() {
    if (!LookAtTarget()) return;  // opened in place
    RemoveTemporariesOfEndedPrograms(Split(target_).folder);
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

  // A target expected to be new is not looked at first: the unnamed file is
  // made at once, and only a name found taken when it is linked sends the
  // commit the way of an existing target (looked at then, as it is then).
  // False where the folder makes no unnamed file: the target is looked at.
  bool OpenUnlooked() {
    if (expect_ != Expect::NewFile || OutputFileHooks().without_unnamed_files) return false;
    const std::string folder = Split(target_).folder;
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    RemoveTemporariesOfEndedPrograms(folder);
    mode_ = Mode::Unnamed;
    unlooked_ = true;
    return true;
  }

  // The unnamed file of an unlooked target goes, and the target is opened
  // as the plain writer would open it now.
  void OpenLookedNow() {
    unlooked_ = false;
    if (CloseFile(std::exchange(fd_, -1)) != 0) throw Failure(FailureOfErrno(errno));
    OpenLooked();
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
        created_through_link_ = true;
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
      mark_ = ClaimMark(candidate);
      int error = 0;
      {
        const NamingSection section;
        FillMark(mark_, candidate);
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
      }
      if (fd_ >= 0) {
        mode_ = Mode::Named;
        temporary_ = std::move(candidate);
        return true;
      }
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
    const std::string proc = ProcPath(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = TemporaryName(folder);
      mark_ = ClaimMark(candidate);
      bool linked = false;
      int error = 0;
      {
        const NamingSection section;
        FillMark(mark_, candidate);
        linked = LinkUnnamed(fd_, proc, candidate);
        error = errno;
      }
      if (linked) {
        temporary_ = std::move(candidate);
        return;
      }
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
    WriteAll(fd_, Content());
  }

  void OpenInPlace(int flags) {
    // Read as well where it may, to keep the old bytes for a failure.
    const bool regular = existing_ ? S_ISREG(existing_->st_mode) : (flags & O_CREAT) != 0;
    if (regular) fd_ = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | flags, 0666);
    if (fd_ < 0) fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
    if (fd_ < 0) throw Failure(FailureOfErrno(errno));
    mode_ = Mode::InPlace;
  }

  // The new bytes go over the old ones from the start and an old file that
  // was longer loses its tail, whole or not at all (see the header).
  void CommitInPlace() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) throw Failure(FailureOfErrno(errno));
    if (!S_ISREG(status.st_mode)) {
      WriteAll(fd_, Content());  // a device or a pipe takes the bytes as they come
      return Close();
    }
    const off_t old_size = status.st_size;
    const off_t new_size = static_cast<off_t>(ContentSize());
    if (new_size > old_size && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, old_size, new_size - old_size) != 0) {
      const int error = errno;
      if (!NoReservation(error)) {
        // Gives back what was reserved before the disk was full; should that
        // fail too, the full disk is still what is reported.
        if (::ftruncate(fd_, old_size) != 0) FailInPlace(error);
        FailInPlace(error);
      }
    }
    if (!created_through_link_) old_bytes_ = ReadWhole(fd_, old_size);
    if (const int error = WriteAllAt(fd_, Content(), 0); error != 0) FailInPlace(error);
    if (new_size < old_size && ::ftruncate(fd_, new_size) != 0) FailInPlace(errno);
    if (CloseFile(std::exchange(fd_, -1)) != 0) {
      const int error = errno;
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ >= 0) {
        // Only the same file is put back.
        struct stat reopened {};
        if (::fstat(fd_, &reopened) != 0 || reopened.st_dev != status.st_dev || reopened.st_ino != status.st_ino)
          ::close(std::exchange(fd_, -1));
      }
      FailInPlace(error);
    }
  }

  // A failure of a file written in place, once it may have changed: the old
  // bytes go back (a file that a dangling link made goes), and the failure
  // is thrown.
  [[noreturn]] void FailInPlace(int error) {
    if (created_through_link_) {
      RemoveCreatedThroughLink();
    } else if (fd_ >= 0 && old_bytes_) {
      // The length goes back too; where that fails, the first failure is
      // still the one reported.
      if (WriteAllAt(fd_, *old_bytes_, 0) == 0 && ::ftruncate(fd_, static_cast<off_t>(old_bytes_->size())) != 0) {
      }
    }
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    throw Failure(FailureOfErrno(error));
  }

  // The file that a dangling link made is removed where the link names it
  // still (and it is still this file).
  void RemoveCreatedThroughLink() {
    struct stat made {};
    const bool known = fd_ >= 0 && ::fstat(fd_, &made) == 0;
    char* resolved = ::realpath(target_.c_str(), nullptr);
    if (resolved == nullptr) return;
    struct stat named {};
    if (::lstat(resolved, &named) == 0 && (!known || (named.st_dev == made.st_dev && named.st_ino == made.st_ino)))
      ::unlink(resolved);
    std::free(resolved);
  }

  // The new target's name is given; a close that then reports a failure
  // takes the name away again (where it is still this file's).
  void CloseNamedTarget() {
    struct stat made {};
    const bool known = ::fstat(fd_, &made) == 0;
    if (CloseFile(std::exchange(fd_, -1)) == 0) return;
    const int error = errno;
    struct stat named {};
    if (known && ::lstat(target_.c_str(), &named) == 0 && named.st_dev == made.st_dev && named.st_ino == made.st_ino)
      ::unlink(target_.c_str());
    throw Failure(FailureOfErrno(error));
  }

  void Close() {
    const int fd = std::exchange(fd_, -1);
    if (CloseFile(fd) != 0) throw Failure(FailureOfErrno(errno));
  }

  // The new file trades names with the old one in one step: the target is
  // the new file, the temporary name the old version, which is removed at
  // once, by this thread or by the remover when it is free. A rename over
  // the old file would do the same, but ext4 then writes the new file's
  // blocks out and gives the old file's back before the rename returns,
  // which costs about three times the whole save. False (nothing changed)
  // where the file system cannot trade names or the target has gone
  // meanwhile: the rename does it then.
  bool Exchange() {
    if (OutputFileHooks().without_exchange) return false;
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno == EINVAL || errno == ENOSYS || errno == ENOENT || errno == EOPNOTSUPP) return false;
      throw Failure(FailureOfErrno(errno));
    }
    if (g_remove_later.load() && Remover().TryTake(temporary_, target_, mark_)) {
      temporary_.clear();
      mark_ = -1;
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
  Expect expect_;
  bool unlooked_ = false;  // made unnamed before the target was looked at
  std::optional<struct stat> existing_;
  Mode mode_ = Mode::InPlace;
  int fd_ = -1;
  std::string temporary_;  // the named temporary file, while it exists
  int mark_ = -1;          // its mark for the signal handler
  std::vector<std::byte> pending_;
  std::vector<std::span<const std::byte>> held_;  // the pieces written held, until one is copied
  bool copied_ = false;                            // since then, everything is in pending_
  std::span<const std::byte> whole_;               // pending_, as the one piece
  bool created_through_link_ = false;               // in place, made by following a dangling link
  std::optional<std::vector<std::byte>> old_bytes_;  // in place: the file's bytes before the commit
};

}  // namespace

std::unique_ptr<OutputFile> CreatePortableOutputFile(const std::string& target, Expect expect) {
  return std::make_unique<PortableOutputFile>(target, expect);
}

void RemoveOldVersionsLater(bool later) { g_remove_later.store(later); }

void FinishOutputFiles() { Remover().Finish(); }

}  // namespace nemivar::portable
