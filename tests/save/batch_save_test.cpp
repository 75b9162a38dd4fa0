// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The batch program's saves: what an unprivileged user may not write stays
// as it was; and the program stopped by SIGINT, SIGTERM or SIGHUP at random moments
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
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

extern char** environ;

namespace nemivar {
namespace {

namespace fs = std::filesystem;

// Runs the batch program with these arguments; its exit status and its
// standard error.
std::pair<int, std::string> RunBatch(std::string program, std::vector<std::string> arguments,
                                     const fs::path& errors) {
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, "cannot start " + program};
  int status = 0;
  ::waitpid(child, &status, 0);
  std::ifstream in(errors, std::ios::binary);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

// As an unprivileged user: a read-only icon file of the output name is the
// permission failure, and stays as it was; the other icons are saved.
TEST(BatchSave, AFileTheUserMayNotWriteIsNotReplaced) {
  test::ScratchFolder scratch("batch-read-only");
  using P = fs::perms;
  fs::permissions(scratch.path(), P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  ASSERT_TRUE(test::GiveToUnprivileged(out.string()));
  const fs::path read_only = out / "taskmg2.ico";
  std::ofstream(read_only, std::ios::binary) << "the old bytes";
  ASSERT_TRUE(test::GiveToUnprivileged(read_only.string()));
  fs::permissions(read_only, P::owner_read | P::group_read | P::others_read);
  const fs::path errors = scratch.path() / "errors.txt";
  std::ofstream(errors).close();
  ASSERT_TRUE(test::GiveToUnprivileged(errors.string()));

  // The build may lie where the user cannot reach it: the user runs a copy.
  const test::ReachableProgram cli(NEMIVAR_CLI);
  ASSERT_FALSE(cli.path().empty()) << cli.problem();

  NEMIVAR_RUN_UNPRIVILEGED(result, [&] {
    if (const std::string why = cli.WhyNotRunnable(); !why.empty()) return "cannot run the copy: " + why;
    const auto [status, text] =
        RunBatch(cli.path(), {"--output-dir", out.string(), (test::kWineSystemFolder / "taskmgr.exe").string()},
                 errors);
    return std::to_string(status) + "\n" + text;
  });
  if (result.starts_with("cannot run the copy: ")) GTEST_SKIP() << result;
  EXPECT_EQ(result.substr(0, 2), "1\n") << result;
  EXPECT_NE(result.find("icon 2: エラー番号 70 "), std::string::npos) << result;
  std::ifstream in(read_only, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "the old bytes");
  EXPECT_EQ(fs::status(read_only).permissions() & P::all, P::owner_read | P::group_read | P::others_read);
  EXPECT_EQ(fs::file_size(out / "taskmg1.ico"), 766u);
  EXPECT_EQ(fs::file_size(out / "taskmg3.ico"), 766u);
}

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
