// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// A process confined by platform/posix/confinement.h, as an unprivileged
// user (so that only the confinement refuses): what it may still do and
// what is refused, for the thumbnailer's rules (no file opened by name) and
// the batch program's (reading anywhere, writing in the output folder);
// and under a caller's own filter that forbids installing another one.

#include <fcntl.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/posix/confinement.h"
#include "platform/posix/confinement_filter.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using nemivar::posix::Confine;
using nemivar::posix::Confinement;
using nemivar::posix::ConfinementError;
using nemivar::posix::ConfinementRules;
using nemivar::test::ScratchFolder;

bool KernelHasLandlock() {
  return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
}

// "ok", or "refused" for EPERM and EACCES (the confinement's answers), or
// the errno's text for any other failure.
std::string Outcome(bool done, int error) {
  if (done) return "ok";
  return error == EPERM || error == EACCES ? "refused" : std::strerror(error);
}

// The outcome of a call that returns 0 on success (errno read after it).
std::string Done(int result) { return Outcome(result == 0, errno); }

std::string TryOpen(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  const int error = errno;
  if (fd >= 0) ::close(fd);
  return Outcome(fd >= 0, error);
}

std::string TrySocket(int family) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int error = errno;
  if (fd >= 0) ::close(fd);
  return Outcome(fd >= 0, error);
}

std::string TryThread() {
  try {
    std::thread([] {}).join();
    return "ok";
  } catch (const std::system_error& error) {
    return Outcome(false, error.code().value());
  }
}

std::string TryFork() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  const int error = errno;
  if (child > 0) ::waitpid(child, nullptr, 0);
  return Outcome(child > 0, error);
}

std::string TryExec() {
  char program[] = "/bin/true";
  char* const arguments[] = {program, nullptr};
  char* const environment[] = {nullptr};
  ::execve(program, arguments, environment);
  return Outcome(false, errno);
}

struct Try {
  const char* label;
  std::string (*run)(const fs::path& inside, const fs::path& outside);
  const char* thumbnailer;  // the outcome under the thumbnailer's rules
  const char* batch;        // under the batch program's
  bool by_landlock;         // refused by Landlock alone ("ok" without it)
};

// `inside` is the write folder, `outside` another folder the user may
// write; each holds a file "old".
const Try kTries[] = {
    {"read a file", [](const fs::path&, const fs::path&) { return TryOpen("/etc/passwd", O_RDONLY); },
     "refused", "ok", false},
    {"read in the write folder", [](const fs::path& in, const fs::path&) { return TryOpen(in / "old", O_RDONLY); },
     "refused", "ok", false},
    {"make a file in the write folder",
     [](const fs::path& in, const fs::path&) { return TryOpen(in / "new", O_WRONLY | O_CREAT | O_EXCL); },
     "refused", "ok", false},
    {"make a file elsewhere",
     [](const fs::path&, const fs::path& out) { return TryOpen(out / "new", O_WRONLY | O_CREAT | O_EXCL); },
     "refused", "refused", true},
    {"write a file elsewhere",
     [](const fs::path&, const fs::path& out) { return TryOpen(out / "old", O_WRONLY); }, "refused", "refused",
     true},
    {"rename in the write folder",
     [](const fs::path& in, const fs::path&) {
       return Done(::rename((in / "old").c_str(), (in / "renamed").c_str()));
     },
     "ok", "ok", false},
    {"remove a file elsewhere",
     [](const fs::path&, const fs::path& out) { return Done(::unlink((out / "old").c_str())); },
     "refused", "refused", true},
    {"link a file elsewhere",
     [](const fs::path& in, const fs::path& out) {
       return Done(::link((in / "old").c_str(), (out / "linked").c_str()));
     },
     "refused", "refused", true},
    {"an internet socket", [](const fs::path&, const fs::path&) { return TrySocket(AF_INET); }, "refused",
     "refused", false},
    {"a local socket", [](const fs::path&, const fs::path&) { return TrySocket(AF_UNIX); }, "refused", "refused",
     false},
    {"a thread", [](const fs::path&, const fs::path&) { return TryThread(); }, "refused", "ok", false},
    {"fork", [](const fs::path&, const fs::path&) { return TryFork(); }, "refused", "refused", false},
    {"execve", [](const fs::path&, const fs::path&) { return TryExec(); }, "refused", "refused", false},
    {"a new user namespace",
     [](const fs::path&, const fs::path&) { return Done(::unshare(CLONE_NEWUSER)); }, "refused",
     "refused", false},
};

// The folders of one try: the write folder and another, both the
// unprivileged user's, each with a file "old".
struct Folders {
  explicit Folders(const fs::path& root) : inside(root / "inside"), outside(root / "outside") {
    for (const fs::path& folder : {inside, outside}) {
      fs::create_directories(folder);
      std::ofstream(folder / "old") << "old";
      EXPECT_TRUE(nemivar::test::GiveToUnprivileged(folder.string()));
      EXPECT_TRUE(nemivar::test::GiveToUnprivileged((folder / "old").string()));
    }
  }
  fs::path inside, outside;
};

void CheckRules(bool batch) {
  const bool landlock = KernelHasLandlock();
  for (const Try& t : kTries) {
    SCOPED_TRACE(t.label);
    ScratchFolder scratch("confinement");
    const Folders folders(scratch.path());
    NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
      ConfinementRules rules;
      rules.write_folders = {folders.inside.string()};
      rules.open_files = batch;
      rules.threads = batch;
      Confinement confinement;
      try {
        confinement = Confine(rules);
      } catch (const ConfinementError& error) {
        return std::string("cannot confine: ") + error.what();
      }
      return std::string(confinement.filter ? "filter" : "no filter") + (confinement.landlock ? " landlock " : " ") +
             t.run(folders.inside, folders.outside);
    });
    const std::string expected = batch ? t.batch : t.thumbnailer;
    EXPECT_EQ(answer, std::string(landlock ? "filter landlock " : "filter ") +
                          (t.by_landlock && !landlock ? "ok" : expected));
  }
}

TEST(Confinement, TheThumbnailersRulesLeaveOnlyTheOpenFilesAndNamingInTheFolder) { CheckRules(false); }

TEST(Confinement, TheBatchProgramsRulesReadAnywhereAndWriteInTheOutputFolder) { CheckRules(true); }

// A caller whose own filter forbids a new one: EPERM (as a sandbox that
// keeps seccomp(2) to itself answers) lets the program go on inside that
// sandbox; any other answer is a failure to report.
TEST(Confinement, ACallersFilterThatForbidsANewOneIsTheCallersSandbox) {
  struct Case {
    int error;
    const char* expected;
  };
  for (const Case& c : {Case{EPERM, "by caller, no new socket: refused"},
                        Case{EINVAL, "cannot install the system call filter: Invalid argument"}}) {
    SCOPED_TRACE(c.expected);
    NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
      scmp_filter_ctx caller = ::seccomp_init(SCMP_ACT_ALLOW);
      ::seccomp_rule_add(caller, SCMP_ACT_ERRNO(c.error), SCMP_SYS(seccomp), 0);
      ::seccomp_rule_add(caller, SCMP_ACT_ERRNO(c.error), SCMP_SYS(prctl), 1,
                         scmp_arg_cmp{0, SCMP_CMP_EQ, PR_SET_SECCOMP, 0});
      // The caller's sandbox refuses sockets itself, as bubblewrap's may.
      ::seccomp_rule_add(caller, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 0);
      if (::seccomp_load(caller) != 0) return std::string("the caller's filter did not load");
      ::seccomp_release(caller);
      try {
        const Confinement confinement = Confine({});
        return std::string(confinement.by_caller ? "by caller" : "not by caller") +
               ", no new socket: " + TrySocket(AF_INET);
      } catch (const ConfinementError& error) {
        return std::string(error.what());
      }
    });
    EXPECT_EQ(answer, c.expected);
  }
}

// The filter programs made at build time are libseccomp's programs of the
// same rules for any process, once the process's id is put in: for every
// choice of the rules and ids from the first to the largest the kernel
// gives (2^22), this process's own among them.
TEST(Confinement, TheFiltersMadeAtBuildTimeAreLibseccompsForEveryProcess) {
  for (unsigned choice = 0; choice < 8; ++choice) {
    ConfinementRules rules;
    rules.open_files = (choice & 4) != 0;
    rules.make_folders = (choice & 2) != 0;
    rules.threads = (choice & 1) != 0;
    for (const pid_t id : {pid_t{1}, pid_t{2}, pid_t{300}, ::getpid(), pid_t{1} << 22}) {
      SCOPED_TRACE("choice " + std::to_string(choice) + ", process " + std::to_string(id));
      const std::vector<sock_filter> made = nemivar::posix::MakeFilterProgram(rules, id);
      const std::vector<sock_filter> stored = nemivar::posix::StoredFilterProgram(rules, id);
      ASSERT_EQ(stored.size(), made.size());
      for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("instruction " + std::to_string(i));
        EXPECT_EQ(stored[i].code, made[i].code);
        EXPECT_EQ(stored[i].jt, made[i].jt);
        EXPECT_EQ(stored[i].jf, made[i].jf);
        EXPECT_EQ(stored[i].k, made[i].k);
      }
    }
  }
}

}  // namespace
