// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The shortcut reader over shortcuts built field by field: each part in its
// ANSI and Unicode form, the environment blocks, the icon the shell shows,
// and damaged lengths.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "resource/shell_link.h"
#include "tests/shortcuts/link_builder.h"

namespace nemivar::resource {
namespace {

using test::ByteBuilder;
using test::LinkBuilder;

// Builds shortcuts in memory with LinkBuilder, reads them with ReadShellLink and asks
// IconOfShellLink which icon the result stands for. The flags given to the builder and the parts
// written after it must agree, since the builder does not check one against the other. Reading and
// choosing an icon fail separately: a shortcut can be well formed and still have no icon to show.
// Damaged input is tested by the wording of the reason, offsets included, so a change to a message
// in the reader has to be made here too.
constexpr std::uint32_t kStrings = kLinkHasName | kLinkHasRelativePath | kLinkHasWorkingDir | kLinkHasArguments |
                                   kLinkHasIconLocation;

TEST(ShellLinkTest, ReadsEveryStringInBothForms) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "unicode" : "ansi");
    // The index goes into the header as an unsigned 32-bit value, -3 as 0xFFFFFFFD, and has to
    // come back signed.
    LinkBuilder link(kStrings, -3, wide);
    // The strings carry no tag, only a count, so their order alone decides which field each one
    // fills. It must stay name, relative path, working folder, arguments, icon location.
    link.String(u"A name");
    link.String(u"..\\bin\\tool.exe");
    link.String(u"C:\\work");
    link.String(u"--verbose \"a b\"");
    link.String(u"%SystemRoot%\\system32\\shell32.dll");
    link.End();
    const auto read = ReadShellLink(link.b.data);
    ASSERT_TRUE(read.ok()) << read.error().reason;
    EXPECT_EQ(read->name, u"A name");
    EXPECT_EQ(read->relative_path, u"..\\bin\\tool.exe");
    EXPECT_EQ(read->working_dir, u"C:\\work");
    EXPECT_EQ(read->arguments, u"--verbose \"a b\"");
    EXPECT_EQ(read->icon_location, u"%SystemRoot%\\system32\\shell32.dll");
    EXPECT_EQ(read->icon_index, -3);
    const auto icon = IconOfShellLink(*read);
    ASSERT_TRUE(icon.ok());
    EXPECT_EQ(icon->path, u"%SystemRoot%\\system32\\shell32.dll");
    EXPECT_EQ(icon->index, -3);
    // Tells an icon named by the shortcut itself from one that falls back on the target.
    EXPECT_TRUE(icon->from_icon_location);
  }
}

TEST(ShellLinkTest, AnsiStringsKeepEachByte) {
  LinkBuilder link(kLinkHasArguments, 0, false);
  link.U16(3);
  // 0xE9 followed by 'b' is not valid UTF-8. Each byte has to become the character of the same
  // value, so 0xE9 gives U+00E9 and the count of three bytes stays three characters.
  link.b.Put8(link.end(), 'a'), link.b.Put8(link.end(), 0xE9), link.b.Put8(link.end(), 'b');
  const auto read = ReadShellLink(link.b.data);  // no terminal block: read as far as it goes
  ASSERT_TRUE(read.ok()) << read.error().reason;
  EXPECT_EQ(read->arguments, std::u16string(u"a\u00E9b"));
}

TEST(ShellLinkTest, ReadsTheTargetFromEachPart) {
  struct Case {
    std::string_view label;
    std::uint32_t flags;
    // A plain function pointer, so the builders in the table must be lambdas without captures.
    void (*build)(LinkBuilder&);
    std::u16string target;
  };
  // Base path and suffix are joined by a single backslash: "C:\windows\" and "notepad.exe" need
  // none added, while the wide base "C:\x", to which the builder adds a W, gets one and gives
  // "C:\xW\y.exe".
  const Case cases[] = {
      {"id list, primary names", kLinkHasTargetIdList,
       [](LinkBuilder& l) { l.IdList(u"C:\\", {u"Program Files", u"app.exe"}, false); },
       u"C:\\Program Files\\app.exe"},
      {"id list, long names", kLinkHasTargetIdList,
       [](LinkBuilder& l) { l.IdList(u"D:\\", {u"Long Folder Name", u"a program.exe"}, true); },
       u"D:\\Long Folder Name\\a program.exe"},
      {"link info, ansi", kLinkHasLinkInfo,
       [](LinkBuilder& l) { l.LinkInfo(u"C:\\windows\\", u"notepad.exe", false); }, u"C:\\windows\\notepad.exe"},
      {"link info, unicode wins", kLinkHasLinkInfo,
       [](LinkBuilder& l) { l.LinkInfo(u"C:\\x", u"y.exe", true); }, u"C:\\xW\\y.exe"},
      {"link info over id list", kLinkHasTargetIdList | kLinkHasLinkInfo,
       [](LinkBuilder& l) {
         // The two parts name different files, so the result shows which one was used: b.exe here,
         // and a.exe in the next case, where the same bytes are read with kLinkForceNoLinkInfo
         // set.
         l.IdList(u"C:\\", {u"a.exe"}, false);
         l.LinkInfo(u"C:\\b.exe", u"", false);
       },
       u"C:\\b.exe"},
      {"link info ignored when forced", kLinkHasTargetIdList | kLinkHasLinkInfo | kLinkForceNoLinkInfo,
       [](LinkBuilder& l) {
         l.IdList(u"C:\\", {u"a.exe"}, false);
         l.LinkInfo(u"C:\\b.exe", u"", false);
       },
       u"C:\\a.exe"},
      {"relative path only", kLinkHasRelativePath, [](LinkBuilder& l) { l.String(u".\\tool.exe"); }, u".\\tool.exe"},
      {"environment block over link info", kLinkHasLinkInfo | kLinkHasExpString,
       [](LinkBuilder& l) {
         // Three different paths in one shortcut: the block goes before the link info, and its
         // Unicode half before its ANSI half. The ANSI half counts only when the Unicode one is
         // empty, as in the last case.
         l.LinkInfo(u"C:\\windows\\notepad.exe", u"", false);
         l.Environment(kEnvironmentBlock, u"%windir%\\ansi.exe", u"%windir%\\notepad.exe");
       },
       u"%windir%\\notepad.exe"},
      {"environment block, ansi only", kLinkHasExpString,
       [](LinkBuilder& l) { l.Environment(kEnvironmentBlock, u"%windir%\\ansi.exe", u""); }, u"%windir%\\ansi.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LinkBuilder link(c.flags);
    c.build(link);
    link.End();
    const auto read = ReadShellLink(link.b.data);
    ASSERT_TRUE(read.ok()) << read.error().reason;
    const auto icon = IconOfShellLink(*read);
    ASSERT_TRUE(icon.ok()) << icon.error().reason;
    EXPECT_EQ(icon->path, c.target);
    EXPECT_EQ(icon->index, 0);
    // None of these shortcuts has an icon location, so the path is the target's and the index is
    // the header's default 0.
    EXPECT_FALSE(icon->from_icon_location);
  }
}

TEST(ShellLinkTest, IconEnvironmentBlockGoesBeforeTheIconString) {
  // The index 4 is stored once, in the header, and applies to whichever path wins, the block's or
  // the string's.
  LinkBuilder link(kLinkHasIconLocation | kLinkHasExpIcon, 4);
  link.String(u"C:\\windows\\system32\\shell32.dll");
  link.Environment(0xA0000003, u"", u"");  // a block of another kind, passed over
  link.Environment(kIconEnvironmentBlock, u"", u"%SystemRoot%\\system32\\imageres.dll");
  link.End();
  const auto read = ReadShellLink(link.b.data);
  ASSERT_TRUE(read.ok()) << read.error().reason;
  EXPECT_EQ(read->icon_environment, u"%SystemRoot%\\system32\\imageres.dll");
  const auto icon = IconOfShellLink(*read);
  ASSERT_TRUE(icon.ok());
  EXPECT_EQ(icon->path, u"%SystemRoot%\\system32\\imageres.dll");
  EXPECT_EQ(icon->index, 4);
  // Without the flag the block is not used.
  link.b.Put32(20, kLinkHasIconLocation | kLinkIsUnicode);
  // The flags were overwritten in place at offset 20. They keep kLinkIsUnicode because the string
  // still has two bytes per character; the block's bytes are still there too, only unannounced.
  const auto plain = ReadShellLink(link.b.data);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(IconOfShellLink(*plain)->path, u"C:\\windows\\system32\\shell32.dll");
}

TEST(ShellLinkTest, NoTargetAtAllIsAReason) {
  LinkBuilder link(kLinkHasName);
  link.String(u"just a name");
  link.End();
  const auto read = ReadShellLink(link.b.data);
  // Reading succeeds, since nothing is damaged; only the choice of an icon fails.
  ASSERT_TRUE(read.ok());
  const auto icon = IconOfShellLink(*read);
  ASSERT_FALSE(icon.ok());
  EXPECT_EQ(icon.error().reason, "lnk: no icon location and no target path");
}

TEST(ShellLinkTest, KnowsItsHeader) {
  // No parts at all: the 76 header bytes are enough to be recognised.
  LinkBuilder link(0);
  EXPECT_TRUE(LooksLikeShellLink(link.b.data));
  std::vector<std::byte> other = link.b.data;
  // The last byte of the class id, 0x46 in a real shortcut. One wrong byte in it is enough for a
  // refusal.
  other[4 + 15] = std::byte{0x47};
  EXPECT_FALSE(LooksLikeShellLink(other));
  EXPECT_EQ(ReadShellLink(other).error().reason, "lnk: no shell link header");
  other = link.b.data;
  // The first byte of the header size, 0x4C in a real shortcut; the class id is intact this time.
  other[0] = std::byte{0x4D};
  EXPECT_FALSE(LooksLikeShellLink(other));
}

// One shortcut with every part, then each length damaged.
TEST(ShellLinkTest, DamagedLengthsGiveReasons) {
  LinkBuilder full(kLinkHasTargetIdList | kLinkHasLinkInfo | kLinkHasIconLocation | kLinkHasExpIcon);
  full.IdList(u"C:\\", {u"a.exe"}, true);
  // The offsets are noted while building, because they are needed twice: to place the damage and
  // to spell out the expected reason.
  const std::size_t info_at = full.end();
  full.LinkInfo(u"C:\\a.exe", u"", true);
  const std::size_t string_at = full.end();
  full.String(u"C:\\icons.dll");
  const std::size_t block_at = full.end();
  full.Environment(kIconEnvironmentBlock, u"", u"%windir%\\icons.dll");
  full.End();
  // The undamaged shortcut must read, or the failures below would prove nothing about the damage.
  ASSERT_TRUE(ReadShellLink(full.b.data).ok()) << ReadShellLink(full.b.data).error().reason;

  struct Case {
    std::string_view label;
    std::size_t at;
    std::uint32_t value;
    // 16 for the id list's size and the string's count, 32 for the other fields. A 32-bit write to
    // a 16-bit field would also change the two bytes after it.
    int width;
    std::string reason;
  };
  // Each value passes the checks that come before the one it is meant for. A block size of 0x300
  // is 768: above the 8 header bytes and inside the file, but not the 788 (8 + 260 + 520) of an
  // environment block.
  const Case cases[] = {
      {"id list past the end", 76, 0xFFFF, 16, "lnk: target id list at 0x4c: size 65535 past the end of the file"},
      {"link info past the end", info_at, 0x7FFFFFFF, 32,
       "lnk: link info at " + HexText(info_at) + ": size 2147483647 past the end of the file"},
      {"link info below its header", info_at, 8, 32, "lnk: link info at " + HexText(info_at) + ": size 8 below its header"},
      {"link info header too large", info_at + 4, 0x1000, 32,
       "lnk: link info at " + HexText(info_at) + ": header size 4096 does not fit"},
      {"local base path offset outside", info_at + 28, 0x1000, 32,
       "lnk: link info's local base path at " + HexText(info_at) + ": offset 0x1000 past the link info"},
      {"string past the end", string_at, 0xFFFF, 16,
       "lnk: icon location at " + HexText(string_at) + ": 65535 characters past the end of the file"},
      {"block past the end", block_at, 0x10000, 32,
       "lnk: extra data block at " + HexText(block_at) + ": size 65536 past the end of the file"},
      {"block below its header", block_at, 6, 32,
       "lnk: extra data block at " + HexText(block_at) + ": size 6 below its header"},
      {"environment block of the wrong size", block_at, 0x300, 32,
       "lnk: environment block 0xa0000007 at " + HexText(block_at) + ": size 768, not 788"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh copy for each case, so damage does not add up.
    ByteBuilder damaged{full.b.data};
    c.width == 16 ? damaged.Put16(c.at, c.value) : damaged.Put32(c.at, c.value);
    const auto read = ReadShellLink(damaged.data);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().reason, c.reason);
  }
  // A string without its end inside the link info: the terminator overwritten.
  {
    ByteBuilder damaged{full.b.data};
    // Starts after the 0x24 header bytes, so the size and the offsets stay valid and only the
    // strings lose their terminators.
    for (std::size_t k = info_at + 0x24; k < string_at; ++k) damaged.Put8(k, 'x');
    damaged.Put32(info_at + 4, 0x24);
    const auto read = ReadShellLink(damaged.data);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().reason.find("no end inside the link info"), std::string::npos) << read.error().reason;
  }
  // Every cut length fails cleanly or reads (a cut inside the extra data
  // ends it); none reads past the bytes (the sanitizers would say).
  for (std::size_t cut = 0; cut < full.b.data.size(); ++cut) {
    // A copy of exactly this length, so that a read past the cut leaves the allocation and is
    // noticed.
    const std::vector<std::byte> part(full.b.data.begin(), full.b.data.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto read = ReadShellLink(part);
    // Before block_at a part announced by the flags is missing or incomplete, so reading must
    // fail. From there on only extra data is cut, and either outcome is accepted.
    if (cut < block_at) {
      EXPECT_FALSE(read.ok()) << cut;
      if (!read.ok()) {
        EXPECT_EQ(read.error().reason.rfind("lnk: ", 0), 0u) << read.error().reason;
      }
    }
  }
}

}  // namespace
}  // namespace nemivar::resource
