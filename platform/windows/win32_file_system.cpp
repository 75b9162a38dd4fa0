// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows/win32_file_system.h"

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_pattern.h"
#include "platform/join_path.h"
#include "platform/text.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

namespace {

// Answers questions about paths, files, folders and drives with Win32 calls, for the batch program
// and for the lists. Text goes to the wide calls through Wide, and both FullPath and
// FullFolderPath rest on SystemFullPath. Failures take different forms: Probe and KindOf fold them
// into their result, ReadFolder and FullFolderPath throw Failure, ReadList returns false with a
// text, and SystemFullPath gives nothing. GetLastError has to be read right after the call that
// failed, before another system call can replace it.
char16_t FoldCase(char16_t c) {
  // ASCII is folded by arithmetic without a system call: 'b' - 'a' + 'A' is 'B'. Other units go to
  // CharUpperBuffW one at a time, so a character stored as two units is folded half by half.
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  wchar_t one[2] = {static_cast<wchar_t>(c), L'\0'};
  CharUpperBuffW(one, 1);
  return static_cast<char16_t>(one[0]);
}

// The failure for a folder whose entries cannot be read.
Failure ListingFailure(DWORD error, const std::u16string& folder) {
  // Three answers for the caller: the name leads to no folder, the folder may not be read, or, for
  // codes not listed, the device did not deliver. A drive without a medium (ERROR_NOT_READY) falls
  // in the last group.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return Failure(FailureKind::PathNotFound, folder);
    case ERROR_ACCESS_DENIED:
      return Failure(FailureKind::PermissionDenied, folder);
    default:
      return Failure(FailureKind::DeviceUnavailable, folder);
  }
}

// The directory attribute is tested first, since a junction carries it along with the reparse
// attribute. Such an entry becomes Other, so code that descends into Folder entries does not
// follow it and cannot run in a circle. A link to a file has no directory attribute and stays
// File.
FolderEntry EntryOf(const WIN32_FIND_DATAW& found) {
  FolderEntry entry{FromWide(found.cFileName), FolderEntry::Kind::File};
  const DWORD attributes = found.dwFileAttributes;
  entry.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    entry.link_to_folder = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.kind = entry.link_to_folder ? FolderEntry::Kind::Other : FolderEntry::Kind::Folder;
  } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
    entry.kind = FolderEntry::Kind::Other;
  }
  return entry;
}

char16_t LowerDriveLetter(wchar_t letter) {
  return static_cast<char16_t>(letter >= L'A' && letter <= L'Z' ? letter - L'A' + L'a' : letter);
}

}  // namespace

// ---------------------------------------------------------------------------
// The file system.

FileState Win32FileSystem::Probe(const std::u16string& given) {
  // The length is measured on the full form, because a short relative path can grow long once the
  // current folder is put in front. MAX_PATH counts the final NUL, so 259 characters still go as
  // given; from 260 on the prefixed form is used, which has to be a full path because the system
  // does not complete it.
  const std::u16string full = FullPath(given);
  const std::u16string path = full.size() < MAX_PATH ? given : LongPathPrefix(full);
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return GetLastError() == ERROR_ACCESS_DENIED ? FileState::Unreadable : FileState::Missing;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return FileState::NotAFile;
  // Attributes can be readable where the contents are not, so opening the file is the real test.
  // Write sharing lets a file that another program is writing count as readable; one held without
  // sharing gives Unreadable.
  HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileState::Unreadable;
  CloseHandle(file);
  return FileState::Readable;
}

// A failure of whatever sort, denied access included, counts as Missing.
PathKind Win32FileSystem::KindOf(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

std::vector<FolderEntry> Win32FileSystem::ReadFolder(const std::u16string& folder) {
  // Checked before the search, so that a search without matches can later be taken as an empty
  // folder instead of a missing one.
  const DWORD attributes = GetFileAttributesW(Wide(folder));
  if (attributes == INVALID_FILE_ATTRIBUTES) throw ListingFailure(GetLastError(), folder);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw Failure(FailureKind::PathNotFound, folder);
  const std::u16string query = JoinPath(folder, u"*", u"\\/");
  WIN32_FIND_DATAW found{};
  // FindExInfoBasic leaves out the short 8.3 names, which EntryOf does not use.
  HANDLE search = FindFirstFileExW(Wide(query), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::vector<FolderEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A drive root has no "." and ".." entries, so an empty one matches nothing and ends here.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return entries;
    throw ListingFailure(error, folder);
  }
  do {
    FolderEntry entry = EntryOf(found);
    if (entry.name != u"." && entry.name != u"..") entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  // Read before FindClose, which may change the last error. A search that stops for another reason
  // than the end throws, so the caller gets no partial list.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) throw ListingFailure(error, folder);
  return entries;
}

bool Win32FileSystem::ReadList(const std::u16string& path, std::string* bytes, std::u16string* problem) {
  // "-" names standard input. That handle belongs to the process and is left open at the end,
  // unlike the file opened here.
  const bool standard_input = path == u"-";
  HANDLE file = standard_input ? GetStdHandle(STD_INPUT_HANDLE)
                               : CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
  // Both values are tested because CreateFileW reports failure as INVALID_HANDLE_VALUE, while
  // GetStdHandle gives nullptr when the process has no standard input.
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    *problem = SystemMessage(GetLastError());
    return false;
  }
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->append(buffer, got);
  if (!standard_input) CloseHandle(file);
  return true;
}

// Where the system makes no full form, as for an empty path, the path comes back as given, so
// callers get no failure from here.
std::u16string Win32FileSystem::FullPath(const std::u16string& path) { return SystemFullPath(path).value_or(path); }

std::u16string Win32FileSystem::PathKey(const std::u16string& name) const {
  std::u16string key = name;
  // Works in place on a counted buffer, so the length stays the same. "sub/a.txt" ends as
  // "SUB\A.TXT"; the name is not made absolute.
  if (!key.empty()) CharUpperBuffW(Wide(key), static_cast<DWORD>(key.size()));
  for (char16_t& c : key)
    if (c == u'/') c = u'\\';
  return key;
}

// ---------------------------------------------------------------------------
// The lists.

std::vector<BrowsingDrive> Win32BrowsingFileSystem::Drives() {
  std::vector<BrowsingDrive> drives;
  // A root such as "C:\" takes four characters with its NUL, so 26 drives need 104 and the closing
  // NUL one more. A larger result means the list did not fit; a result of 0 leaves the zeroed
  // buffer, and the loop ends at once.
  wchar_t buffer[4 * 26 + 2] = {};
  const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer) - 1), buffer);
  if (length > std::size(buffer) - 1) return drives;
  for (const wchar_t* root = buffer; *root != L'\0'; root += lstrlenW(root) + 1) {
    const std::u16string drive{LowerDriveLetter(root[0]), u':'};
    drives.push_back({drive, drive + u"\\"});
  }
  return drives;
}

std::u16string Win32BrowsingFileSystem::FullFolderPath(const std::u16string& path) {
  // The win32:: is needed: the bare name would find this member and call it without end.
  return win32::FullFolderPath(path);
}

std::u16string Win32BrowsingFileSystem::DriveStartFolder(const BrowsingDrive& drive) {
  // Uses the text "c:" and not the root "c:\", since the bare drive is what the system expands to
  // that drive's current folder.
  return win32::FullFolderPath(drive.text);
}

// The same folding as MatchesFilePattern below, so both treat case alike.
FoldCaseFunction Win32BrowsingFileSystem::PatternFold() const { return FoldCase; }

bool Win32BrowsingFileSystem::NameBefore(const std::u16string& a, const std::u16string& b) const {
  return lstrcmpiW(Wide(a), Wide(b)) < 0;
}

// ---------------------------------------------------------------------------
// Paths.

std::optional<std::u16string> SystemFullPath(const std::u16string& path) {
  std::u16string full(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The result has two meanings: the length without the NUL when the text fitted, or the size
    // needed with the NUL when it did not. For a path of 300 characters the first call returns
    // 301, the buffer grows to 302, and the second returns 300. The attempts are bounded because
    // the current folder may change between calls.
    const DWORD length = GetFullPathNameW(Wide(path), static_cast<DWORD>(full.size()), Wide(full), nullptr);
    if (length == 0) return std::nullopt;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.assign(length + 1, u'\0');  // the length with the final NUL
  }
  return std::nullopt;
}

bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns) {
  return nemivar::MatchesFilePattern(name, patterns, FoldCase);
}

std::u16string FullFolderPath(const std::u16string& path) {
  std::u16string asked = path;
  // A drive as the drive list gives it, "c: [label]", is that drive.
  if (asked.size() > 2 && asked[1] == u':' && asked[2] == u' ') asked.resize(2);
  std::optional<std::u16string> found = SystemFullPath(asked);
  if (!found) throw Failure(FailureKind::PathNotFound, path);
  std::u16string full = std::move(*found);
  // "c:\work\" loses its final '\', while the three characters of "c:\" are kept. Testing for '\'
  // is enough, as GetFullPathNameW has already turned '/' into it.
  if (full.size() > 3 && full.back() == u'\\') full.pop_back();
  if (full.size() == 2 && full[1] == u':') full += u'\\';
  return full;
}

std::u16string LongPathPrefix(const std::u16string& full_path) {
  // Tested first, since a prefixed path also starts with the two backslashes of a share. Prefixing
  // twice therefore changes nothing.
  if (full_path.starts_with(u"\\\\?\\")) return full_path;
  if (full_path.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + full_path.substr(2);
  return u"\\\\?\\" + full_path;
}

std::u16string WithoutLongPathPrefix(const std::u16string& path) {
  // The longer prefix has to be tested first, as it begins with the shorter one.
  // "\\?\UNC\server\share" loses 8 characters and gets two backslashes back: "\\server\share".
  if (path.starts_with(u"\\\\?\\UNC\\")) return u"\\\\" + path.substr(8);
  if (path.starts_with(u"\\\\?\\")) return path.substr(4);
  return path;
}

std::u16string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  // The system allocates the text, hence the LocalFree below. Inserts such as %1 are left as they
  // stand because no arguments are given for them.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (length != 0 && text != nullptr) message.assign(reinterpret_cast<const char16_t*>(text), length);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
    message.pop_back();
  return message.empty() ? u"error " + DecimalText(static_cast<long long>(error)) : message;
}

// Expects the whole command line, with the program's name as argument 0. The path is copied before
// LocalFree, which releases the array and its strings together.
std::u16string PathArgument(const wchar_t* command_line) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return {};
  std::u16string path = count > 1 ? FromWide(arguments[1]) : std::u16string();
  LocalFree(arguments);
  return path;
}

}  // namespace nemivar::win32

namespace nemivar {

std::optional<std::u16string> MakeFolders(const std::u16string& path) {
  std::error_code error;
  // With the error_code a failure comes back as text instead of an exception. Folders that exist
  // already are no error; parents made before a failure stay.
  std::filesystem::create_directories(NativePath(path), error);
  if (!error) return std::nullopt;
  return Utf8ToUtf16(error.message());
}

}  // namespace nemivar
