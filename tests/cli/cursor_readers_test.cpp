// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The cursor files of --cursors as other programs read them: every cursor
// group of Wine's user32.dll written by nemivar-cli, then listed by
// icoutils' icotool, by ImageMagick's identify and loaded by Windows' own
// LoadImageW(IMAGE_CURSOR, LR_LOADFROMFILE) under Wine. Each must see every
// image at its own sides with its own hot spot, as the cursor resources
// store them (the hot spot in their first 4 bytes, then a DIB whose height
// field counts the mask rows too).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "resource/byte_reader.h"
#include "resource/icon_group.h"
#include "resource/resource_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

// What a reader should see of one image: its sides and hot spot.
struct Seen {
  unsigned width = 0, height = 0, x = 0, y = 0;
  auto operator<=>(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.width << " x " << s.height << " at (" << s.x << ", " << s.y << ")";
}

// The images of cursor group `index` as its resources store them, read here
// field by field: the hot spot, then the DIB header's width and height / 2.
std::vector<Seen> StoredCursors(const resource::ResourceFile& file, std::uint32_t index) {
  const auto group = resource::ReadIconGroup(file, resource::GroupKind::Cursor, index);
  EXPECT_TRUE(group) << group.error().reason;
  std::vector<Seen> images;
  if (!group) return images;
  for (const resource::StoredImage& image : group->images) {
    resource::ByteReader r(image.bytes);
    const auto x = r.ReadU16();
    const auto y = r.ReadU16();
    const auto header = r.ReadU32();
    const auto width = r.ReadU32();
    const auto height = r.ReadI32();
    EXPECT_TRUE(x && y && header && width && height);
    if (!(x && y && header && width && height)) continue;
    EXPECT_EQ(*header, 40u);
    images.push_back({*width, static_cast<unsigned>(*height / 2), *x, *y});
  }
  return images;
}

class CursorReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path user32 = test::kWineSystemFolder / "user32.dll";
    ASSERT_TRUE(fs::exists(user32));
    auto file = resource::ResourceFile::OpenPath(user32);
    ASSERT_TRUE(file);
    const auto count = file->GroupCount(resource::GroupKind::Cursor);
    ASSERT_TRUE(count);
    ASSERT_GT(*count, 10u);
    const std::string command = std::string(NEMIVAR_CLI) + " --cursors --name-rule full --quiet --output-dir " +
                                ShellQuote(root_.string()) + " " + ShellQuote(user32.string());
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (std::uint32_t i = 0; i < *count; ++i) {
      const fs::path cur = root_ / ("user32.dll-" + std::to_string(i + 1) + ".cur");
      ASSERT_TRUE(fs::exists(cur)) << cur;
      files_.emplace_back(cur, StoredCursors(*file, i));
      ASSERT_FALSE(files_.back().second.empty());
    }
  }

  test::ScratchFolder scratch_{"cursor-readers"};
  fs::path root_ = scratch_.path();
  std::vector<std::pair<fs::path, std::vector<Seen>>> files_;
};

TEST_F(CursorReaders, IcotoolListsEachImageAtItsOwnSizeAndHotSpot) {
  if (RunCommand("command -v icotool").empty()) GTEST_SKIP() << "needs icoutils";
  const std::regex line(R"(--cursor --index=\d+ --width=(\d+) --height=(\d+) .*--hotspot-x=(\d+) --hotspot-y=(\d+))");
  for (const auto& [path, stored] : files_) {
    SCOPED_TRACE(path.string());
    // icotool refuses a file whose entries disagree with its images (and
    // warns, on its standard error, of fields of the images as stored).
    const std::string listing = RunCommand("icotool -l " + ShellQuote(path.string()) + " 2>/dev/null");
    std::vector<Seen> listed;
    for (const std::string& text : test::Lines(listing)) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(text, m, line)) << text;
      listed.push_back({static_cast<unsigned>(std::stoul(m[1])), static_cast<unsigned>(std::stoul(m[2])),
                        static_cast<unsigned>(std::stoul(m[3])), static_cast<unsigned>(std::stoul(m[4]))});
    }
    EXPECT_EQ(listed, stored);
  }
}

TEST_F(CursorReaders, ImageMagickReadsEachImageAtItsOwnSize) {
  if (RunCommand("command -v identify").empty()) GTEST_SKIP() << "needs ImageMagick";
  for (const auto& [path, stored] : files_) {
    SCOPED_TRACE(path.string());
    const std::string sides = RunCommand("identify -format '%w %h\\n' " + ShellQuote(path.string()) + " 2>&1");
    std::vector<std::string> expected;
    for (const Seen& s : stored) expected.push_back(std::to_string(s.width) + " " + std::to_string(s.height));
    EXPECT_EQ(test::Lines(sides), expected);
  }
}

TEST_F(CursorReaders, WindowsLoadsEachSizeWithItsHotSpot) {
  if (std::string(NEMIVAR_LOAD_CURSOR_PROBE).empty() || RunCommand("command -v wine").empty())
    GTEST_SKIP() << "needs MinGW and Wine";
  // One run for all files: PATH WIDTH HEIGHT for each size of each file.
  std::string command = ShellQuote(NEMIVAR_WINE_RUN) + " " + ShellQuote(NEMIVAR_LOAD_CURSOR_PROBE);
  std::map<std::string, std::vector<std::set<Seen>>> asked;  // Windows path: per request, the images of that size
  std::vector<std::string> order;
  for (const auto& [path, stored] : files_) {
    const std::string windows_path = "Z:" + std::regex_replace(path.string(), std::regex("/"), "\\");
    std::map<std::pair<unsigned, unsigned>, std::set<Seen>> sizes;
    for (const Seen& s : stored) sizes[{s.width, s.height}].insert(s);
    for (const auto& [size, images] : sizes) {
      command += " " + ShellQuote(windows_path) + " " + std::to_string(size.first) + " " + std::to_string(size.second);
      asked[windows_path].push_back(images);
      order.push_back(windows_path);
    }
  }
  const std::vector<std::string> lines = test::Lines(RunCommand(command + " 2>/dev/null"));
  ASSERT_EQ(lines.size(), order.size()) << RunCommand(command + " 2>&1");
  std::map<std::string, std::size_t> next;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& path = order[i];
    SCOPED_TRACE(path);
    ASSERT_EQ(lines[i].compare(0, path.size(), path), 0) << lines[i];
    std::istringstream fields(lines[i].substr(path.size()));
    Seen loaded;
    ASSERT_TRUE(fields >> loaded.width >> loaded.height >> loaded.x >> loaded.y) << lines[i];
    const std::set<Seen>& images = asked[path][next[path]++];
    EXPECT_TRUE(images.contains(loaded)) << loaded << " is none of the file's images of that size";
  }
}

}  // namespace
}  // namespace nemivar
