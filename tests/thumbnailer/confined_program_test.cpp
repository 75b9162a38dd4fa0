// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The thumbnailer confined: nemivar-thumbnailer-probe (the program with the
// test-only hook of confinement_probe.cpp) tries, once confined, to open
// another file, make one, connect sockets, fork and start a program; each
// must be refused, and the thumbnail must still be the real program's, for
// every kind of OUTPUT the program handles (a new file, an old one to
// replace, an empty one to fill, a link to a file in another folder). As an
// unprivileged user, so that only the confinement refuses.

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using nemivar::test::ReadText;
using nemivar::test::ScratchFolder;
using nemivar::test::ShellQuote;

const std::string kProbe = NEMIVAR_THUMBNAILER_PROBE;
const std::string kProgram = NEMIVAR_THUMBNAILER;

// What the probe tries, in its order.
const std::vector<std::string> kTried = {
    "open /etc/passwd",
    "create {folder}/probe-new-file",
    "create /tmp/nemivar-probe-new-file",
    "socket 127.0.0.1:9",
    "socket /run/dbus/system_bus_socket",
    "fork",
    "execve /bin/true",
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ConfinedThumbnailer, RefusesFilesSocketsAndProgramsAndStillWritesTheThumbnail) {
  ScratchFolder scratch("thumbnailer-confined");
  const std::string shell32 = (nemivar::test::kWineSystemFolder / "shell32.dll").string();
  const fs::path folder = scratch.path() / "out";
  const fs::path other = scratch.path() / "other";
  const fs::path log = scratch.path() / "log";
  for (const fs::path& f : {folder, other, log}) {
    fs::create_directories(f);
    ASSERT_TRUE(nemivar::test::GiveToUnprivileged(f.string()));
  }
  struct Case {
    const char* label;
    std::string output;  // the OUTPUT argument
    fs::path written;    // where the thumbnail lands
    const char* before;  // the file there before (nullptr: none)
  };
  const Case cases[] = {
      {"a new file", (folder / "new.png").string(), folder / "new.png", nullptr},
      {"an old file", (folder / "old.png").string(), folder / "old.png", "the old thumbnail"},
      {"an empty file", (folder / "empty.png").string(), folder / "empty.png", ""},
      {"a link to another folder", (folder / "link.png").string(), other / "target.png", "old"},
  };
  for (const Case& c : cases) {
    if (c.before) {
      std::ofstream(c.written, std::ios::binary) << c.before;
      ASSERT_TRUE(nemivar::test::GiveToUnprivileged(c.written.string()));
    }
  }
  fs::create_symlink(other / "target.png", folder / "link.png");
  // The probe where the unprivileged user can run it (the checkout may lie
  // in a folder closed to others).
  const nemivar::test::ReachableProgram probe(kProbe);
  ASSERT_FALSE(probe.path().empty()) << probe.problem();
  const fs::path reference = scratch.path() / "reference.png";
  ASSERT_EQ(std::system((ShellQuote(kProgram) + " -s 64 " + ShellQuote(shell32) + " " + ShellQuote(reference)).c_str()),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path err = log / "err.txt";
    NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
      const int status = std::system((ShellQuote(probe.path()) + " -s 64 " + ShellQuote(shell32) + " " +
                                      ShellQuote(c.output) + " 2>" + ShellQuote(err))
                                         .c_str());
      return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    });
    EXPECT_EQ(answer, "0");
    const std::vector<std::string> lines = Lines(ReadText(err));
    ASSERT_EQ(lines.size(), kTried.size()) << ReadText(err);
    for (std::size_t i = 0; i < kTried.size(); ++i) {
      std::string tried = kTried[i];
      if (const auto at = tried.find("{folder}"); at != std::string::npos)
        tried.replace(at, 8, fs::canonical(c.written.parent_path()).string());
      EXPECT_TRUE(lines[i].starts_with("confinement probe: " + tried + ": refused (")) << lines[i];
    }
    EXPECT_EQ(ReadText(c.written), ReadText(reference));
    EXPECT_FALSE(fs::exists(c.written.parent_path() / "probe-new-file"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
  }
  EXPECT_FALSE(fs::exists("/tmp/nemivar-probe-new-file"));
  // Nothing but the outputs (no temporary left behind).
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty.png", "link.png", "new.png", "old.png"}));
}

// The program under a caller's own seccomp filter that answers seccomp(2)
// and prctl(PR_SET_SECCOMP) with `error`; its exit status, standard error
// in `err`.
int UnderCallersFilter(int error, const std::vector<std::string>& arguments, const fs::path& err) {
  const pid_t child = ::fork();
  if (child == 0) {
    scmp_filter_ctx caller = ::seccomp_init(SCMP_ACT_ALLOW);
    if (caller == nullptr || ::seccomp_rule_add(caller, SCMP_ACT_ERRNO(error), SCMP_SYS(seccomp), 0) != 0 ||
        ::seccomp_rule_add(caller, SCMP_ACT_ERRNO(error), SCMP_SYS(prctl), 1,
                           scmp_arg_cmp{0, SCMP_CMP_EQ, PR_SET_SECCOMP, 0}) != 0 ||
        ::seccomp_load(caller) != 0)
      ::_exit(100);
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(101);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kProgram.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kProgram.c_str(), argv.data());
    ::_exit(102);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A caller's sandbox that keeps seccomp to itself (EPERM, as bubblewrap's
// filter in GNOME's factory may) is where the program goes on; a filter that
// cannot be installed for any other reason is a failure: no thumbnail, and
// standard error says why.
TEST(ConfinedThumbnailer, GoesOnInsideTheCallersSandboxAndFailsClearlyElse) {
  ScratchFolder scratch("thumbnailer-caller");
  const std::string shell32 = (nemivar::test::kWineSystemFolder / "shell32.dll").string();
  const fs::path err = scratch.path() / "err.txt";
  const fs::path inside = scratch.path() / "inside.png";
  EXPECT_EQ(UnderCallersFilter(EPERM, {"-s", "32", shell32, inside.string()}, err), 0) << ReadText(err);
  EXPECT_EQ(ReadText(err), "");
  const fs::path reference = scratch.path() / "reference.png";
  ASSERT_EQ(std::system((ShellQuote(kProgram) + " -s 32 " + ShellQuote(shell32) + " " + ShellQuote(reference)).c_str()),
            0);
  EXPECT_EQ(ReadText(inside), ReadText(reference));

  const fs::path refused = scratch.path() / "refused.png";
  EXPECT_EQ(UnderCallersFilter(EINVAL, {"-s", "32", shell32, refused.string()}, err), 1);
  EXPECT_EQ(ReadText(err),
            "nemivar-thumbnailer: cannot confine itself: cannot install the system call filter: Invalid argument\n");
  EXPECT_FALSE(fs::exists(refused));
}

// The hook is the probe build's alone.
TEST(ConfinedThumbnailer, TheRealProgramCarriesNoProbe) {
  const std::string marker = "confinement probe: ";
  EXPECT_EQ(ReadText(kProgram).find(marker), std::string::npos);
  EXPECT_NE(ReadText(kProbe).find(marker), std::string::npos);
}

}  // namespace
