// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Text is UTF-16 in the core; these convert at the platform boundary.
//
// The conversion of names is reversible: a Linux file name is any string of
// bytes, and the name the core hands back must open the same file. Each byte
// that is not part of valid UTF-8 (0x80..0xFF) becomes one lone low surrogate,
// U+DC00 + byte, and a lone U+DC80..U+DCFF turns back into that byte (the
// "surrogateescape" scheme). So Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes for
// every string of bytes. Any other lone surrogate becomes U+FFFD.

#include <string>
#include <string_view>

#include "resource/file_source.h"

namespace nemivar {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The code unit that stands for a byte that is not part of valid UTF-8.
inline constexpr char16_t kEscapedByteBase = 0xDC00;
// True for a code unit that stands for such a byte (U+DC80..U+DCFF).
constexpr bool IsEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// A path of the core as the platform's file calls take it: UTF-8 with the
// escaped bytes restored on Linux, the same UTF-16 on Windows.
resource::NativeFileName NativePath(std::u16string_view path);

// Decimal digits of a number, with a minus sign for negatives only.
std::u16string DecimalText(long long value);

}  // namespace nemivar
