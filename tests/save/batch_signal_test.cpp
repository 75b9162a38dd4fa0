// The batch program stopped by SIGINT, SIGTERM or SIGHUP at random moments
// of a run that saves the 184 icons of shell32.dll: no temporary file stays
// behind, and every icon file there is whole. (A race: the deterministic
// test of the moment between the write and the rename is output_file_test.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tests/support/scratch_folder.h"

extern char** environ;

namespace nemivar {
namespace {

namespace fs = std::filesystem;

TEST(BatchSignals, AStoppedRunLeavesNoTemporaryFile) {
  test::ScratchFolder scratch("batch-signals");
  const fs::path input = scratch.path() / "shell32.dll";
  fs::copy_file(test::kWineSystemFolder / "shell32.dll", input);
  std::mt19937 random(12345);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int stopped = 0;
  for (int run = 0; run < 100; ++run) {
    const fs::path out = scratch.path() / ("out" + std::to_string(run));
    fs::create_directory(out);
    std::string program = NEMIVAR_CLI, option = "--output-dir", folder = out.string(), file = input.string();
    char* arguments[] = {program.data(), option.data(), folder.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Some time into the run, while it writes files.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 60000)(random)));
    const int signal = signals[run % 3];
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    stopped += WIFSIGNALED(status) && WTERMSIG(status) == signal;
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name << " (run " << run << ")";
      EXPECT_EQ(entry.file_size(), 766u) << name << " (run " << run << ")";
    }
  }
  // The signals arrived while the program ran, not after it had ended.
  EXPECT_GT(stopped, 50) << "the runs ended before the signal: too short to test";
}

}  // namespace
}  // namespace nemivar
