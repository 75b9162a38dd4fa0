// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/posix/confinement.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/posix/descriptor.h"

#if defined(__SANITIZE_ADDRESS__)
#define NEMIVAR_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEMIVAR_LEAK_CHECKER 1
#endif
#endif

namespace nemivar::posix {
namespace {

#ifdef NEMIVAR_LEAK_CHECKER
constexpr bool kLeakChecker = true;
#else
constexpr bool kLeakChecker = false;
#endif

[[noreturn]] void Fail(const std::string& step, int error) {
  throw ConfinementError(step + ": " + std::strerror(error));
}

using posix::Descriptor;

// ---------------------------------------------------------------- Landlock
// The kernel's structures, as its headers define them from ABI 4 and 6 on
// (older headers stop at the first field): the kernel reads as many bytes
// as it is told.
struct RulesetAttributes {
  std::uint64_t handled_access_fs = 0;
  std::uint64_t handled_access_net = 0;
  std::uint64_t scoped = 0;
};

// The rights on files, by the ABI that brought them.
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kRightsOfAbi1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr std::uint64_t kRefer = 1ULL << 13;               // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;            // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;            // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;           // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

std::uint64_t FileRightsOf(int abi) {
  std::uint64_t rights = kRightsOfAbi1;
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

// The Landlock ABI of the kernel, or 0 where there is none (not built in,
// turned off, or a caller's filter that hides it).
int LandlockAbi() {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

void AllowBeneath(int ruleset, const std::string& folder, std::uint64_t rights) {
  const Descriptor parent(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) Fail("cannot open the folder " + folder, errno);
  struct landlock_path_beneath_attr beneath {};
  beneath.allowed_access = rights;
  beneath.parent_fd = parent.get();
  if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
    Fail("cannot give Landlock the folder " + folder, errno);
}

// True where the rules are in place, false where the kernel has no Landlock.
bool RestrictNames(const ConfinementRules& rules) {
  const int abi = LandlockAbi();
  if (abi == 0) return false;
  RulesetAttributes attributes;
  attributes.handled_access_fs = FileRightsOf(abi);
  std::size_t size = sizeof attributes.handled_access_fs;
  if (abi >= 4) {
    attributes.handled_access_net = kNetBindTcp | kNetConnectTcp;
    size += sizeof attributes.handled_access_net;
  }
  if (abi >= 6) {
    attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    size += sizeof attributes.scoped;
  }
  const Descriptor ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
  if (ruleset.get() < 0) Fail("cannot make a Landlock ruleset", errno);

  const std::uint64_t read = kReadFile | kReadDir;
  // Making, writing, cutting, replacing (within the folder) and removing
  // (reading there only as anywhere else).
  const std::uint64_t write =
      (kWriteFile | kMakeReg | kRemoveFile | (abi >= 3 ? kTruncate : 0) | (rules.make_folders ? kMakeDir : 0)) &
      attributes.handled_access_fs;
  if (rules.open_files) AllowBeneath(ruleset.get(), "/", read);
  else if (kLeakChecker) AllowBeneath(ruleset.get(), "/proc", read);
  for (const std::string& folder : rules.write_folders) AllowBeneath(ruleset.get(), folder, write);
  if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0) Fail("cannot restrict the file names", errno);
  return true;
}

// ------------------------------------------------------------------ seccomp

// A condition on argument `arg` of a call (SCMP_A0.. leave datum_b out).
scmp_arg_cmp Argument(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) { return {arg, op, a, b}; }

class Filter {
 public:
  Filter() : context_(::seccomp_init(SCMP_ACT_ERRNO(EPERM))) {
    if (context_ == nullptr) throw ConfinementError("cannot make the system call filter");
    // PR_SET_NO_NEW_PRIVS is set by Confine itself.
    Check(::seccomp_attr_set(context_, SCMP_FLTATR_CTL_NNP, 0), "cannot make the system call filter");
    // The calls as a binary tree of their numbers, not a chain: the same
    // rules, and the kernel, which tries the filter on every call number
    // when it installs it (to cache the calls it always allows), takes a
    // third of the time over it (0.16 against 0.46 ms; bench/README).
    Check(::seccomp_attr_set(context_, SCMP_FLTATR_CTL_OPTIMIZE, 2), "cannot make the system call filter");
  }
  ~Filter() { ::seccomp_release(context_); }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  void Allow(int call) { CheckRule(::seccomp_rule_add(context_, SCMP_ACT_ALLOW, call, 0), call); }
  template <typename... Conditions>
  void AllowWhen(int call, Conditions... conditions) {
    CheckRule(::seccomp_rule_add(context_, SCMP_ACT_ALLOW, call, sizeof...(Conditions), conditions...), call);
  }
  void Answer(int call, int error) { CheckRule(::seccomp_rule_add(context_, SCMP_ACT_ERRNO(error), call, 0), call); }
  // Puts the filter in place: 0, or the kernel's errno. (The program is
  // taken from libseccomp and given to the kernel here, so that the errno
  // is the kernel's own: libseccomp's answer may be another one.)
  int Load() {
    const Descriptor memory(::memfd_create("nemivar-seccomp", MFD_CLOEXEC));
    if (memory.get() < 0) Fail("cannot make the system call filter", errno);
    Check(::seccomp_export_bpf(context_, memory.get()), "cannot make the system call filter");
    const off_t size = ::lseek(memory.get(), 0, SEEK_END);
    if (size <= 0 || size % static_cast<off_t>(sizeof(sock_filter)) != 0)
      throw ConfinementError("cannot make the system call filter");
    std::vector<sock_filter> program(static_cast<std::size_t>(size) / sizeof(sock_filter));
    if (::pread(memory.get(), program.data(), static_cast<std::size_t>(size), 0) != size)
      Fail("cannot make the system call filter", errno);
    sock_fprog described{};
    described.len = static_cast<unsigned short>(program.size());
    described.filter = program.data();
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &described) == 0) return 0;
    if (errno != ENOSYS) return errno;
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &described, 0, 0) == 0 ? 0 : errno;
  }

 private:
  static std::string Name(int call) {
    char* name = ::seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
    std::string text = "cannot add " + std::string(name != nullptr ? name : "a system call") + " to the filter";
    std::free(name);
    return text;
  }
  static void Check(int result, const std::string& step) {
    if (result != 0) Fail(step, -result);
  }
  // The call's name is looked up only when its rule fails.
  static void CheckRule(int result, int call) {
    if (result != 0) Fail(Name(call), -result);
  }
  scmp_filter_ctx context_;
};

void AllowCalls(Filter& filter, const ConfinementRules& rules) {
  // Reading, writing and moving in files already open; their state.
  for (const int call :
       {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(preadv2), SCMP_SYS(write),
        SCMP_SYS(writev), SCMP_SYS(pwrite64), SCMP_SYS(pwritev), SCMP_SYS(pwritev2), SCMP_SYS(lseek),
        SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx),
        SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
        SCMP_SYS(getcwd), SCMP_SYS(getdents), SCMP_SYS(getdents64), SCMP_SYS(fcntl), SCMP_SYS(dup), SCMP_SYS(dup2), SCMP_SYS(dup3),
        SCMP_SYS(fallocate), SCMP_SYS(ftruncate), SCMP_SYS(fchmod), SCMP_SYS(fchown), SCMP_SYS(fsync),
        SCMP_SYS(fdatasync), SCMP_SYS(fadvise64),
        // A pipe joins the process to itself only (the sanitizers test
        // whether memory can be read by writing it into one).
        SCMP_SYS(pipe), SCMP_SYS(pipe2)})
    filter.Allow(call);
  // Giving the output file its name, replacing the old one and removing
  // temporaries (Landlock keeps these to the write folders).
  for (const int call : {SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(rename), SCMP_SYS(renameat),
                         SCMP_SYS(renameat2), SCMP_SYS(unlink), SCMP_SYS(unlinkat)})
    filter.Allow(call);
  // Making folders (an icon theme's size folders; Landlock keeps these to
  // the write folders too).
  if (rules.make_folders)
    for (const int call : {SCMP_SYS(mkdir), SCMP_SYS(mkdirat)}) filter.Allow(call);
  // Memory: the allocator, the sanitizers' shadow memory.
  for (const int call : {SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
                         SCMP_SYS(madvise), SCMP_SYS(mincore)})
    filter.Allow(call);
  // Signals of the process itself, time, identity, limits.
  for (const int call :
       {SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
        SCMP_SYS(rt_sigsuspend), SCMP_SYS(pause), SCMP_SYS(poll), SCMP_SYS(ppoll),  // waiting for a signal
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
        SCMP_SYS(sched_getaffinity), SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep), SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(getpid), SCMP_SYS(getppid), SCMP_SYS(gettid), SCMP_SYS(getuid),
        SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(getrandom), SCMP_SYS(prlimit64),
        SCMP_SYS(getrlimit), SCMP_SYS(uname), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(restart_syscall)})
    filter.Allow(call);
  // Signals: to the process itself (abort, raise), or the probe "is that
  // process alive" (signal 0) that finds the temporaries of ended programs.
  const auto self = static_cast<scmp_datum_t>(::getpid());
  filter.AllowWhen(SCMP_SYS(kill), Argument(0, SCMP_CMP_EQ, self));
  filter.AllowWhen(SCMP_SYS(kill), Argument(1, SCMP_CMP_EQ, 0));
  filter.AllowWhen(SCMP_SYS(tgkill), Argument(0, SCMP_CMP_EQ, self));
  // Is standard error a terminal, and how wide.
  filter.AllowWhen(SCMP_SYS(ioctl), Argument(1, SCMP_CMP_EQ, TCGETS));
  filter.AllowWhen(SCMP_SYS(ioctl), Argument(1, SCMP_CMP_EQ, TIOCGWINSZ));

  if (rules.open_files) {
    // Landlock decides which names; the filter keeps out what is no file.
    for (const int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(creat)}) filter.Allow(call);
  } else if (kLeakChecker) {
    // The leak checker lists the threads in /proc: reading only.
    // (O_TMPFILE holds O_DIRECTORY, which a listing needs: its own bit only.)
    const auto mask = static_cast<scmp_datum_t>(O_ACCMODE | O_CREAT | O_TRUNC | (O_TMPFILE & ~O_DIRECTORY));
    filter.AllowWhen(SCMP_SYS(open), Argument(1, SCMP_CMP_MASKED_EQ, mask, O_RDONLY));
    filter.AllowWhen(SCMP_SYS(openat), Argument(2, SCMP_CMP_MASKED_EQ, mask, O_RDONLY));
  }
  // openat2 takes its flags in memory, which a filter cannot read: glibc
  // does not need it.
  filter.Answer(SCMP_SYS(openat2), ENOSYS);

  // Threads: clone with CLONE_THREAD. clone3 takes its flags in memory; its
  // "no such call" makes glibc fall back to clone.
  filter.Answer(SCMP_SYS(clone3), ENOSYS);
  if (rules.threads)
    filter.AllowWhen(SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
  if (kLeakChecker) {
    // The leak checker's tracer shares the memory (never a fork or a
    // vfork, which would not stop at an execve that is refused anyway).
    const auto kind = static_cast<scmp_datum_t>(CLONE_VM | CLONE_VFORK | CLONE_THREAD);
    filter.AllowWhen(SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ, kind, CLONE_VM));
    for (const int call : {SCMP_SYS(ptrace), SCMP_SYS(wait4), SCMP_SYS(waitid)}) filter.Allow(call);
    for (const int option : {PR_SET_PTRACER, PR_SET_PDEATHSIG, PR_GET_DUMPABLE, PR_SET_DUMPABLE})
      filter.AllowWhen(SCMP_SYS(prctl), Argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(option)));
  }
}

// The caller's seccomp mode: 2 where a filter is in place already.
int SeccompMode() {
  const int mode = ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0);
  if (mode >= 0) return mode;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Seccomp:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return 0;
}

}  // namespace

Confinement Confine(const ConfinementRules& rules) {
  Confinement confinement;
  const bool filtered_already = SeccompMode() == 2;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("cannot give up new privileges", errno);
  confinement.landlock = RestrictNames(rules);
  Filter filter;
  AllowCalls(filter, rules);
  if (const int error = filter.Load(); error != 0) {
    if (filtered_already && (error == EPERM || error == EACCES)) {
      confinement.by_caller = true;
      return confinement;
    }
    Fail("cannot install the system call filter", error);
  }
  confinement.filter = true;
  return confinement;
}

}  // namespace nemivar::posix
