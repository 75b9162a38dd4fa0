// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/version_info.h"

#include <array>

#include "resource/resource_file.h"

namespace nemivar::resource {
namespace {

// Reads a version resource in one walk from the root block down to the strings and translations.
// BlockReader finds one block at a time and holds it to its parent's end before its key or value
// is touched; ReadVersionInfo asks it for the children of the root, then of the parts and tables
// below. Offsets count from the start of the resource throughout, so a reason can name the place.
// The first failure ends the read. The string table is chosen last, once tables and translations
// are both known.
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::size_t kFixedSize = 52;

// Windows-1252's characters for the bytes 0x80-0x9F (0 where it has none:
// the byte is kept as its Latin-1 code point).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t FromCp1252(std::uint8_t byte) {
  // Byte 0x80 becomes 0x20AC, while 0x81 has a 0 in the table and stays 0x81. The range test comes
  // first because it keeps the index within the 32 entries.
  if (byte >= 0x80 && byte < 0xA0 && kCp1252High[byte - 0x80] != 0) return kCp1252High[byte - 0x80];
  return byte;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// One block: where it lies (offsets from the start of the resource), its
// key, and where its value and children lie.
struct Block {
  std::size_t start = 0;
  std::size_t end = 0;  // start + wLength
  std::uint16_t value_length = 0;
  std::uint16_t type = 0;  // 1: text (always text in the 8-bit form's strings)
  std::u16string key;
  std::size_t value_start = 0;     // at most end
  std::size_t children_start = 0;  // may be past end: then there are none
};

class BlockReader {
 public:
  BlockReader(Bytes bytes, VersionForm form) : bytes_(bytes), form_(form) {}

  std::size_t unit() const { return form_ == VersionForm::Wide ? 2 : 1; }
  std::size_t header() const { return form_ == VersionForm::Wide ? 6 : 4; }

  // The block at `at`, which must end by `limit` (its parent's end).
  Result<Block> Read(std::size_t at, std::size_t limit) const {
    Block block;
    block.start = at;
    const std::string where = "version: block at " + HexText(at);
    // at is compared with limit first, since limit - at would wrap around if at lay beyond it.
    if (at > limit || limit - at < header()) return Fail(where + " cut short");
    ByteReader reader(bytes_, at);
    NEMIVAR_TRY(const std::uint16_t length, reader.ReadU16());
    NEMIVAR_TRY(block.value_length, reader.ReadU16());
    if (form_ == VersionForm::Wide) {
      NEMIVAR_TRY(block.type, reader.ReadU16());
    } else {
      block.type = 1;
    }
    // A length shorter than the header would put block.end before key_end, and the unsigned
    // subtraction in the key loop would wrap and let it run on.
    if (length < header()) return Fail(where + " has length " + std::to_string(length) + ", too short");
    if (length > limit - at) {
      return Fail(where + " has length " + std::to_string(length) + ", past the end of its parent at " +
                  HexText(limit));
    }
    block.end = at + length;
    std::size_t key_end = at + header();
    for (;;) {
      // key_end moves only after a whole unit is known to fit, so it never passes block.end. In
      // the wide form a single odd byte left over fails here too.
      if (block.end - key_end < unit()) return Fail("version: the key at " + HexText(at + header()) +
                                                     " has no terminating zero");
      const char16_t c = Unit(key_end);
      key_end += unit();
      if (c == 0) break;
      block.key.push_back(c);
    }
    // Padding counts from the block's start, not the resource's. A wide root has 6 header bytes
    // and 32 of key with its zero, 38 in all, so its value starts at 40. A block that ends right
    // after its key has no padding, and the clamp to end keeps the later end - value_start from
    // wrapping.
    block.value_start = std::min(at + Align4(key_end - at), block.end);
    // With a 52-byte value at 40, the children start at 92. A text length that counts bytes is
    // doubled here and can overshoot the block, which Children takes as no children.
    block.children_start = block.value_start + Align4(ValueBytes(block));
    return block;
  }

  // The value's bytes as wValueLength counts them.
  std::size_t ValueBytes(const Block& block) const {
    // A wide text block counts characters, so a length of 5 is 10 bytes; binary values and the
    // 8-bit form count bytes.
    return std::size_t{block.value_length} * (form_ == VersionForm::Wide && block.type == 1 ? 2 : 1);
  }

  // A binary value (the fixed part, the translations), checked to lie
  // within its block.
  Result<Bytes> BinaryValue(const Block& block) const {
    const std::size_t size = ValueBytes(block);
    if (size > block.end - block.value_start) {
      return Fail("version: the value of \"" + Narrow(block.key) + "\" at " + HexText(block.value_start) + " (" +
                  std::to_string(size) + " bytes) runs past its block");
    }
    return bytes_.subspan(block.value_start, size);
  }

  // A text value: up to its terminating zero, or the end of its block.
  std::u16string TextValue(const Block& block) const {
    std::u16string value;
    // The bound is the block's end, not value_length. An empty value, or one starting at the end,
    // gives an empty string.
    for (std::size_t at = block.value_start; block.end - at >= unit(); at += unit()) {
      const char16_t c = Unit(at);
      if (c == 0) break;
      value.push_back(c);
    }
    return value;
  }

  // The children of a block, in order. A child of length 0 ends them, as
  // zeros that pad a block do.
  Result<std::vector<Block>> Children(const Block& parent) const {
    std::vector<Block> children;
    std::size_t at = parent.children_start;
    while (at < parent.end) {
      // The size test guards the two-byte read. A single byte left over goes on to Read, which
      // rejects it as cut short.
      if (parent.end - at >= 2 && ByteReader::Le16(bytes_.data() + at) == 0) break;
      NEMIVAR_TRY(Block child, WithContext(Read(at, parent.end), Quoted(parent.key)));
      // The step is at least 4, because Read refuses lengths below the header, so the loop must
      // end. A child at 92 of length 38 puts the next at 132. Padding after the last child may
      // step past parent.end, which just ends the loop.
      at = child.start + Align4(child.end - child.start);
      children.push_back(std::move(child));
    }
    return children;
  }

  // A key as reasons write it: "StringFileInfo", with its quotes.
  static std::string Quoted(std::u16string_view key) {
    std::string out(1, '"');
    out.append(Narrow(key));
    out.push_back('"');
    return out;
  }

  // Anything outside printable ASCII becomes '?', so damaged keys can't put control characters
  // into a reason.
  static std::string Narrow(std::u16string_view key) {
    std::string out;
    for (char16_t c : key) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    return out;
  }

 private:
  // Does no bounds check: callers must first make sure that unit() bytes fit at this offset.
  char16_t Unit(std::size_t at) const {
    if (form_ == VersionForm::Wide) return static_cast<char16_t>(ByteReader::Le16(bytes_.data() + at));
    return FromCp1252(std::to_integer<std::uint8_t>(bytes_[at]));
  }

  Bytes bytes_;
  VersionForm form_;
};

Result<FixedFileInfo> ReadFixed(Bytes value) {
  // A longer value is accepted and the bytes after the first 52 are ignored.
  if (value.size() < kFixedSize) {
    return Fail("version: the fixed part has " + std::to_string(value.size()) + " bytes, not " +
                std::to_string(kFixedSize));
  }
  ByteReader reader(value);
  NEMIVAR_TRY(const std::uint32_t signature, reader.ReadU32());
  if (signature != kFixedSignature) {
    return Fail("version: the fixed part has signature " + HexText(signature) + ", not " + HexText(kFixedSignature));
  }
  NEMIVAR_CHECK(reader.Skip(4));  // the structure's version
  FixedFileInfo fixed;
  // The list is in stored order and must stay so, as each read moves on by 4: 8 bytes before it
  // and 11 fields make the 52.
  for (std::uint32_t* field : {&fixed.file_version_ms, &fixed.file_version_ls, &fixed.product_version_ms,
                               &fixed.product_version_ls, &fixed.flags_mask, &fixed.flags, &fixed.os, &fixed.type,
                               &fixed.subtype, &fixed.date_ms, &fixed.date_ls}) {
    NEMIVAR_TRY(*field, reader.ReadU32());
  }
  return fixed;
}

}  // namespace

VersionForm FormOf(Bytes bytes) {
  // The 16-bit form's key starts where the other form has wType (0 or 1).
  if (bytes.size() > 4 && std::to_integer<unsigned>(bytes[4]) >= 0x20) return VersionForm::Narrow;
  // Input of four bytes or fewer also lands here, and Read then rejects it because a wide header
  // needs six.
  return VersionForm::Wide;
}

std::string VersionText(std::uint32_t ms, std::uint32_t ls) {
  // 0x00060001 and 0x1DB10000 give "6.1.7601.0".
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xFFFF);
}

// The result points into strings, so it holds only while the table lives unchanged; null means no
// such key.
const std::u16string* StringTable::Find(std::u16string_view name) const {
  for (const VersionString& string : strings)
    if (SameKey(string.key, name)) return &string.value;
  return nullptr;
}

std::u16string TranslationKey(std::uint32_t translation) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  // The language (low word) first, then the code page.
  const std::uint32_t ordered = (translation << 16) | (translation >> 16);
  std::u16string key(8, u'0');
  // Takes the highest four bits first. 0x04B00409 is reordered to 0x040904B0 and gives "040904b0";
  // the lower case does no harm in ChooseTable, which compares with SameKey.
  for (int i = 0; i < 8; ++i) key[static_cast<std::size_t>(i)] = kDigits[(ordered >> (28 - 4 * i)) & 0xF];
  return key;
}

std::optional<std::size_t> ChooseTable(const std::vector<StringTable>& tables,
                                       const std::vector<std::uint32_t>& translations) {
  const auto find = [&](std::u16string_view key) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < tables.size(); ++i)
      if (SameKey(tables[i].key, key)) return i;
    return std::nullopt;
  };
  if (!translations.empty()) {
    // Only the first translation is tried; later ones play no part even if their tables are
    // stored.
    if (auto found = find(TranslationKey(translations.front()))) return found;
  }
  for (std::u16string_view fallback : {u"040904B0", u"040904E4", u"000004B0"})
    if (auto found = find(fallback)) return found;
  if (!tables.empty()) return 0;
  return std::nullopt;
}

Result<VersionInfo> ReadVersionInfo(Bytes bytes, VersionForm form) {
  const BlockReader blocks(bytes, form);
  NEMIVAR_TRY(const Block root, blocks.Read(0, bytes.size()));
  // Unlike the keys below it, the root's must match exactly, case included.
  if (root.key != u"VS_VERSION_INFO") {
    return Fail("version: the root block is \"" + BlockReader::Narrow(root.key) + "\", not \"VS_VERSION_INFO\"");
  }
  VersionInfo info;
  if (root.value_length != 0) {
    NEMIVAR_TRY(const Bytes fixed, blocks.BinaryValue(root));
    NEMIVAR_TRY(info.fixed, ReadFixed(fixed));
  }
  NEMIVAR_TRY(const std::vector<Block> parts, blocks.Children(root));
  bool have_strings = false, have_translations = false;
  for (const Block& part : parts) {
    // A second StringFileInfo is passed over without its children being read, so damage inside it
    // does not fail the whole resource.
    if (SameKey(part.key, u"StringFileInfo") && !have_strings) {
      have_strings = true;
      NEMIVAR_TRY(const std::vector<Block> tables, blocks.Children(part));
      for (const Block& table_block : tables) {
        StringTable table{table_block.key, {}};
        NEMIVAR_TRY(const std::vector<Block> strings,
                    WithContext(blocks.Children(table_block), "\"StringFileInfo\""));
        for (const Block& string : strings) table.strings.push_back({string.key, blocks.TextValue(string)});
        info.tables.push_back(std::move(table));
      }
    } else if (SameKey(part.key, u"VarFileInfo") && !have_translations) {
      NEMIVAR_TRY(const std::vector<Block> vars, blocks.Children(part));
      for (const Block& var : vars) {
        if (!SameKey(var.key, u"Translation")) continue;
        // Set only once a Translation is found, so a VarFileInfo without one leaves the search
        // open for a later one.
        have_translations = true;
        NEMIVAR_TRY(const Bytes value, WithContext(blocks.BinaryValue(var), "\"VarFileInfo\""));
        // One to three bytes left at the end are dropped: a 6-byte value gives one entry.
        for (std::size_t at = 0; at + 4 <= value.size(); at += 4)
          info.translations.push_back(ByteReader::Le32(value.data() + at));
        break;
      }
    }
  }
  // Waits until the loop is done because the two kinds of part may come in either order.
  info.chosen = ChooseTable(info.tables, info.translations);
  return info;
}

Result<std::optional<VersionInfo>> ReadFileVersionInfo(const ResourceFile& file) {
  NEMIVAR_TRY(const std::optional<FileRange> range, file.VersionResource());
  // Having no version resource is a success with an empty optional, distinct from a failure.
  if (!range) return std::optional<VersionInfo>();
  NEMIVAR_TRY(const std::vector<std::byte> bytes, file.reader().ReadRange(range->offset, range->size));
  NEMIVAR_TRY(VersionInfo info, ReadVersionInfo(bytes, FormOf(bytes)));
  return std::optional<VersionInfo>(std::move(info));
}

}  // namespace nemivar::resource
