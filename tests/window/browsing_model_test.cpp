// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The browsing model that every toolkit's lists show, over a file system in
// memory: drives that remember their folder, change only on a real change,
// the file pattern before the sort, and the rules of paths and names.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browsing.h"
#include "platform/failure.h"
#include "platform/join_path.h"
#include "platform/text.h"

namespace nemivar {
namespace {

// Folders by full path; a folder not in the map does not exist. Windows-like
// when `ignore_case` (paths compared without regard to case, '\').
class MemoryFiles final : public FileSystem {
 public:
  MemoryFiles(char16_t separator, bool ignore_case) : separator_(separator), ignore_case_(ignore_case) {}

  // There are no access rights in memory: a file that is found counts as Readable, and Unreadable
  // never comes from here.
  FileState Probe(const std::u16string& path) override {
    const PathKind kind = KindOf(path);
    return kind == PathKind::File ? FileState::Readable : kind == PathKind::Folder ? FileState::NotAFile : FileState::Missing;
  }
  // A folder exists only through its own key in `folders`. A name that merely stands in a parent's
  // list is Missing: the fixture's /home/u lists "b", but without a key /home/u/b cannot be
  // opened.
  PathKind KindOf(const std::u16string& path) override {
    for (const auto& [folder, contents] : folders) {
      if (SamePath(folder, path)) return PathKind::Folder;
      for (const std::u16string& file : contents.files)
        if (SamePath(JoinPath(folder, file, FolderSeparators()), path)) return PathKind::File;
    }
    return PathKind::Missing;
  }
  std::vector<FolderEntry> ReadFolder(const std::u16string& folder) override {
    for (const auto& [path, contents] : folders) {
      // The map is ordered by exact text, so a find() would miss a path spelt in another case. The
      // scan compares with SamePath instead.
      if (!SamePath(path, folder)) continue;
      std::vector<FolderEntry> entries;
      // Entries go out in the order they were stored, folders before files. Any sorting that a
      // test sees is therefore the model's work.
      for (const std::u16string& name : contents.folders) entries.push_back({name, FolderEntry::Kind::Folder});
      for (const std::u16string& name : contents.files) entries.push_back({name, FolderEntry::Kind::File});
      return entries;
    }
    // The tests of failed changes rely on this throw: removing a key from `folders` is how they
    // make a folder impossible to list.
    throw Failure(FailureKind::PathNotFound, folder);
  }
  bool ReadList(const std::u16string&, std::string*, std::u16string* problem) override {
    *problem = u"no lists in memory";
    return false;
  }
  std::u16string FullPath(const std::u16string& path) override { return path; }
  // Only ASCII letters are folded, and only when case is ignored. Otherwise the key is the name
  // itself.
  std::u16string PathKey(const std::u16string& name) const override {
    std::u16string key = name;
    if (ignore_case_)
      for (char16_t& c : key) c = FoldAsciiCase(c);
    return key;
  }
  // Both results are views of string literals, so they stay valid after the call.
  std::u16string_view FolderSeparators() const override { return separator_ == u'/' ? u"/" : u"\\"; }

  std::map<std::u16string, FolderContents> folders;

 private:
  char16_t separator_;
  bool ignore_case_;
};

class MemoryFileSystem final : public BrowsingFileSystem {
 public:
  MemoryFileSystem(char16_t separator, bool ignore_case) : files_(separator, ignore_case) {}

  FileSystem& files() override { return files_; }
  std::vector<BrowsingDrive> Drives() override { return drives; }
  std::u16string FullFolderPath(const std::u16string& path) override { return path; }
  // Looked up by the drive's exact text. A drive without an entry starts at its root, which is
  // what the fixture's drives do.
  std::u16string DriveStartFolder(const BrowsingDrive& drive) override {
    const auto start = start_folders.find(drive.text);
    return start != start_folders.end() ? start->second : drive.root;
  }
  FoldCaseFunction PatternFold() const override { return FoldAsciiCase; }
  // Names that differ only in case, or only in leading zeros, compare as 0, so neither is before
  // the other. "A2" and "a2" are such a pair.
  bool NameBefore(const std::u16string& a, const std::u16string& b) const override {
    return CompareNamesByValue(a, b, NameOrder{AsciiDigitValue, CompareFoldedAscii}) < 0;
  }

 private:
  // Must stay declared before `folders`, whose initialiser refers into it: members are initialised
  // in the order of their declaration.
  MemoryFiles files_;

 public:
  std::vector<BrowsingDrive> drives;
  std::map<std::u16string, std::u16string> start_folders;  // by drive text
  // The same map that the model reads through files(), not a copy. A test can change it while a
  // model is alive, and the next listing sees the change.
  std::map<std::u16string, FolderContents>& folders = files_.folders;
};

// Two drives, one root inside the other: every absolute path is under "/", and those of the stick
// are also under /media/stick. Names in /home/u are stored out of order so that sorting shows.
// Each test gets its own fixture and may erase folders freely.
class BrowsingModelTest : public ::testing::Test {
 protected:
  BrowsingModelTest() {
    fs_.drives = {{u"/ (ext4)", u"/"}, {u"/media/stick [A]", u"/media/stick"}};
    fs_.folders = {
        {u"/", {{u"home", u"media"}, {}}},
        {u"/home", {{u"u"}, {}}},
        {u"/home/u", {{u"b", u"a"}, {u"z.exe", u"App10.exe", u"app2.EXE", u"notes.txt", u"lib.dll"}}},
        {u"/home/u/a", {{}, {}}},
        {u"/media/stick", {{u"photos"}, {u"setup.exe"}}},
        {u"/media/stick/photos", {{}, {}}},
    };
  }
  MemoryFileSystem fs_{u'/', false};
};

TEST_F(BrowsingModelTest, BothListsStartOnTheStartFolderOnItsDrive) {
  BrowsingModel model(fs_, u"/home/u");
  // Of the five files in /home/u only notes.txt matches neither part of the pattern. The rest sort
  // with numbers by value, so app2.EXE comes before App10.exe because 2 is less than 10.
  model.SetFilePattern(u"*.exe;*.dll");
  EXPECT_EQ(model.folder(), u"/home/u");
  EXPECT_EQ(model.file_folder(), u"/home/u");
  EXPECT_EQ(model.subfolders(), (std::vector<std::u16string>{u"a", u"b"}));
  // Filtered by the pattern (without regard to case), then sorted.
  EXPECT_EQ(model.files(), (std::vector<std::u16string>{u"app2.EXE", u"App10.exe", u"lib.dll", u"z.exe"}));
  EXPECT_EQ(model.DriveText(), u"/ (ext4)");

  // This path is under both roots. The drive with the longer root, /media/stick, has to win over
  // "/".
  BrowsingModel on_stick(fs_, u"/media/stick/photos");
  EXPECT_EQ(on_stick.DriveText(), u"/media/stick [A]");
  // A start folder that cannot be listed: both lists empty on it.
  BrowsingModel gone(fs_, u"/gone");
  // The constructor does not throw for a folder it cannot list, whereas SetFolder does. The model
  // keeps the path it was given.
  EXPECT_EQ(gone.folder(), u"/gone");
  EXPECT_TRUE(gone.subfolders().empty());
}

TEST_F(BrowsingModelTest, ADriveRemembersTheLastFolderShownOnIt) {
  BrowsingModel model(fs_, u"/home/u");
  // The argument is a drive's text, not a path. The fixture sets no start folders, so the drive
  // opens at its root.
  EXPECT_TRUE(model.SetFolder(u"/media/stick [A]"));  // first time: the drive's start folder
  EXPECT_EQ(model.folder(), u"/media/stick");
  // A move within the drive replaces what is remembered for it, as the second visit below shows.
  EXPECT_TRUE(model.SetFolder(u"/media/stick/photos"));
  EXPECT_TRUE(model.SetFolder(u"/ (ext4)"));  // back where the root drive was left
  EXPECT_EQ(model.folder(), u"/home/u");
  EXPECT_TRUE(model.SetFolder(u"/media/stick [A]"));
  EXPECT_EQ(model.folder(), u"/media/stick/photos");

  // The folder last shown is gone: the drive's start folder.
  fs_.folders.erase(u"/home/u");
  // The root drive remembers /home/u, whose listing now fails, so the model has to try
  // DriveStartFolder, which gives "/".
  EXPECT_TRUE(model.SetFolder(u"/ (ext4)"));
  EXPECT_EQ(model.folder(), u"/");
  // Neither can be listed: a failure, and the list stays as it was.
  fs_.folders.erase(u"/media/stick/photos");
  fs_.folders.erase(u"/media/stick");
  // Both steps fail here: first the remembered photos folder, then the start folder /media/stick.
  // The exception may leave only after both have been tried, and before anything on show is
  // replaced.
  EXPECT_THROW(model.SetFolder(u"/media/stick [A]"), Failure);
  EXPECT_EQ(model.folder(), u"/");
  EXPECT_EQ(model.subfolders(), (std::vector<std::u16string>{u"home", u"media"}));
}

TEST_F(BrowsingModelTest, AFolderOpenedDirectlyCanTakeTheDriveListToItsDrive) {
  BrowsingModel model(fs_, u"/home/u");
  EXPECT_TRUE(model.SetFolder(u"/media/stick/photos"));
  EXPECT_EQ(model.DriveText(), u"/ (ext4)");  // setting a folder alone leaves the drive list
  // The drive list is moved to the drive whose root holds the current folder. The result says
  // whether it moved, so the same call again gives false.
  EXPECT_TRUE(model.SelectDriveOfFolder());
  EXPECT_EQ(model.DriveText(), u"/media/stick [A]");
  EXPECT_FALSE(model.SelectDriveOfFolder());
}

// The setters return true only when something changed. The toolkits' lists use that result to
// decide whether to raise a change event, so a false true would raise events for nothing.
TEST_F(BrowsingModelTest, ChangesOnlyOnARealChange) {
  BrowsingModel model(fs_, u"/home/u");
  EXPECT_FALSE(model.SetFolder(u"/home/u"));
  EXPECT_FALSE(model.SelectDrive(0));  // the selected one
  // The fixture has drives 0 and 1. A place past the end is refused with false, not with an
  // exception.
  EXPECT_FALSE(model.SelectDrive(7));  // none
  // Selecting a drive moves the drive list alone. The folder is still /home/u afterwards, as the
  // check after the failed SetFolder confirms.
  EXPECT_TRUE(model.SelectDrive(1));
  EXPECT_EQ(model.DriveText(), u"/media/stick [A]");
  EXPECT_THROW(model.SetFolder(u"/nowhere"), Failure);
  EXPECT_EQ(model.folder(), u"/home/u");
  // A file list that cannot take its folder keeps its folder and files.
  model.SetFilePattern(u"*.exe");
  // A copy, so that the comparison after the failure is with the files as they were before it.
  const std::vector<std::u16string> files = model.files();
  EXPECT_THROW(model.SetFileFolder(u"/nowhere"), Failure);
  EXPECT_EQ(model.file_folder(), u"/home/u");
  EXPECT_EQ(model.files(), files);
  // Refresh reads the folder's own path again.
  fs_.folders[u"/home/u"].folders.push_back(u"c");
  // The model holds its own sorted lists, so the folder "c" added above appears only once the
  // folder is read again.
  model.RefreshFolder();
  EXPECT_EQ(model.folder(), u"/home/u");
  EXPECT_EQ(model.subfolders(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST(BrowsingModel, WindowsPathsIgnoreCaseAndKeepTheirSpelling) {
  MemoryFileSystem fs(u'\\', true);
  fs.drives = {{u"c:", u"c:\\"}, {u"d:", u"d:\\"}};
  fs.start_folders = {{u"d:", u"d:\\work"}};
  fs.folders = {{u"c:\\", {{u"Windows"}, {}}}, {u"c:\\Windows", {{}, {u"b.DLL", u"a.exe"}}},
                {u"d:\\work", {{}, {}}}};
  BrowsingModel model(fs, u"c:\\Windows");
  EXPECT_EQ(model.DriveText(), u"c:");
  // The same folder in another case is no change, so the spelling first given stays on show.
  EXPECT_FALSE(model.SetFolder(u"C:\\WINDOWS"));
  EXPECT_EQ(model.folder(), u"c:\\Windows");
  EXPECT_TRUE(model.SetFolder(u"D:"));  // the drive's current folder
  EXPECT_EQ(model.folder(), u"d:\\work");
  EXPECT_TRUE(model.SetFolder(u"c:"));
  EXPECT_EQ(model.folder(), u"c:\\Windows");
  EXPECT_EQ(model.FolderChain(), (std::vector<std::u16string>{u"c:\\", u"c:\\Windows"}));
}

TEST(BrowsingModel, ReadingTheDrivesAgainKeepsTheSelectionAndTheMemory) {
  MemoryFileSystem fs(u'/', false);
  fs.drives = {{u"/", u"/"}, {u"/media/a", u"/media/a"}};
  fs.folders = {{u"/", {}}, {u"/media/a", {{u"x"}, {}}}, {u"/media/a/x", {}}, {u"/media/b", {}}};
  BrowsingModel model(fs, u"/media/a/x");
  EXPECT_EQ(model.selected_drive(), 1u);
  // A new drive goes in ahead of the selected one, whose index moves from 1 to 2. Keeping the old
  // index would select /media/0.
  fs.drives = {{u"/", u"/"}, {u"/media/0", u"/media/0"}, {u"/media/a", u"/media/a"}};
  model.ReadDrives();
  EXPECT_EQ(model.DriveText(), u"/media/a");
  // Leaving for the other drive and coming back shows that the remembered folder also survived the
  // new list: /media/a opens at /media/a/x, not at its root.
  EXPECT_TRUE(model.SetFolder(u"/"));
  EXPECT_TRUE(model.SetFolder(u"/media/a"));
  EXPECT_EQ(model.folder(), u"/media/a/x");
  // The selected drive went away: the drive of the folder on show.
  fs.drives = {{u"/", u"/"}};
  // The folder on show is still /media/a/x, and with the stick's drive gone the only root above it
  // is "/".
  model.ReadDrives();
  EXPECT_EQ(model.DriveText(), u"/");
}

TEST(BrowsingModel, ADriveHoldsThePathsUnderItsRoot) {
  MemoryFileSystem fs(u'/', false);
  fs.drives = {{u"/", u"/"}, {u"stick", u"/media/stick"}, {u"stick2", u"/media/stick2"}};
  fs.folders = {{u"/", {}}};
  const BrowsingModel model(fs, u"/");
  struct Case {
    const char16_t* path;
    // Index into the three drives above. Their count, 3, is the answer for a path that is under
    // none of them.
    std::size_t drive;
  };
  // A root matches only at the end of a whole name. "/media/stick2/a" begins with the text
  // "/media/stick" but belongs to drive 2, and "/media/sticks" is on neither stick and falls to
  // "/". Where several roots match, the longest is taken.
  for (const Case& c : {Case{u"/usr/lib", 0}, Case{u"/media/stick", 1}, Case{u"/media/stick/a", 1},
                        Case{u"/media/stick2/a", 2}, Case{u"/media/sticks", 0}, Case{u"relative", 3}})
    EXPECT_EQ(model.DriveOf(c.path), c.drive) << Utf16ToUtf8(c.path);
}

TEST(BrowsingModel, FolderChainsRunFromTheRootDown) {
  struct Case {
    const char16_t* folder;
    char16_t separator;
    std::vector<std::u16string> chain;
  };
  // The first link is the root, which cannot be split further: "/", a drive with its backslash, or
  // server and share together. No link stands for the server alone.
  const Case cases[] = {
      {u"/", u'/', {u"/"}},
      {u"/usr/lib", u'/', {u"/", u"/usr", u"/usr/lib"}},
      {u"c:\\", u'\\', {u"c:\\"}},
      {u"c:\\windows\\system32", u'\\', {u"c:\\", u"c:\\windows", u"c:\\windows\\system32"}},
      {u"\\\\server\\share\\a", u'\\', {u"\\\\server\\share", u"\\\\server\\share\\a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderChain(c.folder, c.separator), c.chain) << Utf16ToUtf8(c.folder);
}

// The folder list's rows, the same on every platform: the way down, open and
// one step further in each, then the subfolders in the list's order.
TEST(BrowsingModel, TheFolderRowsAreTheWayDownThenTheSubfolders) {
  // The fields of a FolderRow that are checked, with a comparison of their own so that whole
  // vectors can be compared at once.
  struct Row {
    std::u16string path, text;
    int level;
    bool open;
    bool operator==(const Row&) const = default;
  };
  struct Case {
    std::string_view label;
    char16_t separator;
    bool ignore_case;
    std::vector<BrowsingDrive> drives;
    std::map<std::u16string, FolderContents> folders;
    std::u16string folder;
    std::vector<Row> rows;
    // Index of the row for the folder itself, the last open one. For /home/u the way down is "/",
    // "home", "u", so it is 2.
    std::size_t current;
  };
  // Only the folder on show is in the map, so the rows above it must come from its path and not
  // from listings. Each step down adds one level, and the subfolders are one level below the
  // folder: 3 under /home/u. In the drive rows only the text is in lower case, while the path
  // keeps the given "C:\".
  const Case cases[] = {
      {"a Linux folder",
       u'/',
       false,
       {{u"/ (ext4)", u"/"}},
       {{u"/home/u", {{u"b", u"a10", u"a2"}, {u"x.exe"}}}},
       u"/home/u",
       {{u"/", u"/", 0, true},
        {u"/home", u"home", 1, true},
        {u"/home/u", u"u", 2, true},
        {u"/home/u/a2", u"a2", 3, false},
        {u"/home/u/a10", u"a10", 3, false},
        {u"/home/u/b", u"b", 3, false}},
       2},
      {"the Linux root", u'/', false, {{u"/ (ext4)", u"/"}}, {{u"/", {{u"usr"}, {}}}}, u"/",
       {{u"/", u"/", 0, true}, {u"/usr", u"usr", 1, false}}, 0},
      {"a Windows folder: the drive letter shown in lower case",
       u'\\',
       true,
       {{u"c:", u"C:\\"}},
       {{u"C:\\Windows", {{u"System32"}, {}}}},
       u"C:\\Windows",
       {{u"C:\\", u"c:\\", 0, true},
        {u"C:\\Windows", u"Windows", 1, true},
        {u"C:\\Windows\\System32", u"System32", 2, false}},
       1},
      {"a Windows root", u'\\', true, {{u"d:", u"D:\\"}}, {{u"D:\\", {{u"work"}, {}}}}, u"D:\\",
       {{u"D:\\", u"d:\\", 0, true}, {u"D:\\work", u"work", 1, false}}, 0},
      {"a network folder",
       u'\\',
       true,
       {},
       {{u"\\\\server\\share\\a", {{u"b"}, {}}}},
       u"\\\\server\\share\\a",
       {{u"\\\\server\\share", u"\\\\server\\share", 0, true},
        {u"\\\\server\\share\\a", u"a", 1, true},
        {u"\\\\server\\share\\a\\b", u"b", 2, false}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    MemoryFileSystem fs(c.separator, c.ignore_case);
    fs.drives = c.drives;
    fs.folders = c.folders;
    // Rows() is asked of a const model: building the rows may not change what is on show.
    const BrowsingModel model(fs, c.folder);
    const FolderRows rows = model.Rows();
    std::vector<Row> got;
    for (const FolderRow& row : rows.rows) got.push_back({row.path, row.text, row.level, row.open});
    EXPECT_EQ(got, c.rows);
    EXPECT_EQ(rows.current, c.current);
  }
}

// The drive step: another drive raises the change; a change whose handler
// fails, shown or thrown, puts the drive in use back and shows it again.
TEST_F(BrowsingModelTest, AFailedDriveChangePutsTheDriveInUseBack) {
  struct Case {
    std::string_view label;
    std::size_t chosen;
    // How the change handler ends: Runs returns true, Shown returns false, as a handler whose
    // failure was already reported does, and Thrown lets a Failure out.
    enum { Runs, Shown, Thrown } handler;
    // Expected number of calls of the change handler. It is 0 where the choice is the drive in use
    // or no drive at all.
    int changes;
    std::u16string drive_after;
    int shown;
  };
  const Case cases[] = {
      {"another drive", 1, Case::Runs, 1, u"/media/stick [A]", 0},
      {"the drive in use", 0, Case::Runs, 0, u"/ (ext4)", 0},
      {"no drive at that place", 5, Case::Runs, 0, u"/ (ext4)", 0},
      {"a handler whose failure was shown", 1, Case::Shown, 1, u"/ (ext4)", 1},
      {"a handler whose failure passes on", 1, Case::Thrown, 1, u"/ (ext4)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    // A new model for each case, so each starts on the root drive whatever the case before it did.
    BrowsingModel model(fs_, u"/home/u");
    int changes = 0, shown = 0;
    std::u16string drive_in_handler;
    const auto change = [&] {
      ++changes;
      drive_in_handler = model.DriveText();
      if (c.handler == Case::Thrown) throw Failure(FailureKind::DeviceUnavailable, u"stick");
      // False tells StepDrive that the change failed, and it must then put the old drive back just
      // as for an exception.
      return c.handler == Case::Runs;
    };
    // Called only after a failed change, so that a list can show the old drive again. The drive
    // must be put back before this call, or the list would show the wrong one.
    const auto show = [&] {
      ++shown;
      EXPECT_EQ(model.DriveText(), u"/ (ext4)");  // already put back
    };
    if (c.handler == Case::Thrown)
      EXPECT_THROW(model.StepDrive(c.chosen, change, show), Failure);
    else
      model.StepDrive(c.chosen, change, show);
    EXPECT_EQ(changes, c.changes);
    // Without a change the handler never ran and drive_in_handler is still empty.
    if (changes > 0) {
      EXPECT_EQ(drive_in_handler, u"/media/stick [A]");  // the handler sees the new drive
    }
    EXPECT_EQ(model.DriveText(), c.drive_after);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(BrowsingModel, NamesCompareWithTheirNumbersByValue) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    // The exact result, not just its sign: the check wants -1, 0 or 1.
    int order;
  };
  // Runs of digits compare as numbers, so leading zeros do not count: "a02" equals "a2" and "0"
  // equals "00". Other characters compare one by one with case folded. In "1.exe" and "1a" the
  // numbers are equal and '.' comes before 'a'. A name that is the beginning of another comes
  // first.
  const Case cases[] = {
      {u"a2", u"a10", -1},   {u"a10", u"a2", 1},     {u"A2", u"a2", 0},      {u"a02", u"a2", 0},
      {u"x9y9", u"x9y10", -1}, {u"lib", u"lib1", -1}, {u"b", u"a10", 1},      {u"a", u"", 1},
      {u"0", u"00", 0},      {u"1.exe", u"1a", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareNamesByValue(c.a, c.b, NameOrder{AsciiDigitValue, CompareFoldedAscii}), c.order)
        << Utf16ToUtf8(c.a) << " " << Utf16ToUtf8(c.b);
}

// What the lists offer of a folder's entries, as the file system reports them.
TEST(BrowsingModel, TheListsOfferVisibleFoldersAndFilesWithTheirLinks) {
  using Kind = FolderEntry::Kind;
  struct Case {
    const char* label;
    FolderEntry entry;
    bool folder;  // in the folder list
    bool file;    // in the file list
  };
  // After the name and kind come the flags link_to_folder, hidden and system. Hidden removes an
  // entry from both lists, while system removes only files: the system folder stays, or Windows
  // itself could not be opened. A link to a folder has kind Other and gets in by its flag.
  const Case cases[] = {
      {"folder", {u"a", Kind::Folder}, true, false},
      {"file", {u"a.exe", Kind::File}, false, true},
      {"link to a folder", {u"l", Kind::Other, true}, true, false},
      {"link to a file", {u"l.exe", Kind::File}, false, true},
      {"pipe, device, dangling link", {u"p", Kind::Other}, false, false},
      {"hidden folder", {u".git", Kind::Folder, false, true}, false, false},
      {"hidden link to a folder", {u".l", Kind::Other, true, true}, false, false},
      {"hidden file", {u".a.exe", Kind::File, false, true}, false, false},
      {"system file", {u"pagefile.sys", Kind::File, false, false, true}, false, false},
      {"system folder", {u"Windows", Kind::Folder, false, false, true}, true, false},
  };
  for (const Case& c : cases) {
    // Each case lists a single entry, so each result is either that one name or empty.
    const FolderContents contents = ListedContents({c.entry});
    EXPECT_EQ(contents.folders, c.folder ? std::vector<std::u16string>{c.entry.name} : std::vector<std::u16string>{})
        << c.label;
    EXPECT_EQ(contents.files, c.file ? std::vector<std::u16string>{c.entry.name} : std::vector<std::u16string>{})
        << c.label;
  }
}

TEST(JoinPath, AddsTheSeparatorOnlyWhereTheFolderLacksOne) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    // The first character is the one that is added. The others only count as a separator already
    // present at the folder's end.
    const char16_t* separators;
    const char16_t* path;
  };
  // "c:" shows why the caller chooses the set. With ':' in it the folder already ends in a
  // separator and gives "c:a.ico"; without it a backslash is added and gives "c:\*". An empty
  // folder also gets the separator.
  const Case cases[] = {
      {u"/tmp", u"a.exe", u"/", u"/tmp/a.exe"},
      {u"/tmp/", u"a.exe", u"/", u"/tmp/a.exe"},
      {u"/", u"a.exe", u"/", u"/a.exe"},
      {u"", u"a.exe", u"/", u"/a.exe"},
      {u"c:\\windows", u"*", u"\\/", u"c:\\windows\\*"},
      {u"c:\\", u"*", u"\\/", u"c:\\*"},
      {u"c:/x/", u"*", u"\\/", u"c:/x/*"},
      {u"c:", u"a.ico", u"\\/:", u"c:a.ico"},  // a drive's current folder
      {u"c:", u"*", u"\\/", u"c:\\*"},       // a listing: the drive's root
      {u"out\\", u"a.ico", u"\\/:", u"out\\a.ico"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinPath(c.folder, c.name, c.separators), c.path) << Utf16ToUtf8(c.folder) << " + " << Utf16ToUtf8(c.name);
}

}  // namespace
}  // namespace nemivar
