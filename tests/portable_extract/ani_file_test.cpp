// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Animated cursors: files written by the tests' own writer
// (tests/support/ani_builder.h) whose frames are real cursors (Wine's
// user32.dll cursor groups as cursor files) and an icon file; each frame
// read back as the file it is, as a cursor and as an icon (the icon checked
// by ImageMagick), then one case per corruption and every cut length, each
// a failure that says why.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "resource/group_file.h"
#include "resource/icon_extract.h"
#include "resource/icon_group.h"
#include "resource/resource_file.h"
#include "tests/portable_extract/test_files.h"
#include "tests/support/ani_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar::resource {
namespace {

using test::AniFileOf;
using test::AniContents;

ResourceFile OpenBytes(const std::vector<std::byte>& bytes) {
  return ResourceFile::Open(std::make_unique<MemorySource>(bytes));
}

// Cursor groups 0 .. count - 1 of Wine's user32.dll.
std::vector<IconGroup> WineCursors(std::uint32_t count) {
  auto dll = ResourceFile::OpenPath(test::kWineSystemFolder / "user32.dll");
  EXPECT_TRUE(dll);
  std::vector<IconGroup> groups;
  if (!dll) return groups;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto group = ReadIconGroup(*dll, GroupKind::Cursor, i);
    EXPECT_TRUE(group) << group.error().reason;
    if (group) groups.push_back(std::move(group).value());
  }
  return groups;
}

std::vector<std::byte> CursorFile(const IconGroup& group) {
  auto bytes = CursorFileOfGroup(group);
  EXPECT_TRUE(bytes) << bytes.error().reason;
  return bytes ? std::move(bytes).value() : std::vector<std::byte>{};
}

class AniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cursors_ = WineCursors(3);
    ASSERT_EQ(cursors_.size(), 3u);
    for (const IconGroup& group : cursors_) contents_.frames.push_back(CursorFile(group));
    icon_ = test::ReadWholeFile(test::FixtureDir() / "g_multi.ico");
    ASSERT_FALSE(icon_.empty());
    contents_.frames.push_back(icon_);
    contents_.rates = {6, 12, 6, 12, 30};
    contents_.sequence = {0, 1, 2, 3, 0};
    ani_ = AniFileOf(contents_);
  }

  std::vector<IconGroup> cursors_;
  std::vector<std::byte> icon_;
  AniContents contents_;
  std::vector<std::byte> ani_;
};

TEST_F(AniFileTest, EachFrameIsTheFileItHolds) {
  const ResourceFile file = OpenBytes(ani_);
  ASSERT_EQ(file.kind(), FileKind::AnimatedCursor);
  for (const GroupKind kind : {GroupKind::Icon, GroupKind::Cursor}) {
    const auto count = file.GroupCount(kind);
    ASSERT_TRUE(count) << count.error().reason;
    EXPECT_EQ(*count, 4u);
  }
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const auto cursor = ReadIconGroup(file, GroupKind::Cursor, i);
    ASSERT_TRUE(cursor) << cursor.error().reason;
    ASSERT_EQ(cursor->images.size(), cursors_[i].images.size());
    for (std::size_t k = 0; k < cursor->images.size(); ++k)
      EXPECT_EQ(cursor->images[k].bytes, cursors_[i].images[k].bytes) << k;
    EXPECT_EQ(CursorFile(*cursor), contents_.frames[i]);
  }
  const auto icon = ReadIconGroup(file, GroupKind::Icon, 3);
  ASSERT_TRUE(icon) << icon.error().reason;
  EXPECT_TRUE(IconFileOfGroup(*icon) == icon_);
  // ExtractIconA reads no animated cursor, as it reads no cursor file.
  EXPECT_FALSE(CountIcons(file));
  EXPECT_FALSE(ReadIconGroup(file, GroupKind::Icon, 4));
}

// A cursor frame taken as an icon is its images without their hot spots,
// each at its own size: ImageMagick reads the icon file made of it so.
TEST_F(AniFileTest, ACursorFrameAsAnIconIsItsImagesAtTheirOwnSizes) {
  if (test::RunCommand("command -v identify").empty()) GTEST_SKIP() << "needs ImageMagick";
  test::ScratchFolder scratch("ani-icon");
  const ResourceFile file = OpenBytes(ani_);
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const auto icon = ReadIconGroup(file, GroupKind::Icon, i);
    ASSERT_TRUE(icon) << icon.error().reason;
    const std::vector<std::byte> bytes = IconFileOfGroup(*icon);
    const auto path = scratch.path() / ("frame" + std::to_string(i) + ".ico");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string expected;
    for (const StoredImage& image : cursors_[i].images) {
      // The DIB after the hot spot: width at 4, height (colour and mask rows) at 8.
      const std::uint32_t width = ByteReader::Le32(image.bytes.data() + 4 + 4);
      const std::uint32_t height = ByteReader::Le32(image.bytes.data() + 4 + 8) / 2;
      expected += std::to_string(width) + " " + std::to_string(height) + "\n";
    }
    EXPECT_EQ(test::RunCommand("identify -format '%w %h\\n' " + test::ShellQuote(path.string()) + " 2>&1"), expected);
    // And read back as an icon file, the same images.
    const ResourceFile again = OpenBytes(bytes);
    const auto reread = ReadIconGroup(again, GroupKind::Icon, 0);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->images.size(), icon->images.size());
    for (std::size_t k = 0; k < icon->images.size(); ++k) {
      EXPECT_EQ(reread->images[k].bytes, icon->images[k].bytes);
      EXPECT_TRUE(std::equal(icon->images[k].bytes.begin(), icon->images[k].bytes.end(),
                             cursors_[i].images[k].bytes.begin() + 4));
    }
  }
}

// Where the chunks of the file the writer makes are.
struct Layout {
  std::size_t anih = 12;  // the header chunk's head
  std::size_t info = 12 + 8 + 36;
};

// One corruption: of the contents before they are written, or of the bytes.
struct Damage {
  std::string_view label;
  std::function<void(AniContents&)> contents;
  std::function<void(std::vector<std::byte>&)> bytes;
  std::string_view reason;  // how the reason starts
};

void Put32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

TEST_F(AniFileTest, EveryDamageIsAFailureThatSaysWhy) {
  const Layout at;
  using P = AniContents&;
  using B = std::vector<std::byte>&;
  const std::vector<Damage> cases = {
      {"the RIFF chunk longer than the file", {}, [](B b) { Put32(b, 4, static_cast<std::uint32_t>(b.size())); },
       "ani: the RIFF chunk says"},
      {"the header chunk runs past the end", {}, [&](B b) { Put32(b, at.anih + 4, 0xFFFF'FF00u); },
       "ani: chunk \"anih\" at 0xc of"},
      {"a header of 20 bytes", {}, [&](B b) { Put32(b, at.anih + 4, 20); }, "ani: header of 20 bytes"},
      {"a header that says 40 bytes", {}, [&](B b) { Put32(b, at.anih + 8, 40); },
       "ani: the header says it has 40 bytes"},
      {"no header", {}, [&](B b) { b[at.anih] = std::byte{'x'}; }, "ani: no header"},
      {"more frames in the header than in the list", {}, [&](B b) { Put32(b, at.anih + 12, 5); },
       "ani: the header says 5 frames, the frame list holds 4"},
      {"raw bitmap frames", {}, [&](B b) { Put32(b, at.anih + 8 + 32, 0); }, "ani: its frames are raw bitmaps"},
      {"a list without its type", {}, [&](B b) { Put32(b, at.info + 4, 2); }, "ani: list at 0x38 without a type"},
      {"a step past the frames", [](P p) { p.sequence = {0, 1, 9}; p.rates = {}; }, {},
       "ani: step 2 shows frame 9 of 4"},
      {"rates for fewer steps", [](P p) { p.rates = {1, 2}; }, {}, "ani: chunk \"rate\" of 8 bytes for 5 steps"},
      {"no frames", [](P p) { p.frames.clear(); p.sequence = {}; p.rates = {}; }, {}, "ani: no frames"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    AniContents contents = contents_;
    if (c.contents) c.contents(contents);
    std::vector<std::byte> bytes = AniFileOf(contents);
    if (c.bytes) c.bytes(bytes);
    const ResourceFile file = OpenBytes(bytes);
    EXPECT_EQ(file.kind(), FileKind::AnimatedCursor);
    const auto count = file.GroupCount(GroupKind::Icon);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().reason.rfind(std::string(c.reason), 0), 0u) << count.error().reason;
    const auto group = ReadIconGroup(file, GroupKind::Cursor, 0);
    ASSERT_FALSE(group);
    EXPECT_EQ(group.error().reason, count.error().reason);
  }
}

// A frame that is not an icon or cursor file fails, and says which; a frame
// cut short is the images within it, the others left out with the reason;
// the other frames are read.
TEST_F(AniFileTest, ADamagedFrameFailsAlone) {
  AniContents contents = contents_;
  contents.frames[1] = std::vector<std::byte>(40, std::byte{'x'});
  std::vector<std::byte> truncated = contents_.frames[2];
  truncated.resize(truncated.size() / 2);
  contents.frames[2] = truncated;
  const std::vector<std::byte> bytes = AniFileOf(contents);
  const ResourceFile file = OpenBytes(bytes);
  EXPECT_TRUE(ReadIconGroup(file, GroupKind::Cursor, 0));
  const auto text = ReadIconGroup(file, GroupKind::Cursor, 1);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().reason, "cursor group 1: ani: frame 1 is not an icon or cursor file");
  const auto cut = ReadIconGroup(file, GroupKind::Icon, 2);
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->images.empty());
  ASSERT_FALSE(cut->unread.empty());
  EXPECT_EQ(cut->images.size() + cut->unread.size(), cursors_[2].images.size());
  for (const UnreadImage& image : cut->unread)
    EXPECT_NE(image.reason.find("past the end of the file"), std::string::npos) << image.reason;
  EXPECT_TRUE(ReadIconGroup(file, GroupKind::Icon, 3));
}

// Cut at every length, the file is a clean failure that names the format.
TEST_F(AniFileTest, EveryCutLengthFails) {
  for (std::size_t length = 12; length < ani_.size(); ++length) {
    const std::vector<std::byte> cut(ani_.begin(), ani_.begin() + static_cast<std::ptrdiff_t>(length));
    const ResourceFile file = OpenBytes(cut);
    ASSERT_EQ(file.kind(), FileKind::AnimatedCursor) << length;
    const auto count = file.GroupCount(GroupKind::Cursor);
    ASSERT_FALSE(count) << length;
    ASSERT_EQ(count.error().reason.rfind("ani: ", 0), 0u) << length << ": " << count.error().reason;
  }
  // With its RIFF size made to fit, a cut file still fails, or reads
  // whatever whole frames it holds.
  for (std::size_t length = 20; length < ani_.size(); length += 7) {
    std::vector<std::byte> cut(ani_.begin(), ani_.begin() + static_cast<std::ptrdiff_t>(length));
    Put32(cut, 4, static_cast<std::uint32_t>(length - 8));
    const ResourceFile file = OpenBytes(cut);
    const auto count = file.GroupCount(GroupKind::Cursor);
    if (!count) {
      EXPECT_EQ(count.error().reason.rfind("ani: ", 0), 0u) << length << ": " << count.error().reason;
      continue;
    }
    for (std::uint32_t i = 0; i < *count; ++i) (void)ReadIconGroup(file, GroupKind::Icon, i);
  }
}

}  // namespace
}  // namespace nemivar::resource
