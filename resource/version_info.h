// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The version resource (type 16, id 1): a tree of blocks, each
//
//   offset  size  field
//   0       2     wLength: the block's bytes, its children included
//   2       2     wValueLength: the value's length (characters for text,
//                 bytes for binary; 8-bit form: bytes)
//   4       2     wType: 1 text, 0 binary (not in the 8-bit form of NE files)
//   6       ...   the key, ended by a zero (UTF-16LE; 8-bit form: ANSI bytes)
//           ...   zeros up to a multiple of 4 from the block's start
//           ...   the value (wValueLength), zeros up to a multiple of 4
//           ...   the children, each starting a multiple of 4 after the last
//
// The root "VS_VERSION_INFO" holds VS_FIXEDFILEINFO as its value (52 bytes,
// signature 0xFEEF04BD) and two kinds of child: "StringFileInfo", whose
// children are the string tables (one per language, keyed "LLLLCCCC": the
// language and code page in hex digits), each holding "Key" = "value" text
// blocks; and "VarFileInfo", whose "Translation" value lists the file's
// languages as pairs of 16-bit words (language, code page).
//
// As the version calls read it: keys are matched without regard to ASCII
// case, the first of two equal keys wins, and a string's value is read up
// to its terminating zero within its block, whatever wValueLength says (real
// files often count bytes there, or leave out the zero).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource/byte_reader.h"
#include "resource/result.h"

namespace nemivar::resource {

class ResourceFile;

inline constexpr std::uint16_t kRtVersion = 16;
inline constexpr std::uint16_t kVersionResourceId = 1;  // VS_VERSION_INFO

// The PE files' form (UTF-16, with wType) or the 16-bit NE files' (ANSI
// bytes, no wType). The 8-bit text is taken as Windows-1252, the code page
// Windows converts it with on a western system.
enum class VersionForm { Wide, Narrow };

// VS_FIXEDFILEINFO without its signature and structure version.
struct FixedFileInfo {
  std::uint32_t file_version_ms = 0, file_version_ls = 0;
  std::uint32_t product_version_ms = 0, product_version_ls = 0;
  std::uint32_t flags_mask = 0, flags = 0, os = 0, type = 0, subtype = 0;
  std::uint32_t date_ms = 0, date_ls = 0;
};

// "1.2.3.4" of the two 32-bit halves of a fixed version (major in the high
// word of the first).
std::string VersionText(std::uint32_t ms, std::uint32_t ls);

struct VersionString {
  std::u16string key;
  std::u16string value;
};

// One string table: its key as stored ("040904B0") and its strings in
// stored order.
struct StringTable {
  std::u16string key;
  std::vector<VersionString> strings;

  // The value of `key` (ASCII case ignored, the first of equal keys).
  const std::u16string* Find(std::u16string_view name) const;
};

struct VersionInfo {
  std::optional<FixedFileInfo> fixed;  // none where the root has no value
  std::vector<StringTable> tables;     // of the first StringFileInfo
  // VarFileInfo\Translation: each entry (code page << 16) | language.
  std::vector<std::uint32_t> translations;
  // The table the strings are taken from (see ChooseTable), if any.
  std::optional<std::size_t> chosen;

  const StringTable* Chosen() const { return chosen ? &tables[*chosen] : nullptr; }
};

// "040904b0" of a translation entry: the key its string table has.
std::u16string TranslationKey(std::uint32_t translation);

// The string table a caller of the version calls reads that asks for the
// file's first listed translation: that table; where the translation table
// is missing or names no stored table, the first of 040904B0, 040904E4 and
// 000004B0 that is stored; else the first table stored.
std::optional<std::size_t> ChooseTable(const std::vector<StringTable>& tables,
                                       const std::vector<std::uint32_t>& translations);

// The form of a version resource's bytes, told as the version calls tell
// it, whatever kind of file holds them: the 8-bit form has the first
// character of its key (a printable one) where the other has wType (0 or 1).
VersionForm FormOf(Bytes bytes);

// The version resource's bytes read, in the form given.
Result<VersionInfo> ReadVersionInfo(Bytes bytes, VersionForm form);

// The file's version resource, read; nothing where it has none (an icon or
// cursor file, a PE or NE file without one); the reason where the resource
// or the index that leads to it is damaged.
Result<std::optional<VersionInfo>> ReadFileVersionInfo(const ResourceFile& file);

}  // namespace nemivar::resource
