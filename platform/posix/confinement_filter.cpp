// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/posix/confinement_filter.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/descriptor.h"

namespace nemivar::posix {
namespace {

using posix::Descriptor;

[[noreturn]] void Fail(const std::string& step, int error) {
  throw ConfinementError(step + ": " + std::strerror(error));
}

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
  // The program libseccomp makes of the rules (exported through a memory
  // file: libseccomp 2.5 exports to a descriptor only).
  std::vector<sock_filter> Program() {
    const Descriptor memory(::memfd_create("nemivar-seccomp", MFD_CLOEXEC));
    if (memory.get() < 0) Fail("cannot make the system call filter", errno);
    Check(::seccomp_export_bpf(context_, memory.get()), "cannot make the system call filter");
    const off_t size = ::lseek(memory.get(), 0, SEEK_END);
    if (size <= 0 || size % static_cast<off_t>(sizeof(sock_filter)) != 0)
      throw ConfinementError("cannot make the system call filter");
    std::vector<sock_filter> program(static_cast<std::size_t>(size) / sizeof(sock_filter));
    if (::pread(memory.get(), program.data(), static_cast<std::size_t>(size), 0) != size)
      Fail("cannot make the system call filter", errno);
    return program;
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

void AllowCalls(Filter& filter, const ConfinementRules& rules, pid_t self_pid) {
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
  const auto self = static_cast<scmp_datum_t>(self_pid);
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

}  // namespace

std::vector<sock_filter> MakeFilterProgram(const ConfinementRules& rules, pid_t self) {
  Filter filter;
  AllowCalls(filter, rules, self);
  return filter.Program();
}

}  // namespace nemivar::posix
