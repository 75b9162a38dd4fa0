// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Linux window program itself, started as a user starts it.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/qt/private_display.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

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

// Started on an X display, again and again, the program draws its window
// and writes nothing on standard error: without a session bus (Qt's screen
// reader bridge connects to one at the first control, and libdbus tries to
// start one and fails) and with one of its own. It reads the font
// configuration on a second thread while Qt starts on the first, and draws
// with one thread of Qt's pool. first-paint (bench/firstpaint) starts it,
// waits for its first drawing and ends it.
TEST(QtProgram, DrawsItsWindowOnADisplayAndSaysNothingWithOrWithoutASessionBus) {
  const std::string first_paint = NEMIVAR_FIRST_PAINT;
  if (first_paint.empty()) GTEST_SKIP() << "first-paint is built with the benchmarks (NEMIVAR_BUILD_BENCH)";
  const PrivateDisplay display;
  if (display.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  test::ScratchFolder scratch("qt-program-display");
  const std::filesystem::path runtime = scratch.path() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  struct Case {
    const char* label;
    const char* runner;  // what the program is started under
  };
  const Case cases[] = {
      {"no session bus", "env -u DBUS_SESSION_BUS_ADDRESS"},
      {"a session bus of its own", "dbus-run-session --"},
  };
  constexpr int kStarts = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::filesystem::path errors = scratch.path() / "errors";
    std::filesystem::remove(errors);
    std::string starts;
    for (int i = 0; i < kStarts; ++i) starts += ShellQuote(first_paint) + " -- " + ShellQuote(NEMIVAR_PROGRAM) + "; ";
    // The runner's own messages (dbus-daemon's) stay out of the program's.
    const std::string command = "cd " + ShellQuote(scratch.path().string()) + " && env -u WAYLAND_DISPLAY DISPLAY=" +
                                display.display() + " QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=" +
                                ShellQuote(runtime.string()) + " " + c.runner + " sh -c " +
                                ShellQuote("{ " + starts + "} 2>" + ShellQuote(errors.string())) + " 2>/dev/null";
    // first-paint prints "MAPPED PAINTED" (milliseconds) for each window drawn.
    int drawn = 0;
    for (const std::string& line : Lines(RunCommand(command))) {
      double mapped = -1, painted = -1;
      if (std::sscanf(line.c_str(), "%lf %lf", &mapped, &painted) == 2 && mapped >= 0 && painted >= mapped) ++drawn;
    }
    EXPECT_EQ(drawn, kStarts);
    EXPECT_EQ(ReadText(errors), "");
  }
}

}  // namespace
}  // namespace nemivar::test
