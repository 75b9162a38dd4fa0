// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Linux output file when the program is stopped on the way: no temporary
// file stays behind. A test hook stops the program at a point inside Commit,
// in a child process, by the signal of the case. And the file written in
// place on a full disk or with a failing close: the old bytes or the whole
// new file. (The batch program stopped at random moments: replace_signals_test.)
#include "platform/portable/output_file.h"
#include "platform/portable/output_file_test_hooks.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"
#include "tests/support/unprivileged.h"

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

// The process id of a program that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// The first file written into a folder removes the temporaries that ended
// programs left there, and nothing else: not another live process's, not
// another user's, not a name of another pattern, not a folder or a link.
TEST(OutputFile, TheFirstWriteIntoAFolderRemovesTheTemporariesOfEndedPrograms) {
  test::ScratchFolder scratch("ended");
  const fs::path folder = scratch.path();
  const std::string ended = std::to_string(EndedProcess());
  const std::string removed[] = {".nemivar-" + ended + "-3.tmp", ".nemivar-" + ended + "-41.tmp"};
  for (const std::string& name : removed) std::ofstream(folder / name) << "an old version";
  const std::string kept_files[] = {
      ".nemivar-1-5.tmp",                    // process 1 runs
      ".nemivar-" + ended + "-x.tmp",        // not the pattern
      ".nemivar-" + ended + "-7.tmp.part",   // not the pattern
      "nemivar-" + ended + "-8.tmp",         // not the pattern
      ".nemivar-" + ended + "-9.tmp.other",  // not the pattern
  };
  for (const std::string& name : kept_files) std::ofstream(folder / name) << "not ours to remove";
  const std::string another_user = ".nemivar-" + ended + "-10.tmp";
  std::ofstream(folder / another_user) << "another user's";
  ASSERT_TRUE(test::GiveToUnprivileged((folder / another_user).string()));
  const std::string a_folder = ".nemivar-" + ended + "-11.tmp", a_link = ".nemivar-" + ended + "-12.tmp";
  fs::create_directory(folder / a_folder);
  fs::create_symlink(folder / kept_files[0], folder / a_link);

  WriteNew(folder / "icon.ico");
  std::vector<std::string> expected(std::begin(kept_files), std::end(kept_files));
  expected.insert(expected.end(), {another_user, a_folder, a_link, "icon.ico"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderEntries(folder), expected);
  if (::geteuid() != 0) std::cout << "(run as a user: the other user's file is this user's too)\n";
}

// In a large folder the temporaries of ended programs are swept only once
// the process has written 64 files there, not at its first: a program run
// once per file does not list a large folder each time.
TEST(OutputFile, ALargeFolderIsSweptOnlyAfterManyFilesAreWrittenIntoIt) {
  test::ScratchFolder scratch("large");
  const fs::path small = scratch.path() / "small", large = scratch.path() / "large";
  fs::create_directory(small);
  fs::create_directory(large);
  const std::string left = ".nemivar-" + std::to_string(EndedProcess()) + "-1.tmp";
  for (const fs::path& folder : {small, large}) std::ofstream(folder / left) << "an old version";
  WriteNew(small / "icon.ico");
  EXPECT_FALSE(fs::exists(small / left));
  // Every folder counts as large now.
  OutputFileHooks().largest_folder_swept_at_once = 0;
  for (int k = 1; k < 64; ++k) {
    WriteNew(large / ("icon" + std::to_string(k) + ".ico"));
    ASSERT_TRUE(fs::exists(large / left)) << "swept at file " << k;
  }
  WriteNew(large / "icon64.ico");
  OutputFileHooks().largest_folder_swept_at_once.reset();
  EXPECT_FALSE(fs::exists(large / left));
}

// A write that fails, as the code and text of its failure; "ok" when none.
std::string WriteBytes(const fs::path& target, const std::string& bytes) {
  try {
    const std::unique_ptr<OutputFile> file = CreatePortableOutputFile(target.string());
    file->Write(std::as_bytes(std::span(bytes)));
    file->Commit();
    return "ok";
  } catch (const Failure& failure) {
    return "failure " + std::to_string(failure.number());
  }
}

// What a file holds, in a word.
std::string Holds(const fs::path& path, const std::string& old_bytes, const std::string& new_bytes) {
  if (!fs::exists(fs::symlink_status(path)) || !fs::exists(path)) return "nothing";
  const std::string bytes = test::ReadText(path);
  if (bytes == old_bytes) return "old";
  if (bytes == new_bytes) return "new";
  return std::to_string(bytes.size()) + " other bytes";
}

// A target made as each case says, written through an output file that
// expects any target and through one that expects a new file, which looks at
// the target only when its name is taken at the commit. Both give the same
// result (the failure or none, what the target and the other names hold,
// whether links stay links, the mode), and so does a target made between the
// open and the commit of one that expects a new file: it is taken as found
// then (a link followed, another hard link written through, the mode kept).
TEST(OutputFile, AnOutputFileThatExpectsANewFileTreatsEveryTargetAsOneThatLooksFirst) {
  struct Case {
    std::string_view label;
    std::function<void(const fs::path& folder)> make;  // makes folder / "target.ico"
  };
  const auto old_file = [](const fs::path& path, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << kOldBytes;
    fs::permissions(path, mode);
  };
  const Case cases[] = {
      {"no target", [](const fs::path&) {}},
      {"a file", [&](const fs::path& folder) { old_file(folder / "target.ico", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read); }},
      {"a read-only file",
       [&](const fs::path& folder) { old_file(folder / "target.ico", fs::perms::owner_read | fs::perms::others_read); }},
      {"a file with a second hard link",
       [&](const fs::path& folder) {
         old_file(folder / "target.ico", fs::perms::owner_all);
         fs::create_hard_link(folder / "target.ico", folder / "second.ico");
       }},
      {"a symbolic link to a file",
       [&](const fs::path& folder) {
         old_file(folder / "real.ico", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink("real.ico", folder / "target.ico");
       }},
      {"a dangling symbolic link", [](const fs::path& folder) { fs::create_symlink("made.ico", folder / "target.ico"); }},
      {"a folder", [](const fs::path& folder) { fs::create_directory(folder / "target.ico"); }},
  };
  // The outcome in words: the failure or "ok", then each entry of the folder
  // with its kind, mode and bytes.
  const auto outcome = [](const fs::path& folder, Expect expect, bool made_meanwhile,
                          const std::function<void(const fs::path&)>& make) {
    std::string said;
    try {
      if (!made_meanwhile) make(folder);
      const std::unique_ptr<OutputFile> file = CreatePortableOutputFile((folder / "target.ico").string(), expect);
      if (made_meanwhile) make(folder);
      file->Write(std::as_bytes(std::span(kNewBytes)));
      file->Commit();
      said = "ok";
    } catch (const Failure& failure) {
      said = "failure " + std::to_string(failure.number());
    }
    for (const std::string& name : FolderEntries(folder)) {
      const fs::path path = folder / name;
      said += "; " + name;
      if (fs::is_symlink(path)) said += " link";
      if (fs::is_directory(path)) {
        said += " folder";
        continue;
      }
      if (!fs::exists(path)) continue;
      said += " mode " + std::to_string(static_cast<int>(fs::status(path).permissions())) + " links " +
              std::to_string(fs::hard_link_count(path)) + " " + Holds(path, kOldBytes, kNewBytes);
    }
    return said;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    test::ScratchFolder any("expect-any"), fresh("expect-new"), meanwhile("expect-new-meanwhile");
    const std::string looked = outcome(any.path(), Expect::AnyTarget, false, c.make);
    EXPECT_EQ(outcome(fresh.path(), Expect::NewFile, false, c.make), looked);
    EXPECT_EQ(outcome(meanwhile.path(), Expect::NewFile, true, c.make), looked) << "made meanwhile";
    if (c.label == "no target") {
      EXPECT_TRUE(looked.starts_with("ok; target.ico mode ") && looked.ends_with(" links 1 new")) << looked;
    }
  }
  // The same as a user whom the permission bits hold (root may write a
  // read-only file), in a folder of that user's.
  char base[] = "/tmp/nemivar-expect-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  ASSERT_TRUE(test::GiveToUnprivileged(base));
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ", as an unprivileged user");
    const std::string folder = std::string(base) + "/" + std::to_string(k++);
    const test::UnprivilegedResult result = test::RunUnprivileged([&] {
      for (const char* part : {"/any", "/new", "/meanwhile"}) fs::create_directories(folder + part);
      return outcome(folder + "/any", Expect::AnyTarget, false, c.make) + "\n" +
             outcome(folder + "/new", Expect::NewFile, false, c.make) + "\n" +
             outcome(folder + "/meanwhile", Expect::NewFile, true, c.make);
    });
    ASSERT_TRUE(result.output) << result.cannot_run << result.failure;
    const std::string& said = *result.output;
    const std::size_t first = said.find('\n'), second = said.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << said;
    const std::string looked = said.substr(0, first);
    EXPECT_EQ(said.substr(first + 1, second - first - 1), looked);
    EXPECT_EQ(said.substr(second + 1), looked) << "made meanwhile";
    if (c.label == "a read-only file") {
      EXPECT_TRUE(looked.starts_with("failure ")) << looked;
    }
  }
  fs::remove_all(base);
}

// Pieces written held (from where they are) and copied, in any mix and in
// more pieces than one system call takes, make the file they make one after
// the other: as a new file, a replacement, and a file written in place (it
// has a second hard link).
TEST(OutputFile, HeldAndCopiedPiecesMakeTheFileInTheirOrder) {
  std::vector<std::string> many(3000);
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = std::string(k % 5, static_cast<char>('a' + k % 26));
  struct Way {
    std::string_view label;
    std::vector<std::pair<bool, std::string>> pieces;  // held, bytes
  };
  std::vector<Way> ways = {
      {"one held piece", {{true, "the whole file"}}},
      {"held pieces", {{true, "head, "}, {true, ""}, {true, "first image, "}, {true, "second image"}}},
      {"held, then copied, then held", {{true, "held "}, {false, "copied "}, {true, "held again"}}},
      {"copied, then held", {{false, "copied "}, {true, "held"}}},
      {"nothing", {}},
  };
  Way lots{"more held pieces than one call takes", {}};
  for (const std::string& piece : many) lots.pieces.emplace_back(true, piece);
  ways.push_back(lots);
  for (const Way& way : ways) {
    std::string expected;
    for (const auto& piece : way.pieces) expected += piece.second;
    for (const std::string_view target : {"new", "replaced", "in place"}) {
      for (const Expect expect : {Expect::AnyTarget, Expect::NewFile}) {
        SCOPED_TRACE(std::string(way.label) + ", " + std::string(target) +
                     (expect == Expect::NewFile ? ", expecting a new file" : ""));
        test::ScratchFolder folder("pieces");
        const fs::path path = folder.path() / "target.ico";
        if (target != "new") std::ofstream(path, std::ios::binary) << kOldBytes;
        if (target == "in place") fs::create_hard_link(path, folder.path() / "second.ico");
        {
          const std::unique_ptr<OutputFile> file = CreatePortableOutputFile(path.string(), expect);
          for (const auto& [held, bytes] : way.pieces) {
            const auto span = std::as_bytes(std::span(bytes));
            held ? file->WriteHeld(span) : file->Write(span);
          }
          file->Commit();
        }
        EXPECT_EQ(test::ReadText(path), expected);
        if (target == "in place") {
          EXPECT_EQ(test::ReadText(folder.path() / "second.ico"), expected);
        }
        EXPECT_EQ(FolderEntries(folder.path()).size(), target == "in place" ? 2u : 1u);
      }
    }
  }
}

// Runs `piece` as the unprivileged user on a file system of its own (tmpfs
// of `bytes`, at `mount_point`, in a mount namespace that ends with the
// child); its output, or why it could not run ("!...").
std::string OnSmallDisk(const fs::path& mount_point, std::size_t bytes, const std::function<std::string()>& piece) {
  int status = 0;
  std::string problem;
  const std::string reply = test::ReplyOfChild(
      [&]() -> std::string {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
          return std::string(errno == EPERM ? "!" : "?") + "cannot mount a tmpfs: " + std::strerror(errno);
        }
        const test::UnprivilegedResult result = test::RunUnprivileged(piece);
        if (!result.cannot_run.empty()) return "!cannot run as an unprivileged user: " + result.cannot_run;
        if (result.output) return "=" + *result.output;
        return "?" + result.failure;
      },
      &status, &problem);
  if (!problem.empty()) return "?" + problem;
  return reply.empty() ? "?the child ended without an answer" : reply;
}

// Fills the file system of `folder` until it takes no byte more.
void FillUp(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string block(512, 'f');
  while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
  }
  if (fd >= 0) ::close(fd);
}

// The targets a writer cannot replace, on a full disk: a file with another
// hard link, one in a folder that takes no new file, a symbolic link to
// such a file, a dangling link (the file it names is made). A new file longer than
// the old one fails as the disk full and leaves the old bytes (no file for
// the dangling link); a shorter one needs no room and is written.
TEST(OutputFile, AFileWrittenInPlaceOnAFullDiskKeepsItsOldBytes) {
  enum class Target { HardLinked, InAClosedFolder, LinkIntoAClosedFolder, DanglingLink };
  struct Case {
    std::string_view label;
    Target target;
    std::size_t old_size, new_size;
    std::string_view outcome;
  };
  const Case cases[] = {
      {"another hard link, longer", Target::HardLinked, 100, 64 * 1024, "failure 61; old; old"},
      {"another hard link, shorter", Target::HardLinked, 64 * 1024, 100, "ok; new; new"},
      {"a closed folder, longer", Target::InAClosedFolder, 100, 64 * 1024, "failure 61; old"},
      {"a closed folder, a little longer", Target::InAClosedFolder, 4000, 5000, "failure 61; old"},
      {"a closed folder, shorter", Target::InAClosedFolder, 64 * 1024, 100, "ok; new"},
      {"a link into a closed folder, longer", Target::LinkIntoAClosedFolder, 100, 64 * 1024, "failure 61; old"},
      {"a dangling link", Target::DanglingLink, 0, 64 * 1024,
       "failure 61; nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    test::ScratchFolder scratch("full-disk");
    const fs::path disk = scratch.path();
    const std::string reply = OnSmallDisk(disk, 256 * 1024, [&] {
      const std::string old_bytes(c.old_size, 'o'), new_bytes(c.new_size, 'n');
      const fs::path files = disk / "files", file = files / "icon.ico";
      fs::create_directory(files);
      fs::path target = file;
      if (c.target != Target::DanglingLink) std::ofstream(file, std::ios::binary) << old_bytes;
      if (c.target == Target::HardLinked) fs::create_hard_link(file, files / "other.ico");
      if (c.target == Target::LinkIntoAClosedFolder || c.target == Target::DanglingLink) {
        target = disk / "link.ico";
        fs::create_symlink(file, target);
      }
      if (c.target == Target::InAClosedFolder || c.target == Target::LinkIntoAClosedFolder)
        fs::permissions(files, fs::perms::owner_read | fs::perms::owner_exec);
      FillUp(disk);
      std::string outcome = WriteBytes(target, new_bytes);
      outcome += "; " + Holds(file, old_bytes, new_bytes);
      if (c.target == Target::HardLinked) outcome += "; " + Holds(files / "other.ico", old_bytes, new_bytes);
      for (const fs::path& folder : {disk, files})
        for (const std::string& name : FolderEntries(folder))
          if (name.starts_with(".")) outcome += "; left behind: " + name;
      fs::permissions(files, fs::perms::owner_all);
      return outcome;
    });
    if (reply.starts_with("!")) GTEST_SKIP() << reply.substr(1);
    ASSERT_TRUE(reply.starts_with("=")) << reply.substr(1);
    EXPECT_EQ(reply.substr(1), c.outcome);
  }
}

// A final close that reports a failure (as a network file system does for a
// write it could not make) fails the write, and the target does not keep
// the new bytes under its name: a new target is gone again, a replaced or
// in-place one holds its old bytes.
TEST(OutputFile, AFailedFinalCloseLeavesTheTargetAsItWas) {
  struct Case {
    std::string_view label;
    bool without_unnamed_files;
    bool target_exists;
    bool hard_linked;
    std::string_view holds;
  };
  const Case cases[] = {
      {"a new target, unnamed file", false, false, false, "nothing"},
      {"a new target, named temporary file", true, false, false, "nothing"},
      {"a replaced target, unnamed file", false, true, false, "old"},
      {"a replaced target, named temporary file", true, true, false, "old"},
      {"in place: another hard link", false, true, true, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    test::ScratchFolder scratch("failed-close");
    const fs::path target = scratch.path() / "icon.ico";
    std::vector<std::string> names;
    if (c.target_exists) {
      std::ofstream(target, std::ios::binary) << kOldBytes;
      names.push_back("icon.ico");
    }
    if (c.hard_linked) {
      fs::create_hard_link(target, scratch.path() / "other.ico");
      names.push_back("other.ico");
    }
    OutputFileHooks().without_unnamed_files = c.without_unnamed_files;
    OutputFileHooks().close = [](int fd) {
      ::close(fd);
      errno = EIO;
      return -1;
    };
    const std::string outcome = WriteBytes(target, kNewBytes);
    OutputFileHooks() = {};
    EXPECT_EQ(outcome, "failure 75");
    EXPECT_EQ(Holds(target, kOldBytes, kNewBytes), c.holds);
    if (c.hard_linked) {
      EXPECT_EQ(Holds(scratch.path() / "other.ico", kOldBytes, kNewBytes), "old");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FolderEntries(scratch.path()), names);
  }
}

}  // namespace
}  // namespace nemivar::portable
