// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The batch program on Windows runs its work in a child process.
//
// The system's icon reader can fault on a damaged file (Wine's reads past the
// end of some), which would end the whole run. So the work runs in a child,
// this same program started with a hidden first argument; it tells the parent
// over a pipe which file it starts and which names it writes. When the child
// dies, the parent starts a new child on the file it was on, told of the
// fault: that child reports the file as it reports any file it cannot read
// (the text line, and with --json the failure object) and goes on after it
// with the names written so far.
//
// The child is tied to the parent: it runs in a job that ends it when the
// parent ends, however the parent ends (Ctrl+C, a killed process, the task
// manager).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli.h"

namespace nemivar::cli {

inline constexpr std::u16string_view kWorkerFlag = u"--nemivar-worker";

// The child's side: "--nemivar-worker PIPE FIRST FAULT WRITTEN-FILE" in front
// of the user's arguments. FAULT is 0, or the fault that ended the child
// before on the file numbered FIRST; WRITTEN-FILE ("-": none) holds the names
// written before.
class WorkerLink {
 public:
  // False when the hidden arguments are not whole.
  bool Take(const std::vector<std::u16string>& all);
  const std::vector<std::u16string>& arguments() const { return arguments_; }
  const Resume& resume() const { return resume_; }

  // What the run does, for the parent.
  void FileStarted(std::size_t file_number, const std::u16string& file);
  void NameWritten(const std::string& key, std::size_t file_number, std::int32_t icon);
  // Why the file just started is left out: the system's reader faulted on
  // it before. Nothing for every other file.
  std::optional<std::u16string> LeftOut() const;

 private:
  void Journal(const std::string& line);

  void* pipe_ = nullptr;
  std::uint32_t fault_ = 0;
  bool on_faulted_file_ = false;
  Resume resume_;
  std::vector<std::u16string> arguments_;
};

// The child ends at once on a fault, with the fault's code as its exit
// status: no error box, no debugger.
void EndOnFault();

// The parent: starts children until one ends by itself, and gives its exit
// status. `platform` writes the parent's own messages and reads a list on
// standard input.
int RunParent(std::vector<std::u16string> arguments, Platform& platform);

}  // namespace nemivar::cli
