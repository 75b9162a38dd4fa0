// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// What a program file says of itself, for every front door (--info, the
// library, a menu entry): its version resource, and the name a menu shows
// for it.

#include <optional>
#include <string>
#include <string_view>

#include "resource/result.h"
#include "resource/version_info.h"

namespace nemivar::resource {
class ResourceFile;
}

namespace nemivar::engine {

struct ProgramInfo {
  // Nothing where the file has no version resource.
  std::optional<resource::VersionInfo> version;
  // The chosen table's FileDescription (the name Windows shows for a
  // program in its "Open with" list), else its ProductName, else the file
  // name without its extension.
  std::u16string name;
};

// The name of a program: see ProgramInfo::name. A value of spaces only
// counts as none.
std::u16string ProgramName(const resource::VersionInfo* version, std::u16string_view file_name);

// Text that a file stores, in UTF-8 as the version calls' callers get it
// (WideCharToMultiByte): each lone surrogate as U+FFFD.
std::string StoredTextUtf8(std::u16string_view text);

// A string table's key as --info, the library and the Python module show
// it: its ASCII letters in lower case ("040904b0").
std::u16string LanguageKey(std::u16string_view key);

// The file's version resource and name; the reader's reason where the
// resource, or the index that leads to it, is damaged.
resource::Result<ProgramInfo> ProgramInfoOf(const resource::ResourceFile& file, std::u16string_view file_name);

}  // namespace nemivar::engine
