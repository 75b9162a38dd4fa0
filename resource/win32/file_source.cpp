// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/win32/file_source.h"

#include <windows.h>

#include <algorithm>

#include "resource/file_source.h"

namespace nemivar::resource {
namespace {

// Opens a file on disk and serves byte ranges from it. Open takes the size once, ReadAt holds
// requests to that size, and the object owns the handle until its destructor closes it. Each read
// carries its own offset, so none depends on where the last one stopped.
std::string SystemReason(const char* what, DWORD error) {
  return std::string(what) + ": system error " + std::to_string(error);
}

}  // namespace

Result<std::unique_ptr<Win32FileSource>> Win32FileSource::Open(const std::wstring& path) {
  // Others may write to or delete the file while it is open, so it can become shorter than the
  // recorded size.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail(SystemReason("file", ::GetLastError()));
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  // Each failure from here on must close the handle, which no object owns yet.
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::GetFileSizeEx(handle, &size) ||
      size.QuadPart < 0) {
    ::CloseHandle(handle);
    return Fail("file: not a regular file");
  }
  return std::unique_ptr<Win32FileSource>(new Win32FileSource(handle, static_cast<std::uint64_t>(size.QuadPart)));
}

Win32FileSource::~Win32FileSource() { ::CloseHandle(static_cast<HANDLE>(handle_)); }

Status Win32FileSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  const std::size_t size = out.size();
  // Comparing size first keeps size_ - size from wrapping, and offset + size, which could
  // overflow, is never formed.
  if (size > size_ || offset > size_ - size) {
    return Fail("file: read at offset " + std::to_string(offset) + " past the end");
  }
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFF'FFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    // Caps a request at 1 GiB so the count fits a DWORD; the loop fetches the rest.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(static_cast<HANDLE>(handle_), out.data() + done, want, &got, &position)) {
      const DWORD error = ::GetLastError();
      // End of file can arrive as an error when an offset is given; it joins the zero-byte case
      // below.
      if (error == ERROR_HANDLE_EOF) got = 0;
      else return Fail(SystemReason("file: read failed", error));
    }
    // Without this stop, a shortened file would keep the loop running forever.
    if (got == 0) return Fail("file: cut short at offset " + std::to_string(at) + " while it was read");
    done += got;
  }
  return Done{};
}

Result<std::unique_ptr<ByteSource>> OpenFileSource(const NativeFileName& path) {
  NEMIVAR_TRY(std::unique_ptr<Win32FileSource> source, Win32FileSource::Open(path));
  return std::unique_ptr<ByteSource>(std::move(source));
}

}  // namespace nemivar::resource
