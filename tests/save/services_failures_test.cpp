// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The same cause gives the same failure number on both platforms: one table
// of causes, run against the Linux services (as an unprivileged user, so that
// permissions count) and against the Windows services (under Wine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/text.h"
#include "tests/support/failure_number.h"
#include "tests/support/scratch_folder.h"

#ifdef _WIN32
#include "platform/windows/win32_services.h"
// After the system's own declarations of the calls' records.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <sys/stat.h>

#include "platform/portable/portable_services.h"
#include "tests/support/unprivileged.h"
#endif

namespace nemivar {
namespace {

namespace fs = std::filesystem;

// Runs a table of cases against a Services object and reduces each outcome to one number: a
// failure kind, 0 where nothing fails, or 1 and 0 for yes and no. RunCases gives each case its own
// folder and joins the numbers into a text, so that the result can come back from the unprivileged
// run as a single string. The test then builds the table again and compares number by number, so
// both passes depend on the same order of cases. On Windows a second test checks the save folders
// against the real Pictures folder.
std::u16string U16(const fs::path& path) { return path.u16string(); }

// The temporary stream closes at the end of the statement, so the file is complete on disk before
// a caller changes its attributes or opens it again.
void MakeFile(const fs::path& path) { std::ofstream(path, std::ios::binary) << "old bytes"; }

// What the user may read but not write.
void MakeReadOnly(const fs::path& path) {
#ifdef _WIN32
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
#else
  // Replaces the whole mode, giving 0444. The superuser may write regardless of these bits, so the
  // case means something only for an ordinary user.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#endif
}

// A file that the platform's file lists do not show.
fs::path HiddenFile(const fs::path& folder) {
#ifdef _WIN32
  const fs::path path = folder / "hidden.ico";
  MakeFile(path);
  // Windows refuses to open an existing hidden or system file with CREATE_ALWAYS unless the call
  // names the same attributes, so saving over this file is a case of its own and not just another
  // overwrite.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
#else
  const fs::path path = folder / ".hidden.ico";
  MakeFile(path);
#endif
  return path;
}

using test::FailureNumber;

struct Case {
  // Names the case in a failed comparison; the number alone would not tell which one it was.
  std::string_view label;
  std::function<std::int32_t(Services&, const fs::path& folder)> run;
  std::int32_t expected;
};

// A failure at opening, writing or committing counts alike: the number does not tell which step
// gave it. Commit comes last, after the bytes are written.
std::int32_t Save(Services& services, const std::u16string& path) {
  return FailureNumber([&] {
    const auto file = services.CreateOutputFile(path);
    const std::byte bytes[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    file->Write(bytes);
    file->Commit();
  });
}

std::vector<Case> Cases() {
  constexpr auto kNone = 0;
  constexpr auto kFileAccess = static_cast<std::int32_t>(FailureKind::FileAccess);
  constexpr auto kPathNotFound = static_cast<std::int32_t>(FailureKind::PathNotFound);
  constexpr auto kPermission = static_cast<std::int32_t>(FailureKind::PermissionDenied);
  constexpr auto kFileNotFound = static_cast<std::int32_t>(FailureKind::FileNotFound);
  // Captured by value in the entry cases, because the functions outlive this call. In those cases
  // 0 means "no such entry", not "no failure".
  const auto yes_no = [](bool b) { return b ? 1 : 0; };
  return {
      {"save: a new file", [](Services& s, const fs::path& f) { return Save(s, U16(f / "new.ico")); }, kNone},
      {"save: onto a folder of that name",
       [](Services& s, const fs::path& f) {
         fs::create_directory(f / "folder.ico");
         return Save(s, U16(f / "folder.ico"));
       },
       kFileAccess},
      {"save: into a missing folder",
       [](Services& s, const fs::path& f) { return Save(s, U16(f / "missing" / "x.ico")); }, kPathNotFound},
      {"save: into a file as if it were a folder",
       [](Services& s, const fs::path& f) {
         // A plain file in the middle of the path. Linux reports this as "not a directory" and not
         // as "no such file", yet the expected number is the one for a missing folder.
         MakeFile(f / "plain");
         return Save(s, U16(f / "plain" / "x.ico"));
       },
       kPathNotFound},
      {"save: a path without a file name",
       [](Services& s, const fs::path& f) { return Save(s, U16(f) + s.PathSeparator()); }, kFileAccess},
      {"save: over a read-only file",
       [](Services& s, const fs::path& f) {
         // The file must be written before it is made read-only; the other way round there would
         // be nothing to protect.
         MakeFile(f / "read-only.ico");
         MakeReadOnly(f / "read-only.ico");
         return Save(s, U16(f / "read-only.ico"));
       },
       kPermission},
      {"save: over a hidden file", [](Services& s, const fs::path& f) { return Save(s, U16(HiddenFile(f))); },
       kNone},
      {"remove: a missing file", [](Services& s, const fs::path& f) {
         // The folder exists and only the file is missing, hence FileNotFound and not the
         // PathNotFound of a missing folder.
         return FailureNumber([&] { s.RemoveFile(U16(f / "missing.ico")); });
       }, kFileNotFound},
      {"remove: a folder",
       [](Services& s, const fs::path& f) {
         fs::create_directory(f / "a folder");
         return FailureNumber([&] { s.RemoveFile(U16(f / "a folder")); });
       },
       kFileAccess},
      {"current folder: a missing folder", [](Services& s, const fs::path& f) {
         return FailureNumber([&] { s.SetCurrentFolder(U16(f / "missing")); });
       }, kPathNotFound},
      {"current folder: a file",
       [](Services& s, const fs::path& f) {
         MakeFile(f / "not a folder");
         return FailureNumber([&] { s.SetCurrentFolder(U16(f / "not a folder")); });
       },
       kPathNotFound},
      {"entry: a file", [=](Services& s, const fs::path& f) {
         MakeFile(f / "plain.ico");
         return yes_no(s.EntryExists(U16(f / "plain.ico")));
       }, 1},
      {"entry: a hidden file", [=](Services& s, const fs::path& f) {
         return yes_no(s.EntryExists(U16(HiddenFile(f))));
       }, 1},
      {"entry: a folder", [=](Services& s, const fs::path& f) {
         fs::create_directory(f / "sub");
         return yes_no(s.EntryExists(U16(f / "sub")));
       }, 1},
      {"entry: nothing", [=](Services& s, const fs::path& f) { return yes_no(s.EntryExists(U16(f / "none.ico"))); },
       0},
      {"entry: in a missing folder", [=](Services& s, const fs::path& f) {
         // Called without FailureNumber: a missing parent folder has to come back as a plain "no",
         // not as a failure.
         return yes_no(s.EntryExists(U16(f / "none" / "x.ico")));
       }, 0},
  };
}

// Each case in a folder of its own; the results in order, separated by blanks.
std::string RunCases(Services& services, const fs::path& root) {
  std::string results;
  int n = 0;
  for (const Case& c : Cases()) {
    // Named by position ("0", "1", ...), so files left by one case, such as the read-only one,
    // cannot change the outcome of another.
    const fs::path folder = root / std::to_string(n++);
    fs::create_directory(folder);
    // Each number is followed by a blank, the last one too: results 0, 3 and 1 give "0 3 1 ".
    results += std::to_string(c.run(services, folder)) + " ";
  }
  return results;
}

TEST(ServicesFailures, TheSameCauseGivesTheSameNumberOnEitherPlatform) {
  test::ScratchFolder scratch("failures");
#ifdef _WIN32
  Win32Services services(u"Nemivar");
  const std::string results = RunCases(services, scratch.path());
  // Windows does not delete read-only files, so the attributes are cleared before the scratch
  // folder goes out of scope.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.path()))
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  portable::PortableServices services;
  const fs::path root = scratch.path() / "user";
  // Others get execute only: the unprivileged user can pass through to "user" but cannot list or
  // change the scratch folder itself.
  fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::create_directory(root);
  // The cases create their folders inside root, so without the handover they would fail for lack
  // of permission and not for the causes under test.
  ASSERT_TRUE(test::GiveToUnprivileged(root.string()));
  NEMIVAR_RUN_UNPRIVILEGED(results, [&] { return RunCases(services, root); });
#endif
  std::istringstream numbers(results);
  for (const Case& c : Cases()) {
    // If the text holds too few numbers, the extraction leaves -1 in place, so a run that stopped
    // early shows up as a mismatch.
    int result = -1;
    numbers >> result;
    EXPECT_EQ(result, c.expected) << c.label;
  }
}

#ifdef _WIN32
// The user folder of an installed program: the Pictures known folder +
// "Nemivar", made when first asked for. A program folder that can be written
// stays the save folder.
TEST(SaveFolder, IsTheProgramFolderOrThePicturesKnownFolderPlusNemivar) {
  test::ScratchFolder scratch("save-folder");
  // Puts the scratch folder in place of the program folder, so the test decides whether it is
  // writable.
  struct In final : Win32Services {
    explicit In(std::u16string folder) : Win32Services(u"Nemivar"), folder_(std::move(folder)) {}
    std::u16string ProgramFolder() override { return folder_; }
    std::u16string folder_;
  } services(U16(scratch.path()));
  EXPECT_EQ(services.SaveFolder(), U16(scratch.path()));
  EXPECT_TRUE(fs::is_empty(scratch.path()));  // the probe left nothing

  PWSTR pictures = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures), S_OK);
  // Copies the text, so the shell's buffer can be freed on the next line.
  const fs::path expected = fs::path(pictures) / "Nemivar";
  CoTaskMemFree(pictures);
  std::error_code ignored;
  // Removes the folder only if it is empty; a missing or filled one is left without an error.
  // After a removal, UserSaveFolder has to create it again.
  fs::remove(expected, ignored);
  EXPECT_EQ(services.UserSaveFolder(), expected.u16string());
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(services.UserSaveFolder(), expected.u16string());  // made once, the same afterwards
}
#endif

}  // namespace
}  // namespace nemivar
