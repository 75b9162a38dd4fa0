// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows/win32_services.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <string>

#include "platform/failure.h"
#include "platform/join_path.h"
#include "platform/text.h"
#include "platform/windows/win32_text.h"

namespace nemivar {

namespace {

using win32::Wide;

FailureKind FileFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:  // a file where a folder is expected
      return FailureKind::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FailureKind::PermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FailureKind::DiskFull;
    case ERROR_NOT_READY:
      return FailureKind::DeviceUnavailable;
    default:
      return FailureKind::FileAccess;
  }
}

// Everything up to and including the last separator (or drive colon).
std::u16string FolderPrefix(const std::u16string& path) {
  const auto cut = path.find_last_of(u"\\/:");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// The bytes go to a temporary file in the target's folder, which replaces the
// target in one step at Commit; without a Commit it is deleted, so the target
// is either the old file, untouched, or the whole new one.
class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(const std::u16string& target) : target_(target) {
    const std::u16string folder = FolderPrefix(target);
    if (folder.size() == target.size()) throw Failure(FailureKind::FileAccess);  // no file name
    // What a plain write of the target would refuse is refused here too, with
    // the numbers the Linux build gives: a folder of that name, a read-only
    // file (which Wine's MoveFileExW would replace all the same). A hidden
    // or system file is replaced and stays hidden or system.
    const DWORD existing = GetFileAttributesW(Wide(target));
    if (existing != INVALID_FILE_ATTRIBUTES) {
      if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Failure(FailureKind::FileAccess);
      if ((existing & FILE_ATTRIBUTE_READONLY) != 0) throw Failure(FailureKind::PermissionDenied);
      // A file the user may delete but not write (its ACL) would be replaced
      // by the move: what a plain open for writing refuses is refused here.
      HANDLE probe = CreateFileW(Wide(target), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe == INVALID_HANDLE_VALUE) throw Failure(FileFailure(GetLastError()));
      CloseHandle(probe);
      kept_attributes_ = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::u16string candidate = folder + u"~nemivar-" +
                                 DecimalText(static_cast<long long>(GetCurrentProcessId())) + u"-" +
                                 DecimalText(counter++) + u".tmp";
      HANDLE file = CreateFileW(Wide(candidate), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                kept_attributes_ != 0 ? kept_attributes_ : FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        file_ = file;
        temporary_ = std::move(candidate);
        return;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        throw Failure(FileFailure(error));
    }
    throw Failure(FailureKind::FileAccess);
  }

  ~Win32OutputFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!temporary_.empty()) DeleteFileW(Wide(temporary_));
  }

  void Write(std::span<const std::byte> bytes) override {
    if (file_ == INVALID_HANDLE_VALUE) throw Failure(FailureKind::FileAccess);
    const std::byte* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
      DWORD written = 0;
      if (!WriteFile(file_, next, chunk, &written, nullptr)) throw Failure(FileFailure(GetLastError()));
      if (written == 0) throw Failure(FailureKind::FileAccess);
      next += written;
      left -= written;
    }
  }

  void Commit() override {
    if (file_ == INVALID_HANDLE_VALUE) throw Failure(FailureKind::FileAccess);
    if (!FlushFileBuffers(file_)) throw Failure(FileFailure(GetLastError()));
    HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) throw Failure(FileFailure(GetLastError()));
    if (!MoveFileExW(Wide(temporary_), Wide(target_),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw Failure(FileFailure(GetLastError()));
    temporary_.clear();
  }

 private:
  std::u16string target_;
  std::u16string temporary_;
  DWORD kept_attributes_ = 0;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// A folder that exists and takes no new file from this user (C:\Program
// Files for a user without elevation): a file made there, unnamed to the
// user and deleted on closing, is refused.
bool FolderRefusesNewFiles(const std::u16string& folder) {
  const std::u16string name = u"~nemivar-probe-" + DecimalText(static_cast<long long>(GetCurrentProcessId())) + u".tmp";
  const std::u16string probe = folder.empty() ? name : JoinPath(folder, name, u"\\");
  HANDLE file = CreateFileW(Wide(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// A known folder's path; empty when the system names none.
std::u16string KnownFolder(REFKNOWNFOLDERID id, DWORD flags = 0) {
  PWSTR path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(id, flags, nullptr, &path);
  std::u16string folder = found == S_OK && path != nullptr ? reinterpret_cast<const char16_t*>(path) : u"";
  CoTaskMemFree(path);
  return folder;
}

// The long form of a path (C:\PROGRA~1 is C:\Program Files); the path as it
// is where it has none.
std::u16string LongPath(const std::u16string& path) {
  std::u16string long_path(path.size() + 1, u'\0');
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD n = GetLongPathNameW(Wide(path), Wide(long_path), static_cast<DWORD>(long_path.size()));
    if (n == 0) return path;
    if (n < long_path.size()) {
      long_path.resize(n);
      return long_path;
    }
    long_path.assign(n, u'\0');
  }
  return path;
}

// Whether `path` is `folder` or lies below it, the letters compared without
// case as the file system compares names.
bool IsInFolder(const std::u16string& path, std::u16string folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  if (folder.empty() || path.size() < folder.size()) return false;
  const int size = static_cast<int>(folder.size());
  if (CompareStringOrdinal(Wide(path), size, Wide(folder), size, TRUE) != CSTR_EQUAL) return false;
  return path.size() == folder.size() || path[folder.size()] == u'\\' || folder.back() == u'\\';
}

// An installed program: in a program-files folder (the 32-bit one that a
// 32-bit program's known folders name, and the 64-bit one, which only the
// variable ProgramW6432 names to it), or beside the uninstaller that the
// installer writes (also where /D= put it).
bool IsInstalledProgramFolder(const std::u16string& folder) {
  if (folder.empty()) return false;
  const std::u16string program = LongPath(folder);
  std::u16string roots[] = {KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86), u""};
  wchar_t wide64[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"ProgramW6432", wide64, MAX_PATH);
  if (n > 0 && n < MAX_PATH) roots[2] = reinterpret_cast<const char16_t*>(wide64);
  for (const std::u16string& root : roots)
    if (!root.empty() && IsInFolder(program, LongPath(root))) return true;
  const DWORD uninstaller = GetFileAttributesW(Wide(JoinPath(folder, u"uninstall.exe", u"\\")));
  return uninstaller != INVALID_FILE_ATTRIBUTES && (uninstaller & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The save folder rule's facts on Windows: installed in a program-files
// folder or by the installer; the Pictures known folder (made when missing).
class Win32SaveFolderFacts final : public SaveFolderFacts {
 public:
  bool IsInstalled(const std::u16string& program_folder) override { return IsInstalledProgramFolder(program_folder); }
  bool RefusesNewFiles(const std::u16string& folder) override { return FolderRefusesNewFiles(folder); }
  std::u16string PicturesFolder() override {
    const std::u16string folder = KnownFolder(FOLDERID_Pictures, KF_FLAG_CREATE);
    if (folder.empty()) throw Failure(FailureKind::PathNotFound, u"Pictures");
    return folder;
  }
  void MakeFolder(const std::u16string& folder) override {
    if (CreateDirectoryW(Wide(folder), nullptr)) return;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) throw Failure(FileFailure(error), folder);
  }
  char16_t Separator() const override { return u'\\'; }
};

SaveFolderFacts& SaveFolderFactsOfWindows() {
  static Win32SaveFolderFacts facts;  // they hold nothing
  return facts;
}

char16_t DriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

Win32IconPicture::~Win32IconPicture() {
  if (icon_ != 0) DestroyIcon(reinterpret_cast<HICON>(static_cast<std::uintptr_t>(icon_)));
}

Win32Services::Win32Services(std::u16string application_title)
    : application_title_(std::move(application_title)), save_folder_(SaveFolderFactsOfWindows()) {}

void Win32Services::ShowMessage(const std::u16string& text, std::int32_t style,
                                const std::u16string& title) {
  const std::u16string& shown = title.empty() ? application_title_ : title;
  MessageBoxW(nullptr, Wide(text), Wide(shown), static_cast<UINT>(style));
}

std::unique_ptr<OutputFile> Win32Services::CreateOutputFile(const std::u16string& path) {
  return std::make_unique<Win32OutputFile>(path);
}

std::u16string Win32Services::FindNormalFile(const std::u16string& path) {
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(Wide(path), &data);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::u16string name;
  constexpr DWORD kNotNormal =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    if ((data.dwFileAttributes & kNotNormal) == 0) {
      name = reinterpret_cast<const char16_t*>(data.cFileName);
      break;
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return name;
}

bool Win32Services::EntryExists(const std::u16string& path) {
  if (GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME &&
         error != ERROR_BAD_NETPATH && error != ERROR_INVALID_DRIVE;
}

void Win32Services::RemoveFile(const std::u16string& path) {
  // A folder of that name is the failure the Linux build gives for it.
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw Failure(FailureKind::FileAccess);
  if (DeleteFileW(Wide(path))) return;
  const DWORD error = GetLastError();
  throw Failure(error == ERROR_FILE_NOT_FOUND ? FailureKind::FileNotFound : FileFailure(error));
}

void Win32Services::SetCurrentFolder(const std::u16string& path) {
  wchar_t current[MAX_PATH + 1] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
  const bool other_drive = path.size() >= 2 && path[1] == u':' && length >= 2 &&
                           length <= MAX_PATH && current[1] == L':' &&
                           DriveLetter(path[0]) != DriveLetter(static_cast<char16_t>(current[0]));
  if (!other_drive) {
    if (!SetCurrentDirectoryW(Wide(path))) throw Failure(FileFailure(GetLastError()));
    return;
  }
  // Each drive keeps its own current folder in the variable "=X:".
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) throw Failure(FileFailure(GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw Failure(FailureKind::PathNotFound);
  const std::u16string variable = std::u16string(u"=") + DriveLetter(path[0]) + u":";
  SetEnvironmentVariableW(Wide(variable), Wide(path));
}

std::u16string win32::ProgramPath() {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, Wide(path), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::u16string Win32Services::ProgramFolder() {
  const std::u16string buffer = win32::ProgramPath();
  if (buffer.empty()) return {};
  const auto cut = buffer.find_last_of(u'\\');
  std::u16string folder = buffer.substr(0, cut == std::u16string::npos ? 0 : cut);
  if (folder.size() == 2 && folder[1] == u':') folder += u'\\';  // C:\ stays a root
  return folder;
}

std::u16string Win32Services::SaveFolder() { return save_folder_.SaveFolder(ProgramFolder()); }

std::u16string Win32Services::UserSaveFolder() { return save_folder_.UserSaveFolder(); }

Handle Win32Services::ProgramInstance() {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)));
}

PictureRef Win32Services::LoadPicture(const std::u16string& path) {
  HANDLE image = LoadImageW(nullptr, Wide(path), IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
  if (image == nullptr) throw Failure(FailureKind::BadPicture);
  return std::make_shared<Win32IconPicture>(
      static_cast<Handle>(reinterpret_cast<std::uintptr_t>(image)));
}

}  // namespace nemivar
