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

// The folder lists of Linux: folders and regular files (following links),
// without hidden entries (names starting with '.'); names sort as a person
// expects (SortNames) and the pattern folds case by Unicode's case folding.
class QtFileSystem final : public BrowsingFileSystem {
 public:
  std::vector<BrowsingDrive> Drives() override { return MountedDrives(); }
  std::u16string FullFolderPath(const std::u16string& path) override;
  std::u16string DriveStartFolder(const BrowsingDrive& drive) override { return drive.root; }
  // Throws nemivar::Failure: PathNotFound when the folder does not exist or
  // is no folder, PermissionDenied when it cannot be read or entered,
  // DeviceUnavailable for any other reason it cannot be listed.
  FolderContents ReadFolder(const std::u16string& folder) override;
  PathKind KindOf(const std::u16string& path) override;
  char16_t Separator() const override { return u'/'; }
  bool SamePath(const std::u16string& a, const std::u16string& b) const override { return a == b; }
  FoldCaseFunction PatternFold() const override;
  bool NameBefore(const std::u16string& a, const std::u16string& b) const override;
};

// An absolute, clean form of a folder path ("/usr/lib", "/"); relative paths
// are taken from the current directory. Works on the text alone: no link is
// followed and no byte of a name is changed.
std::u16string CleanFolderPath(const std::u16string& path);

// Sorts names as a person expects: case-insensitive in the locale's order,
// digits by value ("a2" before "A10"), names equal but for case in a fixed
// order.
void SortNames(QStringList& names);

// Whether the name matches one of the ';'-separated wildcard patterns
// ('*' any run of characters, '?' one character), ignoring case:
// "NOTEPAD.EXE" matches "*.exe;*.dll".
bool MatchesPattern(const QString& name, const QString& patterns);

}  // namespace nemivar::qt
