// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/shell_link.h"

#include <string>
#include <utility>

#include "resource/byte_reader.h"

namespace nemivar::resource {
namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 as stored (the first three fields
// little-endian).
constexpr unsigned char kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kInfoHasLocalPath = 0x1;
// The environment blocks: size, signature, 260 ANSI bytes, 260 UTF-16 units.
constexpr std::uint32_t kEnvironmentBlockSize = 0x314;
constexpr std::size_t kPathChars = 260;
// Shell item types: a drive ("C:\" follows), a file system entry.
constexpr std::uint8_t kItemDriveMask = 0x70, kItemDrive = 0x20;
constexpr std::uint8_t kItemEntryMask = 0x70, kItemEntry = 0x30;
constexpr std::uint8_t kItemEntryUnicode = 0x04;
constexpr std::uint32_t kEntryExtensionSignature = 0xBEEF0004;

FormatError Broken(const std::string& what, std::size_t at, const std::string& why) {
  return Fail("lnk: " + what + " at " + HexText(at) + ": " + why);
}

std::u16string AnsiText(Bytes bytes) {
  std::u16string out;
  for (const std::byte b : bytes) {
    if (b == std::byte{0}) break;
    out.push_back(static_cast<char16_t>(std::to_integer<unsigned>(b)));
  }
  return out;
}

std::u16string UnicodeText(Bytes bytes) {
  std::u16string out;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
    const char16_t unit = ByteReader::Le16(bytes.data() + k);
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

// A NUL-terminated string that starts at `offset` of `block` and ends inside it.
Result<std::u16string> TerminatedText(Bytes block, std::size_t offset, bool unicode, const std::string& what,
                                      std::size_t block_at) {
  if (offset >= block.size()) return Broken(what, block_at, "offset " + HexText(offset) + " past the link info");
  const std::size_t unit = unicode ? 2 : 1;
  for (std::size_t k = offset; k + unit <= block.size(); k += unit) {
    const bool end = unicode ? ByteReader::Le16(block.data() + k) == 0 : block[k] == std::byte{0};
    if (end) {
      const Bytes text = block.subspan(offset, k - offset);
      return unicode ? UnicodeText(text) : AnsiText(text);
    }
  }
  return Broken(what, block_at, "no end inside the link info");
}

// The long name of a file system entry: the 0xBEEF0004 extension, version
// 3 or later, holds it as UTF-16 after fields whose number grows with the
// version.
std::optional<std::u16string> LongName(Bytes item, std::size_t from) {
  // Extensions start on an even offset after the primary name.
  for (std::size_t at = from + (from & 1); at + 8 <= item.size();) {
    const std::uint16_t size = ByteReader::Le16(item.data() + at);
    if (size < 8 || size > item.size() - at) return std::nullopt;
    const std::uint16_t version = ByteReader::Le16(item.data() + at + 2);
    if (ByteReader::Le32(item.data() + at + 4) == kEntryExtensionSignature && version >= 3) {
      std::size_t name_at = 18 + (version >= 7 ? 18 : 0) + 2 + (version >= 9 ? 4 : 0) + (version >= 8 ? 4 : 0);
      if (name_at >= size) return std::nullopt;
      const Bytes text = item.subspan(at + name_at, size - name_at);
      std::u16string name = UnicodeText(text);
      if (!name.empty()) return name;
      return std::nullopt;
    }
    at += size;
  }
  return std::nullopt;
}

// The path the ID list spells, where it is a drive then file system
// entries (a first item of "my computer" is passed over); empty otherwise.
std::u16string IdListPath(Bytes list) {
  std::u16string path;
  bool drive = false;
  std::size_t at = 0;
  while (at + 2 <= list.size()) {
    const std::uint16_t size = ByteReader::Le16(list.data() + at);
    if (size == 0) break;
    if (size < 3 || size > list.size() - at) return {};
    const Bytes item = list.subspan(at + 2, size - 2u);
    const auto type = std::to_integer<std::uint8_t>(item[0]);
    at += size;
    if (!drive && at == size && type == 0x1F) continue;  // the root folder (a class id)
    if (!drive) {
      if ((type & kItemDriveMask) != kItemDrive || item.size() < 3) return {};
      path = AnsiText(item.subspan(1, std::min<std::size_t>(item.size() - 1, 3)));
      if (path.size() < 2 || path[1] != u':') return {};
      if (path.size() == 2) path += u'\\';
      drive = true;
      continue;
    }
    // A file system entry: type, unknown byte, size, date and time,
    // attributes, then the primary name from byte 12.
    if ((type & kItemEntryMask) != kItemEntry || item.size() <= 12) return {};
    std::u16string name;
    std::size_t name_end = 12;
    if (type & kItemEntryUnicode) {
      name = UnicodeText(item.subspan(12));
      name_end = 12 + (name.size() + 1) * 2;
    } else {
      name = AnsiText(item.subspan(12));
      name_end = 12 + name.size() + 1;
    }
    if (!(type & kItemEntryUnicode)) {
      if (auto long_name = LongName(item, name_end)) name = std::move(*long_name);
    }
    if (name.empty()) return {};
    if (path.back() != u'\\') path += u'\\';
    path += name;
  }
  return drive ? path : std::u16string();
}

// Link info: only its local path parts are kept (the volume and the
// network share say nothing of where the file is in a Wine prefix).
Status ReadLinkInfo(ByteReader& reader, ShellLink& link) {
  const std::size_t at = reader.offset();
  ByteReader peek = reader;
  auto size = peek.ReadU32();
  if (!size) return Broken("link info", at, "cut short");
  if (*size < 0x1C) return Broken("link info", at, "size " + std::to_string(*size) + " below its header");
  auto block_read = reader.ReadBytes(*size);
  if (!block_read) return Broken("link info", at, "size " + std::to_string(*size) + " past the end of the file");
  const Bytes block = *block_read;
  const std::uint32_t header_size = ByteReader::Le32(block.data() + 4);
  const std::uint32_t info_flags = ByteReader::Le32(block.data() + 8);
  const std::uint32_t base_offset = ByteReader::Le32(block.data() + 16);
  const std::uint32_t suffix_offset = ByteReader::Le32(block.data() + 24);
  if (header_size < 0x1C || header_size > block.size())
    return Broken("link info", at, "header size " + std::to_string(header_size) + " does not fit");
  const bool wide = header_size >= 0x24;
  if (info_flags & kInfoHasLocalPath) {
    if (wide) {
      const std::uint32_t wide_base = ByteReader::Le32(block.data() + 28);
      NEMIVAR_TRY(link.local_base_path, TerminatedText(block, wide_base, true, "link info's local base path", at));
    } else {
      NEMIVAR_TRY(link.local_base_path, TerminatedText(block, base_offset, false, "link info's local base path", at));
    }
  }
  // The suffix is there whatever the flags say (empty for a local target).
  if (wide) {
    const std::uint32_t wide_suffix = ByteReader::Le32(block.data() + 32);
    NEMIVAR_TRY(link.common_path_suffix, TerminatedText(block, wide_suffix, true, "link info's path suffix", at));
  } else if (suffix_offset != 0) {
    NEMIVAR_TRY(link.common_path_suffix, TerminatedText(block, suffix_offset, false, "link info's path suffix", at));
  }
  return Done{};
}

Result<std::u16string> ReadCountedString(ByteReader& reader, bool unicode, const char* what) {
  const std::size_t at = reader.offset();
  auto count = reader.ReadU16();
  if (!count) return Broken(what, at, "cut short");
  auto text = reader.ReadBytes(std::uint64_t{*count} * (unicode ? 2 : 1));
  if (!text) return Broken(what, at, std::to_string(*count) + " characters past the end of the file");
  // The count is exact; a NUL inside ends the text as the shell reads it.
  return unicode ? UnicodeText(*text) : AnsiText(*text);
}

// The target of an environment block: its Unicode form when set, else ANSI.
std::u16string EnvironmentTarget(Bytes block) {
  std::u16string wide = UnicodeText(block.subspan(8 + kPathChars, kPathChars * 2));
  return wide.empty() ? AnsiText(block.subspan(8, kPathChars)) : wide;
}

Status ReadExtraData(ByteReader& reader, ShellLink& link) {
  // Each block is at least 4 bytes, so the walk ends with the file.
  for (;;) {
    const std::size_t at = reader.offset();
    ByteReader peek = reader;
    auto size = peek.ReadU32();
    // A file that ends without the terminal block is read as far as it goes.
    if (!size || *size < 4) return Done{};
    if (*size < 8) return Broken("extra data block", at, "size " + std::to_string(*size) + " below its header");
    auto block_read = reader.ReadBytes(*size);
    if (!block_read)
      return Broken("extra data block", at, "size " + std::to_string(*size) + " past the end of the file");
    const Bytes block = *block_read;
    const std::uint32_t signature = ByteReader::Le32(block.data() + 4);
    if (signature != kEnvironmentBlock && signature != kIconEnvironmentBlock) continue;
    if (*size != kEnvironmentBlockSize)
      return Broken("environment block " + HexText(signature), at, "size " + std::to_string(*size) + ", not 788");
    // The first block of a kind is the one the shell reads.
    auto& target = signature == kEnvironmentBlock ? link.environment_target : link.icon_environment;
    if (!target) target = EnvironmentTarget(block);
  }
}

}  // namespace

bool LooksLikeShellLink(std::span<const std::byte> start) {
  if (start.size() < 20 || ByteReader::Le32(start.data()) != kHeaderSize) return false;
  for (std::size_t k = 0; k < 16; ++k)
    if (std::to_integer<unsigned char>(start[4 + k]) != kLinkClassId[k]) return false;
  return true;
}

Result<ShellLink> ReadShellLink(std::span<const std::byte> bytes) {
  if (bytes.size() < kHeaderSize) return Fail("lnk: header cut short (" + std::to_string(bytes.size()) + " bytes)");
  if (!LooksLikeShellLink(bytes)) return Fail("lnk: no shell link header");
  ShellLink link;
  link.flags = ByteReader::Le32(bytes.data() + 20);
  link.icon_index = static_cast<std::int32_t>(ByteReader::Le32(bytes.data() + 56));
  ByteReader reader(bytes, kHeaderSize);
  if (link.flags & kLinkHasTargetIdList) {
    const std::size_t at = reader.offset();
    auto size = reader.ReadU16();
    if (!size) return Broken("target id list", at, "cut short");
    auto list = reader.ReadBytes(*size);
    if (!list) return Broken("target id list", at, "size " + std::to_string(*size) + " past the end of the file");
    link.id_list_path = IdListPath(*list);
  }
  if ((link.flags & kLinkHasLinkInfo) && !(link.flags & kLinkForceNoLinkInfo)) {
    NEMIVAR_CHECK(ReadLinkInfo(reader, link));
  } else if (link.flags & kLinkHasLinkInfo) {
    // Present but to be ignored: passed over by its size.
    const std::size_t at = reader.offset();
    auto size = reader.ReadU32();
    if (!size || *size < 4 || !reader.Skip(*size - 4))
      return Broken("link info", at, "size past the end of the file");
  }
  const bool unicode = (link.flags & kLinkIsUnicode) != 0;
  const struct {
    std::uint32_t flag;
    std::optional<std::u16string> ShellLink::*field;
    const char* what;
  } strings[] = {
      {kLinkHasName, &ShellLink::name, "name"},
      {kLinkHasRelativePath, &ShellLink::relative_path, "relative path"},
      {kLinkHasWorkingDir, &ShellLink::working_dir, "working folder"},
      {kLinkHasArguments, &ShellLink::arguments, "arguments"},
      {kLinkHasIconLocation, &ShellLink::icon_location, "icon location"},
  };
  for (const auto& string : strings) {
    if (!(link.flags & string.flag)) continue;
    NEMIVAR_TRY(link.*string.field, ReadCountedString(reader, unicode, string.what));
  }
  NEMIVAR_CHECK(ReadExtraData(reader, link));
  return link;
}

Result<ShellLinkIcon> IconOfShellLink(const ShellLink& link) {
  ShellLinkIcon icon;
  const auto set = [](const std::optional<std::u16string>& text) { return text && !text->empty(); };
  if ((link.flags & kLinkHasExpIcon) && set(link.icon_environment)) {
    icon = {*link.icon_environment, link.icon_index, true};
  } else if (set(link.icon_location)) {
    icon = {*link.icon_location, link.icon_index, true};
  } else if ((link.flags & kLinkHasExpString) && set(link.environment_target)) {
    icon.path = *link.environment_target;
  } else if (!link.local_base_path.empty()) {
    icon.path = link.local_base_path;
    if (!link.common_path_suffix.empty()) {
      if (icon.path.back() != u'\\') icon.path += u'\\';
      icon.path += link.common_path_suffix;
    }
  } else if (!link.id_list_path.empty()) {
    icon.path = link.id_list_path;
  } else if (set(link.relative_path)) {
    icon.path = *link.relative_path;
  } else {
    return Fail("lnk: no icon location and no target path");
  }
  return icon;
}

}  // namespace nemivar::resource
