// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A program that reads files nobody chose gives up, before it parses them,
// every right it no longer needs (Linux):
//
//   - no new privileges (PR_SET_NO_NEW_PRIVS), so nothing it could still
//     start gains any;
//   - Landlock, where the kernel has it: names may be read only where the
//     rules say (nowhere, or anywhere), files made, written, replaced and
//     removed only in the write folders; no TCP connections, no signals to
//     processes outside, no abstract sockets;
//   - a seccomp filter (made by libseccomp at build time,
//     confinement_filter.h) that allows the system calls reading,
//     decoding, encoding and writing need and answers every other one with
//     EPERM: no sockets, no new programs (execve), no new processes (fork,
//     vfork; only threads, and only where the rules allow them), no ptrace,
//     no mount, no new filter. Without `open_files` no file can be opened
//     at all, whatever the kernel: only the descriptors opened before stay.
//
// The order is that one: no new privileges, then Landlock, then the filter
// (which forbids Landlock's calls too).
//
// A sanitizer build (ASan) lets its leak checker do its work at exit: a
// tracer that shares the memory (clone with CLONE_VM, never a fork), ptrace
// of its own threads, reading /proc. Other builds carry none of that.

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace nemivar::posix {

struct ConfinementRules {
  // Folders in which files may be made, written, replaced and removed by
  // name (the output folder). They are opened when Confine is called.
  std::vector<std::string> write_folders;
  // Whether folders may be made below the write folders too (the size
  // folders of an icon theme).
  bool make_folders = false;
  // Whether files may still be opened by name (for reading anywhere, for
  // writing only in the write folders where Landlock holds). The
  // thumbnailer opens nothing more; the batch program reads the files it
  // is given.
  bool open_files = false;
  // Whether the program may start threads.
  bool threads = false;
};

// What Confine put in place.
struct Confinement {
  bool filter = false;    // our seccomp filter
  bool landlock = false;  // Landlock's rules (false: the kernel has none)
  // The filter could not be installed because the caller's own sandbox (a
  // seccomp filter already in place, as bubblewrap's in GNOME's thumbnail
  // factory) forbids it: the program goes on inside that sandbox.
  bool by_caller = false;
};

// Confines the calling process (every thread it has or starts). Throws
// ConfinementError, with what failed ("cannot install the system call
// filter: Invalid argument"), when a step the kernel offers fails; the
// process must then not go on to read its input.
Confinement Confine(const ConfinementRules& rules);

class ConfinementError : public std::exception {
 public:
  explicit ConfinementError(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

}  // namespace nemivar::posix
