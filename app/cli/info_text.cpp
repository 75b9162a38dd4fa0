// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/info_text.h"

#include "platform/text.h"

namespace nemivar::cli {
namespace {

// Lays out a program's name and version resource as indented lines of text. InfoText appends each
// section in turn, leaving out those the resource lacks, and passes names and string values
// through OneLine, which swaps control characters for spaces one for one so that a value cannot
// start a line of its own.
std::u16string OneLine(std::u16string_view text) {
  std::u16string line(text);
  for (char16_t& c : line)
    if (c < 0x20 || c == 0x7F) c = u' ';
  return line;
}

}  // namespace

std::u16string InfoText(const std::u16string& file, const engine::ProgramInfo& info) {
  std::u16string text = file + u"\n  Name: " + OneLine(info.name) + u"\n";
  if (!info.version) return text + u"  (no version resource)\n";
  const resource::VersionInfo& version = *info.version;
  if (version.fixed) {
    text += u"  File version: " +
            Utf8ToUtf16(resource::VersionText(version.fixed->file_version_ms, version.fixed->file_version_ls)) +
            u"\n  Product version: " +
            Utf8ToUtf16(resource::VersionText(version.fixed->product_version_ms, version.fixed->product_version_ls)) +
            u"\n";
  }
  const resource::StringTable* chosen = version.Chosen();
  if (chosen != nullptr) {
    text += u"  Language: " + engine::LanguageKey(chosen->key) + u"\n";
    for (const resource::VersionString& string : chosen->strings)
      text += u"  " + OneLine(string.key) + u": " + OneLine(string.value) + u"\n";
  }
  // The chosen table is recognised by its address, so this loop must go by reference: a copy would
  // never match, and its strings would be printed twice. With no chosen table, every table is
  // listed here.
  for (const resource::StringTable& table : version.tables) {
    if (&table == chosen) continue;
    for (const resource::VersionString& string : table.strings)
      text += u"  " + OneLine(engine::LanguageKey(table.key)) + u" " + OneLine(string.key) + u": " +
              OneLine(string.value) + u"\n";
  }
  return text;
}

}  // namespace nemivar::cli
