// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/qt/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QChar>
#include <QStorageInfo>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/file_pattern.h"
#include "platform/text.h"

namespace nemivar::qt {

namespace {

// File systems that hold no user files, or only what a program keeps in
// memory (tmpfs) or in a packed image (squashfs, overlay).
bool PseudoFileSystem(const std::string& type) {
  static const std::vector<std::string> kinds = {
      "proc",     "sysfs",      "devtmpfs",  "devpts",   "cgroup",   "cgroup2",     "securityfs",
      "pstore",   "debugfs",    "tracefs",   "mqueue",   "hugetlbfs", "fusectl",    "configfs",
      "binfmt_misc", "autofs",  "bpf",       "nsfs",     "efivarfs", "rpc_pipefs",  "selinuxfs",
      "squashfs", "ramfs",      "tmpfs",     "overlay",  "fuse.gvfsd-fuse", "fuse.portal", "nfsd",
      "fuse.snapfuse"};
  return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

bool UnderFolder(const std::u16string& path, const std::u16string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == u'/');
}

// The folders under which mounted devices and removable media are offered.
bool InMediaFolder(const std::u16string& root) {
  for (const std::u16string_view folder : {u"/media", u"/run/media", u"/mnt"})
    if (root != folder && UnderFolder(root, std::u16string(folder))) return true;
  return false;
}

// A field of /proc/self/mountinfo: spaces, tabs, newlines and backslashes
// are written as \ and three octal digits.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool Readable(const std::u16string& folder) {
  const std::string local = Utf16ToUtf8(folder);
  struct stat info {};
  return ::stat(local.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(local.c_str(), R_OK | X_OK) == 0;
}

std::u16string DriveText(const std::u16string& root, const std::string& type) {
  const QString label = root == u"/" ? QString() : QStorageInfo(QString::fromStdU16String(root)).name();
  if (!label.isEmpty()) return root + u" [" + label.toStdU16String() + u"]";
  return root + u" (" + Utf8ToUtf16(type) + u")";
}

int QtDigitValue(char16_t c) {
  const QChar q(c);
  return q.isDigit() ? q.digitValue() : -1;
}

// The locale's order of the case-folded text. (QCollator's numeric mode
// needs ICU, which not every Qt build has; digits are taken apart first.)
int QtCompareText(std::u16string_view a, std::u16string_view b) {
  return QString::localeAwareCompare(QString(reinterpret_cast<const QChar*>(a.data()), static_cast<qsizetype>(a.size())).toCaseFolded(),
                                     QString(reinterpret_cast<const QChar*>(b.data()), static_cast<qsizetype>(b.size())).toCaseFolded());
}

int CompareNames(std::u16string_view a, std::u16string_view b) {
  return CompareNamesByValue(a, b, NameOrder{QtDigitValue, QtCompareText});
}

char16_t FoldCase(char16_t c) { return QChar(c).toCaseFolded().unicode(); }

}  // namespace

std::vector<MountedDrive> DrivesOfMounts(const std::string& mount_table, const std::u16string& home) {
  struct Mount {
    std::u16string root;
    std::string type;
    bool whole;  // the file system's own root, not a folder of it bound elsewhere
  };
  std::vector<Mount> mounts;
  std::istringstream lines(mount_table);
  for (std::string line; std::getline(lines, line);) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string part; fields >> part;) parts.push_back(part);
    const auto dash = std::find(parts.begin() + std::min<std::ptrdiff_t>(6, static_cast<std::ptrdiff_t>(parts.size())),
                                parts.end(), "-");
    if (parts.size() < 6 || dash == parts.end() || dash + 1 == parts.end()) continue;
    Mount mount{Utf8ToUtf16(Unescaped(parts[4])), *(dash + 1), Unescaped(parts[3]) == "/"};
    // A later mount over the same point hides the earlier one.
    std::erase_if(mounts, [&](const Mount& m) { return m.root == mount.root; });
    mounts.push_back(std::move(mount));
  }
  // The file system of the home folder: the mount that holds it.
  std::u16string home_root = u"/";
  for (const Mount& mount : mounts)
    if (UnderFolder(home, mount.root) && mount.root.size() > home_root.size()) home_root = mount.root;

  std::vector<MountedDrive> drives;
  std::string root_type = "?";
  for (const Mount& mount : mounts) {
    if (mount.root == u"/") {
      root_type = mount.type;
      continue;
    }
    const bool home_drive = mount.root == home_root;  // whatever its kind
    const bool medium = InMediaFolder(mount.root) && mount.whole && !PseudoFileSystem(mount.type);
    if (home_drive || medium) drives.push_back({mount.root, mount.type});
  }
  std::sort(drives.begin(), drives.end(),
            [](const MountedDrive& a, const MountedDrive& b) { return CompareNames(a.root, b.root) < 0; });
  drives.insert(drives.begin(), MountedDrive{u"/", root_type});
  return drives;
}

std::vector<BrowsingDrive> MountedDrives() {
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream table;
  table << file.rdbuf();
  const char* home = std::getenv("HOME");
  std::vector<BrowsingDrive> drives;
  for (const MountedDrive& drive : DrivesOfMounts(table.str(), Utf8ToUtf16(home != nullptr ? home : "/"))) {
    if (drive.root != u"/" && !Readable(drive.root)) continue;
    drives.push_back({DriveText(drive.root, drive.type), drive.root});
  }
  return drives;
}

// ---------------------------------------------------------------------------

FoldCaseFunction QtFileSystem::PatternFold() const { return FoldCase; }

bool QtFileSystem::NameBefore(const std::u16string& a, const std::u16string& b) const {
  const int order = CompareNames(a, b);
  return order != 0 ? order < 0 : a < b;  // names equal but for case: a fixed order
}

void SortNames(QStringList& names) {
  const QtFileSystem file_system;
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
    return file_system.NameBefore(a.toStdU16String(), b.toStdU16String());
  });
}

bool MatchesPattern(const QString& name, const QString& patterns) {
  return MatchesFilePattern(name.toStdU16String(), patterns.toStdU16String(), FoldCase);
}

}  // namespace nemivar::qt
