// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The batch program stopped while it replaces many icon files on its default
// number of threads: after SIGINT, SIGTERM or SIGHUP at a random moment no
// temporary file is left in the folder and every icon file there is whole;
// after SIGKILL at most one temporary per thread is, and the next run that
// writes into the folder removes them. (The runs into a fresh folder are in
// batch_save_test; the moments inside one commit are in output_file_test.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

extern char** environ;

namespace nemivar {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The batch program on the copies of shell32.dll: every icon of each, named
// by the whole file name so that no two copies share an output name.
class Batch {
 public:
  Batch(const fs::path& folder, int copies) : out_(folder / "out") {
    fs::create_directory(out_);
    for (int k = 0; k < copies; ++k) {
      const fs::path copy = folder / ("shell" + std::to_string(k) + ".dll");
      fs::copy_file(test::kWineSystemFolder / "shell32.dll", copy);
      inputs_.push_back(copy.string());
    }
  }

  const fs::path& out() const { return out_; }

  // Starts a run with the cleanup signals at their default action, as from
  // a terminal, whatever the test runner does with them.
  pid_t Start(std::vector<std::string> arguments) const {
    std::string program = NEMIVAR_CLI;
    std::vector<std::string> all = {"-q", "--name-rule", "full", "--output-dir", out_.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = {program.data()};
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return child;
  }
  pid_t StartAll() const { return Start(inputs_); }

  // The wait status of a whole run.
  int RunAll() const { return Wait(StartAll()); }
  static int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  // The folder's icon files and their bytes; the names of anything else.
  void Look(std::map<std::string, std::string>& icons, std::vector<std::string>& others) const {
    icons.clear();
    others.clear();
    for (const fs::directory_entry& entry : fs::directory_iterator(out_)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".ico") && !name.starts_with(".")) icons[name] = ReadBytes(entry.path());
      else others.push_back(name);
    }
    std::sort(others.begin(), others.end());
  }

 private:
  fs::path out_;
  std::vector<std::string> inputs_;
};

// Of a folder's names, the temporaries of the output file.
std::vector<std::string> Temporaries(const std::vector<std::string>& names) {
  std::vector<std::string> temporaries;
  for (const std::string& name : names)
    if (name.starts_with(".nemivar-") && name.ends_with(".tmp")) temporaries.push_back(name);
  return temporaries;
}

// The threads that write on the default setting (one per processor, at most
// four) and the helper that removes old versions.
int DefaultWritingThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) + 1;
}

class ReplaceSignals : public testing::Test {
 protected:
  // The folder filled by one whole run: every later run replaces each file.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::kWineSystemFolder / "shell32.dll")) << "missing Wine's shell32.dll";
    const auto start = std::chrono::steady_clock::now();
    const int status = batch_.RunAll();
    run_length_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<std::string> others;
    batch_.Look(reference_, others);
    ASSERT_GT(reference_.size(), 1000u);
    ASSERT_EQ(others, std::vector<std::string>{});
    std::random_device device;
    seed_ = device();
    random_.seed(seed_);
  }

  // Starts a replacing run and stops it by `signal` at a random moment within
  // the first three quarters of the first run's length; true when the
  // signal ended it (it had not finished).
  bool StopARun(int signal) {
    const pid_t child = batch_.StartAll();
    EXPECT_GT(child, 0);
    if (child <= 0) return false;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, run_length_.count() * 3 / 4)(random_)));
    ::kill(child, signal);
    const int status = Batch::Wait(child);
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
  }

  // Every icon file is there, with the bytes of the first run: the old
  // file or the whole new one, never a part.
  void ExpectEveryIconWhole(const std::map<std::string, std::string>& icons, const std::string& run) {
    EXPECT_EQ(icons.size(), reference_.size()) << run;
    for (const auto& [name, bytes] : reference_) {
      const auto found = icons.find(name);
      if (found == icons.end()) ADD_FAILURE() << run << ": " << name << " is gone";
      else if (found->second != bytes) ADD_FAILURE() << run << ": " << name << " is not whole";
    }
  }

  test::ScratchFolder scratch_{"replace-signals"};
  Batch batch_{scratch_.path(), 8};
  std::map<std::string, std::string> reference_;
  std::chrono::microseconds run_length_{};
  unsigned seed_ = 0;
  std::mt19937 random_;
};

TEST_F(ReplaceSignals, SigintSigtermSighupLeaveNoTemporary) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  constexpr int kRunsEach = 20;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    int stopped = 0;
    for (int run = 0; run < kRunsEach; ++run) {
      const std::string label = std::string(strsignal(signal)) + " run " + std::to_string(run);
      stopped += StopARun(signal);
      std::map<std::string, std::string> icons;
      std::vector<std::string> others;
      batch_.Look(icons, others);
      EXPECT_EQ(others, std::vector<std::string>{}) << label;
      ExpectEveryIconWhole(icons, label);
      if (testing::Test::HasFailure()) return;
    }
    // The signals arrived while the program ran, not after it had ended
    // (most runs; fewer on a machine that is busy with much else).
    EXPECT_GE(stopped, kRunsEach / 4) << strsignal(signal) << ": the runs ended before the signal";
  }
}

TEST_F(ReplaceSignals, SigkillLeavesAtMostOneTemporaryPerThreadAndTheNextRunRemovesThem) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  constexpr int kRuns = 16;
  int stopped = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string label = "SIGKILL run " + std::to_string(run);
    stopped += StopARun(SIGKILL);
    std::map<std::string, std::string> icons;
    std::vector<std::string> others;
    batch_.Look(icons, others);
    EXPECT_EQ(Temporaries(others), others) << label << ": only temporaries besides the icons";
    EXPECT_LE(static_cast<int>(others.size()), DefaultWritingThreads()) << label;
    // The old version or the whole new file under each name.
    ExpectEveryIconWhole(icons, label);

    // A short run into the same folder: the killed program's temporaries go.
    const int status = Batch::Wait(batch_.Start({"--index", "1", (scratch_.path() / "shell0.dll").string()}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << ": status " << status;
    batch_.Look(icons, others);
    EXPECT_EQ(others, std::vector<std::string>{}) << label << ", after the next run";
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GE(stopped, kRuns / 4) << "the runs ended before the signal";
}

}  // namespace
}  // namespace nemivar
