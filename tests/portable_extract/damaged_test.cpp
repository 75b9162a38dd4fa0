// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Damaged input: one minimal valid PE file, then one case per corruption,
// each giving a count of 0 or no icon, with the reason why, and never a crash; the NE fixture with
// broken tables; and every input the fuzzer ever crashed on.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "resource/group_export.h"
#include "tests/support/byte_builder.h"
#include "resource/icon_extract.h"
#include "resource/icon_group.h"

#include "tests/portable_extract/test_files.h"

namespace nemivar::portable {
namespace {

using test::ExpectWellFormed;

using Bytes = nemivar::test::ByteBuilder;

// Where the fields of the minimal file are.
constexpr std::size_t kNtHeader = 0x40;
constexpr std::size_t kCoff = kNtHeader + 4;
constexpr std::size_t kOptional = kCoff + 20;
constexpr std::size_t kSections = kOptional + 0xE0;
constexpr std::size_t kTree = 0x200;  // file offset of the resource tree, RVA 0x1000
constexpr std::uint32_t kTreeRva = 0x1000;
constexpr std::size_t kRoot = kTree + 0x00;
constexpr std::size_t kIconType = kTree + 0x20;
constexpr std::size_t kGroupType = kTree + 0x38;
constexpr std::size_t kIconLanguages = kTree + 0x50;
constexpr std::size_t kGroupLanguages = kTree + 0x68;
constexpr std::size_t kIconData = kTree + 0x80;
constexpr std::size_t kGroupData = kTree + 0x90;
constexpr std::size_t kImage = kTree + 0xA0;
constexpr std::size_t kImageSize = 40 + 8 + 128 + 128;
constexpr std::size_t kGroup = kImage + kImageSize;
constexpr std::size_t kEnd = 0x400;

void Directory(Bytes& b, std::size_t at, unsigned named, unsigned ids) {
  b.Put32(at, 0);              // characteristics
  b.Put32(at + 4, 0);          // time stamp
  b.Put32(at + 8, 0);          // major, minor version
  b.Put16(at + 12, named);     // named entries
  b.Put16(at + 14, ids);       // numeric entries
}
void DirEntry(Bytes& b, std::size_t at, std::uint32_t id, std::uint32_t target) {
  b.Put32(at, id);
  b.Put32(at + 4, target);  // high bit: a subdirectory
}

// A 32-bit DLL with one icon group (id 1, language 0x409) naming one 32 x 32
// monochrome image (RT_ICON id 1).
Bytes MinimalPe() {
  Bytes b;
  b.data.resize(kEnd);
  b.Put16(0, 0x5A4D);              // "MZ"
  b.Put32(0x3C, kNtHeader);        // offset of the PE header
  b.Put32(kNtHeader, 0x00004550);  // "PE\0\0"
  b.Put16(kCoff, 0x14C);           // machine: i386
  b.Put16(kCoff + 2, 1);           // one section
  b.Put16(kCoff + 16, 0xE0);       // optional header size (PE32)
  b.Put16(kCoff + 18, 0x2102);     // flags: executable, 32-bit, DLL
  b.Put16(kOptional, 0x10B);       // PE32 magic
  b.Put32(kOptional + 92, 16);     // number of data directories
  b.Put32(kOptional + 96 + 2 * 8, kTreeRva);  // resource directory: RVA
  b.Put32(kOptional + 100 + 2 * 8, 0x200);   // and size
  // Section ".rsrc": virtual size, address, raw size, raw offset.
  for (int i = 0; i < 5; ++i) b.Put8(kSections + i, static_cast<unsigned>(".rsrc"[i]));
  b.Put32(kSections + 8, 0x200);
  b.Put32(kSections + 12, kTreeRva);
  b.Put32(kSections + 16, 0x200);
  b.Put32(kSections + 20, kTree);
  // Tree: root with types 3 and 14; each with name 1; each with language 0x409.
  Directory(b, kRoot, 0, 2);
  DirEntry(b, kRoot + 16, 3, 0x8000'0000u | (kIconType - kTree));
  DirEntry(b, kRoot + 24, 14, 0x8000'0000u | (kGroupType - kTree));
  Directory(b, kIconType, 0, 1);
  DirEntry(b, kIconType + 16, 1, 0x8000'0000u | (kIconLanguages - kTree));
  Directory(b, kGroupType, 0, 1);
  DirEntry(b, kGroupType + 16, 1, 0x8000'0000u | (kGroupLanguages - kTree));
  Directory(b, kIconLanguages, 0, 1);
  DirEntry(b, kIconLanguages + 16, 0x409, kIconData - kTree);
  Directory(b, kGroupLanguages, 0, 1);
  DirEntry(b, kGroupLanguages + 16, 0x409, kGroupData - kTree);
  // Data entries: RVA, size, code page, reserved.
  b.Put32(kIconData, static_cast<std::uint32_t>(kTreeRva + (kImage - kTree)));
  b.Put32(kIconData + 4, kImageSize);
  b.Put32(kGroupData, static_cast<std::uint32_t>(kTreeRva + (kGroup - kTree)));
  b.Put32(kGroupData + 4, 6 + 14);
  // The image: BITMAPINFOHEADER, black and white, XOR rows, AND rows.
  b.Put32(kImage, 40);
  b.Put32(kImage + 4, 32);       // width
  b.Put32(kImage + 8, 64);       // height: colour and mask rows
  b.Put16(kImage + 12, 1);       // planes
  b.Put16(kImage + 14, 1);       // bits per pixel
  b.Put32(kImage + 44, 0xFFFFFF);  // colour 1: white (colour 0 black)
  for (std::size_t i = 0; i < 128; ++i) b.Put8(kImage + 48 + i, i % 5 == 0 ? 0xF0 : 0x0F);
  // The group: reserved, type 1, one entry naming image 1.
  b.Put16(kGroup, 0);
  b.Put16(kGroup + 2, 1);
  b.Put16(kGroup + 4, 1);
  b.Put8(kGroup + 6, 32);        // width
  b.Put8(kGroup + 7, 32);        // height
  b.Put16(kGroup + 10, 1);       // planes
  b.Put16(kGroup + 12, 1);       // bit count
  b.Put32(kGroup + 14, kImageSize);
  b.Put16(kGroup + 18, 1);       // RT_ICON id
  return b;
}

struct Corruption {
  const char* label;
  std::function<void(Bytes&)> damage;
  std::int32_t count;  // what ExtractIconA(-1) must give; every index then gives no icon
  // Why: of the count when it is 0, else of icon 0.
  std::string_view reason;
};

TEST(DamagedPe, TheMinimalFileIsValid) {
  const Bytes pe = MinimalPe();
  ASSERT_EQ(CountIcons(pe.data), 1);
  const auto icon = ExtractIcon(pe.data, 0);
  ASSERT_TRUE(icon);
  ExpectWellFormed(*icon);
  EXPECT_TRUE(icon->monochrome);
  // XOR rows are stored bottom row first: the top row is bytes 124..127
  // (0x0F: four black, four white), the bottom row bytes 0..3 (0xF0).
  EXPECT_EQ(icon->mask[32 * 32 + 0], 0);
  EXPECT_EQ(icon->mask[32 * 32 + 4], 1);
  EXPECT_EQ(icon->mask[63 * 32 + 0], 1);
  EXPECT_EQ(icon->mask[63 * 32 + 4], 0);
  EXPECT_EQ(std::count(icon->mask.begin(), icon->mask.begin() + 1024, 0), 1024);  // AND rows all 0
}

TEST(DamagedPe, EachCorruptionFailsCleanly) {
  const Corruption cases[] = {
      {"PE header offset past the end", [](Bytes& b) { b.Put32(0x3C, 0x7FFF'FFF0); }, 0,
       "mz: new header at 0x7ffffff0 past the end of the file"},
      {"PE signature broken", [](Bytes& b) { b.Put8(kNtHeader + 1, 'X'); }, 0,
       "mz: no PE or NE header at 0x40"},
      {"unknown optional header magic", [](Bytes& b) { b.Put16(kOptional, 0x107); }, 0,
       "pe: unknown optional header magic 0x107"},
      {"no resource data directory", [](Bytes& b) { b.Put32(kOptional + 92, 2); }, 0,
       "pe: no resources"},
      {"optional header size past the end", [](Bytes& b) { b.Put16(kCoff + 16, 0xFFFF); }, 0,
       "pe: section table of 1 sections at 0x10057 past the end of the file"},
      {"absurd section count", [](Bytes& b) { b.Put16(kCoff + 2, 0xFFFF); }, 0,
       "pe: section table of 65535 sections at 0x138 past the end of the file"},
      {"resource address in no section", [](Bytes& b) { b.Put32(kOptional + 112, 0x9000); }, 0,
       "pe: address 0x9000 in no section"},
      {"section raw offset past the end", [](Bytes& b) { b.Put32(kSections + 20, 0x7FFF'0000); }, 0,
       "pe: 16 bytes at address 0x1000 (file offset 0x7fff0000) past the end of the file"},
      {"absurd root entry count", [](Bytes& b) { b.Put16(kRoot + 14, 0xFFFF); }, 0,
       "pe: 65535 entries of the resource directory at tree offset 0x0 past the end of the file"},
      {"absurd named entry count", [](Bytes& b) { b.Put16(kRoot + 12, 0xFFFF); }, 0,
       "pe: 65537 entries of the resource directory at tree offset 0x0 past the end of the file"},
      {"group type offset past the end", [](Bytes& b) { b.Put32(kRoot + 28, 0x8FFF'FFF0); }, 0,
       "pe: the directory of the icon groups: pe: resource directory at tree offset 0xffffff0: "
       "range of 2 bytes at offset 268435964 past the end of the file (1024 bytes)"},
      {"group type is data, not a directory", [](Bytes& b) { b.Put32(kRoot + 28, 0x10); }, 0,
       "pe: the directory of the icon groups: pe: resource entry at tree offset 0x10 is data, not a directory"},
      // The root stands in for the group directory: two "groups", neither
      // leads to image data.
      {"group type loops to the root", [](Bytes& b) { b.Put32(kRoot + 28, 0x8000'0000u); }, 2,
       "icon group 0: pe: resource entry at tree offset 0x50 is a directory, not data"},
      {"language level loops back up", [](Bytes& b) { b.Put32(kGroupLanguages + 20, 0x8000'0038u); }, 1,
       "icon group 0: pe: resource entry at tree offset 0x38 is a directory, not data"},
      {"image name loops to its own type", [](Bytes& b) { b.Put32(kIconType + 20, 0x8000'0020u); }, 1,
       "icon group 0: pe: resource entry at tree offset 0x20 is a directory, not data"},
      {"group data size absurd", [](Bytes& b) { b.Put32(kGroupData + 4, 0xFFFF'FFFF); }, 1,
       "icon group 0: pe: 4294967295 bytes at address 0x11d0 (file offset 0x3d0) past the end of the file"},
      {"group data address past the section", [](Bytes& b) { b.Put32(kGroupData, 0x8000'0000u); }, 1,
       "icon group 0: pe: address 0x80000000 in no section"},
      {"absurd group entry count", [](Bytes& b) { b.Put16(kGroup + 4, 0xFFFF); }, 1,
       "icon group 0: group directory: 65535 entries of 14 bytes past the end of its 20 bytes"},
      {"empty group", [](Bytes& b) { b.Put16(kGroup + 4, 0); }, 1,
       "icon group 0: group directory: no entries"},
      {"group names a missing image", [](Bytes& b) { b.Put16(kGroup + 18, 2); }, 1,
       "icon group 0: icon image 2 is missing (pe: no resource with id 2)"},
      {"no RT_ICON type", [](Bytes& b) { b.Put32(kRoot + 16, 5); }, 1,
       "icon group 0: icon image 1 is missing (pe: no icon images)"},
      {"image size absurd", [](Bytes& b) { b.Put32(kIconData + 4, 0x7FFF'FFFF); }, 1,
       "icon group 0: pe: 2147483647 bytes at address 0x10a0 (file offset 0x2a0) past the end of the file"},
      {"image width absurd", [](Bytes& b) { b.Put32(kImage + 4, 0x7FFF'FFFF); }, 1,
       "icon group 0: icon image 1: dib: bad size 2147483647 x 64 (colour and mask rows)"},
      {"image width negative", [](Bytes& b) { b.Put32(kImage + 4, 0xFFFF'FFFF); }, 1,
       "icon group 0: icon image 1: dib: bad size -1 x 64 (colour and mask rows)"},
      {"image height 0", [](Bytes& b) { b.Put32(kImage + 8, 0); }, 1,
       "icon group 0: icon image 1: dib: bad size 32 x 0 (colour and mask rows)"},
      {"image height 1: no rows", [](Bytes& b) { b.Put32(kImage + 8, 1); }, 1,
       "icon group 0: icon image 1: dib: bad size 32 x 1 (colour and mask rows)"},
      {"image height too large for its data", [](Bytes& b) { b.Put32(kImage + 8, 0x7FFF); }, 1,
       "icon group 0: icon image 1: dib: 16383 colour rows of 4 bytes past the end of the image (256 bytes left)"},
      {"image bit count 3", [](Bytes& b) { b.Put16(kImage + 14, 3); }, 1,
       "icon group 0: icon image 1: dib: unsupported bit count 3"},
      {"image compressed (RLE8)", [](Bytes& b) { b.Put32(kImage + 16, 1); }, 1,
       "icon group 0: icon image 1: dib: unsupported compression 1 at 1 bpp"},
      {"image colour table absurd", [](Bytes& b) {
         b.Put16(kImage + 14, 8);
         b.Put32(kImage + 32, 0xFFFF'FFFF);
       }, 1,
       "icon group 0: icon image 1: dib: colour table of 256 entries past the end of the image"},
      {"image header size unknown", [](Bytes& b) { b.Put32(kImage, 0x7FFF'FFFF); }, 1,
       "icon group 0: icon image 1: dib: unknown header size 2147483647"},
      {"PNG signature with garbage", [](Bytes& b) {
         const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 8, 6};
         for (std::size_t i = 0; i < sizeof png; ++i) b.Put8(kImage + i, png[i]);
       }, 1,
       "icon group 0: icon image 1: png: bad image size 2147483647 x 1"},
      {"PNG of a huge image", [](Bytes& b) {
         const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0x08, 0, 0, 0, 0x08, 0, 8, 6, 0, 0, 0};
         for (std::size_t i = 0; i < sizeof png; ++i) b.Put8(kImage + i, png[i]);
       }, 1,
       "icon group 0: icon image 1: png: 2048 x 2048 image larger than its 304 bytes allow"},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes pe = MinimalPe();
    c.damage(pe);
    ASSERT_EQ(pe.data.size(), kEnd) << "the damage must not grow the file";
    EXPECT_EQ(CountIcons(pe.data), c.count);
    for (std::int32_t i = 0; i < std::max(c.count, 1); ++i) EXPECT_FALSE(ExtractIcon(pe.data, i)) << i;
    const auto count = resource::CountIcons(pe.data);
    const auto icon = resource::DecodeIcon(pe.data, 0);
    ASSERT_FALSE(count && icon);
    EXPECT_EQ(count ? icon.error().reason : count.error().reason, c.reason);
    // The group as stored cannot be read, or its image cannot be decoded.
    const resource::ResourceFile file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(pe.data));
    const auto group = resource::ReadIconGroup(file, resource::GroupKind::Icon, 0);
    if (group) {
      ASSERT_EQ(group->images.size(), 1u);
      EXPECT_FALSE(resource::DecodeStoredImage(*group, 0));
    }
  }
}

// A group name that points past the end of the file: the calls never read
// it, so the icon is there, and the stored group has no name.
TEST(DamagedPe, AGroupNamePastTheEndLeavesTheIcon) {
  Bytes pe = MinimalPe();
  Directory(pe, kGroupType, 1, 0);                        // one named entry, no numeric ones
  pe.Put32(kGroupType + 16, 0x8000'0000u | 0x7FFF'0000u);  // its name: far past the end
  ASSERT_EQ(CountIcons(pe.data), 1);
  EXPECT_TRUE(ExtractIcon(pe.data, 0));
  const resource::ResourceFile file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(pe.data));
  const auto group = resource::ReadIconGroup(file, resource::GroupKind::Icon, 0);
  ASSERT_TRUE(group) << group.error().reason;
  EXPECT_FALSE(group->name.id);
  EXPECT_TRUE(group->name.name.empty());
  EXPECT_EQ(group->images.size(), 1u);
}

TEST(DamagedPe, EveryPrefixFailsCleanly) {
  const Bytes pe = MinimalPe();
  for (std::size_t n = 0; n < pe.data.size(); ++n) {
    const std::span<const std::byte> prefix(pe.data.data(), n);
    const std::int32_t count = CountIcons(prefix);
    ASSERT_LE(count, 1) << n;
    // The image is whole only in the whole file (and in the padding after it).
    if (n < kGroup + 20) {
      ASSERT_FALSE(ExtractIcon(prefix, 0)) << n;
    }
  }
}

TEST(DamagedNe, BrokenTablesGiveNoIcons) {
  const std::vector<std::byte> original = test::ReadWholeFile(test::FixtureDir() / "nemivar-fixture-ne.exe");
  ASSERT_GT(original.size(), 0x100u);
  constexpr std::size_t kNe = 0x40;
  constexpr std::size_t kTable = kNe + 0x40;  // where the generator puts the resource table
  struct NeCase {
    const char* label;
    std::size_t at;
    unsigned value;
    bool wide;
    std::int32_t count;
    std::string_view reason;  // of the count when it is 0, else of icon 0
  };
  const NeCase cases[] = {
      {"resource table past the end", kNe + 0x24, 0xFFF0, true, 0,
       "ne: resource table at 65584 past the end of the file"},
      {"alignment shift absurd", kTable, 31, true, 0, "ne: alignment shift 31 too large"},
      {"absurd image count", kTable + 4, 0xFFFF, true, 0,
       "ne: 65535 resource records of type 3 past the end of the file"},
      {"icon image type changed to cursors", kTable + 2, 0x8001, true, 0, "ne: icon groups, but no icon images"},
      {"image data past the end", kTable + 10, 0xFFFF, true, 3,
       "icon group 0: icon image 1: ne: resource data at 1048560 past the end of the file"},
  };
  for (const NeCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::byte> ne = original;
    ne[c.at] = static_cast<std::byte>(c.value & 0xFF);
    if (c.wide) ne[c.at + 1] = static_cast<std::byte>(c.value >> 8);
    const std::int32_t count = CountIcons(ne);
    if (c.count == 0) {
      EXPECT_EQ(count, 0);
    } else {
      EXPECT_EQ(count, c.count);
      // The first group's first images live at the damaged offset.
      EXPECT_FALSE(ExtractIcon(ne, 0));
    }
    const auto why_count = resource::CountIcons(ne);
    const auto why_icon = resource::DecodeIcon(ne, 0);
    EXPECT_EQ(why_count ? why_icon.error().reason : why_count.error().reason, c.reason);
  }
}

// Inputs that once crashed the fuzzer stay fixed.
TEST(FuzzCrashes, EveryFoundInputFailsCleanly) {
  const std::filesystem::path folder = std::filesystem::path(NEMIVAR_SOURCE_DIR) / "tests/fuzz/crashes";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    const std::vector<std::byte> input = test::ReadWholeFile(entry.path());
    const std::int32_t count = CountIcons(input);
    EXPECT_GE(count, 0);
    for (std::int32_t i = 0; i < std::min(count, 8); ++i) {
      if (auto icon = ExtractIcon(input, i)) ExpectWellFormed(*icon);
    }
  }
}

}  // namespace
}  // namespace nemivar::portable
