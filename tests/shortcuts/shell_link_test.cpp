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
#include "tests/support/byte_builder.h"

namespace nemivar::resource {
namespace {

using test::ByteBuilder;

// A shortcut written part by part, in the order the file stores them.
struct LinkBuilder {
  ByteBuilder b;
  bool unicode = true;
  explicit LinkBuilder(std::uint32_t flags, std::int32_t icon_index = 0, bool wide = true) : unicode(wide) {
    b.Put32(0, 0x4C);  // header size
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    for (int k = 0; k < 16; ++k) b.Put8(4 + k, clsid[k]);
    b.Put32(20, flags | (wide ? kLinkIsUnicode : 0));
    b.Put32(56, static_cast<std::uint32_t>(icon_index));
    b.Put32(72, 0);  // the last reserved field: 76 bytes in all
  }
  std::size_t end() const { return b.data.size(); }
  void U16(unsigned v) { b.Put16(end(), v); }
  void U32(std::uint32_t v) { b.Put32(end(), v); }
  void Ansi(std::u16string_view text, std::size_t pad_to = 0) {
    std::size_t n = 0;
    for (const char16_t c : text) b.Put8(end(), c), ++n;
    for (; n < pad_to; ++n) b.Put8(end(), 0);
  }
  void Wide(std::u16string_view text, std::size_t pad_to = 0) {
    std::size_t n = 0;
    for (const char16_t c : text) U16(c), ++n;
    for (; n < pad_to; ++n) U16(0);
  }
  // A string data entry: a count of characters, then the characters.
  void String(std::u16string_view text) {
    U16(static_cast<unsigned>(text.size()));
    unicode ? Wide(text) : Ansi(text);
  }
  // An ID list of "my computer", a drive and file system entries, the
  // entries' names in the primary (ANSI) name or, with `long_names`, in a
  // 0xBEEF0004 extension of version 3 after a short primary name.
  void IdList(std::u16string_view drive, const std::vector<std::u16string>& names, bool long_names) {
    ByteBuilder list;
    const auto item = [&list](const std::vector<std::byte>& data) {
      const std::size_t at = list.data.size();
      list.Put16(at, static_cast<unsigned>(data.size() + 2));
      list.Append(data);
    };
    ByteBuilder root;  // type 0x1F, sort index, the class id of "my computer"
    root.Put8(0, 0x1F);
    root.Put8(17, 0);
    item(root.data);
    ByteBuilder drive_item;  // type 0x2F, "C:\" in 22 bytes
    drive_item.Put8(0, 0x2F);
    for (std::size_t k = 0; k < drive.size(); ++k) drive_item.Put8(1 + k, drive[k]);
    drive_item.Put8(22, 0);
    item(drive_item.data);
    for (const std::u16string& name : names) {
      ByteBuilder entry;  // type, 0, size, date, time, attributes, name
      entry.Put8(0, 0x32);
      entry.Put16(10, 0x20);
      std::size_t at = 12;
      const std::u16string primary = long_names ? u"SHORT~1" : name;
      for (const char16_t c : primary) entry.Put8(at++, c);
      entry.Put8(at++, 0);
      if (at & 1) entry.Put8(at++, 0);
      if (long_names) {
        const std::size_t ext = at;
        const std::size_t size = 20 + (name.size() + 1) * 2 + 2;
        entry.Put16(ext, static_cast<unsigned>(size));
        entry.Put16(ext + 2, 3);  // version
        entry.Put32(ext + 4, 0xBEEF0004);
        // creation and access times, a version word, the long string size
        std::size_t w = ext + 20;
        for (const char16_t c : name) entry.Put16(w, c), w += 2;
        entry.Put16(w, 0);
        entry.Put16(w + 2, static_cast<unsigned>(ext));  // the extension's offset
      }
      item(entry.data);
    }
    list.Put16(list.data.size(), 0);  // the end of the list
    U16(static_cast<unsigned>(list.data.size()));
    b.Append(list.data);
  }
  // Link info with a local base path and a common path suffix, ANSI, and
  // with `wide` the Unicode forms too (a 0x24-byte header).
  void LinkInfo(std::u16string_view base, std::u16string_view suffix, bool wide) {
    ByteBuilder info;
    const std::uint32_t header = wide ? 0x24 : 0x1C;
    info.Put32(4, header);
    info.Put32(8, 1);  // VolumeIDAndLocalBasePath
    const std::uint32_t volume = header;
    info.Put32(12, volume);
    info.Put32(volume, 0x11);  // the volume id: size, drive type, serial, label offset, label ""
    info.Put32(volume + 4, 3);
    info.Put32(volume + 12, 0x10);
    info.Put8(volume + 16, 0);
    std::size_t at = volume + 0x11;
    info.Put32(16, static_cast<std::uint32_t>(at));
    for (const char16_t c : base) info.Put8(at++, c);
    info.Put8(at++, 0);
    info.Put32(24, static_cast<std::uint32_t>(at));
    for (const char16_t c : suffix) info.Put8(at++, c);
    info.Put8(at++, 0);
    if (wide) {
      // Deliberately different from the ANSI forms: the Unicode ones win.
      if (at & 1) info.Put8(at++, 0);
      info.Put32(28, static_cast<std::uint32_t>(at));
      for (const char16_t c : base) info.Put16(at, c), at += 2;
      info.Put16(at, u'W'), at += 2;
      info.Put16(at, 0), at += 2;
      info.Put32(32, static_cast<std::uint32_t>(at));
      for (const char16_t c : suffix) info.Put16(at, c), at += 2;
      info.Put16(at, 0), at += 2;
    }
    info.Put32(0, static_cast<std::uint32_t>(info.data.size()));
    b.Append(info.data);
  }
  // An environment block: 260 ANSI bytes, then 260 UTF-16 units.
  void Environment(std::uint32_t signature, std::u16string_view ansi, std::u16string_view wide) {
    U32(0x314);
    U32(signature);
    Ansi(ansi, 260);
    Wide(wide, 260);
  }
  void End() { U32(0); }
};

constexpr std::uint32_t kStrings = kLinkHasName | kLinkHasRelativePath | kLinkHasWorkingDir | kLinkHasArguments |
                                   kLinkHasIconLocation;

TEST(ShellLinkTest, ReadsEveryStringInBothForms) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "unicode" : "ansi");
    LinkBuilder link(kStrings, -3, wide);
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
    EXPECT_TRUE(icon->from_icon_location);
  }
}

TEST(ShellLinkTest, AnsiStringsKeepEachByte) {
  LinkBuilder link(kLinkHasArguments, 0, false);
  link.U16(3);
  link.b.Put8(link.end(), 'a'), link.b.Put8(link.end(), 0xE9), link.b.Put8(link.end(), 'b');
  const auto read = ReadShellLink(link.b.data);  // no terminal block: read as far as it goes
  ASSERT_TRUE(read.ok()) << read.error().reason;
  EXPECT_EQ(read->arguments, std::u16string(u"a\u00E9b"));
}

TEST(ShellLinkTest, ReadsTheTargetFromEachPart) {
  struct Case {
    std::string_view label;
    std::uint32_t flags;
    void (*build)(LinkBuilder&);
    std::u16string target;
  };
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
    EXPECT_FALSE(icon->from_icon_location);
  }
}

TEST(ShellLinkTest, IconEnvironmentBlockGoesBeforeTheIconString) {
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
  const auto plain = ReadShellLink(link.b.data);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(IconOfShellLink(*plain)->path, u"C:\\windows\\system32\\shell32.dll");
}

TEST(ShellLinkTest, NoTargetAtAllIsAReason) {
  LinkBuilder link(kLinkHasName);
  link.String(u"just a name");
  link.End();
  const auto read = ReadShellLink(link.b.data);
  ASSERT_TRUE(read.ok());
  const auto icon = IconOfShellLink(*read);
  ASSERT_FALSE(icon.ok());
  EXPECT_EQ(icon.error().reason, "lnk: no icon location and no target path");
}

TEST(ShellLinkTest, KnowsItsHeader) {
  LinkBuilder link(0);
  EXPECT_TRUE(LooksLikeShellLink(link.b.data));
  std::vector<std::byte> other = link.b.data;
  other[4 + 15] = std::byte{0x47};
  EXPECT_FALSE(LooksLikeShellLink(other));
  EXPECT_EQ(ReadShellLink(other).error().reason, "lnk: no shell link header");
  other = link.b.data;
  other[0] = std::byte{0x4D};
  EXPECT_FALSE(LooksLikeShellLink(other));
}

// One shortcut with every part, then each length damaged.
TEST(ShellLinkTest, DamagedLengthsGiveReasons) {
  LinkBuilder full(kLinkHasTargetIdList | kLinkHasLinkInfo | kLinkHasIconLocation | kLinkHasExpIcon);
  full.IdList(u"C:\\", {u"a.exe"}, true);
  const std::size_t info_at = full.end();
  full.LinkInfo(u"C:\\a.exe", u"", true);
  const std::size_t string_at = full.end();
  full.String(u"C:\\icons.dll");
  const std::size_t block_at = full.end();
  full.Environment(kIconEnvironmentBlock, u"", u"%windir%\\icons.dll");
  full.End();
  ASSERT_TRUE(ReadShellLink(full.b.data).ok()) << ReadShellLink(full.b.data).error().reason;

  struct Case {
    std::string_view label;
    std::size_t at;
    std::uint32_t value;
    int width;
    std::string reason;
  };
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
    ByteBuilder damaged{full.b.data};
    c.width == 16 ? damaged.Put16(c.at, c.value) : damaged.Put32(c.at, c.value);
    const auto read = ReadShellLink(damaged.data);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().reason, c.reason);
  }
  // A string without its end inside the link info: the terminator overwritten.
  {
    ByteBuilder damaged{full.b.data};
    for (std::size_t k = info_at + 0x24; k < string_at; ++k) damaged.Put8(k, 'x');
    damaged.Put32(info_at + 4, 0x24);
    const auto read = ReadShellLink(damaged.data);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().reason.find("no end inside the link info"), std::string::npos) << read.error().reason;
  }
  // Every cut length fails cleanly or reads (a cut inside the extra data
  // ends it); none reads past the bytes (the sanitizers would say).
  for (std::size_t cut = 0; cut < full.b.data.size(); ++cut) {
    const std::vector<std::byte> part(full.b.data.begin(), full.b.data.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto read = ReadShellLink(part);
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
