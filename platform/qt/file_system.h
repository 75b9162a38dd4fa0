// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The file system of the Linux lists, apart from the widgets: the drives a
// user would call drives, folder listings, and the order a person expects
// names in. The browsing itself is platform/browsing.h.
//
// Names pass between the file system and the lists through the project's
// reversible conversion (platform/text.h): a name that is not valid UTF-8
// comes back as the same bytes.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "platform/browsing.h"
#include "platform/posix/posix_file_system.h"

namespace nemivar::qt {

// What a user calls a drive, from the mount table (the text of
// /proc/self/mountinfo): the root file system, the file system that holds
// the home folder, and the devices and removable media mounted under /media,
// /run/media and /mnt. Pseudo and memory file systems (proc, sysfs, tmpfs,
// squashfs, ...) and bind mounts (a folder of a file system mounted again)
// are left out. The root first, then by mount point; "/" is always there.
struct MountedDrive {
  std::u16string root;  // the mount point
  std::string type;     // the file system type
};
std::vector<MountedDrive> DrivesOfMounts(const std::string& mount_table, const std::u16string& home);

// The drives of this machine that the user can read, as the list shows them:
// "/ (ext4)", "/media/stick [PHOTOS]" (the volume label where there is one).
std::vector<BrowsingDrive> MountedDrives();

// The folder lists of Linux over the POSIX file system: folders and regular
// files (following links), without hidden entries (names starting with '.');
// names sort as a person expects (SortNames) and the pattern folds case by
// Unicode's case folding.
class QtFileSystem final : public BrowsingFileSystem {
 public:
  FileSystem& files() override { return files_; }
  std::vector<BrowsingDrive> Drives() override { return MountedDrives(); }
  // The POSIX full path: absolute, clean, on the text alone ("/usr/lib", "/").
  std::u16string FullFolderPath(const std::u16string& path) override { return files_.FullPath(path); }
  std::u16string DriveStartFolder(const BrowsingDrive& drive) override { return drive.root; }
  FoldCaseFunction PatternFold() const override;
  bool NameBefore(const std::u16string& a, const std::u16string& b) const override;

 private:
  posix::PosixFileSystem files_;
};

// Sorts names as a person expects: case-insensitive in the locale's order,
// digits by value ("a2" before "A10"), names equal but for case in a fixed
// order.
void SortNames(QStringList& names);

// Whether the name matches one of the ';'-separated wildcard patterns
// ('*' any run of characters, '?' one character), ignoring case:
// "NOTEPAD.EXE" matches "*.exe;*.dll".
bool MatchesPattern(const QString& name, const QString& patterns);

}  // namespace nemivar::qt
