// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "iconfile/output_name.h"

#include <gtest/gtest.h>

#include <string_view>

namespace nemivar {
namespace {

// A row of the table below: source and number go in, expected must come out, and label is printed
// when they differ. The label is only a view, so it has to point at text that outlives the table,
// as the literals do.
struct NameCase {
  std::string_view label;
  std::u16string source;
  std::int16_t number;
  std::u16string expected;
};

// The rows together fix the order of the rule: cut at the first comma, keep at most six
// characters, then append the number and ".ico". So "shell32.dll" with 12 becomes "shell3", then
// "shell312.ico". A character is a code point: six surrogate pairs, twelve code units, are kept
// whole. The lone surrogate is built unit by unit because an escape in a literal may not name one.
const NameCase kNameCases[] = {
    {"seven characters or more are cut to six", u"notepad.exe", 1, u"notepa1.ico"},
    {"the number is not padded", u"notepad.exe", 10, u"notepa10.ico"},
    {"a short name keeps part of its extension", u"calc.exe", 1, u"calc.e1.ico"},
    {"five characters stay whole", u"a.dll", 1, u"a.dll1.ico"},
    {"six characters stay whole", u"ab.exe", 2, u"ab.exe2.ico"},
    {"seven characters are cut", u"abc.exe", 3, u"abc.ex3.ico"},
    {"digits of the name and of the number run together", u"shell32.dll", 12, u"shell312.ico"},
    {"a comma ends the name", u"tool,new.exe", 1, u"tool1.ico"},
    {"the first comma counts", u"a,b,c.dll", 4, u"a4.ico"},
    {"a leading comma leaves no stem", u",x.dll", 1, u"1.ico"},
    {"the empty name", u"", 5, u"5.ico"},
    {"Japanese characters count one each", u"アイコン集.exe", 1, u"アイコン集.1.ico"},
    {"the largest icon number", u"notepad.exe", 32767, u"notepa32767.ico"},
    // U+20BB7 is one character in two code units.
    {"a pair at the cut stays whole", u"abcde\U00020BB7x.exe", 1, u"abcde\U00020BB71.ico"},
    {"pairs count as one character each", u"\U00020BB7\U00020BB7\U00020BB7.exe", 2,
     u"\U00020BB7\U00020BB7\U00020BB7.ex2.ico"},
    {"six characters in pairs stay whole", u"\U00020BB7\U00020BB7\U00020BB7\U00020BB7\U00020BB7\U00020BB7", 3,
     u"\U00020BB7\U00020BB7\U00020BB7\U00020BB7\U00020BB7\U00020BB73.ico"},
    {"a lone high surrogate at the cut counts as one", std::u16string{u'a', u'b', u'c', u'd', u'e', char16_t{0xD842}, u'x'}, 1, std::u16string{u'a', u'b', u'c', u'd', u'e', char16_t{0xD842}} + u"1.ico"},
};

TEST(MakeOutputFileName, FollowsTheNameRule) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(MakeOutputFileName(c.source, c.number), c.expected) << c.label;
  }
}

// Both names are cut to "notepa" and give "notepa1.ico". This collision is part of the rule, so a
// change that made the names distinct would fail here.
TEST(MakeOutputFileName, FilesAgreeingInSixCharactersShareANameForTheSameNumber) {
  EXPECT_EQ(MakeOutputFileName(u"notepad.exe", 1), MakeOutputFileName(u"notepa.dll", 1));
}

TEST(CutAtComma, CutsInFrontOfTheFirstComma) {
  const struct {
    std::u16string text, expected;
  } cases[] = {
      {u"", u""},
      {u"no comma.exe", u"no comma.exe"},
      {u"ends in a comma,", u"ends in a comma"},
      {u",", u""},
      {u"a.b,c", u"a.b"},
      {u"全角，は区切りではない", u"全角，は区切りではない"},  // U+FF0C is not a comma here
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtComma(c.text), c.expected);
}

// A cursor file's name comes from the 16-colour file's name; it can never be
// the name of one.
TEST(CursorFileName, ReplacesTheIconFilesEnding) {
  // "user32.dll" has already been cut to "user32" when the ending is replaced.
  EXPECT_EQ(CursorFileName(MakeOutputFileName(u"user32.dll", 1)), u"user321.cur");
  // A name not cut to six characters: only the last ".ico" changes, and the ".dll" inside stays.
  EXPECT_EQ(CursorFileName(u"user32.dll-1.ico"), u"user32.dll-1.cur");
  EXPECT_EQ(CursorFileName(MakeOutputFileName(u"アイコン集.exe", 12)), u"アイコン集.12.cur");
}

}  // namespace
}  // namespace nemivar
