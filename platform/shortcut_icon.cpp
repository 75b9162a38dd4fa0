// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/shortcut_icon.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/text.h"
#include "resource/shell_link.h"

namespace nemivar {
namespace {

constexpr std::size_t kHeaderStart = 20;  // the header size and the class id

// The variables of the process, which Windows paths are expanded from on
// Windows; none elsewhere (a Wine prefix gives its own).
Environment ProcessEnvironment() {
#ifdef _WIN32
  return [](std::u16string_view name) -> std::optional<std::u16string> {
    const std::wstring wide(name.begin(), name.end());
    std::vector<wchar_t> value(32768);
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0 || size >= value.size()) return std::nullopt;
    return std::u16string(value.begin(), value.begin() + size);
  };
#else
  return {};
#endif
}

}  // namespace

std::optional<std::vector<std::byte>> ReadShortcutBytes(const std::u16string& full_path) {
  // The C library's files, not the streams': a program that reads no
  // stream starts without the streams' locale machinery linked in.
#ifdef _WIN32
  const std::wstring wide(full_path.begin(), full_path.end());
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(_wfopen(wide.c_str(), L"rb"), &std::fclose);
#else
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(Utf16ToUtf8(full_path).c_str(), "rb"),
                                                             &std::fclose);
#endif
  if (!file) return std::nullopt;
  std::vector<std::byte> bytes(kHeaderStart);
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || !resource::LooksLikeShellLink(bytes))
    return std::nullopt;
  bytes.resize(kLargestShortcut + 1);
  bytes.resize(kHeaderStart + std::fread(bytes.data() + kHeaderStart, 1, bytes.size() - kHeaderStart, file.get()));
  return bytes;
}

std::optional<resource::Result<ShortcutIcon>> ReadShortcutIcon(FileSystem& files, const std::u16string& full_path) {
  const auto bytes = ReadShortcutBytes(full_path);
  if (!bytes) return std::nullopt;
  return ShortcutIconOf(files, full_path, *bytes);
}

resource::Result<ShortcutIcon> ShortcutIconOf(FileSystem& files, const std::u16string& full_path,
                                              std::span<const std::byte> bytes) {
  if (bytes.size() > kLargestShortcut) return resource::Fail("lnk: larger than " + std::to_string(kLargestShortcut) + " bytes");
  NEMIVAR_TRY(const resource::ShellLink link, resource::ReadShellLink(bytes));
  NEMIVAR_TRY(const resource::ShellLinkIcon icon, resource::IconOfShellLink(link));
  return ShortcutIcon{icon.path, icon.index, FindWindowsPath(files, full_path, icon.path, ProcessEnvironment())};
}

}  // namespace nemivar
