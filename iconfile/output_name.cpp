// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "iconfile/output_name.h"

#include <string_view>

#include "platform/text.h"

namespace nemivar {

namespace {
// Builds the names of the files an icon is saved under. MakeOutputFileName makes the 16-colour
// file's name from the source name and icon number; the group, PNG and cursor names are then
// derived from that finished name, with BaseName taking off its ending.
constexpr std::size_t kStemCharacters = 6;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code units taken by the first `characters` characters of `text`.
std::size_t UnitsOfCharacters(const std::u16string& text, std::size_t characters) {
  std::size_t units = 0;
  // Stops at the end of a short text, so the result never exceeds its size. Five letters and one
  // surrogate pair are 6 characters but 7 units, and the pair is not split.
  for (std::size_t n = 0; n < characters && units < text.size(); ++n) {
    const bool pair = IsHighSurrogate(text[units]) && units + 1 < text.size() &&
                      IsLowSurrogate(text[units + 1]);
    units += pair ? 2 : 1;
  }
  return units;
}
}  // namespace

std::u16string CutAtComma(std::u16string text) {
  const auto comma = text.find(u',');
  if (comma != std::u16string::npos) text.resize(comma);
  return text;
}

std::u16string MakeOutputFileName(const std::u16string& source_file_name, std::int16_t icon_number) {
  std::u16string stem = CutAtComma(source_file_name);
  // The cut comes after the comma's and leaves a short name's extension in: "notepad.exe" with 1
  // gives "notepa1.ico", "a.dll" with 1 gives "a.dll1.ico".
  stem.resize(UnitsOfCharacters(stem, kStemCharacters));
  return stem + DecimalText(icon_number) + u".ico";
}

namespace {
// The 16-colour file's name without its ".ico": every export name starts so.
std::u16string BaseName(const std::u16string& output_file_name) {
  constexpr std::u16string_view kIconExtension = u".ico";
  // The match is case-sensitive; a name with another ending is kept whole.
  if (output_file_name.ends_with(kIconExtension))
    return output_file_name.substr(0, output_file_name.size() - kIconExtension.size());
  return output_file_name;
}
}  // namespace

std::u16string GroupFileName(const std::u16string& output_file_name) {
  return BaseName(output_file_name) + u".group.ico";
}

std::u16string PngFileName(const std::u16string& output_file_name, int width, int height) {
  std::u16string name = BaseName(output_file_name);
  name += u'.';
  name += DecimalText(width);
  // A square image gets one number: from "notepa1.ico", 32 by 32 gives "notepa1.32.png" and 32 by
  // 16 "notepa1.32x16.png".
  if (height != width) {
    name += u'x';
    name += DecimalText(height);
  }
  name += u".png";
  return name;
}

std::u16string CursorFileName(const std::u16string& output_file_name) {
  return BaseName(output_file_name) + u".cur";
}

}  // namespace nemivar
