#include "iconfile/output_name.h"

#include <gtest/gtest.h>

#include <string_view>

namespace nemivar {
namespace {

struct NameCase {
  std::string_view label;
  std::u16string source;
  std::int16_t number;
  std::u16string expected;
};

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

TEST(CutAtComma, LeavesTheCallersTextAlone) {
  const std::u16string text = u"tool,new.exe";
  EXPECT_EQ(CutAtComma(text), u"tool");
  EXPECT_EQ(text, u"tool,new.exe");
}


// The exports' names come from the 16-colour file's name; none of them can be
// the name of a 16-colour file, which has a digit in front of ".ico".
TEST(ExportFileNames, FollowTheIconFilesName) {
  const struct {
    std::string_view label;
    std::u16string name, expected;
  } cases[] = {
      {"group", GroupFileName(u"shell31.ico"), u"shell31.group.ico"},
      {"group, whole file name", GroupFileName(u"shell32.dll-1.ico"), u"shell32.dll-1.group.ico"},
      {"cursor", CursorFileName(u"user321.ico"), u"user321.cur"},
      {"square PNG", PngFileName(u"shell31.ico", 256, 256), u"shell31.256.png"},
      {"PNG that is not square", PngFileName(u"shell31.ico", 256, 128), u"shell31.256x128.png"},
      {"PNG of a cursor", PngFileName(CursorFileName(u"user321.ico"), 32, 32), u"user321.cur.32.png"},
      {"PNG with its depth", PngFileNameWithDepth(u"shell31.ico", 32, 32, 8), u"shell31.32.8bpp.png"},
      {"PNG with its depth, not square", PngFileNameWithDepth(u"a1.ico", 48, 32, 4), u"a1.48x32.4bpp.png"},
      {"Japanese", GroupFileName(MakeOutputFileName(u"アイコン集.exe", 1)), u"アイコン集.1.group.ico"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.name, c.expected) << c.label;
    const std::u16string_view name = c.name;
    const bool like_icon_file = name.ends_with(u".ico") && name.size() > 4 && name[name.size() - 5] >= u'0' &&
                                name[name.size() - 5] <= u'9';
    EXPECT_FALSE(like_icon_file) << c.label;
  }
}

}  // namespace
}  // namespace nemivar
