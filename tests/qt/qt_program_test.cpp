// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Linux window program itself, started as a user starts it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/scratch_folder.h"

namespace nemivar::test {
namespace {

// The window reads no command line of Qt's: "-platform" with a plugin that
// does not exist would end the program at once if Qt were handed the
// arguments; the program starts and runs instead.
TEST(QtProgram, HandsQtNoneOfItsArguments) {
  test::ScratchFolder scratch("qt-program");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (chdir(scratch.path().c_str()) != 0) _exit(126);
    execl(NEMIVAR_PROGRAM, NEMIVAR_PROGRAM, "-platform", "no-such-platform", "-reverse", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 60 && ended == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = waitpid(child, &status, WNOHANG);
  }
  EXPECT_EQ(ended, 0) << "the program ended with status " << status;
  if (ended == 0) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
}

// --help and --version answer on standard output and end at once, even with
// no display to open a window on (Qt would end with an error there).
TEST(QtProgram, HelpAndVersionAnswerOnTheTerminal) {
  struct Case {
    const char* option;
    std::string starts, holds;
  };
  const Case cases[] = {
      {"--help", "Usage: nemivar [FILE]\n", "--version  show the version and exit\n"},
      {"--version", "nemivar " NEMIVAR_VERSION "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '") + NEMIVAR_PROGRAM + "' " + c.option +
        " 2>&1; echo \"status $?\"";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    EXPECT_TRUE(out.starts_with(c.starts)) << out;
    EXPECT_NE(out.find(c.holds), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\nstatus 0\n")) << out;
    if (std::string(c.option) == "--version") {
      EXPECT_EQ(out, c.starts + "status 0\n");
    }
  }
}

}  // namespace
}  // namespace nemivar::test
