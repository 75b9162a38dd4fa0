// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nemivar::test {

// A private Xvfb, for one test or a whole test program, on the first free
// display from 300 on (well above those that desktops and other tests take:
// an X server in another mount namespace shares the abstract socket names,
// not the lock files);
// display() is empty when none could be started. Xvfb writes the number to
// -displayfd once it takes clients.
class PrivateDisplay {
 public:
  // `options`: more of Xvfb's options ("-br" for a black root window).
  explicit PrivateDisplay(const std::vector<std::string>& options = {}) {
    for (int number = 300; number < 400 && display_.empty(); ++number) {
      const std::string name = ":" + std::to_string(number);
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        continue;
      int pipe_ends[2];
      if (::pipe(pipe_ends) != 0) return;
      // The arguments made before the fork: the child only starts Xvfb.
      // -noreset: no start over, refusing clients a moment, each time the
      // last client leaves.
      std::vector<std::string> words = {"Xvfb", name, "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                                        "1024x768x24", "-nolisten", "tcp", "-noreset"};
      words.insert(words.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      const pid_t server = ::fork();
      if (server == 0) {
        ::close(pipe_ends[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
      }
      ::close(pipe_ends[1]);
      std::string written;
      char c;
      while (server > 0 && ::read(pipe_ends[0], &c, 1) == 1 && c != '\n') written += c;
      ::close(pipe_ends[0]);
      if (server <= 0) return;
      if (written == std::to_string(number)) {
        server_ = server;
        display_ = name;
      } else {  // taken after all, or no Xvfb
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
      }
    }
  }
  ~PrivateDisplay() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t server_ = -1;
  std::string display_;
};

}  // namespace nemivar::test
