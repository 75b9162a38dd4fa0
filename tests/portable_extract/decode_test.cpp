// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Decoding of each image kind against the patterns the fixture icons were
// written with, the choice of image for 32 x 32, and the stepping of the
// scaler.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "resource/icon_directory.h"
#include "resource/icon_scale.h"
#include "tests/fixtures/fixture_pattern.h"
#include "tests/portable_extract/test_files.h"

namespace nemivar::portable {
namespace {

using namespace nemivar::fixture;
using resource::AxisStep;
using resource::ChooseImageFor32;
using resource::IconDirEntry;
using resource::PlanAxis;
using test::ExpectWellFormed;
using test::FixtureDir;
using test::ReadWholeFile;

// What a 5-bit and a 6-bit channel become at 8 bits (as the real calls give
// them under Wine: 31 -> 255, 16 -> 132; 63 -> 255, 32 -> 130).
constexpr std::uint8_t kFrom5Bits[32] = {0,   8,   16,  24,  33,  41,  49,  57,  66,  74,  82,
                                         90,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                                         181, 189, 198, 206, 214, 222, 231, 239, 247, 255};
// Both tables repeat a channel's top bits in the freed low bits: a 6-bit v becomes (v << 2) | (v
// >> 4), a 5-bit v becomes (v << 3) | (v >> 2). So 48 gives 192 | 3 = 195 here, and 4 gives 32 | 1
// = 33 in the table above. Rounding v * 255 / 31 would differ in places: 3 would give 25, not 24.
constexpr std::uint8_t kFrom6Bits[64] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,
                                         52,  56,  60,  65,  69,  73,  77,  81,  85,  89,  93,  97,  101,
                                         105, 109, 113, 117, 121, 125, 130, 134, 138, 142, 146, 150, 154,
                                         158, 162, 166, 170, 174, 178, 182, 186, 190, 195, 199, 203, 207,
                                         211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};
// The argument indexes the table unchecked, so it must be below 32; the cases below pass an 8-bit
// channel shifted right by 3. Widen6 needs a value below 64 in the same way, hence a shift by 2.
std::uint32_t Widen5(std::uint32_t v) { return kFrom5Bits[v]; }
std::uint32_t Widen6(std::uint32_t v) { return kFrom6Bits[v]; }
// Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7, which leaves the alpha byte 0.
// Nothing is masked, so an argument above 255 would spill into the next channel.
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return b | (g << 8) | (r << 16); }
std::uint32_t Red(std::uint32_t c) { return (c >> 16) & 0xFF; }
std::uint32_t Green(std::uint32_t c) { return (c >> 8) & 0xFF; }
std::uint32_t Blue(std::uint32_t c) { return c & 0xFF; }

// One fixture file with the pixels expected from it, given as functions of the position so that
// the test needs no stored reference image.
struct DecodeCase {
  const char* label;
  const char* file;
  // The top byte counts too: the test compares all 32 bits, so a kind that keeps no alpha must
  // give 0 there.
  std::function<std::uint32_t(int, int)> colour;  // the 32 bpp value at (x, y)
  std::function<bool(int, int)> mask;             // 1 = transparent
};

const auto kPatternMask = [](int x, int y) { return PatternMask(x, y); };
const auto kOpaque = [](int, int) { return false; };
// Anything short of full opacity counts as transparent in a mask made from alpha: 254 already
// gives 1, and 255 alone gives 0.
const auto kAlphaMask = [](int x, int y) { return PatternAlpha(x, y) != 255; };
// Builds the colour function for an image with that many colours. The count is captured by value
// because the returned function is stored in kDecodeCases and called long after this call has
// ended.
const auto kPalette = [](unsigned colours) {
  return [colours](int x, int y) { return PatternPalette(PatternIndex(x, y, colours)); };
};

const DecodeCase kDecodeCases[] = {
    {"1 bpp with a colour table that is not black, white", "g_bpp1.ico", kPalette(2), kPatternMask},
    {"1 bpp white, black: a colour icon", "g_white_black.ico",
     [](int x, int y) { return PatternIndex(x, y, 2) == 0 ? 0xFFFFFFu : 0u; }, kPatternMask},
    {"4 bpp", "g_bpp4.ico", kPalette(16), kPatternMask},
    {"4 bpp, core header with 3-byte colour table", "g_core4.ico", kPalette(16), kPatternMask},
    {"8 bpp with 100 colours used", "g_bpp8.ico", kPalette(100), kPatternMask},
    {"16 bpp 5-5-5, channels widened", "g_bpp16.ico",
     [](int x, int y) {
       const std::uint32_t c = PatternRgb(x, y);
       // The pattern's 8-bit channels lose their low three bits in the file, so the expected value
       // takes the same loss before it is widened: 200 >> 3 = 25, which comes back as 206.
       return Rgb(Widen5(Red(c) >> 3), Widen5(Green(c) >> 3), Widen5(Blue(c) >> 3));
     },
     kPatternMask},
    {"16 bpp 5-6-5 bit fields: no mask taken", "g_bpp16_565.ico",
     [](int x, int y) {
       const std::uint32_t c = PatternRgb(x, y);
       // Green alone has six bits here, so it loses two bits instead of three: 200 >> 2 = 50 comes
       // back as 203, where the 5-5-5 case expects 206.
       return Rgb(Widen5(Red(c) >> 3), Widen6(Green(c) >> 2), Widen5(Blue(c) >> 3));
     },
     kOpaque},
    {"24 bpp, alpha byte 0", "g_bpp24.ico", [](int x, int y) { return PatternRgb(x, y); }, kPatternMask},
    {"32 bpp without alpha", "g_bpp32.ico", [](int x, int y) { return PatternRgb(x, y); }, kPatternMask},
    {"32 bpp alpha with an AND mask: the AND mask", "g_alpha_mask.ico",
     [](int x, int y) { return PatternRgb(x, y) | PatternAlpha(x, y) << 24; }, kPatternMask},
    {"32 bpp alpha without an AND mask: mask from alpha", "g_alpha_only.ico",
     [](int x, int y) { return PatternRgb(x, y) | PatternAlpha(x, y) << 24; }, kAlphaMask},
    {"32 bpp bit fields with alpha: alpha kept, no mask", "g_bpp32_fields.ico",
     [](int x, int y) { return PatternRgb(x, y) | PatternAlpha(x, y) << 24; }, kOpaque},
    {"RGBA PNG", "g_png32_rgba.ico", [](int x, int y) { return PatternRgb(x, y) | PatternAlpha(x, y) << 24; },
     kAlphaMask},
    {"RGB PNG: red and blue swapped, alpha 0", "p_png_rgb32.ico",
     [](int x, int y) {
       const std::uint32_t c = PatternRgb(x, y);
       // Passing blue first puts it in the red position: 0x112233 is expected as 0x332211. Rgb
       // leaves the alpha byte 0.
       return Rgb(Blue(c), Green(c), Red(c));
     },
     kOpaque},
    {"palette PNG: expanded, swapped like RGB", "p_png_palette.ico",
     [](int x, int y) {
       const std::uint32_t c = PatternPalette(PatternIndex(x, y, 16));
       return Rgb(Blue(c), Green(c), Red(c));
     },
     kOpaque},
    {"palette PNG with transparency: RGBA", "p_png_palette_alpha.ico",
     [](int x, int y) {
       const unsigned i = PatternIndex(x, y, 16);
       // Alpha grows with the palette index in steps of 17, so the 16 indices span 0 to 255. Index
       // 15 gives 15 * 17 = 255 and is the one opaque colour, which is what the mask function
       // after this one tests.
       return PatternPalette(i) | (i * 17) << 24;
     },
     [](int x, int y) { return PatternIndex(x, y, 16) * 17 != 255; }},
    {"grey PNG with alpha", "p_png_grey_alpha.ico",
     [](int x, int y) {
       // The pattern's green channel serves as the grey level, and the decoder is expected to
       // repeat it in all three channels.
       const std::uint32_t g = Green(PatternRgb(x, y));
       return Rgb(g, g, g) | PatternAlpha(x, y) << 24;
     },
     kAlphaMask},
    {"4 bpp with 3 colours used", "p_used3.ico", kPalette(3), kPatternMask},
};

// Decodes each fixture and compares all 1024 pixels and mask entries with the case's functions. A
// failed ASSERT ends the whole test, so the cases after it do not run; a wrong pixel is counted
// and the loop goes on.
TEST(Decode, EachImageKindGivesItsPixels) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::byte> file = ReadWholeFile(FixtureDir() / c.file);
    // Checked before decoding so that a fixture that could not be read is reported by its name and
    // not as a decoding failure.
    ASSERT_FALSE(file.empty()) << c.file;
    const auto icon = ExtractIcon(file, 0);
    ASSERT_TRUE(icon);
    ExpectWellFormed(*icon);
    // A monochrome icon has a different mask layout, with a second block of 32 rows, so the
    // comparison below holds for colour icons alone.
    ASSERT_FALSE(icon->monochrome);
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Both arrays are stored row by row, 32 entries to a row: (2, 1) is entry 34.
        const std::size_t at = static_cast<std::size_t>(y) * 32 + x;
        if (icon->colour[at] != c.colour(x, y) || icon->mask[at] != (c.mask(x, y) ? 1 : 0)) {
          // Details are printed for the first three wrong pixels; the count still runs on, so the
          // check after the loops shows how many of the 1024 differ.
          if (++wrong < 4) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << icon->colour[at] << " mask "
                          << int{icon->mask[at]} << ", expected " << c.colour(x, y) << " mask " << c.mask(x, y);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Whether the icon is drawn by alpha is decided on the source image, before
// it is scaled (as under Wine): the 256 x 256 PNG shrinks to pixels whose
// alpha bytes are all 0 and still has alpha.
TEST(Decode, HasAlphaComesFromTheSourceImage) {
  struct Case {
    const char* file;
    bool has_alpha;
  };
  const Case cases[] = {
      {"g_bpp24.ico", false},        {"g_bpp32.ico", false},          {"g_alpha_mask.ico", true},
      {"g_alpha_only.ico", true},    {"g_bpp32_fields.ico", true},    {"g_s48.ico", true},
      {"g_png32_rgba.ico", true},    {"g_png256.ico", true},          {"g_png24_rgb.ico", false},
      {"p_png_rgb32.ico", false},    {"p_png_palette.ico", false},    {"p_png_palette_alpha.ico", true},
      {"p_png_grey_alpha.ico", true}, {"g_bpp8.ico", false},          {"g_mono.ico", false},
  };
  for (const Case& c : cases) {
    const auto icon = ExtractIcon(ReadWholeFile(FixtureDir() / c.file), 0);
    ASSERT_TRUE(icon) << c.file;
    EXPECT_EQ(icon->has_alpha, c.has_alpha) << c.file;
  }
  const auto shrunk = ExtractIcon(ReadWholeFile(FixtureDir() / "g_png256.ico"), 0);
  ASSERT_TRUE(shrunk);
  // This guards the g_png256.ico row above. If some alpha survived the scaling, a decoder that
  // looked at the scaled pixels would also report alpha, and that row would no longer tell the two
  // apart.
  EXPECT_TRUE(std::all_of(shrunk->colour.begin(), shrunk->colour.end(), [](std::uint32_t p) { return p >> 24 == 0; }))
      << "the shrunk image is meant to have no alpha left";
}

// The mask of a monochrome icon holds 64 rows of 32: the AND mask in rows 0 to 31 and the XOR
// image in rows 32 to 63. Pixel (0, 0) is therefore checked at entries 0 and 1024.
TEST(Decode, MonochromeKeepsAndAboveXor) {
  const auto icon = ExtractIcon(ReadWholeFile(FixtureDir() / "g_mono.ico"), 0);
  ASSERT_TRUE(icon);
  ExpectWellFormed(*icon);
  ASSERT_TRUE(icon->monochrome);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      EXPECT_EQ(icon->mask[y * 32 + x], PatternMask(x, y) ? 1 : 0) << x << "," << y;
      // With two colours the pattern index is itself the expected XOR bit, so no palette lookup is
      // needed.
      EXPECT_EQ(icon->mask[(y + 32) * 32 + x], PatternIndex(x, y, 2)) << x << "," << y;
    }
  }
}

TEST(Decode, FailuresGiveNoIcon) {
  // 16-bit PNGs, colour rows cut short, and the later bitmap headers are
  // refused (as under Wine); a mask cut short is just no mask.
  for (const char* name : {"p_png_rgb16.ico", "p_colour_short.ico", "p_v4_8.ico", "p_v5_16.ico"}) {
    EXPECT_FALSE(ExtractIcon(ReadWholeFile(FixtureDir() / name), 0)) << name;
  }
  const auto cut_mask = ExtractIcon(ReadWholeFile(FixtureDir() / "p_mask_short.ico"), 0);
  ASSERT_TRUE(cut_mask);
  // With no entry set to 1 the icon is opaque throughout, although its file does hold part of a
  // mask.
  EXPECT_EQ(std::count(cut_mask->mask.begin(), cut_mask->mask.end(), 1), 0);
  // A top-down image gives an icon whose bitmaps stay all 0.
  const auto top_down = ExtractIcon(ReadWholeFile(FixtureDir() / "p_top_down.ico"), 0);
  ASSERT_TRUE(top_down);
  // 1024 is 32 x 32, so the counts here and below require every pixel, alpha byte included, and
  // every mask entry to be 0.
  EXPECT_EQ(std::count(top_down->colour.begin(), top_down->colour.end(), 0u), 1024);
  EXPECT_EQ(std::count(top_down->mask.begin(), top_down->mask.end(), 0), 1024);
}

// Scaled fixture images: the 64 x 64 image ANDs 2 x 2 blocks (colour values
// and mask bits, so an opaque pixel wins); the 16 x 16 one doubles pixels.
TEST(Decode, ScaledImagesCombineOrRepeatPixels) {
  const auto s64 = ExtractIcon(ReadWholeFile(FixtureDir() / "g_s64.ico"), 0);
  const auto s16 = ExtractIcon(ReadWholeFile(FixtureDir() / "g_s16.ico"), 0);
  ASSERT_TRUE(s64);
  ASSERT_TRUE(s16);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // All ones and true are the neutral start values for AND, so the result depends on the four
      // source pixels alone.
      std::uint32_t colour = 0xFFFFFFFFu;
      bool mask = true;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          // Cell (x, y) covers source columns 2x and 2x + 1 and the matching rows; cell 31 reads
          // 62 and 63. The AND works on colour values after the palette lookup, not on indices:
          // 0xFF0000 with 0x00FF00 gives black.
          colour &= PatternPalette(PatternIndex(2 * x + dx, 2 * y + dy, 16));
          mask = mask && PatternMask(2 * x + dx, 2 * y + dy);
        }
      }
      const std::size_t at = static_cast<std::size_t>(y) * 32 + x;
      ASSERT_EQ(s64->colour[at], colour) << x << "," << y;
      ASSERT_EQ(s64->mask[at], mask ? 1 : 0) << x << "," << y;
      // Integer division repeats each source pixel in a 2 x 2 block: columns 0 and 1 read source
      // column 0, and column 31 reads 15.
      ASSERT_EQ(s16->colour[at], PatternPalette(PatternIndex(x / 2, y / 2, 256))) << x << "," << y;
      ASSERT_EQ(s16->mask[at], PatternMask(x / 2, y / 2) ? 1 : 0) << x << "," << y;
    }
  }
}

struct AxisCase {
  const char* label;
  int source;
  int destination;
  // Both ends of a range are inclusive, so {0, 7} means eight source pixels and {1, 1} means one.
  // Cells may be left out; those listed must be below the destination size, as they index the
  // plan.
  std::vector<std::pair<int, AxisStep>> steps;  // destination cell -> its source range
};

TEST(Scale, StepsAlongOneAxis) {
  // The uneven ratios repeat in short cycles. For 20 -> 32, eight cells take five source pixels,
  // used 2, 1, 2, 1 and 2 times. For 48 -> 32, two cells take three pixels: cell 2k covers 3k and
  // 3k + 1, cell 2k + 1 covers 3k + 2, so cell 31 ends on pixel 47.
  const AxisCase cases[] = {
      {"same size copies", 32, 32, {{0, {0, 0}}, {1, {1, 1}}, {31, {31, 31}}}},
      {"16 -> 32 doubles", 16, 32, {{0, {0, 0}}, {1, {0, 0}}, {2, {1, 1}}, {3, {1, 1}}, {31, {15, 15}}}},
      {"20 -> 32", 20, 32,
       {{0, {0, 0}}, {1, {0, 0}}, {2, {1, 1}}, {3, {2, 2}}, {4, {2, 2}}, {5, {3, 3}}, {6, {4, 4}}, {7, {4, 4}}}},
      {"48 -> 32: two, one, two, one", 48, 32,
       {{0, {0, 1}}, {1, {2, 2}}, {2, {3, 4}}, {3, {5, 5}}, {4, {6, 7}}, {31, {47, 47}}}},
      {"64 -> 32 pairs", 64, 32, {{0, {0, 1}}, {1, {2, 3}}, {31, {62, 63}}}},
      {"256 -> 32 eights", 256, 32, {{0, {0, 7}}, {1, {8, 15}}, {31, {248, 255}}}},
      {"1 -> 32 repeats", 1, 32, {{0, {0, 0}}, {31, {0, 0}}}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<AxisStep> plan = PlanAxis(c.source, c.destination);
    // An ASSERT, because the cells below index the plan directly and a short plan would be read
    // past its end.
    ASSERT_EQ(plan.size(), static_cast<std::size_t>(c.destination));
    for (const auto& [cell, want] : c.steps) {
      EXPECT_EQ(plan[cell].first, want.first) << "cell " << cell;
      EXPECT_EQ(plan[cell].last, want.last) << "cell " << cell;
    }
    // Shrinking uses every source pixel exactly once, in order.
    if (c.source > c.destination) {
      // Adjoining ranges alone do not fix where the plan starts or stops. The shrinking cases
      // therefore also list cells 0 and 31, which pin the first and the last source pixel.
      for (std::size_t i = 1; i < plan.size(); ++i) EXPECT_EQ(plan[i].first, plan[i - 1].last + 1);
    }
  }
}

struct ChoiceCase {
  const char* label;
  std::vector<IconDirEntry> entries;  // width, height, colour count, planes, bit count
  // An index into entries, counted from 0 in the order they are listed.
  std::size_t chosen;
};

IconDirEntry Entry(int w, int h, std::uint16_t bits, std::uint8_t colours = 0) {
  IconDirEntry e;
  e.width = w;
  e.height = h;
  e.bit_count = bits;
  e.colour_count = colours;
  return e;
}

// Distance from 32 x 32 is |dx| + |dy|, and depth is compared among entries that share both values
// with the nearest one found first. So 36 x 32 (4 + 0) ties with 34 x 34 (2 + 2), yet the latter's
// 32 bpp does not count. Depth means the distance from 32 bpp: 24 is 8 away and beats 64, which is
// 32 away.
TEST(Choice, NearestSizeThenNearestDepthThenFirst) {
  const ChoiceCase cases[] = {
      {"exact size beats depth", {Entry(16, 16, 32), Entry(32, 32, 4)}, 1},
      {"32 bpp among 32 x 32", {Entry(32, 32, 4), Entry(32, 32, 32), Entry(32, 32, 8)}, 1},
      {"depth nearest 32, not largest", {Entry(32, 32, 24), Entry(32, 32, 64)}, 0},
      {"first listed wins equal depths", {Entry(32, 32, 8), Entry(32, 32, 8)}, 0},
      {"colour count ignored", {Entry(32, 32, 4, 16), Entry(32, 32, 4, 0)}, 0},
      {"48 before 16 at the same depth", {Entry(48, 48, 8), Entry(16, 16, 8)}, 0},
      // 16 x 16 and 48 x 48 are the same |dx|, |dy| away: depth decides.
      {"16 at 8 bpp, 48 at 24 bpp", {Entry(16, 16, 8), Entry(48, 48, 24)}, 1},
      {"48 at 8 bpp, 16 at 24 bpp", {Entry(48, 48, 8), Entry(16, 16, 24)}, 1},
      {"mirrored shapes compete", {Entry(40, 24, 8), Entry(24, 40, 24), Entry(24, 24, 16), Entry(40, 40, 4)}, 1},
      {"equal distance, other |dx|, |dy| excluded", {Entry(36, 32, 8), Entry(34, 34, 32)}, 0},
      {"256 is far", {Entry(256, 256, 32), Entry(16, 16, 4)}, 1},
      {"one entry", {Entry(256, 256, 32)}, 0},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(ChooseImageFor32(c.entries), c.chosen) << c.label;
  }
}

TEST(Choice, FixtureGroupsTakeTheImageWineTakes) {
  // The tie group lists 48 x 48 at 8 bpp, then 16 x 16 at 24 bpp; the icon
  // must be the doubled 16 x 16 image (shifted pattern, 24 bpp).
  const auto tie = ExtractIcon(ReadWholeFile(FixtureDir() / "g_tie.ico"), 0);
  ASSERT_TRUE(tie);
  // The doubled image shows source column 0 in cells 0 and 1 and column 1 in cell 2. With the
  // pattern shifted by 7 these are pattern columns 7 and 8, so checking cells 0 and 2 proves both
  // the shift and the doubling.
  EXPECT_EQ(tie->colour[0], PatternRgb(7, 0));
  EXPECT_EQ(tie->colour[2], PatternRgb(8, 0));
  // The multi-image group takes its 32 x 32 32 bpp image (pattern shift 3).
  const auto multi = ExtractIcon(ReadWholeFile(FixtureDir() / "g_multi.ico"), 0);
  ASSERT_TRUE(multi);
  // The shift applies to the colour pattern but not to alpha: column 5 takes its colour from
  // pattern column 5 + 3 = 8 and its alpha from column 5.
  EXPECT_EQ(multi->colour[5], PatternRgb(8, 0) | PatternAlpha(5, 0) << 24);
}

}  // namespace
}  // namespace nemivar::portable
