// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/browsing.h"

#include <algorithm>
#include <utility>

#include "platform/failure.h"
#include "platform/join_path.h"

namespace nemivar {

// Turns raw folder listings into the sorted names the lists show. A listing is read through the
// file system interface, split by ListedContents, and then sorted for the folder list or matched
// and sorted for the file list. drives_ and last_folders_ are parallel by index, so the drives
// must be read before DriveOf or ShowFolder can work. ShowFolder also records the folder as the
// last one of its drive, while the file list keeps a folder of its own that changes separately.
// The free functions at the end split a path into its chain of folders and compare names.
FolderContents ListedContents(std::vector<FolderEntry> entries) {
  FolderContents contents;
  for (FolderEntry& entry : entries) {
    if (entry.hidden) continue;
    // A link to a folder goes with the folders whatever its own kind. The system flag drops files
    // but not folders, and an entry that is neither folder nor file goes in neither list.
    if (entry.kind == FolderEntry::Kind::Folder || entry.link_to_folder)
      contents.folders.push_back(std::move(entry.name));
    else if (entry.kind == FolderEntry::Kind::File && !entry.system)
      contents.files.push_back(std::move(entry.name));
  }
  return contents;
}

BrowsingModel::BrowsingModel(BrowsingFileSystem& file_system, const std::u16string& start_folder)
    : file_system_(file_system) {
  drives_ = file_system_.Drives();
  last_folders_.assign(drives_.size(), std::u16string());
  const std::u16string folder = file_system_.FullFolderPath(start_folder);
  selected_drive_ = DriveOf(folder);
  // DriveOf gives drives_.size() for a folder on no drive, and the first drive then stands in.
  // With no drives the index stays 0, which equals the size and so still reads as no selection.
  if (selected_drive_ == drives_.size() && !drives_.empty()) selected_drive_ = 0;
  FolderContents contents;
  try {
    contents = Contents(folder);
  } catch (const Failure&) {
    // A start folder that cannot be listed: both lists start empty on it.
  }
  ShowFolder(folder, std::move(contents.folders));
  // The folder is noted but its files are not kept; files_ stays empty until SetFilePattern or
  // SetFileFolder fills it.
  file_folder_ = folder;
}

FolderContents BrowsingModel::Contents(const std::u16string& folder) {
  return ListedContents(file_system_.files().ReadFolder(folder));
}

bool BrowsingModel::SamePath(const std::u16string& a, const std::u16string& b) const {
  return file_system_.files().SamePath(a, b);
}

char16_t BrowsingModel::Separator() const { return file_system_.files().Separator(); }

// ---------------------------------------------------------------------------
// Drive list.

std::u16string BrowsingModel::DriveText() const {
  return selected_drive_ < drives_.size() ? drives_[selected_drive_].text : std::u16string();
}

bool BrowsingModel::SelectDrive(std::size_t index) {
  if (index >= drives_.size() || index == selected_drive_) return false;
  selected_drive_ = index;
  return true;
}

void BrowsingModel::StepDrive(std::size_t index, const std::function<bool()>& raise_change,
                              const std::function<void()>& show_selection) {
  const std::size_t before = selected_drive_;
  if (!SelectDrive(index)) return;
  // The drive could not be taken: the one still in use is shown.
  const auto put_back = [&] {
    // Goes through SelectDrive, not through raise_change, so putting the drive back raises no
    // second change event.
    SelectDrive(before);
    show_selection();
  };
  try {
    if (!raise_change()) put_back();
  } catch (...) {
    put_back();
    throw;
  }
}

void BrowsingModel::ReadDrives() {
  // Copied before drives_ is replaced, because the new list is searched for this root and indexes
  // may have shifted.
  const std::u16string selected_root =
      selected_drive_ < drives_.size() ? drives_[selected_drive_].root : std::u16string();
  std::vector<BrowsingDrive> drives = file_system_.Drives();
  std::vector<std::u16string> last_folders(drives.size());
  std::size_t selected = drives.empty() ? 0 : drives.size();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    // Drives are matched by root, not by position: if a new drive appears at index 0 and pushes
    // "c:\" from 0 to 1, its last folder moves to index 1 with it. A drive not known before keeps
    // an empty entry.
    for (std::size_t j = 0; j < drives_.size(); ++j)
      if (SamePath(drives[i].root, drives_[j].root)) last_folders[i] = last_folders_[j];
    if (SamePath(drives[i].root, selected_root)) selected = i;
  }
  // Both lists are replaced together, and before the fallback below, since DriveOf searches
  // drives_.
  drives_ = std::move(drives);
  last_folders_ = std::move(last_folders);
  // A drive that went away: the drive of the folder on show.
  selected_drive_ = selected < drives_.size() ? selected : DriveOf(folder_);
  if (selected_drive_ == drives_.size() && !drives_.empty()) selected_drive_ = 0;
}

bool BrowsingModel::SelectDriveOfFolder() {
  const std::size_t drive = DriveOf(folder_);
  if (drive >= drives_.size() || drive == selected_drive_) return false;
  selected_drive_ = drive;
  return true;
}

std::size_t BrowsingModel::DriveWithText(const std::u16string& text) const {
  for (std::size_t i = 0; i < drives_.size(); ++i)
    if (SamePath(drives_[i].text, text)) return i;
  return drives_.size();
}

bool BrowsingModel::IsUnder(const std::u16string& path, const std::u16string& root) const {
  // An empty root would otherwise be a prefix of all paths.
  if (root.empty() || path.size() < root.size()) return false;
  if (!SamePath(path.substr(0, root.size()), root)) return false;
  const char16_t separator = Separator();
  // The match must end at a folder boundary. With root "/media/stick", the path "/media/stick2"
  // passes the prefix test, but its next character is "2" and not a separator, so it is not under
  // the root. A root such as "c:\" brings its own separator.
  return path.size() == root.size() || root.back() == separator || path[root.size()] == separator;
}

std::size_t BrowsingModel::DriveOf(const std::u16string& path) const {
  // Roots can nest: "/media/stick/a" lies under both "/" and "/media/stick", and the longer one
  // wins. Of two equally long roots the first is kept.
  std::size_t best = drives_.size();
  for (std::size_t i = 0; i < drives_.size(); ++i)
    if (IsUnder(path, drives_[i].root) && (best == drives_.size() || drives_[i].root.size() > drives_[best].root.size()))
      best = i;
  return best;
}

// ---------------------------------------------------------------------------
// Folder list.

std::vector<std::u16string> BrowsingModel::FolderChain() const {
  // Qualified, because the member of the same name hides the free function here.
  return nemivar::FolderChain(folder_, Separator());
}

FolderRows BrowsingModel::Rows() const {
  const char16_t separator = Separator();
  const std::vector<std::u16string> chain = FolderChain();
  FolderRows rows;
  for (std::size_t level = 0; level < chain.size(); ++level) {
    std::u16string text = chain[level];
    if (level == 0) {
      // Lowers the letter in the shown text alone; the row's path keeps its spelling.
      if (text.size() >= 2 && text[1] == u':' && text[0] >= u'A' && text[0] <= u'Z')
        text[0] = static_cast<char16_t>(text[0] - u'A' + u'a');
    } else {
      text = text.substr(text.rfind(separator) + 1);
    }
    rows.rows.push_back({chain[level], std::move(text), static_cast<int>(level), true});
  }
  for (const std::u16string& name : subfolders_)
    rows.rows.push_back({JoinPath(folder_, name, std::u16string(1, separator)), name, static_cast<int>(chain.size()), false});
  // For "c:\windows\system32" the chain has three entries, so the current row is 2 and the
  // subfolders follow from row 3 at level 3.
  rows.current = chain.empty() ? rows.rows.size() : chain.size() - 1;
  return rows;
}

bool BrowsingModel::SetFolder(const std::u16string& path) {
  const std::size_t drive = DriveWithText(path);
  std::u16string target;
  FolderContents contents;
  if (drive < drives_.size()) {
    // Asked for even when a last folder is known, because it is also the fallback if that folder
    // can no longer be listed.
    const std::u16string start = file_system_.DriveStartFolder(drives_[drive]);
    target = last_folders_[drive].empty() ? start : last_folders_[drive];
    try {
      contents = Contents(target);
    } catch (const Failure&) {
      // The folder last shown there is gone: the drive's start folder.
      if (SamePath(target, start)) throw;
      target = start;
      // A second failure passes to the caller; no member has been changed by then.
      contents = Contents(target);
    }
  } else {
    target = file_system_.FullFolderPath(path);
    contents = Contents(target);
  }
  const bool changed = !SamePath(target, folder_);
  // For the same path in another spelling the old spelling stays, but the subfolders are still
  // replaced by the fresh listing.
  ShowFolder(changed ? target : folder_, std::move(contents.folders));
  return changed;
}

void BrowsingModel::RefreshFolder() {
  // The listing is read before ShowFolder runs, so a Failure leaves the old subfolders in place.
  ShowFolder(folder_, Contents(folder_).folders);
}

void BrowsingModel::ShowFolder(const std::u16string& folder, std::vector<std::u16string> subfolders) {
  folder_ = folder;
  subfolders_ = Sorted(std::move(subfolders));
  const std::size_t drive = DriveOf(folder_);
  // A folder on no drive has no slot to be remembered in. The selected drive is left alone here.
  if (drive < drives_.size()) last_folders_[drive] = folder_;
}

// ---------------------------------------------------------------------------
// File list.

void BrowsingModel::SetFileFolder(const std::u16string& path) {
  const std::u16string folder = file_system_.FullFolderPath(path);
  // Listing comes first, so a Failure leaves files_ and file_folder_ still belonging together.
  files_ = Matching(Contents(folder).files);
  file_folder_ = folder;
}

void BrowsingModel::SetFilePattern(std::u16string pattern) {
  // Stored before the listing, so the new pattern holds for a later SetFileFolder even if this
  // folder cannot be read.
  pattern_ = std::move(pattern);
  try {
    files_ = Matching(Contents(file_folder_).files);
  } catch (const Failure&) {
    files_.clear();
  }
}

std::size_t BrowsingModel::FindFile(const std::u16string& name) const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (SamePath(files_[i], name)) return i;
  return files_.size();
}

std::vector<std::u16string> BrowsingModel::Matching(std::vector<std::u16string> names) const {
  std::vector<std::u16string> matching;
  for (std::u16string& name : names)
    if (MatchesFilePattern(name, pattern_, file_system_.PatternFold())) matching.push_back(std::move(name));
  return Sorted(std::move(matching));
}

std::vector<std::u16string> BrowsingModel::Sorted(std::vector<std::u16string> names) const {
  // std::sort needs NameBefore to be a strict weak ordering: it must answer false for two equal
  // names.
  std::sort(names.begin(), names.end(),
            [this](const std::u16string& a, const std::u16string& b) { return file_system_.NameBefore(a, b); });
  return names;
}

std::u16string FolderOpenFailedText(const std::u16string& folder) {
  return u"フォルダ " + folder + u" を開けませんでした。";
}

// ---------------------------------------------------------------------------
// Name order.

std::vector<std::u16string> FolderChain(const std::u16string& folder, char16_t separator) {
  std::vector<std::u16string> chain;
  std::size_t root_end = 0;  // the root keeps its final separator
  // "c:\x" has the root "c:\", while "c:x" has just "c:".
  if (folder.size() >= 2 && folder[1] == u':') {
    root_end = folder.size() >= 3 && folder[2] == separator ? 3 : 2;
  } else if (folder.size() >= 2 && folder[0] == separator && folder[1] == separator) {
    // \\server\share is the root of a network path.
    const std::size_t server_end = folder.find(separator, 2);
    const std::size_t share_end =
        server_end == std::u16string::npos ? std::u16string::npos : folder.find(separator, server_end + 1);
    // In "\\server\share\docs" the root ends at index 14, before the separator. With no separator
    // after the share, or no share at all, the whole path is the root.
    root_end = share_end == std::u16string::npos ? folder.size() : share_end;
  } else if (!folder.empty() && folder[0] == separator) {
    root_end = 1;
  }
  // A relative path has no root entry; its chain starts with its first component.
  if (root_end > 0) chain.push_back(folder.substr(0, root_end));
  std::size_t start = root_end;
  while (start < folder.size()) {
    while (start < folder.size() && folder[start] == separator) ++start;
    if (start >= folder.size()) break;
    std::size_t end = folder.find(separator, start);
    if (end == std::u16string::npos) end = folder.size();
    // Each entry is a prefix of the whole path: "/usr/lib" gives "/" from the root, then "/usr"
    // ending at 4 and "/usr/lib" ending at 8. Trailing separators add no entry.
    chain.push_back(folder.substr(0, end));
    start = end;
  }
  return chain;
}

int CompareNamesByValue(std::u16string_view a, std::u16string_view b, NameOrder order) {
  const auto digit = [&order](char16_t c) { return order.digit_value(c) >= 0; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t i_end = i, j_end = j;
      while (i_end < a.size() && digit(a[i_end])) ++i_end;
      while (j_end < b.size() && digit(b[j_end])) ++j_end;
      // The last digit is never skipped, so "000" still counts as one zero.
      std::size_t i_first = i, j_first = j;  // leading zeros do not count
      while (i_first + 1 < i_end && order.digit_value(a[i_first]) == 0) ++i_first;
      while (j_first + 1 < j_end && order.digit_value(b[j_first]) == 0) ++j_first;
      // Without leading zeros the longer run is the larger number: "a2" comes before "a10" because
      // 1 digit is fewer than 2. No number is built, so long runs cannot overflow.
      if (i_end - i_first != j_end - j_first) return i_end - i_first < j_end - j_first ? -1 : 1;
      for (std::size_t k = 0; k < i_end - i_first; ++k) {
        const int d = order.digit_value(a[i_first + k]) - order.digit_value(b[j_first + k]);
        if (d != 0) return d < 0 ? -1 : 1;
      }
      i = i_end;
      j = j_end;
      continue;
    }
    // At least one side is at a non-digit here, so the loop moves on. The other side's run may be
    // empty, as for "1" against "a", and compare_text must accept that.
    std::size_t i_end = i, j_end = j;
    while (i_end < a.size() && !digit(a[i_end])) ++i_end;
    while (j_end < b.size() && !digit(b[j_end])) ++j_end;
    const int text = order.compare_text(a.substr(i, i_end - i), b.substr(j, j_end - j));
    if (text != 0) return text < 0 ? -1 : 1;
    i = i_end;
    j = j_end;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Equal does not mean identical: "a01" and "a1" also end here.
  return 0;
}

int AsciiDigitValue(char16_t c) { return c >= u'0' && c <= u'9' ? c - u'0' : -1; }

int CompareFoldedAscii(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    const char16_t x = FoldAsciiCase(a[k]);
    const char16_t y = FoldAsciiCase(b[k]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is the beginning of the other, the shorter comes first.
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace nemivar
