// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Windows paths of shortcuts found inside a Wine prefix laid out as Wine
// lays one out (drive_c, dosdevices with links, a user folder), and outside
// any prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/posix/posix_file_system.h"
#include "platform/text.h"
#include "platform/windows_path.h"
#include "tests/support/scratch_folder.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;

// Checks against real files and links on disk which file FindWindowsPath picks for a Windows path
// written in a shortcut, and which path it reports as looked for when it picks none. The fixture
// builds a fresh tree before each of its tests, so a test may remove a link or add a user without
// disturbing the others. The last two tests need no files: they check the variable expansion and
// the name comparison on plain strings.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

std::u16string U(const fs::path& path) { return Utf8ToUtf16(path.string()); }

class WindowsPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = scratch_.path() / "prefix";
    Touch(prefix_ / "drive_c/windows/system32/Shell32.dll");
    Touch(prefix_ / "drive_c/Program Files/App/app.exe");
    Touch(prefix_ / "drive_c/users/alice/AppData/Roaming/tool.exe");
    // Stands beside alice so that the %APPDATA% case also proves that Public is not counted as a
    // second user.
    fs::create_directories(prefix_ / "drive_c/users/Public");
    Touch(prefix_ / "drive_c/users/alice/Desktop/icons/local.ico");
    Touch(scratch_.path() / "elsewhere/D/Tools/d.exe");
    fs::create_directories(prefix_ / "dosdevices");
    // A relative link target is resolved from the folder that holds the link, so this leads from
    // dosdevices to prefix/drive_c.
    fs::create_symlink("../drive_c", prefix_ / "dosdevices/c:");
    fs::create_symlink(scratch_.path() / "elsewhere/D", prefix_ / "dosdevices/d:");
    // No file is created at this path: the lookups need only the shortcut's location, as the base
    // for relative paths and for finding the prefix.
    shortcut_ = U(prefix_ / "drive_c/users/alice/Desktop/app.lnk");
  }
  test::ScratchFolder scratch_{"windows-path"};
  fs::path prefix_;
  std::u16string shortcut_;
  posix::PosixFileSystem files_;
};

TEST_F(WindowsPathTest, FindsPathsInThePrefix) {
  struct Case {
    std::string_view label;
    std::u16string path;
    fs::path found;  // relative to the scratch folder
  };
  const Case cases[] = {
      {"exact", u"C:\\windows\\system32\\Shell32.dll", "prefix/dosdevices/c:/windows/system32/Shell32.dll"},
      {"other case", u"c:\\WINDOWS\\System32\\shell32.DLL", "prefix/dosdevices/c:/windows/system32/Shell32.dll"},
      {"forward slashes, doubled", u"C:/windows//system32/shell32.dll",
       "prefix/dosdevices/c:/windows/system32/Shell32.dll"},
      {"windir", u"%windir%\\system32\\shell32.dll", "prefix/dosdevices/c:/windows/system32/Shell32.dll"},
      {"SystemRoot in another case", u"%SYSTEMROOT%\\system32\\shell32.dll",
       "prefix/dosdevices/c:/windows/system32/Shell32.dll"},
      {"ProgramFiles", u"%ProgramFiles%\\app\\APP.exe", "prefix/dosdevices/c:/Program Files/App/app.exe"},
      {"APPDATA from the user folder", u"%APPDATA%\\tool.exe",
       "prefix/dosdevices/c:/users/alice/AppData/Roaming/tool.exe"},
      {"another drive through its link", u"D:\\tools\\D.EXE", "prefix/dosdevices/d:/Tools/d.exe"},
      {"the root of C:", u"\\Program Files\\App\\app.exe", "prefix/dosdevices/c:/Program Files/App/app.exe"},
      {"relative to the shortcut", u"icons\\LOCAL.ico", "prefix/drive_c/users/alice/Desktop/icons/local.ico"},
      {"relative with ..", u"..\\AppData\\Roaming\\tool.exe",
       "prefix/drive_c/users/alice/Desktop/../AppData/Roaming/tool.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const WindowsPathLookup lookup = FindWindowsPath(files_, shortcut_, c.path);
    // ASSERT rather than EXPECT, because the next line dereferences the optional; a miss therefore
    // ends the test and the later cases do not run.
    ASSERT_TRUE(lookup.found) << Utf16ToUtf8(lookup.looked_for);
    // Compared as text, so the result must keep the c: link and the \"..\" step unresolved while
    // giving names in their case on disk.
    EXPECT_EQ(*lookup.found, U(scratch_.path() / c.found));
  }
}

TEST_F(WindowsPathTest, CWithoutItsLinkIsDriveC) {
  // Removes the link itself; drive_c, which it points to, stays.
  fs::remove(prefix_ / "dosdevices/c:");
  const WindowsPathLookup lookup = FindWindowsPath(files_, shortcut_, u"C:\\Windows\\System32\\shell32.dll");
  ASSERT_TRUE(lookup.found);
  EXPECT_EQ(*lookup.found, U(prefix_ / "drive_c/windows/system32/Shell32.dll"));
}

TEST_F(WindowsPathTest, SaysWhereItLookedWhenNothingIsThere) {
  struct Case {
    std::string_view label;
    std::u16string path;
    std::u16string looked_for;
  };
  const std::u16string c = U(prefix_ / "dosdevices/c:");
  // The expected text has the drive as its dosdevices entry in lower case and forward slashes
  // after it, even where that entry does not exist, as for q:. The network share alone comes back
  // with its backslashes.
  const Case cases[] = {
      {"a missing file", u"C:\\windows\\system32\\nothing.dll", c + u"/windows/system32/nothing.dll"},
      {"a missing folder keeps the rest as written", u"C:\\No Such\\Sub\\x.exe", c + u"/No Such/Sub/x.exe"},
      {"an unknown variable is kept", u"%NOSUCHVAR%\\x.exe", U(prefix_ / "drive_c/users/alice/Desktop") + u"/%NOSUCHVAR%/x.exe"},
      {"a drive the prefix has not", u"Q:\\x.exe", U(prefix_ / "dosdevices/q:") + u"/x.exe"},
      {"a folder, not a file", u"C:\\windows", c + u"/windows"},
      {"a network share", u"\\\\server\\share\\x.exe", u"\\\\server\\share\\x.exe"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const WindowsPathLookup lookup = FindWindowsPath(files_, shortcut_, k.path);
    EXPECT_FALSE(lookup.found);
    EXPECT_EQ(lookup.looked_for, k.looked_for);
  }
}

TEST_F(WindowsPathTest, UserVariablesNeedOneUser) {
  // With alice and bob both present the user folder is ambiguous. The tool.exe of alice still
  // exists, so finding it here would mean that a user had been guessed.
  fs::create_directories(prefix_ / "drive_c/users/bob");
  const WindowsPathLookup lookup = FindWindowsPath(files_, shortcut_, u"%APPDATA%\\tool.exe");
  EXPECT_FALSE(lookup.found);
  EXPECT_NE(lookup.looked_for.find(u"%APPDATA%"), std::u16string::npos);
  // The variables that do not depend on the user still resolve.
  EXPECT_TRUE(FindWindowsPath(files_, shortcut_, u"%windir%\\system32\\shell32.dll").found);
}

TEST_F(WindowsPathTest, OutsideAPrefixTheDriveLetterIsDropped) {
  // This folder is inside the scratch folder but beside the prefix, with no drive_c above it.
  const std::u16string outside = U(scratch_.path() / "elsewhere/D/a.lnk");
  const std::u16string root_path = U(scratch_.path() / "elsewhere/D/Tools/d.exe");
  // "X:\<the path from the root>": the letter dropped, the case matched.
  std::u16string windows = u"Z:" + root_path;
  // The POSIX path starts with a slash, so /tmp/x becomes Z:\\tmp\\x.
  for (char16_t& ch : windows)
    if (ch == u'/') ch = u'\\';
  // Overwrites the last five characters, d.exe, so that the lookup succeeds only if it matches
  // names without regard to case.
  windows.replace(windows.size() - 5, 5, u"D.EXE");
  const WindowsPathLookup lookup = FindWindowsPath(files_, outside, windows);
  ASSERT_TRUE(lookup.found) << Utf16ToUtf8(lookup.looked_for);
  EXPECT_EQ(*lookup.found, root_path);
  // Relative to the shortcut, and variables kept.
  EXPECT_EQ(FindWindowsPath(files_, outside, u"tools\\d.exe").found, root_path);
  // The unknown variable stays as an ordinary folder name, which makes the path relative to the
  // shortcut's folder.
  EXPECT_EQ(FindWindowsPath(files_, outside, u"%windir%\\x.exe").looked_for,
            U(scratch_.path() / "elsewhere/D") + u"/%windir%/x.exe");
}

TEST(ExpandVariablesTest, ReplacesKnownNamesOnly) {
  const Environment env = [](std::u16string_view name) -> std::optional<std::u16string> {
    if (SameNameIgnoringCase(name, u"A")) return u"1";
    return std::nullopt;
  };
  struct Case {
    std::u16string in, out;
  };
  // A percent sign that closes an unknown name may still open the next one: in %Q%A% the name Q is
  // unknown, so %Q is kept, and then %A% gives 1, making %Q1. A lone sign and an empty name stay
  // as written.
  const Case cases[] = {
      {u"%a%\\x", u"1\\x"},       {u"%B%%A%", u"%B%1"}, {u"100%", u"100%"}, {u"%%", u"%%"},
      {u"x%A%y%A%", u"x1y1"},     {u"%Q%A%", u"%Q1"},   {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandVariables(c.in, env), c.out) << Utf16ToUtf8(c.in);
}

TEST(SameNameIgnoringCaseTest, FoldsAsWindowsNamesDo) {
  EXPECT_TRUE(SameNameIgnoringCase(u"Program Files", u"PROGRAM FILES"));
  EXPECT_TRUE(SameNameIgnoringCase(u"\u00E9t\u00E9", u"\u00C9T\u00C9"));
  EXPECT_TRUE(SameNameIgnoringCase(u"\u0444\u0430\u0439\u043B", u"\u0424\u0410\u0419\u041B"));
  EXPECT_FALSE(SameNameIgnoringCase(u"a", u"b"));
  // The division and multiplication signs lie 0x20 apart, just like é and É, so folding by that
  // offset alone would wrongly make them equal.
  EXPECT_FALSE(SameNameIgnoringCase(u"\u00F7", u"\u00D7"));
  // A name that is only the beginning of the other is not the same name.
  EXPECT_FALSE(SameNameIgnoringCase(u"ab", u"a"));
}

}  // namespace
}  // namespace nemivar
