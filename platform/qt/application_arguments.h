// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The argument list the window program gives QApplication: the program name
// alone. Qt takes options of its own from the list it is given (-reverse
// mirrors the window, -style and -stylesheet change it); the window reads no
// command line, so none of the user's arguments may reach Qt.

#include <string>

#include "platform/text.h"

namespace nemivar::qt {

class ApplicationArguments {
 public:
  explicit ApplicationArguments(const char* program_name)
      : name_(program_name != nullptr && *program_name != '\0' ? program_name : "nemivar") {
    argv_[0] = name_.data();
  }
  ApplicationArguments(const ApplicationArguments&) = delete;
  ApplicationArguments& operator=(const ApplicationArguments&) = delete;

  // QApplication keeps references to both for its whole life.
  int& argc() { return argc_; }
  char** argv() { return argv_; }

 private:
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
};

// The path the user gave the program to open (`nemivar FILE`), or empty: the
// first argument, its bytes kept as they are (platform/text.h).
inline std::u16string PathArgument(int argc, char** argv) {
  return argc > 1 && argv[1] != nullptr ? Utf8ToUtf16(argv[1]) : std::u16string();
}

}  // namespace nemivar::qt
