// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/program_info.h"

#include "platform/text.h"
#include "resource/resource_file.h"

namespace nemivar::engine {
namespace {

// Turns an opened resource file into the version data and display name of a program. ProgramInfoOf
// reads the version resource and passes a pointer to it, or null, to ProgramName, which tries two
// keys of the chosen string table through Named and falls back on the file name. StoredTextUtf8
// and LanguageKey stand apart: each works on its own copy of the text it is given.
const std::u16string* Named(const resource::StringTable* table, std::u16string_view key) {
  if (table == nullptr) return nullptr;
  const std::u16string* value = table->Find(key);
  if (value == nullptr || value->find_first_not_of(u' ') == std::u16string::npos) return nullptr;
  return value;
}

}  // namespace

std::u16string ProgramName(const resource::VersionInfo* version, std::u16string_view file_name) {
  const resource::StringTable* table = version != nullptr ? version->Chosen() : nullptr;
  for (std::u16string_view key : {u"FileDescription", u"ProductName"})
    if (const std::u16string* value = Named(table, key)) return *value;
  // "notepad.exe" -> "notepad"; a name that starts with its only dot keeps it.
  const auto dot = file_name.rfind(u'.');
  // The last dot counts, so "setup.1.exe" gives "setup.1"; a name without a dot is kept whole.
  return std::u16string(dot == std::u16string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot));
}

std::string StoredTextUtf8(std::u16string_view text) {
  std::u16string shown(text);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool high = shown[i] >= 0xD800 && shown[i] <= 0xDBFF;
    const bool low = shown[i] >= 0xDC00 && shown[i] <= 0xDFFF;
    if (high && i + 1 < shown.size() && shown[i + 1] >= 0xDC00 && shown[i + 1] <= 0xDFFF) {
      // Steps over the low half of a valid pair; otherwise the next pass would take it for a lone
      // surrogate and replace it.
      ++i;
    } else if (high || low) {
      shown[i] = u'\uFFFD';
    }
  }
  return Utf16ToUtf8(shown);
}

std::u16string LanguageKey(std::u16string_view key) {
  std::u16string text(key);
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return text;
}

resource::Result<ProgramInfo> ProgramInfoOf(const resource::ResourceFile& file, std::u16string_view file_name) {
  NEMIVAR_TRY(std::optional<resource::VersionInfo> version, resource::ReadFileVersionInfo(file));
  ProgramInfo info;
  // Must come before the move below, since the pointer refers to the local version.
  info.name = ProgramName(version ? &*version : nullptr, file_name);
  info.version = std::move(version);
  return info;
}

}  // namespace nemivar::engine
