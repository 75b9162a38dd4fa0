#include "platform/windows/win32_file_system.h"

#include <windows.h>
#include <shellapi.h>

#include <iterator>

#include "platform/failure.h"
#include "platform/file_pattern.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

namespace {

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  wchar_t one[2] = {static_cast<wchar_t>(c), L'\0'};
  CharUpperBuffW(one, 1);
  return static_cast<char16_t>(one[0]);
}

// The failure for a folder whose entries cannot be read.
Failure ListingFailure(DWORD error, const std::u16string& folder) {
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

char16_t LowerDriveLetter(wchar_t letter) {
  return static_cast<char16_t>(letter >= L'A' && letter <= L'Z' ? letter - L'A' + L'a' : letter);
}

}  // namespace

std::vector<BrowsingDrive> Win32FileSystem::Drives() {
  std::vector<BrowsingDrive> drives;
  wchar_t buffer[4 * 26 + 2] = {};
  const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer) - 1), buffer);
  if (length > std::size(buffer) - 1) return drives;
  for (const wchar_t* root = buffer; *root != L'\0'; root += lstrlenW(root) + 1) {
    const std::u16string drive{LowerDriveLetter(root[0]), u':'};
    drives.push_back({drive, drive + u"\\"});
  }
  return drives;
}

std::u16string Win32FileSystem::FullFolderPath(const std::u16string& path) { return win32::FullFolderPath(path); }

std::u16string Win32FileSystem::DriveStartFolder(const BrowsingDrive& drive) {
  return win32::FullFolderPath(drive.text);
}

// Every entry of the folder but "." and ".."; hidden entries are left out,
// and system files are no files for the list. An existing folder without
// entries (an empty drive root) gives an empty listing; anything else that
// cannot be read is a failure.
FolderContents Win32FileSystem::ReadFolder(const std::u16string& folder) {
  const DWORD attributes = GetFileAttributesW(Wide(folder));
  if (attributes == INVALID_FILE_ATTRIBUTES) throw ListingFailure(GetLastError(), folder);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw Failure(FailureKind::PathNotFound, folder);
  std::u16string query = folder;
  if (query.empty() || query.back() != u'\\') query += u'\\';
  query += u'*';
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileExW(Wide(query), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  FolderContents contents;
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return contents;
    throw ListingFailure(error, folder);
  }
  do {
    std::u16string name = FromWide(data.cFileName);
    if (name == u"." || name == u".." || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      contents.folders.push_back(std::move(name));
    else if ((data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) == 0)
      contents.files.push_back(std::move(name));
  } while (FindNextFileW(search, &data));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) throw ListingFailure(error, folder);
  return contents;
}

PathKind Win32FileSystem::KindOf(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

bool Win32FileSystem::SamePath(const std::u16string& a, const std::u16string& b) const {
  return CompareStringOrdinal(Wide(a), static_cast<int>(a.size()), Wide(b), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

FoldCaseFunction Win32FileSystem::PatternFold() const { return FoldCase; }

bool Win32FileSystem::NameBefore(const std::u16string& a, const std::u16string& b) const {
  return lstrcmpiW(Wide(a), Wide(b)) < 0;
}

bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns) {
  return nemivar::MatchesFilePattern(name, patterns, FoldCase);
}

std::u16string FullFolderPath(const std::u16string& path) {
  std::u16string asked = path;
  // A drive as the drive list gives it, "c: [label]", is that drive.
  if (asked.size() > 2 && asked[1] == u':' && asked[2] == u' ') asked.resize(2);
  std::u16string full(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetFullPathNameW(Wide(asked), static_cast<DWORD>(full.size()), Wide(full), nullptr);
    if (length == 0) throw Failure(FailureKind::PathNotFound, path);
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.assign(length + 1, u'\0');
  }
  if (full.size() > 3 && full.back() == u'\\') full.pop_back();
  if (full.size() == 2 && full[1] == u':') full += u'\\';
  return full;
}

std::u16string PathArgument(const wchar_t* command_line) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return {};
  std::u16string path = count > 1 ? FromWide(arguments[1]) : std::u16string();
  LocalFree(arguments);
  return path;
}

}  // namespace nemivar::win32
