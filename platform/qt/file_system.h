#pragma once
// What the drive, folder and file lists of the Qt window show, apart from
// the widgets: the mounted file systems, the folders and matching files of a
// folder, and the order a person expects them in.

#include <QString>
#include <QStringList>

#include <vector>

namespace nemivar::qt {

// A mounted file system as the drive list offers it.
struct Drive {
  QString root;  // its mount point, "/" for the root file system
  QString text;  // as the list shows it: "/ (ext4)", "/media/stick [PHOTOS]"
};

// The file systems the user can read, the root file system first, then by
// mount point. Kernel and pseudo file systems (proc, sysfs, cgroup, ...) and
// mounts under /proc, /sys and /dev are left out, and so is everything under
// /run except removable media (/run/media). Never empty: "/" is always there.
std::vector<Drive> MountedDrives();

// The drive whose mount point holds the path: the longest root that is the
// path itself or one of its folders. Index into `drives`, or -1.
int DriveOf(const std::vector<Drive>& drives, const QString& path);

// An absolute, clean form of a folder path ("/usr/lib", "/"); relative paths
// are taken from the current directory.
QString CleanFolderPath(const QString& path);

// The folders from the root down to `path` ("/", "/usr", "/usr/lib").
QStringList FolderChain(const QString& path);

// Names of the subfolders (following links) and of the regular files of a
// folder, without hidden entries (names starting with '.'). Throws
// nemivar::Failure: PathNotFound when the folder does not exist or is no
// folder,
// PermissionDenied when it cannot be read or entered, DeviceUnavailable for
// any other reason it cannot be listed.
struct FolderEntries {
  QStringList folders;
  QStringList files;
};
FolderEntries ReadFolder(const QString& path);

// Sorts names as a person expects: case-insensitive, digits by value
// ("a2" before "A10"), names equal but for case in a fixed order.
void SortNames(QStringList& names);

// Whether the name matches one of the ';'-separated wildcard patterns
// ('*' any run of characters, '?' one character), ignoring case:
// "NOTEPAD.EXE" matches "*.exe;*.dll".
bool MatchesPattern(const QString& name, const QString& patterns);

}  // namespace nemivar::qt
