// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The conversion between the platform's UTF-8 names and the core's UTF-16.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text.h"

namespace {

using nemivar::Utf16ToUtf8;
using nemivar::Utf8ToUtf16;

struct Case {
  std::string_view label;
  std::string bytes;       // the name as the platform holds it
  std::u16string units;    // the name in the core
};

// Bytes to units, and the units back to the very same bytes.
TEST(Text, EveryStringOfBytesComesBackUnchanged) {
  const Case cases[] = {
      {"empty", "", u""},
      {"plain", "notepad.exe", u"notepad.exe"},
      {"two-byte", "\xC3\xA9", u"\u00E9"},
      {"Japanese", "\xE3\x83\xA1\xE3\x83\xA2.exe", u"\u30E1\u30E2.exe"},
      {"outside the BMP", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a lone 0xFF", "\xFF.dll", u"\xDCFF.dll"},
      {"0xFF 0xFE", "\xFF\xFE.dll", u"\xDCFF\xDCFE.dll"},
      {"a lone continuation byte", "a\x80z", u"a\xDC80z"},
      // "メモ帳.exe" in Shift-JIS: 83 81 83 82 92 A0 2E 65 78 65.
      {"Shift-JIS", "\x83\x81\x83\x82\x92\xA0.exe", u"\xDC83\xDC81\xDC83\xDC82\xDC92\xDCA0.exe"},
      {"a cut-off sequence at the end", "ab\xE3\x83", u"ab\xDCE3\xDC83"},
      {"a sequence cut by ASCII", "\xE3\x83z", u"\xDCE3\xDC83z"},
      {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80", u"\xDCF8\xDC88\xDC80\xDC80\xDC80"},
      // The UTF-8 form of U+DC80 is itself not valid UTF-8: each of its bytes
      // is escaped, so it cannot be mistaken for the escaped byte 0x80.
      {"an encoded surrogate", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
      {"valid after invalid", "\xFF\xC3\xA9", u"\xDCFF\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.units);
    EXPECT_EQ(Utf16ToUtf8(c.units), c.bytes);
  }
}

TEST(Text, EverySingleByteAndEveryPairRoundTrips) {
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(one)), one) << a;
    for (int b = 0x80; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(two)), two) << a << " " << b;
    }
  }
}

// Units that no byte string gives: lone surrogates that are not escaped bytes.
TEST(Text, OtherLoneSurrogatesBecomeTheReplacementCharacter) {
  const struct {
    std::string_view label;
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {"lone high surrogate", u"a\xD800z", "a\xEF\xBF\xBDz"},
      {"high surrogate at the end", u"a\xDBFF", "a\xEF\xBF\xBD"},
      {"low surrogate below the escapes", u"\xDC7F", "\xEF\xBF\xBD"},
      {"low surrogate above the escapes", u"\xDFFF", "\xEF\xBF\xBD"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"escape after a high surrogate", u"\xD83D\xDC80", "\xF0\x9F\x92\x80"},  // a real pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf16ToUtf8(c.units), c.bytes);
  }
}

}  // namespace
