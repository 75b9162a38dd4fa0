// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Running a piece of a test as an unprivileged user. The tests run as root,
// where file permissions prove nothing: the piece runs in a child process
// that has dropped to the user and group 65534 (nobody, nogroup) and hands
// its result back as text through a pipe. Where the tests run as another
// user already, the child keeps that user.

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace nemivar::test {

inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

struct UnprivilegedResult {
  std::optional<std::string> output;  // what the piece returned
  std::string cannot_run;             // why the child could not become unprivileged
  std::string failure;                // the child ended without an answer
};

// Runs `work` in a child process and gives back the text it returned, read
// through a pipe ("" when the child ended without one), and the child's
// wait status in *status. The child ends with _exit, so nothing of the test
// framework runs twice. Where no child can be started, *problem says why.
inline std::string ReplyOfChild(const std::function<std::string()>& work, int* status, std::string* problem) {
  *status = -1;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    *problem = std::string("pipe: ") + std::strerror(errno);
    return {};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    *problem = std::string("fork: ") + std::strerror(errno);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return {};
  }
  if (child == 0) {
    ::close(pipe_ends[0]);
    const std::string reply = work();
    std::size_t done = 0;
    while (done < reply.size()) {
      const ssize_t n = ::write(pipe_ends[1], reply.data() + done, reply.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string reply;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return reply;
}

// Runs `piece` in a child as an unprivileged user.
inline UnprivilegedResult RunUnprivileged(const std::function<std::string()>& piece) {
  int status = 0;
  std::string problem;
  const std::string reply = ReplyOfChild(
      [&]() -> std::string {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 ||
             ::setresgid(kUnprivilegedGroup, kUnprivilegedGroup, kUnprivilegedGroup) != 0 ||
             ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0)) {
          return std::string("!cannot drop to user 65534: ") + std::strerror(errno);
        }
        return "=" + piece();
      },
      &status, &problem);
  if (!problem.empty()) return {std::nullopt, problem, {}};
  if (reply.empty()) return {std::nullopt, {}, "the child ended without an answer (status " + std::to_string(status) + ")"};
  if (reply[0] == '!') return {std::nullopt, reply.substr(1), {}};
  return {reply.substr(1), {}, {}};
}

// Gives a file or folder made by the test to the unprivileged user.
inline bool GiveToUnprivileged(const std::string& path) {
  return ::geteuid() != 0 || ::lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup) == 0;
}

// A copy of a program of the build that the unprivileged user can run. The
// checkout may lie in a folder no other user can enter (a 0700 home, a
// `mktemp -d`), and the build with it: the copy is put in a folder of its
// own under the temporary folder, open to everyone (the programs link no
// library of the build, only the system's), and removed with the object.
class ReachableProgram {
 public:
  explicit ReachableProgram(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() /
              ("nemivar-program-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code error;
    fs::remove_all(folder_, error);
    fs::create_directories(folder_, error);
    if (!error) {
      fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec, error);
    }
    const fs::path copy = folder_ / program.filename();
    if (!error) fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
    if (!error) {
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, error);
    }
    if (error) {
      problem_ = "cannot copy " + program.string() + " to " + copy.string() + ": " + error.message();
    } else {
      path_ = copy.string();
    }
  }
  ~ReachableProgram() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ReachableProgram(const ReachableProgram&) = delete;
  ReachableProgram& operator=(const ReachableProgram&) = delete;

  // The copy; empty where it could not be made (problem() says why).
  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }

  // In the unprivileged child: why the copy cannot be run there (a temporary
  // folder that is mounted noexec, or closed to the user); empty when it can.
  std::string WhyNotRunnable() const {
    if (path_.empty()) return problem_;
    if (::access(path_.c_str(), X_OK) != 0) return path_ + ": " + std::strerror(errno);
    return {};
  }

 private:
  std::filesystem::path folder_;
  std::string path_;
  std::string problem_;
};

}  // namespace nemivar::test

// Runs the piece (the arguments after the variable, so that a lambda may hold
// commas) unprivileged and gives its output; skips the test, saying
// why, where no unprivileged user can be had, and fails it when the piece
// ended without an answer.
#define NEMIVAR_RUN_UNPRIVILEGED(variable, ...)                                                       \
  std::string variable;                                                                              \
  {                                                                                                  \
    const ::nemivar::test::UnprivilegedResult result_ = ::nemivar::test::RunUnprivileged(__VA_ARGS__);\
    if (!result_.cannot_run.empty())                                                                 \
      GTEST_SKIP() << "cannot run as an unprivileged user: " << result_.cannot_run;                  \
    ASSERT_TRUE(result_.output.has_value()) << result_.failure;                                      \
    variable = *result_.output;                                                                      \
  }
