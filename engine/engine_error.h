// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A failure of the engine as the library reports it: what kind of failure,
// the number where it has one (a failed 16-colour save), and the text the
// batch program prints for it.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace nemivar::engine {

// The same values as the library's enum nemivar_status.
enum class Problem : int {
  Argument = 1,    // an index past the count, a bad request
  NoFile = 2,      // "no such file"
  NotAFile = 3,    // "not a file", "is a folder"
  Unreadable = 4,  // "cannot be read"
  Format = 5,      // the file is of no kind the readers know, or its index is damaged
  NoIcons = 6,     // no icons (or cursors)
  Image = 7,       // this group or image cannot be made
  Save = 8,        // the 16-colour save failed
};

class EngineError : public std::exception {
 public:
  EngineError(Problem problem, std::u16string description, std::optional<std::int32_t> number = std::nullopt);
  Problem problem() const noexcept { return problem_; }
  std::optional<std::int32_t> number() const noexcept { return number_; }
  const std::u16string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Problem problem_;
  std::optional<std::int32_t> number_;
  std::u16string description_;
  std::string what_;
};

}  // namespace nemivar::engine
