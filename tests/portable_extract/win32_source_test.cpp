// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The file formats in the Windows build: real files read through the Win32
// byte source give the count that the real ExtractIconA gives, and an icon
// exactly where it gives one; a file cut short while it is open fails
// cleanly.

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "resource/icon_extract.h"
#include "resource/resource_file.h"
#include "resource/win32/file_source.h"
#include "tests/support/scratch_folder.h"

namespace nemivar::resource {
namespace {

// Wine's DLL folder as the Windows program sees it (drive Z: is the root).
std::wstring WindowsPath(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  return path;
}

TEST(Win32Source, CountsAndIconsMatchTheRealCall) {
  int icons = 0;
  for (const char* name : {"shell32.dll", "user32.dll", "comdlg32.dll", "notepad.exe", "kernel32.dll"}) {
    const std::wstring path = WindowsPath(test::kWineSystemFolder.string() + "/" + name);
    SCOPED_TRACE(name);
    auto source = Win32FileSource::Open(path);
    ASSERT_TRUE(source) << source.error().reason;
    const ResourceFile file = ResourceFile::Open(std::move(source).value());
    const auto real_count = static_cast<std::int32_t>(
        reinterpret_cast<UINT_PTR>(::ExtractIconW(::GetModuleHandleW(nullptr), path.c_str(), UINT(-1))));
    const auto count = CountIcons(file);
    EXPECT_EQ(count ? *count : 0, real_count);
    for (std::int32_t i = 0; i < real_count; ++i) {
      HICON real = ::ExtractIconW(::GetModuleHandleW(nullptr), path.c_str(), static_cast<UINT>(i));
      const auto ours = DecodeIcon(file, i);
      EXPECT_EQ(ours.ok(), real != nullptr) << "icon " << i;
      if (real) ::DestroyIcon(real);
      icons += ours.ok() ? 1 : 0;
    }
  }
  EXPECT_GT(icons, 100);
}

TEST(Win32Source, AFileCutShortWhileOpenFailsCleanly) {
  wchar_t folder[MAX_PATH];
  ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring copy = std::wstring(folder) + L"nemivar-win32-source.dll";
  ASSERT_TRUE(::CopyFileW(WindowsPath(test::kWineSystemFolder.string() + "/shell32.dll").c_str(), copy.c_str(),
                          FALSE));
  {
    auto source = Win32FileSource::Open(copy);
    ASSERT_TRUE(source);
    const ResourceFile file = ResourceFile::Open(std::move(source).value());
    const auto count = CountIcons(file);
    ASSERT_TRUE(count);
    ASSERT_GT(*count, 10);
    // Cut the file to its first 4 KiB while it is open.
    HANDLE handle = ::CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = 4096;
    ASSERT_TRUE(::SetFilePointerEx(handle, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(handle));
    ::CloseHandle(handle);
    const auto last = DecodeIcon(file, *count - 1);
    ASSERT_FALSE(last);
    EXPECT_NE(last.error().reason.find("cut short"), std::string::npos) << last.error().reason;
  }
  ::DeleteFileW(copy.c_str());
}

}  // namespace
}  // namespace nemivar::resource
