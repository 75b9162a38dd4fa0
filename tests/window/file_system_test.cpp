// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The POSIX file system that the batch program and the Qt lists share, on
// real folders: what a listing says of each kind of entry, probes, failures
// (as an unprivileged user, where permissions mean something), full paths.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/posix/posix_file_system.h"
#include "platform/text.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;

// The path's bytes go through the same conversion as the code under test, so a name that is not
// valid UTF-8 still refers to the same file.
std::u16string Text(const fs::path& path) { return Utf8ToUtf16(path.string()); }

// The failure number of a listing, or 0 when it lists.
int ListingFailure(FileSystem& files, const fs::path& folder) {
  try {
    files.ReadFolder(Text(folder));
    return 0;
  } catch (const Failure& failure) {
    // The numbers are those of FailureKind, so tests can compare them with the enumerators. Zero
    // is kept for a listing that worked.
    return failure.number();
  }
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  test::ScratchFolder scratch_{"posix-files"};
  // Initialised from scratch_, which must therefore be declared first.
  fs::path root_ = scratch_.path();
  posix::PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, AListingSaysWhatEachEntryIsAndWhereLinksLead) {
  using Kind = FolderEntry::Kind;
  fs::create_directory(root_ / "folder");
  std::ofstream(root_ / "file.exe") << "x";
  std::ofstream(root_ / ".hidden.exe") << "x";
  fs::create_directory(root_ / ".hidden folder");
  fs::create_directory_symlink(root_ / "folder", root_ / "link to folder");
  fs::create_symlink(root_ / "file.exe", root_ / "link to file.exe");
  // The target was never made. The entry must still be listed, as Other and without the link flag,
  // because it leads nowhere.
  fs::create_symlink(root_ / "gone", root_ / "dangling");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  // These two bytes are not valid UTF-8. The listing has to carry them through UTF-16 in a form
  // that converts back to the same bytes, or the file could not be opened by its listed name.
  const std::string not_utf8 = "\x82\xa0.exe";  // Shift_JIS
  std::ofstream(root_ / not_utf8) << "x";

  struct Expected {
    Kind kind;
    bool link_to_folder;
    bool hidden;
  };
  // Keyed by the bytes of the name. A link to a file is listed as a plain File, while a link to a
  // folder is Other with its flag set. A leading dot makes an entry hidden.
  const std::map<std::string, Expected> expected = {
      {"folder", {Kind::Folder, false, false}},          {"file.exe", {Kind::File, false, false}},
      {".hidden.exe", {Kind::File, false, true}},        {".hidden folder", {Kind::Folder, false, true}},
      {"link to folder", {Kind::Other, true, false}},    {"link to file.exe", {Kind::File, false, false}},
      {"dangling", {Kind::Other, false, false}},         {"pipe", {Kind::Other, false, false}},
      {not_utf8, {Kind::File, false, false}},
  };
  const std::vector<FolderEntry> entries = files_.ReadFolder(Text(root_));
  // With the counts equal and each name found below, nothing is missing and nothing extra is
  // listed. That also rules out "." and "..".
  ASSERT_EQ(entries.size(), expected.size());
  for (const FolderEntry& entry : entries) {
    const std::string name = Utf16ToUtf8(entry.name);  // the same bytes back
    const auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << name;
    EXPECT_EQ(entry.kind, it->second.kind) << name;
    EXPECT_EQ(entry.link_to_folder, it->second.link_to_folder) << name;
    EXPECT_EQ(entry.hidden, it->second.hidden) << name;
    EXPECT_FALSE(entry.system) << name;
  }
  // ListFolder agrees with ReadFolder where the listing works. They differ on failure, where
  // ListFolder gives an empty list and ReadFolder throws.
  EXPECT_EQ(files_.ListFolder(Text(root_)).size(), entries.size());
}

TEST_F(PosixFileSystemTest, ProbesAndKindsOfEachKindOfPath) {
  fs::create_directory(root_ / "folder");
  std::ofstream(root_ / "file.exe") << "x";
  fs::create_symlink(root_ / "folder", root_ / "link");
  // Nobody writes to this pipe. An ordinary blocking open for reading would wait for a writer, so
  // Probe must answer without one.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    FileState state;
    PathKind kind;
  };
  // For KindOf, File means present and not a folder, so the pipe is a File there although Probe
  // says NotAFile. Links are followed, and a path that leads through a file, such as file.exe/x,
  // is Missing.
  const Case cases[] = {
      {"file.exe", FileState::Readable, PathKind::File},  {"folder", FileState::NotAFile, PathKind::Folder},
      {"link", FileState::NotAFile, PathKind::Folder},    {"pipe", FileState::NotAFile, PathKind::File},
      {"missing", FileState::Missing, PathKind::Missing}, {"file.exe/x", FileState::Missing, PathKind::Missing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files_.Probe(Text(root_ / c.name)), c.state) << c.name;
    EXPECT_EQ(files_.KindOf(Text(root_ / c.name)), c.kind) << c.name;
    EXPECT_EQ(files_.IsFolder(Text(root_ / c.name)), c.kind == PathKind::Folder) << c.name;
  }
  // The probe's open file is the file itself.
  const auto opened = posix::PosixFileSystem::Open(Text(root_ / "file.exe"));
  ASSERT_NE(opened.source, nullptr);
  // The one byte "x" written above.
  EXPECT_EQ(opened.source->size(), 1u);
}

TEST_F(PosixFileSystemTest, FoldersThatCannotBeListedFailWithTheirReason) {
  std::ofstream(root_ / "file.exe") << "x";
  std::ofstream(root_ / "secret.exe") << "x";     // no right to read it
  const fs::path closed = root_ / "closed";        // no right to read the folder
  const fs::path unentered = root_ / "unentered";  // no right to enter it
  for (const fs::path& folder : {closed, unentered}) {
    fs::create_directory(folder);
    std::ofstream(folder / "a.exe") << "x";
  }
  // Other users may pass through the scratch folder but not list it. Without this right the
  // unprivileged part would fail here and never reach the folders under test.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(root_ / "secret.exe", fs::perms::owner_read | fs::perms::owner_write);
  // Enter without read: the names cannot be listed, but a file whose name is known can be opened.
  // Hence closed/a.exe is Readable below.
  fs::permissions(closed, fs::perms::owner_all | fs::perms::others_exec);
  // Read without enter: the names alone could be read, but nothing can be learnt about the
  // entries. The listing must report that as PermissionDenied and not return a partial result.
  fs::permissions(unentered, fs::perms::owner_all | fs::perms::others_read);

  EXPECT_EQ(ListingFailure(files_, root_ / "missing"), static_cast<int>(FailureKind::PathNotFound));
  // A file in place of a folder gives the same failure as a missing path.
  EXPECT_EQ(ListingFailure(files_, root_ / "file.exe"), static_cast<int>(FailureKind::PathNotFound));
  EXPECT_TRUE(files_.ListFolder(Text(root_ / "missing")).empty());

  // The findings come back as one text and are checked afterwards: a failure number and a
  // ListFolder count for each folder, then three probe states.
  NEMIVAR_RUN_UNPRIVILEGED(seen, [&] {
    posix::PosixFileSystem files;
    std::string text;
    for (const fs::path& folder : {closed, unentered})
      text += std::to_string(ListingFailure(files, folder)) + " " +
              std::to_string(files.ListFolder(Text(folder)).size()) + "\n";
    // A file that is there but not readable by this user is Unreadable; one
    // in a folder this user may not enter is Missing, as far as this user
    // can tell.
    text += std::to_string(static_cast<int>(files.Probe(Text(root_ / "secret.exe")))) + " " +
            std::to_string(static_cast<int>(files.Probe(Text(unentered / "a.exe")))) + " " +
            std::to_string(static_cast<int>(files.Probe(Text(closed / "a.exe")))) + "\n";
    return text;
  });
  const std::string permission = std::to_string(static_cast<int>(FailureKind::PermissionDenied));
  EXPECT_EQ(seen, permission + " 0\n" + permission + " 0\n" +
                      std::to_string(static_cast<int>(FileState::Unreadable)) + " " +
                      std::to_string(static_cast<int>(FileState::Missing)) + " " +
                      std::to_string(static_cast<int>(FileState::Readable)) + "\n");
}

// The expected paths follow from the text alone: "./x/../a.exe" is cleaned although no folder x
// exists, and ".." above the root stays at the root.
TEST_F(PosixFileSystemTest, FullPathsAreCleanAndKeepTheirBytes) {
  const std::u16string here = Utf8ToUtf16(fs::current_path().string());
  const std::u16string not_utf8 = Utf8ToUtf16("/tmp/\x82\xa0.exe");
  struct Case {
    std::u16string path;
    std::u16string full;
  };
  const Case cases[] = {
      {u"/usr/lib", u"/usr/lib"},
      {u"/usr/lib/", u"/usr/lib"},
      {u"/usr//./lib/../share", u"/usr/share"},
      {u"/..", u"/"},
      {u"/", u"/"},
      {u"a.exe", here + u"/a.exe"},
      {u"./x/../a.exe", here + u"/a.exe"},
      {not_utf8, not_utf8},
  };
  for (const Case& c : cases) EXPECT_EQ(files_.FullPath(c.path), c.full) << Utf16ToUtf8(c.path);
}

TEST_F(PosixFileSystemTest, FoldersAreMadeWithTheFoldersAboveThemOrTheReasonIsSaid) {
  std::ofstream(root_ / "file") << "x";
  fs::create_directory(root_ / "there");
  struct Case {
    std::string path;  // below the scratch folder
    int error;
  };
  // A folder that is there already counts as success, so the repeated a/b/c gives 0. A file in its
  // place, or on the way, gives ENOTDIR. For f/./g/../h the check below resolves the path on disk,
  // so g must have been made too.
  const Case cases[] = {
      {"a/b/c", 0},
      {"a/b/c", 0},  // made already
      {"there", 0},
      {"d//e///", 0},
      {"f/./g/../h", 0},
      {"file", ENOTDIR},
      {"file/below", ENOTDIR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::MakeFolders((root_ / c.path).string()), c.error) << c.path;
    if (c.error == 0) {
      EXPECT_TRUE(fs::is_directory(root_ / c.path)) << c.path;
    }
  }
  // This overload returns the system's text for the error, and nothing when the folders were made.
  EXPECT_EQ(MakeFolders(Text(root_ / "file" / "x")), std::optional<std::u16string>(u"Not a directory"));
  EXPECT_EQ(MakeFolders(Text(root_ / "i" / "j")), std::nullopt);

  // Many threads making the same deep folders at once all see them made.
  std::vector<int> errors(16, -1);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed. The -1 it starts with would
  // show a thread that stored no result. With t % 2 eight threads end at each of two folders, and
  // all sixteen compete for the six above them.
  for (std::size_t t = 0; t < errors.size(); ++t)
    threads.emplace_back(
        [&, t] { errors[t] = posix::MakeFolders((root_ / "k/l/m/n/o/p" / std::to_string(t % 2)).string()); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(errors, std::vector<int>(errors.size(), 0));

  fs::create_directory(root_ / "closed");
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
  // Others may list and enter this folder but not write to it, so making q fails with EACCES and r
  // is never reached.
  fs::permissions(root_ / "closed", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  NEMIVAR_RUN_UNPRIVILEGED(seen, [&] { return std::to_string(posix::MakeFolders((root_ / "closed/q/r").string())); });
  EXPECT_EQ(seen, std::to_string(EACCES));
  EXPECT_FALSE(fs::exists(root_ / "closed/q"));
}

}  // namespace
}  // namespace nemivar
