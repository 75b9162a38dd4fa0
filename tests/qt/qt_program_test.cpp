// The Linux window program itself, started as a user starts it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

}  // namespace
}  // namespace nemivar::test
