// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-cli --sandbox, as an unprivileged user: a run over Wine's files
// writes the same files, under the same names, as a run without it, into
// the output folder (also replacing what an earlier run wrote, on several
// threads), and -o's file lands in its folder; a symbolic link in the
// output folder that names a file outside it leaves that file alone.

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using nemivar::test::ReadText;
using nemivar::test::ScratchFolder;
using nemivar::test::ShellQuote;

// The batch program, copied where the unprivileged user can run it (the
// checkout may lie in a folder closed to others). Each test asks for it
// first, so that the copy is made by this process, not by a child.
const std::string& Cli() {
  static const nemivar::test::ReachableProgram program(NEMIVAR_CLI);
  if (program.path().empty()) ADD_FAILURE() << program.problem();
  return program.path();
}

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadText(entry.path());
  return files;
}

TEST(SandboxedBatch, WritesWhatAnOpenRunWritesIntoTheOutputFolder) {
  ASSERT_FALSE(Cli().empty());  // copied here, before any child runs it
  ScratchFolder scratch("sandbox-cli");
  const fs::path open_run = scratch.path() / "open";
  const fs::path sandboxed = scratch.path() / "sandboxed";
  for (const fs::path& f : {open_run, sandboxed}) {
    fs::create_directories(f);
    ASSERT_TRUE(nemivar::test::GiveToUnprivileged(f.string()));
  }
  std::string inputs;
  for (const char* name : {"shell32.dll", "notepad.exe", "kernel32.dll", "winemine.exe"})
    inputs += " " + ShellQuote((nemivar::test::kWineSystemFolder / name).string());
  NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
    std::string statuses;
    for (const std::string& command :
         {ShellQuote(Cli()) + " -q --output-dir " + ShellQuote(open_run) + inputs,
          ShellQuote(Cli()) + " -q --sandbox --output-dir " + ShellQuote(sandboxed) + inputs,
          // again: every file is replaced
          ShellQuote(Cli()) + " -q --sandbox --jobs 4 --output-dir " + ShellQuote(sandboxed) + inputs,
          ShellQuote(Cli()) + " --sandbox --format png -o " + ShellQuote(sandboxed / "one.png") + " " +
              ShellQuote((nemivar::test::kWineSystemFolder / "notepad.exe").string())}) {
      const int status = std::system((command + " 2>&1").c_str());
      statuses += std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " ";
    }
    return statuses;
  });
  // kernel32.dll has no icons: a failure reported the same way in each run.
  EXPECT_EQ(answer, "1 1 1 0 ");
  std::map<std::string, std::string> written = FilesIn(sandboxed);
  ASSERT_EQ(written.count("one.png"), 1u);
  EXPECT_EQ(written["one.png"].substr(1, 3), "PNG");
  written.erase("one.png");
  const std::map<std::string, std::string> expected = FilesIn(open_run);
  EXPECT_GT(expected.size(), 100u);
  EXPECT_TRUE(written == expected) << written.size() << " files against " << expected.size();
}

// Without --sandbox the link is followed and the file it names replaced
// (as a plain write would); with it, the write outside the output folder is
// refused and reported, and the file stays as it was.
TEST(SandboxedBatch, ALinkOutOfTheOutputFolderIsNotFollowedOut) {
  ASSERT_FALSE(Cli().empty());  // copied here, before any child runs it
  if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) <= 0)
    GTEST_SKIP() << "this kernel has no Landlock: --sandbox does not hold writes to the output folder";
  ScratchFolder scratch("sandbox-cli-link");
  const fs::path out = scratch.path() / "out";
  const fs::path outside = scratch.path() / "outside";
  for (const fs::path& f : {out, outside}) {
    fs::create_directories(f);
    ASSERT_TRUE(nemivar::test::GiveToUnprivileged(f.string()));
  }
  const std::string notepad = (nemivar::test::kWineSystemFolder / "notepad.exe").string();
  struct Case {
    const char* option;
    const char* status;
    bool replaced;
  };
  for (const Case& c : {Case{"--sandbox", "1", false}, Case{"", "0", true}}) {
    SCOPED_TRACE(c.option);
    const fs::path victim = outside / "victim.ico";
    { std::ofstream(victim) << "victim"; }
    ASSERT_TRUE(nemivar::test::GiveToUnprivileged(victim.string()));
    fs::remove(out / "notepa1.ico");
    fs::create_symlink(victim, out / "notepa1.ico");
    NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
      const int status = std::system((ShellQuote(Cli()) + " -q " + c.option + " --output-dir " + ShellQuote(out) + " " +
                                      ShellQuote(notepad) + " 2>/dev/null")
                                         .c_str());
      return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    });
    EXPECT_EQ(answer, c.status);
    EXPECT_EQ(ReadText(victim) != "victim", c.replaced);
    EXPECT_TRUE(fs::is_symlink(out / "notepa1.ico"));
  }
}

std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path());
  return files;
}

// --format hicolor makes the theme's folder and its size folders: within the
// output folder it writes what an open run writes; a size folder that is a
// link out of it gets no folder and no file there.
TEST(SandboxedBatch, TheThemesFoldersAreMadeOnlyInTheOutputFolder) {
  ASSERT_FALSE(Cli().empty());  // copied here, before any child runs it
  ScratchFolder scratch("sandbox-cli-theme");
  const fs::path open_run = scratch.path() / "open";
  const fs::path sandboxed = scratch.path() / "sandboxed";
  const fs::path outside = scratch.path() / "outside";
  for (const fs::path& f : {open_run, sandboxed, outside}) {
    fs::create_directories(f);
    ASSERT_TRUE(nemivar::test::GiveToUnprivileged(f.string()));
  }
  const bool landlock = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
  const std::string winemine = ShellQuote((nemivar::test::kWineSystemFolder / "winemine.exe").string());
  NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
    std::string statuses;
    for (const std::string& command :
         {ShellQuote(Cli()) + " -q --format hicolor --output-dir " + ShellQuote(open_run / "hicolor") + " " + winemine,
          ShellQuote(Cli()) + " -q --sandbox --format hicolor --output-dir " + ShellQuote(sandboxed / "hicolor") +
              " " + winemine}) {
      const int status = std::system((command + " 2>&1").c_str());
      statuses += std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " ";
    }
    return statuses;
  });
  EXPECT_EQ(answer, "0 0 ");
  const auto expected = FilesBelow(open_run / "hicolor");
  EXPECT_EQ(expected.size(), 7u);
  EXPECT_TRUE(FilesBelow(sandboxed / "hicolor") == expected);
  if (!landlock) GTEST_SKIP() << "this kernel has no Landlock: --sandbox does not hold folders to the output folder";
  fs::remove_all(sandboxed / "hicolor" / "48x48");
  fs::create_symlink(outside, sandboxed / "hicolor" / "48x48");
  NEMIVAR_RUN_UNPRIVILEGED(linked, [&] {
    const int status = std::system((ShellQuote(Cli()) + " -q --sandbox --format hicolor --output-dir " +
                                    ShellQuote(sandboxed / "hicolor") + " " + winemine + " 2>/dev/null")
                                       .c_str());
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  });
  EXPECT_EQ(linked, "1");
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
