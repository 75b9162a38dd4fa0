// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Shortcut files (.lnk) built field by field for the tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resource/shell_link.h"
#include "tests/support/byte_builder.h"

namespace nemivar::test {

using resource::kLinkIsUnicode;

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

}  // namespace nemivar::test
