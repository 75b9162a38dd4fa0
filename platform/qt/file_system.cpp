#include "platform/qt/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_pattern.h"

namespace nemivar::qt {

namespace {

// File systems that hold no user files.
const QSet<QByteArray>& PseudoFileSystems() {
  static const QSet<QByteArray> kinds = {
      "proc",      "sysfs",    "devtmpfs", "devpts",     "cgroup",   "cgroup2", "securityfs",
      "pstore",    "debugfs",  "tracefs",  "mqueue",     "hugetlbfs", "fusectl", "configfs",
      "binfmt_misc", "autofs", "bpf",      "nsfs",       "efivarfs", "rpc_pipefs", "selinuxfs",
      "squashfs",  "ramfs",    "fuse.gvfsd-fuse", "fuse.portal", "nfsd"};
  return kinds;
}

bool UnderFolder(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + u'/');
}

bool Hidden(const QString& root) {
  if (root == u"/") return false;
  for (const char* folder : {"/proc", "/sys", "/dev"})
    if (UnderFolder(root, QString::fromLatin1(folder))) return true;
  return UnderFolder(root, QStringLiteral("/run")) && !UnderFolder(root, QStringLiteral("/run/media"));
}

bool Readable(const QString& folder) {
  const QByteArray local = QFile::encodeName(folder);
  return QFileInfo(folder).isDir() && ::access(local.constData(), R_OK | X_OK) == 0;
}

QString DriveText(const QStorageInfo& volume) {
  const QString root = volume.rootPath();
  const QString name = volume.name();
  if (!name.isEmpty() && root != u"/") return root + QStringLiteral(" [") + name + u']';
  return root + QStringLiteral(" (") + QString::fromUtf8(volume.fileSystemType()) + u')';
}

FailureKind ListingFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FailureKind::PathNotFound;
    case EACCES:
    case EPERM:
      return FailureKind::PermissionDenied;
    default:
      return FailureKind::DeviceUnavailable;
  }
}

// Compares runs of digits by their value and everything else by the
// locale's order of the case-folded text: "a2" < "A10" < "b1". (QCollator's
// numeric mode needs ICU, which not every Qt build has.)
int CompareNames(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      qsizetype i_end = i, j_end = j;
      while (i_end < a.size() && a[i_end].isDigit()) ++i_end;
      while (j_end < b.size() && b[j_end].isDigit()) ++j_end;
      qsizetype i_first = i, j_first = j;  // leading zeros do not count
      while (i_first + 1 < i_end && a[i_first].digitValue() == 0) ++i_first;
      while (j_first + 1 < j_end && b[j_first].digitValue() == 0) ++j_first;
      if (i_end - i_first != j_end - j_first) return i_end - i_first < j_end - j_first ? -1 : 1;
      for (qsizetype k = 0; k < i_end - i_first; ++k) {
        const int d = a[i_first + k].digitValue() - b[j_first + k].digitValue();
        if (d != 0) return d < 0 ? -1 : 1;
      }
      i = i_end;
      j = j_end;
      continue;
    }
    qsizetype i_end = i, j_end = j;
    while (i_end < a.size() && !a[i_end].isDigit()) ++i_end;
    while (j_end < b.size() && !b[j_end].isDigit()) ++j_end;
    const int order = QString::localeAwareCompare(a.mid(i, i_end - i).toCaseFolded(),
                                                  b.mid(j, j_end - j).toCaseFolded());
    if (order != 0) return order < 0 ? -1 : 1;
    i = i_end;
    j = j_end;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return 0;
}

char16_t FoldCase(char16_t c) { return QChar(c).toCaseFolded().unicode(); }

}  // namespace

std::vector<Drive> MountedDrives() {
  std::vector<Drive> drives;
  QSet<QString> roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    if (!volume.isValid() || !volume.isReady() || roots.contains(root)) continue;
    if (root != u"/" && (PseudoFileSystems().contains(volume.fileSystemType()) || Hidden(root)))
      continue;
    if (!Readable(root)) continue;
    roots.insert(root);
    drives.push_back({root, DriveText(volume)});
  }
  if (!roots.contains(QStringLiteral("/"))) {
    drives.push_back({QStringLiteral("/"), QStringLiteral("/ (") +
                                               QString::fromUtf8(QStorageInfo::root().fileSystemType()) + u')'});
  }
  std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
    if ((a.root == u"/") != (b.root == u"/")) return a.root == u"/";
    return CompareNames(a.root, b.root) < 0;
  });
  return drives;
}

int DriveOf(const std::vector<Drive>& drives, const QString& path) {
  int best = -1;
  qsizetype best_length = -1;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const QString& root = drives[i].root;
    const bool holds = root == u"/" ? path.startsWith(u'/') : UnderFolder(path, root);
    if (holds && root.size() > best_length) {
      best = static_cast<int>(i);
      best_length = root.size();
    }
  }
  return best;
}

QString CleanFolderPath(const QString& path) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QStringList FolderChain(const QString& path) {
  QStringList chain{QStringLiteral("/")};
  QString sofar;
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    sofar += u'/' + part;
    chain.push_back(sofar);
  }
  return chain;
}

FolderEntries ReadFolder(const QString& path) {
  namespace fs = std::filesystem;
  const QByteArray local = QFile::encodeName(path);
  struct stat info {};
  if (::stat(local.constData(), &info) != 0) throw Failure(ListingFailure(errno));
  if (!S_ISDIR(info.st_mode)) throw Failure(FailureKind::PathNotFound);
  // Listing needs the right to read the folder, and telling folders from
  // files the right to enter it.
  if (::access(local.constData(), R_OK | X_OK) != 0) throw Failure(ListingFailure(errno));
  std::error_code error;
  fs::directory_iterator entry(fs::path(local.toStdString()), error);
  if (error) throw Failure(ListingFailure(error.value()));
  FolderEntries entries;
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) throw Failure(ListingFailure(error.value()));
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry->path().filename().string()));
    if (name.startsWith(u'.')) continue;
    std::error_code kind_error;
    if (entry->is_directory(kind_error))
      entries.folders.push_back(name);
    else if (entry->is_regular_file(kind_error))
      entries.files.push_back(name);
  }
  if (error) throw Failure(ListingFailure(error.value()));
  SortNames(entries.folders);
  SortNames(entries.files);
  return entries;
}

void SortNames(QStringList& names) {
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int order = CompareNames(a, b);
    return order != 0 ? order < 0 : a < b;  // names equal but for case: a fixed order
  });
}

bool MatchesPattern(const QString& name, const QString& patterns) {
  return MatchesFilePattern(name.toStdU16String(), patterns.toStdU16String(), FoldCase);
}

}  // namespace nemivar::qt
