// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The one kind of failure that the system raises and traps: a positive number
// and a description, the numbers and texts the same on every platform. Which
// code traps it, and how a trapped failure is shown, is one policy for every
// toolkit: platform/failure_policy.h.

#include <cstdint>
#include <exception>
#include <string>

namespace nemivar {

enum class FailureKind : std::int32_t {
  Overflow = 6,          // a value does not fit its field (an icon side above 255)
  Bounds = 9,            // a buffer or index outside its range (no drawing surface, no colour bitmap)
  FileNotFound = 53,     // the file or folder named does not exist
  DiskFull = 61,         // the disk has no room for what is written
  PermissionDenied = 70, // no right to write, delete or enter
  FileAccess = 75,       // the path cannot be opened or a write failed
  PathNotFound = 76,     // the folder of the path does not exist
  BadPicture = 481,      // the file holds no picture that can be loaded
  DeviceUnavailable = 68 // a drive without medium, a folder that cannot be listed
};

class Failure : public std::exception {
 public:
  explicit Failure(FailureKind kind);
  Failure(FailureKind kind, std::u16string detail);

  std::int32_t number() const noexcept { return number_; }
  // The description as the error box shows it (the kind's text, then any detail).
  const std::u16string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::int32_t number_;
  std::u16string description_;
  std::string what_;
};

// The fixed Japanese text of each kind.
std::u16string FailureText(FailureKind kind);

}  // namespace nemivar
