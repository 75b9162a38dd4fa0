// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The icon group as stored and its exports, against real peers: the group
// as an icon file and as a cursor file byte for byte as icoutils' wrestool
// makes them from the same group, for every group of every file in Wine's
// DLL folders and of the fixtures; the PNG of each image decoding to the
// pixels and alpha that ImageMagick reads from the same image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resource/group_export.h"
#include "resource/icon_extract.h"
#include "resource/icon_group.h"
#include "resource/icon_png.h"
#include "resource/png_image.h"
#include "resource/resource_file.h"
#include "tests/portable_extract/group_dump.h"
#include "tests/portable_extract/test_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wrestool.h"

namespace nemivar::resource {
namespace {

using test::FixtureDir;
using test::ReadWholeFile;

using test::RunCommand;

std::vector<std::byte> BytesOf(const std::string& text) {
  std::vector<std::byte> bytes(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
  return bytes;
}

std::string NameText(const ResourceName& name) {
  if (name.id) return std::to_string(*name.id);
  std::string text;
  for (char16_t c : name.name) text.push_back(static_cast<char>(c));
  return text;
}

// wrestool's file ends in bytes it never fills (test::WrestoolSlack);
// everything before them is ours byte for byte.
void ExpectWrestoolsFile(const std::vector<std::byte>& ours, const std::vector<std::byte>& wrestools,
                         std::size_t tail) {
  ASSERT_EQ(wrestools.size(), ours.size() + tail);
  EXPECT_TRUE(std::equal(ours.begin(), ours.end(), wrestools.begin()));
}

struct Compared {
  int groups = 0;
  int files = 0;
};

// Every group of `kind` in the file, exported and compared with wrestool's.
void CompareWithWrestool(const std::filesystem::path& path, GroupKind kind, Compared& compared) {
  const int type = kind == GroupKind::Icon ? 14 : 12;
  const auto listed = test::WrestoolGroups(path.string(), type);
  auto file = ResourceFile::OpenPath(path);
  ASSERT_TRUE(file) << file.error().reason;
  const auto count = file->GroupCount(kind);
  ASSERT_EQ(count ? *count : 0u, listed.size());
  if (listed.empty()) return;
  ++compared.files;
  for (std::uint32_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE("group " + listed[i].first);
    const auto group = ReadIconGroup(*file, kind, i);
    ASSERT_TRUE(group) << group.error().reason;
    EXPECT_EQ(NameText(group->name), listed[i].first);
    const std::string language = listed[i].second.empty() ? "" : " --language=" + listed[i].second;
    const std::string expected = RunCommand("wrestool -x --type=" + std::to_string(type) + " --name='" +
                                            listed[i].first + "'" + language + " '" + path.string() + "' 2>/dev/null");
    ASSERT_FALSE(expected.empty());
    std::vector<std::byte> ours;
    if (kind == GroupKind::Icon) {
      ours = IconFileOfGroup(*group);
    } else {
      auto cursor = CursorFileOfGroup(*group);
      ASSERT_TRUE(cursor) << cursor.error().reason;
      ours = std::move(cursor).value();
    }
    ASSERT_TRUE(file->Group(kind, i));
    for (const StoredImage& image : group->images) ASSERT_TRUE(file->Image(kind, image.entry.id));
    const std::vector<std::byte> wrestools = BytesOf(expected);
    if (kind == GroupKind::Icon) {
      ExpectWrestoolsFile(ours, wrestools, test::WrestoolSlack(*file, kind, i, *group));
    } else {
      EXPECT_EQ(wrestools.size(), ours.size() + test::WrestoolSlack(*file, kind, i, *group));
      EXPECT_TRUE(test::SameCursorFileButEntrySizes(ours, wrestools));
    }
    ++compared.groups;
  }
}

using test::HaveWrestool;

TEST(GroupExport, EveryGroupOfWinesDllsIsWhatWrestoolWrites) {
  if (!HaveWrestool()) GTEST_SKIP() << "needs icoutils";
  Compared icons, cursors;
  for (const std::filesystem::path& folder :
       {test::kWineSystemFolder, std::filesystem::path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")}) {
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      CompareWithWrestool(entry.path(), GroupKind::Icon, icons);
      CompareWithWrestool(entry.path(), GroupKind::Cursor, cursors);
    }
  }
  RecordProperty("icon_files", icons.files);
  RecordProperty("icon_groups", icons.groups);
  RecordProperty("cursor_files", cursors.files);
  RecordProperty("cursor_groups", cursors.groups);
  EXPECT_GT(icons.files, 10);
  EXPECT_GT(icons.groups, 400);
  EXPECT_GT(cursors.groups, 20);
}

TEST(GroupExport, TheFixturesGroupsAreWhatWrestoolWrites) {
  if (!HaveWrestool()) GTEST_SKIP() << "needs icoutils";
  Compared compared;
  CompareWithWrestool(FixtureDir() / "nemivar-fixture.dll", GroupKind::Icon, compared);
  CompareWithWrestool(FixtureDir() / "nemivar-fixture-ne.exe", GroupKind::Icon, compared);
  CompareWithWrestool(FixtureDir() / "nemivar-fixture-ne-small.exe", GroupKind::Icon, compared);
  EXPECT_EQ(compared.files, 3);
  EXPECT_GT(compared.groups, 20);
}

// The NE fixture's groups are the icon files the generator built them from,
// the images without their alignment padding.
TEST(GroupExport, TheNeFixturesGroupsAreItsIconFiles) {
  auto file = ResourceFile::OpenPath(FixtureDir() / "nemivar-fixture-ne.exe");
  ASSERT_TRUE(file);
  const char* files[] = {"g_mono.ico", "g_bpp4.ico", "g_multi.ico"};  // the generator's group order
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    const auto group = ReadIconGroup(*file, GroupKind::Icon, i);
    ASSERT_TRUE(group) << group.error().reason;
    EXPECT_TRUE(IconFileOfGroup(*group) == ReadWholeFile(FixtureDir() / files[i]));
  }
}

// An icon file is its own group: exported again, it is the same file.
TEST(GroupExport, AnIconFileIsItsOwnGroup) {
  for (const char* name : {"g_multi.ico", "g_png256.ico", "g_mono.ico", "g_bpp32.ico"}) {
    SCOPED_TRACE(name);
    auto file = ResourceFile::OpenPath(FixtureDir() / name);
    ASSERT_TRUE(file);
    const auto group = ReadIconGroup(*file, GroupKind::Icon, 0);
    ASSERT_TRUE(group) << group.error().reason;
    EXPECT_TRUE(IconFileOfGroup(*group) == ReadWholeFile(FixtureDir() / name));
    EXPECT_FALSE(ReadIconGroup(*file, GroupKind::Icon, 1));
  }
}

// A cursor file is its own cursor group: Wine's cursors exported, read back
// and exported again are the same file.
TEST(GroupExport, ACursorFileIsItsOwnGroup) {
  test::ScratchFolder scratch("cursor");
  auto dll = ResourceFile::OpenPath(test::kWineSystemFolder / "user32.dll");
  ASSERT_TRUE(dll);
  const auto count = dll->GroupCount(GroupKind::Cursor);
  ASSERT_TRUE(count);
  ASSERT_GT(*count, 5u);
  for (std::uint32_t i = 0; i < *count; ++i) {
    SCOPED_TRACE("cursor group " + std::to_string(i));
    const auto group = ReadIconGroup(*dll, GroupKind::Cursor, i);
    ASSERT_TRUE(group) << group.error().reason;
    const auto cur = CursorFileOfGroup(*group);
    ASSERT_TRUE(cur);
    const std::filesystem::path path = scratch.path() / "c.cur";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(cur->data()), static_cast<std::streamsize>(cur->size()));
    auto file = ResourceFile::OpenPath(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind(), FileKind::CursorFile);
    const auto again = ReadIconGroup(*file, GroupKind::Cursor, 0);
    ASSERT_TRUE(again) << again.error().reason;
    ASSERT_EQ(again->images.size(), group->images.size());
    for (std::size_t k = 0; k < group->images.size(); ++k) {
      EXPECT_EQ(again->images[k].bytes, group->images[k].bytes) << k;
    }
    const auto cur_again = CursorFileOfGroup(*again);
    ASSERT_TRUE(cur_again);
    EXPECT_TRUE(*cur_again == *cur);
  }
}

TEST(GroupExport, ReadingAGroupSaysWhyItFails) {
  auto file = ResourceFile::OpenPath(FixtureDir() / "nemivar-fixture.dll");
  ASSERT_TRUE(file);
  const auto past = ReadIconGroup(*file, GroupKind::Icon, 1000);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().reason, "icon group 1000: the file has " + std::to_string(*file->GroupCount(GroupKind::Icon)));
  const auto cursors = ReadIconGroup(*file, GroupKind::Cursor, 0);
  ASSERT_FALSE(cursors);
  EXPECT_EQ(cursors.error().reason, "pe: no cursor groups");
}

// The pixels ImageMagick reads for image k of an icon file.
std::vector<std::uint8_t> MagickPixels(const std::filesystem::path& ico, std::size_t k) {
  const std::string out =
      RunCommand("convert '" + ico.string() + "[" + std::to_string(k) + "]' -depth 8 rgba:- 2>/dev/null");
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

// Our PNG of the image, decoded again with libpng, as RGBA bytes.
std::vector<std::uint8_t> PngPixelsOf(const RgbaImage& image) {
  const auto png = EncodePng(image);
  EXPECT_TRUE(png);
  if (!png) return {};
  const auto decoded = DecodePng(*png);
  EXPECT_TRUE(decoded);
  if (!decoded) return {};
  EXPECT_EQ(decoded->width, image.width);
  EXPECT_EQ(decoded->height, image.height);
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t p : decoded->pixels) {
    rgba.push_back(static_cast<std::uint8_t>(p >> 16));
    rgba.push_back(static_cast<std::uint8_t>(p >> 8));
    rgba.push_back(static_cast<std::uint8_t>(p));
    rgba.push_back(static_cast<std::uint8_t>(p >> 24));
  }
  return rgba;
}

TEST(PngExport, EveryImageHasThePixelsImageMagickReads) {
  if (RunCommand("command -v convert").empty()) GTEST_SKIP() << "needs ImageMagick";
  test::ScratchFolder scratch("png");
  struct Case {
    const char* label;
    const char* group;  // an icon file of the fixture DLL's groups
  };
  const Case cases[] = {
      {"1 bpp black and white", "g_mono.ico"},
      {"1 bpp with a colour table", "g_bpp1.ico"},
      {"4 bpp", "g_bpp4.ico"},
      {"8 bpp", "g_bpp8.ico"},
      {"24 bpp", "g_bpp24.ico"},
      {"32 bpp without alpha", "g_bpp32.ico"},
      {"32 bpp with alpha and an AND mask", "g_alpha_mask.ico"},
      {"32 bpp with alpha, no AND mask", "g_alpha_only.ico"},
      {"PNG with alpha", "g_png32_rgba.ico"},
      {"PNG without alpha", "g_png24_rgb.ico"},
      {"PNG of 256 pixels", "g_png256.ico"},
      {"several sizes and depths", "g_multi.ico"},
  };
  auto dll = ResourceFile::OpenPath(FixtureDir() / "nemivar-fixture.dll");
  ASSERT_TRUE(dll);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same group from the DLL and from its icon file.
    auto file = ResourceFile::OpenPath(FixtureDir() / c.group);
    ASSERT_TRUE(file);
    const auto group = ReadIconGroup(*file, GroupKind::Icon, 0);
    ASSERT_TRUE(group) << group.error().reason;
    const std::filesystem::path ico = scratch.path() / c.group;
    {
      const std::vector<std::byte> bytes = IconFileOfGroup(*group);
      std::ofstream(ico, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    }
    for (std::size_t k = 0; k < group->images.size(); ++k) {
      SCOPED_TRACE("image " + std::to_string(k));
      const auto image = DecodeStoredImage(*group, k);
      ASSERT_TRUE(image) << image.error().reason;
      const std::vector<std::uint8_t> ours = PngPixelsOf(*image);
      const std::vector<std::uint8_t> magick = MagickPixels(ico, k);
      ASSERT_EQ(ours.size(), magick.size());
      std::size_t colour_differs = 0, alpha_differs = 0;
      bool magick_alpha_all_0 = true;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        if (i % 4 == 3) {
          alpha_differs += ours[i] != magick[i] ? 1 : 0;
          magick_alpha_all_0 = magick_alpha_all_0 && magick[i] == 0;
        } else {
          colour_differs += ours[i] != magick[i] ? 1 : 0;
        }
      }
      EXPECT_EQ(colour_differs, 0u);
      const auto shape = ShapeOfStoredImage(*group, k);
      ASSERT_TRUE(shape);
      if (shape->bits == 32 && magick_alpha_all_0) {
        // A 32 bpp DIB whose alpha bytes are all 0 has no alpha: ImageMagick
        // takes the 0s and makes it invisible; we take the AND mask, as the
        // platform draws it.
        const auto icon = DecodeIcon(*file, 0);
        ASSERT_TRUE(icon);
        if (image->width == 32 && image->height == 32 && group->images.size() == 1) {
          for (std::size_t p = 0; p < icon->mask.size(); ++p) {
            ASSERT_EQ(ours[4 * p + 3], icon->mask[p] ? 0 : 255) << p;
          }
        }
        EXPECT_NE(std::count(ours.begin(), ours.end(), std::uint8_t{255}), 0);
      } else {
        EXPECT_EQ(alpha_differs, 0u);
      }
    }
  }
}

// A group of images that are only their headers: a BITMAPINFOHEADER of
// the given side and depth, or a PNG's signature and the head of its IHDR
// (sides, 8 bits, RGBA).
struct Shape {
  int side;
  int bits;  // 0: a PNG
};
IconGroup GroupOfShapes(std::initializer_list<Shape> shapes) {
  IconGroup group;
  for (const Shape& shape : shapes) {
    StoredImage image;
    const auto put32 = [&](std::uint32_t v, bool big_endian) {
      for (int k = 0; k < 4; ++k) {
        const int byte = big_endian ? 3 - k : k;
        image.bytes.push_back(static_cast<std::byte>((v >> (8 * byte)) & 0xFF));
      }
    };
    if (shape.bits == 0) {
      constexpr unsigned char kHead[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
      for (const unsigned char c : kHead) image.bytes.push_back(static_cast<std::byte>(c));
      put32(static_cast<std::uint32_t>(shape.side), true);
      put32(static_cast<std::uint32_t>(shape.side), true);
      image.bytes.push_back(std::byte{8});  // bit depth
      image.bytes.push_back(std::byte{6});  // colour type: RGBA
    } else {
      put32(40, false);                                        // header size
      put32(static_cast<std::uint32_t>(shape.side), false);    // width
      put32(static_cast<std::uint32_t>(2 * shape.side), false);  // height: colour and mask rows
      image.bytes.push_back(std::byte{1});                     // planes
      image.bytes.push_back(std::byte{0});
      image.bytes.push_back(static_cast<std::byte>(shape.bits));  // bit count
      image.bytes.push_back(std::byte{0});
      image.bytes.resize(40);                                  // BI_RGB, the rest 0
    }
    group.images.push_back(std::move(image));
  }
  return group;
}

TEST(PngExport, LargestIsTheLargestSideThenTheDeepestColour) {
  struct Case {
    const char* label;
    IconGroup group;
    std::size_t largest;
  };
  const Case cases[] = {
      {"the largest side", GroupOfShapes({{16, 32}, {48, 8}, {32, 32}}), 1},
      {"then the deepest colour", GroupOfShapes({{16, 32}, {48, 8}, {48, 32}, {32, 32}}), 2},
      {"the first of equals", GroupOfShapes({{48, 32}, {48, 32}}), 0},
      {"a PNG of 256 pixels", GroupOfShapes({{48, 32}, {256, 0}, {32, 32}}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(LargestImage(c.group).value(), c.largest) << c.label;
}

TEST(PngExport, ASizeTakesTheExactImageElseTheSmallestLargerOne) {
  struct Case {
    const char* label;
    int side;
    std::optional<std::size_t> index;
    bool exact;
  };
  const IconGroup group = GroupOfShapes({{16, 4}, {32, 4}, {32, 32}, {48, 8}, {64, 32}, {48, 32}});
  const Case cases[] = {
      {"exact: the deepest of that size", 32, 2, true},
      {"exact, one of its size", 16, 0, true},
      {"between sizes: the smallest larger, deepest", 40, 5, false},
      {"below every size", 8, 0, false},
      {"above every size", 65, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto choice = ChooseImageOfSize(group, c.side);
    ASSERT_EQ(choice.has_value(), c.index.has_value());
    if (!choice) continue;
    EXPECT_EQ(choice->index, *c.index);
    EXPECT_EQ(choice->exact, c.exact);
  }
}

TEST(PngExport, AGivenSizeIsExactOrTheNextLargerScaledDownByArea) {
  auto file = ResourceFile::OpenPath(FixtureDir() / "g_png256.ico");
  ASSERT_TRUE(file);
  const auto group = ReadIconGroup(*file, GroupKind::Icon, 0);
  ASSERT_TRUE(group);
  const auto full = DecodeStoredImage(*group, 0);
  ASSERT_TRUE(full);
  ASSERT_EQ(full->width, 256);
  const auto at = [&](int side) { return IconImage(*group, {PngRequest::Kind::Side, side}); };
  const auto exact = at(256);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->second.rgba, full->rgba);
  const auto scaled = at(128);
  ASSERT_TRUE(scaled);
  const RgbaImage* half = &scaled->second;
  ASSERT_EQ(half->width, 128);
  // Each pixel is the mean of its 2 x 2 source pixels, weighted by alpha.
  for (int y = 0; y < 128; y += 17) {
    for (int x = 0; x < 128; x += 13) {
      double alpha = 0, red = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const std::uint8_t* p = full->rgba.data() + ((2 * y + dy) * 256 + 2 * x + dx) * 4;
          alpha += p[3];
          red += p[0] * p[3];
        }
      }
      const std::uint8_t* q = half->rgba.data() + (y * 128 + x) * 4;
      EXPECT_NEAR(q[3], alpha / 4, 0.51) << x << "," << y;
      if (alpha > 0) {
        EXPECT_NEAR(q[0], red / alpha, 0.51) << x << "," << y;
      }
    }
  }
  const auto too_large = at(257);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().reason, "no image of 257x257 or larger");
}

// Scaling a 3 x 1 row to 2 x 1: each destination pixel covers one and a
// half source pixels; a transparent source pixel gives no colour.
TEST(PngExport, AreaAveragingWeighsByCoverAndAlpha) {
  RgbaImage row{3, 1, {200, 0, 0, 255, /**/ 0, 0, 0, 0, /**/ 0, 100, 0, 255}};
  const RgbaImage scaled = ScaleDown(row, 2, 1);
  // Pixel 0: 1 of source 0, 1/2 of source 1 (transparent): red 200, alpha 255 * 2/3.
  EXPECT_EQ(scaled.rgba, (std::vector<std::uint8_t>{200, 0, 0, 170, 0, 100, 0, 170}));
}

// Area averaging as it is defined, pixel by pixel: the mean of the source
// area under each destination pixel, in premultiplied alpha.
RgbaImage AreaAverage(const RgbaImage& image, int width, int height) {
  RgbaImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4)};
  const std::int64_t sw = image.width, sh = image.height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum[4] = {0, 0, 0, 0}, total = 0;
      for (std::int64_t sy = y * sh / height; sy * height < (y + 1) * sh; ++sy) {
        const std::int64_t wy = std::min((y + 1) * sh, (sy + 1) * height) - std::max(y * sh, sy * height);
        for (std::int64_t sx = x * sw / width; sx * width < (x + 1) * sw; ++sx) {
          const std::int64_t wx = std::min((x + 1) * sw, (sx + 1) * width) - std::max(x * sw, sx * width);
          const std::uint8_t* p = image.rgba.data() + static_cast<std::size_t>(sy * sw + sx) * 4;
          for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(wx * wy) * p[c] * p[3];
          sum[3] += static_cast<double>(wx * wy) * p[3];
          total += static_cast<double>(wx * wy);
        }
      }
      std::uint8_t* q = out.rgba.data() + static_cast<std::size_t>(y * width + x) * 4;
      q[3] = static_cast<std::uint8_t>(sum[3] / total + 0.5);
      for (int c = 0; c < 3; ++c) {
        q[c] = sum[3] > 0 ? static_cast<std::uint8_t>(std::min(255.0, sum[c] / sum[3] + 0.5)) : 0;
      }
    }
  }
  return out;
}

// The scaling's bytes are the exports' (and the Windows build's): on images
// of random pixels, with transparent and opaque ones among them, at sides
// that divide and sides that do not, they are the definition's to the bit.
TEST(PngExport, AreaAveragingIsTheMeanOfTheAreaToTheBit) {
  std::mt19937 random(7);
  const std::pair<int, int> sizes[][2] = {
      {{256, 256}, {128, 128}}, {{256, 256}, {32, 32}}, {{48, 48}, {32, 32}}, {{7, 5}, {3, 2}},
      {{300, 17}, {41, 5}},     {{64, 64}, {64, 63}},   {{5, 5}, {1, 1}},     {{255, 1}, {2, 1}},
  };
  for (const auto& [from, to] : sizes) {
    SCOPED_TRACE(std::to_string(from.first) + " x " + std::to_string(from.second) + " to " +
                 std::to_string(to.first) + " x " + std::to_string(to.second));
    RgbaImage image{from.first, from.second,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(from.first * from.second) * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(random());
    // A third of the pixels transparent, a third opaque.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
      const auto kind = random() % 3;
      if (kind != 2) image.rgba[i] = kind == 0 ? 0 : 255;
    }
    EXPECT_EQ(ScaleDown(image, to.first, to.second).rgba, AreaAverage(image, to.first, to.second).rgba);
  }
}

// The Windows build (the Win32 byte source, PNG images through WIC) reads
// the same groups, makes the same files and decodes the same pixels.
TEST(GroupExport, TheWindowsBuildGivesTheSameGroupsFilesAndPixels) {
  const std::string dump = NEMIVAR_WINDOWS_GROUP_DUMP;
  if (dump.empty() || !std::filesystem::exists(dump)) GTEST_SKIP() << "build the Windows preset first";
  const std::vector<std::filesystem::path> files = {
      test::kWineSystemFolder / "shell32.dll", test::kWineSystemFolder / "user32.dll",
      test::kWineSystemFolder / "comctl32.dll", FixtureDir() / "nemivar-fixture.dll",
      FixtureDir() / "nemivar-fixture-ne.exe", FixtureDir() / "g_png256.ico", FixtureDir() / "g_multi.ico",
      FixtureDir() / "p_png_palette_alpha.ico", FixtureDir() / "p_png_grey_alpha.ico",
      FixtureDir() / "p_png_rgb16.ico", FixtureDir() / "p_png_rgb16_then_good.ico",
      FixtureDir() / "p_png_bad_crc.ico", FixtureDir() / "p_png_bad_adler.ico",
      FixtureDir() / "p_png_huge_then_good.ico"};
  test::ScratchFolder scratch("group-dump");
  const std::filesystem::path theirs_path = scratch.path() / "windows.txt";
  std::string command = "'" + std::string(NEMIVAR_WINE_RUN) + "' '" + dump + "' --out '" + theirs_path.string() + "'";
  std::ostringstream ours;
  for (const auto& path : files) {
    command += " '" + path.string() + "'";
    ours << "file " << path.string() << '\n';
    auto file = ResourceFile::OpenPath(path);
    ASSERT_TRUE(file) << path;
    test::DumpGroups(*file, ours);
  }
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
  std::ifstream in(theirs_path, std::ios::binary);
  const std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream a(ours.str()), b(theirs);
  std::string line_a, line_b;
  int line = 0, images = 0;
  while (std::getline(a, line_a)) {
    ++line;
    ASSERT_TRUE(std::getline(b, line_b)) << "the Windows dump ends at line " << line;
    EXPECT_EQ(line_b, line_a) << "line " << line;
    const std::size_t png = line_a.find(", png ");
    images += png != std::string::npos && std::isdigit(static_cast<unsigned char>(line_a[png + 6])) ? 1 : 0;
  }
  EXPECT_FALSE(std::getline(b, line_b)) << "the Windows dump goes on: " << line_b;
  EXPECT_GT(images, 1000) << "images decoded and written as PNG";
}

}  // namespace
}  // namespace nemivar::resource
