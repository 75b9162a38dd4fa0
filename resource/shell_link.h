// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A shortcut file (a Windows shell link, .lnk) read into its parts:
//
//   offset  size  field
//   0       4     header size, 0x4C
//   4       16    class id 00021401-0000-0000-C000-000000000046
//   20      4     link flags (which parts follow; kHas... below)
//   24      4     file attributes of the target
//   28      24    creation, access and write times
//   52      4     target size
//   56      4     icon index (signed)
//   60      16    show command, hot key, reserved
//   76            [target ID list: u16 size, then items of u16 size + data, a 0 size ends them]
//                 [link info: u32 size, u32 header size, flags, offsets of the volume,
//                  local base path, network part and common path suffix (+ their
//                  Unicode twins when the header is 0x24 bytes or more)]
//                 [string data, each u16 count of characters then the characters
//                  (UTF-16 when kIsUnicode, else bytes): name, relative path,
//                  working folder, arguments, icon location]
//                 extra data: blocks of u32 size + u32 signature, a size below 4 ends them
//
// Strings in the code page (ANSI) are taken byte by byte, each byte the code
// unit of its value, as the NE names are. Nothing is resolved here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "resource/result.h"

namespace nemivar::resource {

inline constexpr std::uint32_t kLinkHasTargetIdList = 0x1;
inline constexpr std::uint32_t kLinkHasLinkInfo = 0x2;
inline constexpr std::uint32_t kLinkHasName = 0x4;
inline constexpr std::uint32_t kLinkHasRelativePath = 0x8;
inline constexpr std::uint32_t kLinkHasWorkingDir = 0x10;
inline constexpr std::uint32_t kLinkHasArguments = 0x20;
inline constexpr std::uint32_t kLinkHasIconLocation = 0x40;
inline constexpr std::uint32_t kLinkIsUnicode = 0x80;
inline constexpr std::uint32_t kLinkForceNoLinkInfo = 0x100;
inline constexpr std::uint32_t kLinkHasExpString = 0x200;
inline constexpr std::uint32_t kLinkHasExpIcon = 0x4000;

inline constexpr std::uint32_t kEnvironmentBlock = 0xA0000001;
inline constexpr std::uint32_t kIconEnvironmentBlock = 0xA0000007;

struct ShellLink {
  std::uint32_t flags = 0;
  std::int32_t icon_index = 0;
  // The target's path as the ID list spells it ("C:\dir\file.exe"), where
  // its items are a drive and file system entries; empty otherwise.
  std::u16string id_list_path;
  // Link info: the local base path and the common path suffix (the target is
  // the two joined), the Unicode forms where the file has them.
  std::u16string local_base_path;
  std::u16string common_path_suffix;
  std::optional<std::u16string> name;
  std::optional<std::u16string> relative_path;
  std::optional<std::u16string> working_dir;
  std::optional<std::u16string> arguments;
  std::optional<std::u16string> icon_location;
  // The targets of the environment-variable blocks, "%VAR%" as written
  // (Unicode form where it is set, else the ANSI form).
  std::optional<std::u16string> environment_target;
  std::optional<std::u16string> icon_environment;
};

// The header size and class id that every shortcut starts with.
bool LooksLikeShellLink(std::span<const std::byte> start);

// The whole file's bytes; reasons start with "lnk: ".
Result<ShellLink> ReadShellLink(std::span<const std::byte> bytes);

// Where the icon that the shell shows for a shortcut comes from: its icon
// location (the environment block's before the string) and index where it
// has one; else its target (the environment block's, link info's, the ID
// list's, or the relative path, in that order) and index 0. Paths as
// written, nothing expanded.
struct ShellLinkIcon {
  std::u16string path;
  std::int32_t index = 0;
  bool from_icon_location = false;
};
Result<ShellLinkIcon> IconOfShellLink(const ShellLink& link);

}  // namespace nemivar::resource
