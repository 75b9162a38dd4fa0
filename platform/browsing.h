// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The browsing behaviour of the drive, folder and file lists, written once
// for every toolkit: the lists of each toolkit are views that show this model
// and raise the window's events when it says something changed.
//
// - A drive remembers the last folder shown on it: setting the folder list's
//   path to a drive's text goes back there (the first time, to the folder the
//   platform gives for the drive).
// - The drive step: choosing another drive raises the drive list's change
//   event; when its handler fails, the drive in use before is selected and
//   shown again (StepDrive).
// - The folder list's rows: the folders from the root down to the current
//   one, then the current one's subfolders (FolderRows).
// - The folder list's change event comes only when its path really changed.
// - The file list takes the files of its folder that match its pattern, then
//   sorts them in the platform's name order.
//
// What differs between the platforms (drives, the start folder of a drive,
// case folding, the order of names) is asked of a small interface beside the
// platform's file system (platform/file_system.h), which lists the folders.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_pattern.h"
#include "platform/file_system.h"

namespace nemivar {

// A drive as the drive list offers it.
struct BrowsingDrive {
  std::u16string text;  // as the list shows it: "c:", "/ (ext4)"
  std::u16string root;  // the folder it is rooted at: "c:\", "/", "/media/stick"
};

// What the lists offer of a folder's entries: the folders (links to folders
// among them) and the regular files (links to files among them), neither
// hidden nor, for the file list, system files.
struct FolderContents {
  std::vector<std::u16string> folders;
  std::vector<std::u16string> files;
};
FolderContents ListedContents(std::vector<FolderEntry> entries);

// One row of the folder list.
struct FolderRow {
  std::u16string path;  // the full path, which opening the row shows
  std::u16string text;  // as the row shows it
  int level;            // steps of indentation below the root
  bool open;            // the current folder or one on the way down to it
};

// The folder list's rows from its path, the same on every platform: the
// folders from the root down to the current one, open, each one step
// further in (the root shown whole, a drive letter in lower case: "c:\";
// the others by their own name), then the current folder's subfolders, in
// the list's order, one step further in than it.
struct FolderRows {
  std::vector<FolderRow> rows;
  std::size_t current = 0;  // the current folder's row; rows.size() when there is none
};

class BrowsingFileSystem {
 public:
  virtual ~BrowsingFileSystem() = default;
  // The file system whose folders are listed.
  virtual FileSystem& files() = 0;
  // The drives in the order the list shows them.
  virtual std::vector<BrowsingDrive> Drives() = 0;
  // The absolute, clean form of a folder path, without a final separator but
  // at a root; a relative path is taken from the current directory.
  virtual std::u16string FullFolderPath(const std::u16string& path) = 0;
  // Where a drive is shown the first time it is chosen (Windows: the drive's
  // current folder; Linux: its root).
  virtual std::u16string DriveStartFolder(const BrowsingDrive& drive) = 0;
  // How the file pattern folds case, and the order in which names are listed.
  virtual FoldCaseFunction PatternFold() const = 0;
  virtual bool NameBefore(const std::u16string& a, const std::u16string& b) const = 0;
};

class BrowsingModel {
 public:
  // Reads the drives and lists `start_folder` in both lists; a start folder
  // that cannot be listed leaves both lists empty on it. The file list offers
  // nothing until it has a pattern.
  BrowsingModel(BrowsingFileSystem& file_system, const std::u16string& start_folder);

  // --- Drive list.
  const std::vector<BrowsingDrive>& drives() const { return drives_; }
  // The selected drive's index, or drives().size() when there is none.
  std::size_t selected_drive() const { return selected_drive_; }
  std::u16string DriveText() const;  // empty when there is none
  // True when this is another drive than the selected one (the change event
  // is then due); false, and nothing changes, for the same drive or an index
  // outside the list.
  bool SelectDrive(std::size_t index);
  // The drive step, as the user takes it in the drive list: selects the
  // drive at `index`, and for another drive than the selected one raises the
  // change event through `raise_change`, which runs the handler as a user
  // action (false: the handler failed and the failure was shown). After a
  // failure, shown or thrown, the drive in use before is selected again and
  // `show_selection` shows it; a thrown failure then passes on.
  void StepDrive(std::size_t index, const std::function<bool()>& raise_change,
                 const std::function<void()>& show_selection);
  // Reads the drives again (media mounted since); the selection stays on its
  // drive when it is still there.
  void ReadDrives();
  // Selects the drive of the folder list's folder, without a change event:
  // for a folder opened directly (platform/open_path.h), which may lie on
  // another drive. True when the selection moved.
  bool SelectDriveOfFolder();

  // --- Folder list.
  const std::u16string& folder() const { return folder_; }
  const std::vector<std::u16string>& subfolders() const { return subfolders_; }
  // The folders from the root down to folder(), each a full path.
  std::vector<std::u16string> FolderChain() const;
  FolderRows Rows() const;
  // A drive's text leads to the folder last shown on that drive; any other
  // path is taken as a folder. True when the path changed (the change event
  // is then due). A folder that cannot be listed throws Failure and leaves
  // the list as it was.
  bool SetFolder(const std::u16string& path);
  // Reads the listing of folder() again.
  void RefreshFolder();

  // --- File list.
  const std::u16string& file_folder() const { return file_folder_; }
  const std::u16string& pattern() const { return pattern_; }
  // Lists the file list's folder again with this pattern (empty when it
  // cannot be listed).
  void SetFilePattern(std::u16string pattern);
  // The matching files, sorted.
  const std::vector<std::u16string>& files() const { return files_; }
  // The index of the file of that name in files(), or files().size().
  std::size_t FindFile(const std::u16string& name) const;
  // Throws Failure when the folder cannot be listed; the list then keeps its
  // folder and entries.
  void SetFileFolder(const std::u16string& path);

  // The drive whose root holds the path (the longest such root), or
  // drives().size().
  std::size_t DriveOf(const std::u16string& path) const;

 private:
  std::vector<std::u16string> Sorted(std::vector<std::u16string> names) const;
  // The names that match the pattern, sorted.
  std::vector<std::u16string> Matching(std::vector<std::u16string> names) const;
  bool IsUnder(const std::u16string& path, const std::u16string& root) const;
  std::size_t DriveWithText(const std::u16string& text) const;
  // Throws Failure when the folder cannot be listed.
  FolderContents Contents(const std::u16string& folder);
  bool SamePath(const std::u16string& a, const std::u16string& b) const;
  char16_t Separator() const;
  void ShowFolder(const std::u16string& folder, std::vector<std::u16string> subfolders);

  BrowsingFileSystem& file_system_;
  std::vector<BrowsingDrive> drives_;
  std::vector<std::u16string> last_folders_;  // by drive, empty until one is shown
  std::size_t selected_drive_ = 0;
  std::u16string folder_;
  std::vector<std::u16string> subfolders_;
  std::u16string pattern_;
  std::u16string file_folder_;
  std::vector<std::u16string> files_;
};

// What could not be done when a folder list's row could not be opened.
std::u16string FolderOpenFailedText(const std::u16string& folder);

// The folders from the root down to `folder`, each a full path: with '\\'
// "c:\windows\system32" gives "c:\", "c:\windows", "c:\windows\system32"
// (a network path starts at "\\server\share"); with '/' "/usr/lib" gives
// "/", "/usr", "/usr/lib".
std::vector<std::u16string> FolderChain(const std::u16string& folder, char16_t separator);

// Compares names as a person reads them: runs of digits by their value ("a2"
// before "a10"; leading zeros do not count), the text between them by
// `compare_text` (negative, zero or positive). `digit_value` gives a code
// unit's digit value, or -1 for a code unit that is no digit.
struct NameOrder {
  int (*digit_value)(char16_t c);
  int (*compare_text)(std::u16string_view a, std::u16string_view b);
};
int CompareNamesByValue(std::u16string_view a, std::u16string_view b, NameOrder order);

// The digits 0-9, and text compared code unit by code unit after A-Z are
// folded: the order of the headless lists of the tests, and of Qt's where
// names are ASCII.
int AsciiDigitValue(char16_t c);
int CompareFoldedAscii(std::u16string_view a, std::u16string_view b);

}  // namespace nemivar
