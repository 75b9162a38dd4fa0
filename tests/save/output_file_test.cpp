// The Linux output file when the program is stopped on the way: no temporary
// file stays behind. A test hook stops the program at a point inside Commit,
// in a child process, by the signal of the case.
#include "platform/portable/output_file.h"
#include "platform/portable/output_file_test_hooks.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar::portable {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}


const std::string kNewBytes = "the new file's bytes";
const std::string kOldBytes = "the old file, longer than the new one";

void WriteNew(const fs::path& target) {
  const std::unique_ptr<OutputFile> file = CreatePortableOutputFile(target.string());
  file->Write(std::as_bytes(std::span(kNewBytes)));
  file->Commit();
}

bool FileSystemMakesUnnamedFiles(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

enum class Point { BeforeNaming, BeforeRename };

struct StopCase {
  std::string_view label;
  bool without_unnamed_files;
  Point point;
  int signal;
  bool target_exists;
};

// Runs the write in a child that the case's signal stops at the case's point;
// the status of the child.
int StopWhileWriting(const StopCase& c, const fs::path& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    OutputFileTestHooks& hooks = OutputFileHooks();
    hooks.without_unnamed_files = c.without_unnamed_files;
    const auto stop = [signal = c.signal] { ::raise(signal); };
    (c.point == Point::BeforeNaming ? hooks.before_naming : hooks.before_rename) = stop;
    try {
      WriteNew(target);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(2);  // the signal did not end the child
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(OutputFile, NoTemporaryFileStaysWhenTheProgramIsStoppedBeforeTheRename) {
  const StopCase cases[] = {
      {"SIGKILL while the new file has no name", false, Point::BeforeNaming, SIGKILL, true},
      {"SIGKILL while the new file has no name, no old file", false, Point::BeforeNaming, SIGKILL, false},
      {"SIGTERM with the temporary name given", false, Point::BeforeRename, SIGTERM, true},
      {"SIGINT, named temporary file", true, Point::BeforeRename, SIGINT, true},
      {"SIGTERM, named temporary file", true, Point::BeforeRename, SIGTERM, true},
      {"SIGHUP, named temporary file", true, Point::BeforeRename, SIGHUP, true},
      {"SIGTERM, named temporary file, no old file", true, Point::BeforeRename, SIGTERM, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    test::ScratchFolder scratch("signal");
    const fs::path target = scratch.path() / "icon.ico";
    if (!c.without_unnamed_files && !FileSystemMakesUnnamedFiles(scratch.path())) {
      std::cout << "not run: the file system of " << scratch.path() << " makes no unnamed files (O_TMPFILE)\n";
      continue;
    }
    if (c.target_exists) std::ofstream(target, std::ios::binary) << kOldBytes;

    const int status = StopWhileWriting(c, target);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    if (c.target_exists) {
      EXPECT_EQ(FolderEntries(scratch.path()), std::vector<std::string>{"icon.ico"});
      EXPECT_EQ(test::ReadText(target), kOldBytes);
    } else {
      EXPECT_EQ(FolderEntries(scratch.path()), std::vector<std::string>{});
    }
  }
}

// With unnamed files, a new target is the file's only name, and an old one
// is replaced through a name that lives from the link to the rename only.
TEST(OutputFile, AnUnnamedFileGetsANameOnlyWhenItIsComplete) {
  test::ScratchFolder scratch("unnamed");
  if (!FileSystemMakesUnnamedFiles(scratch.path()))
    GTEST_SKIP() << "the file system of " << scratch.path() << " makes no unnamed files (O_TMPFILE)";
  const fs::path target = scratch.path() / "icon.ico";
  std::vector<std::string> seen_before_naming;
  OutputFileHooks().before_naming = [&] { seen_before_naming = FolderEntries(scratch.path()); };
  WriteNew(target);
  EXPECT_EQ(seen_before_naming, std::vector<std::string>{});
  EXPECT_EQ(test::ReadText(target), kNewBytes);

  WriteNew(target);  // over the old file
  OutputFileHooks() = {};
  EXPECT_EQ(seen_before_naming, std::vector<std::string>{"icon.ico"});
  EXPECT_EQ(test::ReadText(target), kNewBytes);
  EXPECT_EQ(FolderEntries(scratch.path()), std::vector<std::string>{"icon.ico"});
}

// Without unnamed files the named temporary file is there while the bytes
// are written, and gone afterwards, also when the write is abandoned.
TEST(OutputFile, ANamedTemporaryFileIsRenamedOrRemoved) {
  test::ScratchFolder scratch("named");
  const fs::path target = scratch.path() / "icon.ico";
  std::vector<std::string> seen_before_rename;
  OutputFileHooks().without_unnamed_files = true;
  OutputFileHooks().before_rename = [&] { seen_before_rename = FolderEntries(scratch.path()); };
  WriteNew(target);
  { auto abandoned = CreatePortableOutputFile((scratch.path() / "never.ico").string()); }
  OutputFileHooks() = {};
  ASSERT_EQ(seen_before_rename.size(), 1u);
  EXPECT_TRUE(seen_before_rename[0].starts_with(".nemivar-")) << seen_before_rename[0];
  EXPECT_EQ(test::ReadText(target), kNewBytes);
  EXPECT_EQ(FolderEntries(scratch.path()), std::vector<std::string>{"icon.ico"});
}

// Several threads replace files at once, each through a temporary name: a
// signal that arrives while every thread holds one removes them all, and
// the old files stay whole.
TEST(OutputFile, ASignalRemovesTheTemporaryFileOfEveryThread) {
  constexpr int kThreads = 8;
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "named temporary files");
    test::ScratchFolder scratch("threads-signal");
    if (unnamed && !FileSystemMakesUnnamedFiles(scratch.path())) {
      std::cout << "not run: the file system of " << scratch.path() << " makes no unnamed files (O_TMPFILE)\n";
      continue;
    }
    std::vector<std::string> names;
    for (int t = 0; t < kThreads; ++t) {
      names.push_back("icon" + std::to_string(t) + ".ico");
      std::ofstream(scratch.path() / names.back(), std::ios::binary) << kOldBytes;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      std::atomic<int> waiting{0};
      OutputFileHooks().without_unnamed_files = !unnamed;
      // The last thread to have its temporary name stops the program; the
      // others wait there.
      OutputFileHooks().before_rename = [&] {
        if (++waiting == kThreads) ::raise(SIGTERM);
        for (;;) ::pause();
      };
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
          try {
            WriteNew(scratch.path() / names[static_cast<std::size_t>(t)]);
          } catch (...) {
            ::_exit(3);
          }
        });
      for (std::thread& thread : threads) thread.join();
      ::_exit(2);  // the signal did not end the child
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(FolderEntries(scratch.path()), names);
    for (const std::string& name : names) EXPECT_EQ(test::ReadText(scratch.path() / name), kOldBytes) << name;
  }
}

// Files replaced from many threads, by trading names with the old files or
// (where names cannot be traded) by rename, with the old versions removed
// right away or later: each target ends with the new bytes and the old
// file's permission bits, and once the removals are finished nothing else
// is in the folder.
TEST(OutputFile, ReplacementsFromManyThreadsLeaveOnlyTheTargets) {
  struct Case {
    std::string_view label;
    bool without_exchange;
    bool remove_later;
  };
  const Case cases[] = {
      {"traded names, old versions removed at once", false, false},
      {"traded names, old versions removed later", false, true},
      {"rename", true, false},
  };
  constexpr int kThreads = 8, kFilesEach = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    test::ScratchFolder scratch("threads-replace");
    std::vector<std::string> names;
    for (int k = 0; k < kThreads * kFilesEach; ++k) {
      names.push_back("icon" + std::to_string(1000 + k) + ".ico");
      const fs::path path = scratch.path() / names.back();
      std::ofstream(path, std::ios::binary) << kOldBytes;
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    std::sort(names.begin(), names.end());
    OutputFileHooks().without_exchange = c.without_exchange;
    RemoveOldVersionsLater(c.remove_later);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int k = t; k < kThreads * kFilesEach; k += kThreads) {
          try {
            WriteNew(scratch.path() / names[static_cast<std::size_t>(k)]);
          } catch (...) {
            ++failures;
          }
        }
      });
    for (std::thread& thread : threads) thread.join();
    FinishOutputFiles();
    RemoveOldVersionsLater(false);
    OutputFileHooks() = {};
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(FolderEntries(scratch.path()), names);
    for (const std::string& name : names) {
      EXPECT_EQ(test::ReadText(scratch.path() / name), kNewBytes) << name;
      EXPECT_EQ(fs::status(scratch.path() / name).permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
          << name;
    }
  }
}

}  // namespace
}  // namespace nemivar::portable
