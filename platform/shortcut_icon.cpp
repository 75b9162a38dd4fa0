// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/shortcut_icon.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstddef>
#include <fstream>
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

std::optional<resource::Result<ShortcutIcon>> ReadShortcutIcon(FileSystem& files, const std::u16string& full_path) {
  std::ifstream in(NativePath(full_path), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::byte> bytes(kHeaderStart);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
      !resource::LooksLikeShellLink(bytes))
    return std::nullopt;
  bytes.resize(kLargestShortcut + 1);
  in.read(reinterpret_cast<char*>(bytes.data() + kHeaderStart),
          static_cast<std::streamsize>(bytes.size() - kHeaderStart));
  bytes.resize(kHeaderStart + static_cast<std::size_t>(in.gcount()));
  return ShortcutIconOf(files, full_path, bytes);
}

resource::Result<ShortcutIcon> ShortcutIconOf(FileSystem& files, const std::u16string& full_path,
                                              std::span<const std::byte> bytes) {
  if (bytes.size() > kLargestShortcut) return resource::Fail("lnk: larger than " + std::to_string(kLargestShortcut) + " bytes");
  NEMIVAR_TRY(const resource::ShellLink link, resource::ReadShellLink(bytes));
  NEMIVAR_TRY(const resource::ShellLinkIcon icon, resource::IconOfShellLink(link));
  return ShortcutIcon{icon.path, icon.index, FindWindowsPath(files, full_path, icon.path, ProcessEnvironment())};
}

}  // namespace nemivar
