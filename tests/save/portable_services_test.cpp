// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Linux services: file search, removal, folders, messages, pictures.
#include "platform/portable/portable_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/portable/portable_calls.h"
#include "platform/text.h"
#include "tests/support/failure_number.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace nemivar::portable {
namespace {

namespace fs = std::filesystem;

using test::FailureNumber;

// Each test gets its own scratch folder with five entries: a plain file, a hidden one, one with a
// Japanese name, a subfolder and a symbolic link to the plain file. A test that counts entries
// relies on that number.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before a test looks at it.
    std::ofstream(folder_ / "plain file.exe") << "x";
    std::ofstream(folder_ / ".hidden") << "x";
    std::ofstream(folder_ / "ファイル.dll") << "x";
    fs::create_directory(folder_ / "sub");
    fs::create_symlink(folder_ / "plain file.exe", folder_ / "link.exe");
  }
  // The services take UTF-16 paths, so the name is joined to the scratch folder first and then
  // converted.
  std::u16string At(const std::string& name) { return Utf8ToUtf16((folder_ / name).string()); }

  PortableServices services_;
  test::ScratchFolder scratch_{"services"};
  // Must stay below scratch_, whose path it copies while the members are initialised in order.
  fs::path folder_ = scratch_.path();
};

TEST_F(Services, FindNormalFileMatchesRegularVisibleFilesOnly) {
  // The argument is a full path but the answer is the bare name, or an empty string for no match.
  // A link to a regular file matches under its own name, not that of its target.
  const struct {
    const char* name;
    const char16_t* found;
  } cases[] = {
      {"plain file.exe", u"plain file.exe"}, {"ファイル.dll", u"ファイル.dll"},
      {"link.exe", u"link.exe"},             {".hidden", u""},
      {"sub", u""},                          {"missing.exe", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(services_.FindNormalFile(At(c.name)), c.found) << c.name;
  // A path that ends in a slash has no file name to find, even though the folder is there.
  EXPECT_EQ(services_.FindNormalFile(At("sub") + u"/"), u"");
}

TEST_F(Services, RemoveFileDeletesOrFails) {
  services_.RemoveFile(At("ファイル.dll"));
  EXPECT_FALSE(fs::exists(folder_ / "ファイル.dll"));
  // The same call a second time: the file is gone now, and that is a failure, not a silent
  // success.
  EXPECT_EQ(FailureNumber([&] { services_.RemoveFile(At("ファイル.dll")); }),
            static_cast<int>(FailureKind::FileNotFound));
  // Only some failure is demanded for a folder, not a certain number; what matters is that the
  // folder survives.
  EXPECT_GT(FailureNumber([&] { services_.RemoveFile(At("sub")); }), 0);
  EXPECT_TRUE(fs::exists(folder_ / "sub"));
}

TEST_F(Services, SetCurrentFolderAndProgramFolder) {
  // The current folder belongs to the whole process, so it is kept here and put back before the
  // test goes on. Otherwise later tests would start inside a scratch folder that gets removed.
  const fs::path before = fs::current_path();
  services_.SetCurrentFolder(At("sub"));
  // Both sides are resolved, because the system reports the current folder without symbolic links
  // while the scratch path may contain some.
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "sub"));
  fs::current_path(before);
  EXPECT_EQ(FailureNumber([&] { services_.SetCurrentFolder(At("missing")); }),
            static_cast<int>(FailureKind::PathNotFound));

  const std::string program_folder = Utf16ToUtf8(services_.ProgramFolder());
  // The program here is the test binary itself, so its folder is bin in the build tree.
  EXPECT_EQ(fs::canonical(program_folder), fs::canonical(fs::path(NEMIVAR_BINARY_DIR) / "bin"));
  // No slash at the end, so that folder, separator and file name join with exactly one.
  EXPECT_NE(program_folder.back(), '/');
  EXPECT_EQ(services_.PathSeparator(), u'/');
  EXPECT_NE(services_.ProgramInstance(), 0u);
}

TEST_F(Services, MessagesGoToTheSinkOrAsOneLineToStandardError) {
  ::testing::internal::CaptureStderr();
  // No sink is set yet, so the text goes to standard error. The CR LF pair turns into a single
  // blank and one line break is added at the end, which keeps a message on one line.
  services_.ShowMessage(u"一行目\r\n二行目", 48, u"");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "一行目 二行目\n");

  std::u16string seen;
  // The lambda refers to the local variable seen, so services_ must show no further message once
  // this test body has ended.
  services_.SetMessageSink([&](const std::u16string& text, std::int32_t style,
                               const std::u16string& title) {
    seen = text + u"|" + DecimalText(style) + u"|" + title;
  });
  services_.ShowMessage(u"a\r\nb", 0, u"t");
  // With a sink the text arrives unchanged: the CR LF is still there, and style and title are
  // passed along.
  EXPECT_EQ(seen, u"a\r\nb|0|t");
}

TEST_F(Services, LoadPictureReadsAnIconFileAndRefusesOtherFiles) {
  PortableCalls calls;
  const Handle icon = calls.ExtractIconA(
      0, u"/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll", 0);
  ASSERT_NE(icon, 0u);
  // The picture to load is made by the save itself, so the test covers the way from an icon
  // through a file and back.
  ASSERT_EQ(SaveIconFile(calls, services_, icon, At("saved.ico")), 0);

  const PictureRef picture = services_.LoadPicture(At("saved.ico"));
  // The cast gives null for a picture of another class, which the next line catches before the
  // pointer is used.
  const auto* loaded = dynamic_cast<const IconPicture*>(picture.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->icon().monochrome);
  EXPECT_EQ(loaded->icon().width, 32);
  EXPECT_EQ(loaded->icon().height, 32);
  // One colour value for each pixel, 1024 in all.
  EXPECT_EQ(loaded->icon().colour.size(), 32u * 32u);

  // A file that is no picture, a missing file and a folder all give the same failure, so a caller
  // can't tell a missing file from a damaged one by the number.
  for (const char* name : {"plain file.exe", "missing.ico", "sub"})
    EXPECT_EQ(FailureNumber([&] { services_.LoadPicture(At(name)); }),
              static_cast<int>(FailureKind::BadPicture))
        << name;
}

TEST_F(Services, AnOutputFileAppearsOnlyAtCommitWithOrdinaryPermissions) {
  // The umask belongs to the whole process and decides the permissions of new files. Fixing it at
  // 022 makes the result the same on every machine: 0666 without 022 is 0644. The old value is put
  // back after the block.
  const mode_t old_mask = ::umask(022);
  {
    auto file = services_.CreateOutputFile(At("out.ico"));
    const std::byte bytes[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
    file->Write(bytes);
    // The bytes written so far must not be visible under the target name; only Commit puts the
    // file there.
    EXPECT_FALSE(fs::exists(folder_ / "out.ico"));
    file->Commit();
  }
  ::umask(old_mask);
  EXPECT_EQ(fs::file_size(folder_ / "out.ico"), 3u);
  // This is 0644. A temporary file made with access for its owner alone would fail here if its
  // mode were kept.
  EXPECT_EQ(fs::status(folder_ / "out.ico").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  { auto abandoned = services_.CreateOutputFile(At("never.ico")); }
  // The iterator also lists names that start with a dot, so a hidden temporary file of the
  // abandoned output would raise the count.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 6);  // the five of SetUp and out.ico: nothing of the abandoned one
}

// The services with the program folder that a test gives.
class ServicesIn final : public PortableServices {
 public:
  explicit ServicesIn(std::u16string program_folder) : program_folder_(std::move(program_folder)) {}
  // SaveFolder calls this virtual method, so a test can place the program anywhere without moving
  // the test binary.
  std::u16string ProgramFolder() override { return program_folder_; }

 private:
  std::u16string program_folder_;
};

// As an unprivileged user: a copy of its own saves into its folder while it
// can be written (or does not exist, and the save fails there as before);
// otherwise, and always for an installed copy, into the user's pictures
// folder + "Nemivar", made on the way.
TEST_F(Services, TheSaveFolderIsTheProgramFolderOfAPortableCopyThatCanBeWritten) {
  using P = fs::perms;
  // The other user must be able to pass through the scratch folder to reach the folders in it, but
  // gets no right to write to it.
  fs::permissions(folder_, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
  const fs::path locked = folder_ / "locked";      // root's, 0755
  const fs::path portable = folder_ / "portable";  // the user's
  const fs::path tree = folder_ / "prefix";        // an installed tree, the user's
  const fs::path home = folder_ / "home";          // the user's home
  // Given to the user below; its own .config names the pictures folder.
  const fs::path other_home = folder_ / "xdg-home";
  const fs::path config = folder_ / "elsewhere";   // an XDG_CONFIG_HOME
  // Stays with root, so the user can't make a pictures folder in it.
  const fs::path roots_home = folder_ / "root's home";
  for (const fs::path& f : {locked, portable, tree / "bin", tree / "share" / "doc" / "nemivar", home, other_home,
                            config, roots_home})
    fs::create_directories(f);
  // This file under share/doc/nemivar next to bin is what marks the tree as an installed one.
  std::ofstream(tree / "share" / "doc" / "nemivar" / "copyright") << "x";
  // The folders left out of this list, among them locked, config and root's home, stay with root
  // and can't be written by the user.
  for (const fs::path& f : {portable, tree / "bin", home, other_home}) ASSERT_TRUE(test::GiveToUnprivileged(f.string()));
  fs::create_directories(other_home / ".config");
  // $HOME goes into the file literally; it is up to the reader of the file to put the home folder
  // in its place.
  std::ofstream(other_home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/画像\"\n";
  ASSERT_TRUE(test::GiveToUnprivileged((other_home / ".config").string()));
  // An absolute path this time, with a folder name that differs from the one in .config, so the
  // result tells which of the two files was read.
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << (other_home / "絵").string() << "\"\n";

  struct Case {
    std::string_view label;
    // An empty config_home stands for an unset XDG_CONFIG_HOME.
    fs::path program, home, config_home;
    std::string expected;  // the folder, or "failure <number>"
  };
  // Two different reasons lead to the pictures folder: locked can't be written, while tree/bin can
  // but belongs to an installed tree. A missing program folder is returned as it is, so the later
  // save fails there.
  const Case cases[] = {
      {"a portable copy in a folder the user may write", portable, home, {}, portable.string()},
      {"a portable copy in a missing folder", folder_ / "gone", home, {}, (folder_ / "gone").string()},
      {"a portable copy in a folder the user may not write", locked, home, {}, (home / "Pictures" / "Nemivar").string()},
      {"installed in a tree the user may write", tree / "bin", home, {}, (home / "Pictures" / "Nemivar").string()},
      {"installed, user-dirs.dirs naming the pictures folder", locked, other_home, {},
       (other_home / "画像" / "Nemivar").string()},
      {"installed, user-dirs.dirs under XDG_CONFIG_HOME", tree / "bin", other_home, config,
       (other_home / "絵" / "Nemivar").string()},
      {"installed, a home folder the user cannot write", locked, roots_home, {}, "failure 70"},
  };
  // Runs as the other user and returns one line per case, which the loop below reads in the same
  // order.
  NEMIVAR_RUN_UNPRIVILEGED(results, [&] {
    std::string out;
    for (const Case& c : cases) {
      ::setenv("HOME", c.home.c_str(), 1);
      // Unset explicitly, so that neither the value of an earlier case nor that of the surrounding
      // environment has an effect.
      if (c.config_home.empty()) {
        ::unsetenv("XDG_CONFIG_HOME");
      } else {
        ::setenv("XDG_CONFIG_HOME", c.config_home.c_str(), 1);
      }
      ServicesIn services(Utf8ToUtf16(c.program.string()));
      try {
        // A success adds the bare folder as its line, and the catch below turns a failure into a
        // line too, so one failing case doesn't stop the rest.
        out += Utf16ToUtf8(services.SaveFolder()) + "\n";
      } catch (const Failure& failure) {
        out += "failure " + std::to_string(failure.number()) + " " + Utf16ToUtf8(failure.description()) + "\n";
      }
    }
    return out;
  });
  std::istringstream lines(results);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    std::string line;
    std::getline(lines, line);
    if (c.expected.starts_with("failure")) {
      // Only the start is compared, because the description of the failure follows the number on
      // the same line.
      EXPECT_TRUE(line.starts_with(c.expected)) << line;
      // The failure names the folder it could not make.
      EXPECT_NE(line.find((roots_home / "Pictures" / "Nemivar").string()), std::string::npos) << line;
      continue;
    }
    EXPECT_EQ(line, c.expected);
    // In the other cases SaveFolder itself must have made the folder. The portable folder existed
    // before, and the missing one is not created.
    if (c.program != portable && c.program != folder_ / "gone") {
      EXPECT_TRUE(fs::is_directory(c.expected));
    }
  }
  // Finding out whether a folder can be written must leave nothing behind in it; the same goes for
  // the user's own tree/bin.
  EXPECT_TRUE(fs::is_empty(locked));
  EXPECT_TRUE(fs::is_empty(tree / "bin"));
}

// As root (the tests run as root), who may write any folder: an installed
// copy still saves into root's own pictures folder, and the program folder
// stays as the package left it.
TEST_F(Services, AnInstalledCopyRunByRootSavesIntoTheUsersFolder) {
  const fs::path tree = folder_ / "usr-local";
  fs::create_directories(tree / "bin");
  fs::create_directories(tree / "share" / "doc" / "nemivar");
  std::ofstream(tree / "share" / "doc" / "nemivar" / "copyright") << "x";
  const fs::path home = folder_ / "root-home";
  fs::create_directories(home);
  const char* old_home = std::getenv("HOME");
  // A copy is needed, because the pointer from getenv may no longer be valid once setenv has
  // changed the variable. After that, old_home serves only to tell whether HOME was set.
  const std::string kept_home = old_home != nullptr ? old_home : "";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ServicesIn installed(Utf8ToUtf16((tree / "bin").string()));
  const std::string chosen = Utf16ToUtf8(installed.SaveFolder());
  // The folder sub has no installed tree around it, so even with the same HOME the copy there
  // keeps its own folder.
  ServicesIn portable(Utf8ToUtf16((folder_ / "sub").string()));
  const std::string beside = Utf16ToUtf8(portable.SaveFolder());
  // A HOME that was not set before is removed again, since an empty value is not the same as none.
  if (old_home != nullptr) {
    ::setenv("HOME", kept_home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  EXPECT_EQ(chosen, (home / "Pictures" / "Nemivar").string());
  EXPECT_TRUE(fs::is_directory(chosen));
  // Root could write here, so an empty folder shows that the choice rests on the tree being
  // installed and not on permissions.
  EXPECT_TRUE(fs::is_empty(tree / "bin"));
  EXPECT_EQ(beside, (folder_ / "sub").string());
}

TEST(InstalledProgramFolder, IsASystemFolderThePrefixOrAnInstalledTree) {
  test::ScratchFolder scratch("installed-tree");
  const fs::path tree = scratch.path() / "tree";
  fs::create_directories(tree / "bin");
  fs::create_directories(tree / "share" / "doc" / "nemivar");
  std::ofstream(tree / "share" / "doc" / "nemivar" / "copyright") << "x";
  fs::create_directories(scratch.path() / "bare" / "bin");
  fs::create_directories(scratch.path() / "other" / "programs");
  fs::create_directories(scratch.path() / "other" / "share" / "doc" / "nemivar");
  std::ofstream(scratch.path() / "other" / "share" / "doc" / "nemivar" / "copyright") << "x";
  struct Case {
    std::string folder, install_bindir;
    bool installed;
  };
  // Prefixes match by whole path parts: /opt/nemivar lies under /opt, but /optional/nemivar does
  // not. The install folder must match exactly apart from a trailing slash, so its subfolder tools
  // is not installed, and an empty or relative one matches nothing here.
  const Case cases[] = {
      {"/usr/bin", "/usr/local/bin", true},
      {"/usr/local/bin", "/usr/local/bin", true},
      {"/usr/games/", "", true},
      {"/opt/nemivar", "/usr/local/bin", true},
      {"/opt", "/usr/local/bin", true},
      {"/usrlocal/bin", "/usr/local/bin", false},
      {"/optional/nemivar", "/usr/local/bin", false},
      {"/home/u/.local/bin", "/home/u/.local/bin", true},
      {"/home/u/.local/bin/", "/home/u/.local/bin/", true},
      {"/home/u/.local/bin/tools", "/home/u/.local/bin", false},
      {"/home/u/nemivar", "/usr/local/bin", false},
      {"/home/u/nemivar", "", false},
      {"/home/u/nemivar", "relative/bin", false},
      {(tree / "bin").string(), "/usr/local/bin", true},
      {(scratch.path() / "bare" / "bin").string(), "/usr/local/bin", false},
      {(scratch.path() / "other" / "programs").string(), "/usr/local/bin", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsInstalledProgramFolder(c.folder, c.install_bindir), c.installed) << c.folder << " with " << c.install_bindir;
  }
}

// The function gets the text and the home folder as arguments, so the cases need neither a file
// nor an environment variable.
TEST(UserDirs, ThePicturesFolderOfTheFile) {
  struct Case {
    std::string_view label, text, expected;
  };
  // The last valid line decides, and an invalid one after it changes nothing. $HOME counts only as
  // a whole path part, so $HOMEDIR/x is refused. Inside the quotes a backslash escapes the next
  // character. Where no line is valid, the result is empty.
  const Case cases[] = {
      {"as xdg-user-dirs writes it", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
       "/home/u/Pictures"},
      {"a Japanese name, no line break at the end", "XDG_PICTURES_DIR=\"$HOME/画像\"", "/home/u/画像"},
      {"an absolute path with a trailing slash", "XDG_PICTURES_DIR=\"/data/pictures/\"\n", "/data/pictures"},
      {"blanks around the parts", "  \tXDG_PICTURES_DIR = \"$HOME/My Pictures\"  # mine\n", "/home/u/My Pictures"},
      {"escaped quote and backslash", "XDG_PICTURES_DIR=\"$HOME/a \\\"b\\\" \\\\c\"\n", "/home/u/a \"b\" \\c"},
      {"the home folder itself", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
      {"$HOME/ alone", "XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/u"},
      {"a later line wins", "XDG_PICTURES_DIR=\"$HOME/one\"\nXDG_PICTURES_DIR=\"$HOME/two\"\n", "/home/u/two"},
      {"an invalid later line does not", "XDG_PICTURES_DIR=\"$HOME/one\"\nXDG_PICTURES_DIR=two\n", "/home/u/one"},
      {"a comment", "# XDG_PICTURES_DIR=\"$HOME/x\"\n", ""},
      {"no quotes", "XDG_PICTURES_DIR=$HOME/Pictures\n", ""},
      {"a relative path", "XDG_PICTURES_DIR=\"Pictures\"\n", ""},
      {"another variable that starts with HOME", "XDG_PICTURES_DIR=\"$HOMEDIR/x\"\n", ""},
      {"an unclosed quote", "XDG_PICTURES_DIR=\"$HOME/x\n", ""},
      {"a longer key", "XDG_PICTURES_DIRS=\"$HOME/x\"\n", ""},
      {"another key only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"an empty file", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PicturesFolderOfUserDirs(c.text, "/home/u"), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace nemivar::portable
