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
// No temporary file is left behind: the new file is made unnamed
// (O_TMPFILE) and gets a name only when it is complete; a file system
// without unnamed files gets a named temporary file, which SIGINT, SIGTERM
// and SIGHUP remove before the program ends (handlers installed by this file
// where those signals have their default action). A replacement trades
// names with the old file (renameat2 RENAME_EXCHANGE) and the old version,
// now under the temporary name, is removed afterwards (see
// RemoveOldVersionsLater).

#include <functional>
#include <memory>
#include <string>

#include "platform/failure.h"
#include "platform/toolkit.h"

namespace nemivar::portable {

// The output file for a UTF-8 path; throws Failure as the plain open would.
// Output files can be made, written and committed on several threads at once.
std::unique_ptr<OutputFile> CreatePortableOutputFile(const std::string& target);

// A replaced file's old version is removed right after the commit; after
// this call, by a thread of its own while the program goes on (for a program
// that writes many files). FinishOutputFiles waits until every old version
// so far is gone (also done at exit).
void RemoveOldVersionsLater(bool later = true);
void FinishOutputFiles();

// Points inside Commit where a test can stop the program, and a switch to the
// path of a file system without unnamed files. Not for use outside tests.
struct OutputFileTestHooks {
  bool without_unnamed_files = false;
  bool without_exchange = false;  // replace by rename, as where names cannot be traded
  std::function<void()> before_naming;  // the bytes are written; the file has no name of its own yet
  std::function<void()> before_rename;  // the file has its temporary name; the target is not replaced yet
};
OutputFileTestHooks& OutputFileHooks();

// The folder part of a path ("." when there is none) and its last part.
struct SplitPath {
  std::string folder;
  std::string name;
};
SplitPath Split(const std::string& path);

}  // namespace nemivar::portable
