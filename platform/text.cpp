// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/text.h"

#include <cstdint>

namespace nemivar {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+3042 gives E3 81 82: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left are split in halves: U+1F600 leaves 0xF600, giving D83D DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}
}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half is used up here; taken again by itself it would come out as a stray byte or
      // U+FFFD.
      ++i;
    } else if (IsEscapedByte(text[i])) {
      // Written raw: through AppendUtf8 the byte 0x80 would become the two bytes C2 80, and the
      // file name would no longer match.
      out += static_cast<char>(text[i] - kEscapedByteBase);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    const std::size_t length =
        b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    // `i` is below the size, so the subtraction cannot wrap; a sequence cut off by the end of the
    // text is invalid.
    bool valid = length != 0 && length <= text.size() - i;
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<std::uint8_t>(text[i + k]);
      valid = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and encoded surrogates are not
    // valid UTF-8 either; the last keeps escaped bytes apart from real text.
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // `valid` is tested first, which keeps `length` within 1..4 for the table. C0 AF decodes to
    // 0x2F, below the minimum 0x80 for two bytes, and is refused.
    if (valid && (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
      valid = false;
    if (!valid) {
      // Only the first byte is escaped; the next ones are looked at afresh.
      out += static_cast<char16_t>(kEscapedByteBase + b0);
      // E3 81 41 becomes U+DCE3, U+DC81, "A": the broken sequence does not swallow the letter
      // after it. An ASCII byte is valid by itself, so `b0` is at least 0x80 here.
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += length;
  }
  return out;
}

std::u16string DecimalText(long long value) {
  // The digits and the minus sign are ASCII, so each char widens to the same UTF-16 unit.
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace nemivar

namespace nemivar {

resource::NativeFileName NativePath(std::u16string_view path) {
#ifdef _WIN32
  // wchar_t has 16 bits on Windows, so units are copied one for one, lone surrogates included.
  return std::wstring(path.begin(), path.end());
#else
  return Utf16ToUtf8(path);
#endif
}

}  // namespace nemivar
