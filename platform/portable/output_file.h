// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Writing a file on Linux so that the target is either its old self or the
// whole new file, and so that the save does no more than a plain write of
// the target would:
//   - a target the user may not write (a read-only file, another user's file)
//     is the permission failure and stays as it was;
//   - a replacement keeps the old file's permission bits (and its owner and
//     group, where it cannot it is written in place instead);
//   - a target that can be written but not replaced (its folder takes no new
//     file, it has other hard links, it is no regular file) is written in
//     place, as the plain writer would;
//   - a symbolic link is followed: the file it names is replaced.
//
// Whole or not at all, also in place. A regular file written in place first
// gets the room for its new length (fallocate, without changing its size),
// so a full disk fails before any byte changes; its old bytes (up to 64 MiB)
// are kept in memory, and any failure after the first byte (a write, the truncation to
// the new length, the final close) writes them back. A file that a dangling
// link made is removed again. A close that fails after the new file got its
// name takes that name away again. Only a file that is no regular file (a
// device, a pipe) is written through as it comes.
//
// No temporary file is left behind. The new file is made unnamed (O_TMPFILE)
// and gets a name only when it is complete; a replacement and a file system
// without unnamed files use a named temporary file, ".nemivar-PID-N.tmp"
// beside the target. SIGINT, SIGTERM and SIGHUP remove every such file
// before the program ends (handlers installed by this file where those
// signals have their default action): a thread gives a temporary its name
// with those signals blocked, and the handler first waits until no thread is
// doing so and lets none start. A replacement trades names with the old file
// (renameat2 RENAME_EXCHANGE) and the old version, now under the temporary
// name, is removed at once, by the writer or by a helper thread that is free
// (see RemoveOldVersionsLater): no backlog builds up, so even SIGKILL leaves
// at most one temporary per thread. The first file written into a folder
// removes the temporaries there of programs that have ended: names of this
// pattern, regular files owned by this user, whose process id names no
// process (kill(pid, 0) fails with ESRCH). A live process of that id (a
// reused one too) keeps them; a program of another PID namespace writing
// into the same folder is not told apart. A large folder (over 1 MiB as the
// system gives its size, some 30,000 names) is swept only at the 64th file a
// process writes into it, so that programs started once per file into such
// a folder do not each list it whole.

#include <memory>
#include <string>

#include "platform/failure.h"
#include "platform/toolkit.h"

namespace nemivar::portable {

// What the caller knows of the target: it may exist, or it is most likely
// new (a run that writes many new names). A likely new target is not looked
// at before the new file is made: the commit does what it would have done
// with the target found then, and a failure that the open would have thrown
// (a folder of that name, a file this user may not write) is thrown by the
// commit instead.
enum class Expect { AnyTarget, NewFile };

// The output file for a UTF-8 path; throws Failure as the plain open would.
// Output files can be made, written and committed on several threads at once.
std::unique_ptr<OutputFile> CreatePortableOutputFile(const std::string& target, Expect expect = Expect::AnyTarget);

// A replaced file's old version is removed right after the commit by the
// writer; after this call, by a helper thread whenever it is free (for a
// program that writes many files: the writer goes on to its next file).
// FinishOutputFiles waits until every old version so far is gone (also done
// at exit).
void RemoveOldVersionsLater(bool later = true);
void FinishOutputFiles();

// The folder part of a path ("." when there is none) and its last part.
struct SplitPath {
  std::string folder;
  std::string name;
};
SplitPath Split(const std::string& path);

}  // namespace nemivar::portable
