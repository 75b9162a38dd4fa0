// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The bounds-checked writer and the icon directory's records: every write
// that does not fit writes nothing and fails; a file entry and a head read
// back as they were written; the records sit at the offsets of their table.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "resource/byte_source.h"
#include "resource/byte_writer.h"
#include "resource/group_file.h"
#include "resource/icon_directory.h"
#include "resource/icon_group.h"
#include "resource/resource_file.h"

namespace nemivar::resource {
namespace {

std::vector<std::byte> Of(std::initializer_list<unsigned> values) {
  std::vector<std::byte> out;
  for (const unsigned v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

TEST(ByteWriter, AWriteThatDoesNotFitWritesNothingAndDoesNotMove) {
  struct Case {
    const char* label;
    std::size_t room;  // bytes left before the write
    std::function<Status(ByteWriter&)> write;
    std::vector<std::byte> written;  // what a write with room for it leaves
  };
  const std::array<std::byte, 3> three = {std::byte{1}, std::byte{2}, std::byte{3}};
  const Case cases[] = {
      {"u8", 1, [](ByteWriter& w) { return w.WriteU8(0xAB); }, Of({0xAB})},
      {"u16, low byte first", 2, [](ByteWriter& w) { return w.WriteU16(0x1234); }, Of({0x34, 0x12})},
      {"u32, low byte first", 4, [](ByteWriter& w) { return w.WriteU32(0x12345678); }, Of({0x78, 0x56, 0x34, 0x12})},
      {"i32 -2", 4, [](ByteWriter& w) { return w.WriteI32(-2); }, Of({0xFE, 0xFF, 0xFF, 0xFF})},
      {"bytes", 3, [&](ByteWriter& w) { return w.WriteBytes(three); }, Of({1, 2, 3})},
      {"zeros", 2, [](ByteWriter& w) { return w.WriteZeros(2); }, Of({0, 0})},
      {"a head", 6, [](ByteWriter& w) { return WriteDirectoryHead(w, {0, 2, 0x0102}); }, Of({0, 0, 2, 0, 2, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Two bytes in front, then exactly the room the write needs, and one
    // byte less.
    for (const std::size_t room : {c.room, c.room - 1}) {
      std::vector<std::byte> buffer(2 + room, std::byte{0xEE});
      ByteWriter writer(buffer, 2);
      const Status status = c.write(writer);
      if (room == c.room) {
        ASSERT_TRUE(status) << status.error().reason;
        EXPECT_EQ(writer.offset(), buffer.size());
        EXPECT_EQ(std::vector<std::byte>(buffer.begin() + 2, buffer.end()), c.written);
      } else {
        ASSERT_FALSE(status);
        EXPECT_EQ(writer.offset(), 2u);
        EXPECT_EQ(buffer, std::vector<std::byte>(buffer.size(), std::byte{0xEE})) << "a failed write wrote";
      }
    }
  }
}

TEST(IconDirectory, AFileEntryIsWrittenAtTheOffsetsOfItsTableAndReadsBack) {
  const FileEntry entry{.width = 48,
                        .height = 0,  // 256
                        .colour_count = 16,
                        .reserved = 0,
                        .planes = 0x0201,
                        .bit_count = 0x0403,
                        .bytes_in_res = 0x08070605,
                        .image_offset = 0x0C0B0A09};
  std::vector<std::byte> bytes(kFileEntrySize);
  ByteWriter writer(bytes);
  ASSERT_TRUE(WriteFileEntry(writer, entry));
  EXPECT_EQ(bytes, Of({48, 0, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  ByteReader reader(bytes);
  EXPECT_EQ(ReadFileEntry(reader).value(), entry);
  EXPECT_EQ(reader.remaining(), 0u);

  // One byte short: nothing is written, and the reader refuses it too.
  std::vector<std::byte> short_buffer(kFileEntrySize - 1, std::byte{0xEE});
  ByteWriter short_writer(short_buffer);
  EXPECT_FALSE(WriteFileEntry(short_writer, entry));
  EXPECT_EQ(short_writer.offset(), 0u);
  EXPECT_EQ(short_buffer, std::vector<std::byte>(kFileEntrySize - 1, std::byte{0xEE}));
  ByteReader short_reader(short_buffer);
  EXPECT_FALSE(ReadFileEntry(short_reader));
}

TEST(IconDirectory, GroupEntriesOfIconsAndCursors) {
  // An icon group's entry: bytes for the sides, colour count and reserved.
  const std::vector<std::byte> icon = Of({32, 0, 16, 0, 1, 0, 4, 0, 0xE8, 2, 0, 0, 7, 0});
  ByteReader icon_reader(icon);
  EXPECT_EQ(ReadGroupEntry(icon_reader, GroupKind::Icon).value(), (GroupEntry{32, 0, 16, 0, 1, 4, 744, 7}));
  // A cursor group's: 16-bit sides, the height counting the mask rows.
  const std::vector<std::byte> cursor = Of({32, 0, 64, 0, 1, 0, 1, 0, 0x34, 1, 0, 0, 2, 0});
  ByteReader cursor_reader(cursor);
  EXPECT_EQ(ReadGroupEntry(cursor_reader, GroupKind::Cursor).value(), (GroupEntry{32, 64, 0, 0, 1, 1, 308, 2}));
  ByteReader cut(Bytes(icon).first(13));
  EXPECT_FALSE(ReadGroupEntry(cut, GroupKind::Icon));
}

// An icon file of `count` entries of 70000 bytes each, at `distinct`
// different offsets (entry i names image i % distinct), and `padding` bytes
// after the images. A group may hold as many image bytes as its file has:
// entries that name one image more often than that are refused before any
// image is read; a group within it is read, and its icon file is written
// with every offset and size.
TEST(IconDirectory, AGroupThatHoldsMoreThanItsFileIsRefusedBeforeItsImagesAreRead) {
  constexpr std::uint32_t kImageSize = 70000;
  struct Case {
    std::string_view label;
    std::uint16_t count;
    std::uint16_t distinct;
    std::uint32_t padding;
    std::string_view failure;  // empty: read
  };
  const Case cases[] = {
      {"65535 entries, one image", 65535, 1, 0,
       "icon group 0: its images take more than the file holds (4587450000 bytes of 65535 images, in a file of "
       "1118566)"},
      {"3 entries, one image", 3, 1, 0,
       "icon group 0: its images take more than the file holds (210000 bytes of 3 images, in a file of 70054)"},
      {"3 entries, 3 images", 3, 3, 0, ""},
      {"2 entries, one image, room for both in the file", 2, 1, kImageSize, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::uint32_t image_at = kDirectoryHeadSize + kFileEntrySize * c.count;
    std::vector<std::byte> file(image_at + kImageSize * c.distinct + c.padding, std::byte{0x33});
    ByteWriter writer(file);
    ASSERT_TRUE(WriteDirectoryHead(writer, {0, 1, c.count}));
    for (std::uint16_t i = 0; i < c.count; ++i) {
      ASSERT_TRUE(WriteFileEntry(writer, {.width = 32, .height = 32, .planes = 1, .bit_count = 32,
                                          .bytes_in_res = kImageSize,
                                          .image_offset = image_at + kImageSize * (i % c.distinct)}));
    }
    const auto group = ReadIconGroup(ResourceFile::Open(std::make_unique<MemorySource>(file)), GroupKind::Icon, 0);
    if (!c.failure.empty()) {
      ASSERT_FALSE(group);
      EXPECT_EQ(group.error().reason, c.failure);
      continue;
    }
    ASSERT_TRUE(group) << group.error().reason;
    ASSERT_EQ(group->images.size(), c.count);
    const std::vector<std::byte> ico = IconFileOfGroup(*group);
    ASSERT_EQ(ico.size(), 6 + 16 * std::size_t{c.count} + c.count * std::size_t{kImageSize});
    ByteReader reader(ico, kDirectoryHeadSize);
    for (std::uint32_t i = 0; i < c.count; ++i) {
      const FileEntry entry = ReadFileEntry(reader).value();
      EXPECT_EQ(entry.bytes_in_res, kImageSize);
      EXPECT_EQ(entry.image_offset, 6 + 16 * c.count + i * kImageSize);
    }
  }
}

}  // namespace
}  // namespace nemivar::resource
