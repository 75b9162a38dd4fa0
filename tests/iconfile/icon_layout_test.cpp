// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "iconfile/icon_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/failure.h"
#ifndef _WIN32
#include "tests/support/shell.h"
#endif

#ifndef _WIN32
#include <unistd.h>
#endif

namespace nemivar {
namespace {

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// The range must lie inside the file, as nothing here checks it. That is why the tests assert the
// file's size before they take slices.
std::vector<std::byte> Slice(const std::vector<std::byte>& file, std::size_t offset, std::size_t size) {
  return {file.begin() + static_cast<std::ptrdiff_t>(offset),
          file.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

// A test picture: pixel (x, y), y counted from the top, has colour index
// (x + 2y) mod 16 and is transparent where x > y + 3. Rows are handed over as
// the platform gives them: colour rows bottom row first at Sx bytes, mask rows
// bottom row first at the platform's 16-bit padding.
struct TestImage {
  int width, height;
  std::vector<std::byte> colour, mask;
  int colour_stride, mask_stride;

  // For a width of 20 the mask stride is (20 + 15) / 16 * 2 = 4 bytes, for 16 it is 2 and for 48
  // it is 6. The buffers start as zeros because the pixels are only ORed in.
  TestImage(int w, int h) : width(w), height(h) {
    colour_stride = static_cast<int>(ColourRowBytes(w));
    mask_stride = (w + 15) / 16 * 2;
    colour.assign(static_cast<std::size_t>(colour_stride * h), std::byte{0});
    mask.assign(static_cast<std::size_t>(mask_stride * h), std::byte{0});
    for (int y = 0; y < h; ++y) {
      const int row = h - 1 - y;  // bottom row first
      for (int x = 0; x < w; ++x) {
        // Two pixels share a byte, the left one in the high half. Pixel (3, 1) has index 5 and
        // goes into the low half of byte 1 of its row.
        auto& c = colour[static_cast<std::size_t>(row * colour_stride + x / 2)];
        const auto index = static_cast<unsigned>(Index(x, y));
        c |= std::byte(x % 2 == 0 ? index << 4 : index);
        // The leftmost pixel is the highest bit. In the top row transparency starts at x = 4, so
        // its first mask byte is 0x0F.
        if (Transparent(x, y))
          mask[static_cast<std::size_t>(row * mask_stride + x / 8)] |= std::byte(0x80u >> (x % 8));
      }
    }
  }
  static int Index(int x, int y) { return (x + 2 * y) % 16; }
  static bool Transparent(int x, int y) { return x > y + 3; }

  // The rows are views of this object's vectors, so the TestImage must outlive what is returned
  // and its vectors must not be resized meanwhile.
  IconImageRows Rows() const {
    return {.width = width, .height = height, .planes = 1, .colour_row_bytes = colour_stride,
            .colour_rows = colour, .mask_row_bytes = mask_stride, .mask_row_count = height,
            .mask_rows = mask};
  }
};

TEST(IconLayout, ThirtyTwoByThirtyTwoIsLaidOutByteForByte) {
  const TestImage image(32, 32);
  const std::vector<std::byte> file = LayOutIconFile(image.Rows());

  // An assertion, because the slices below would run past the end of a shorter file. The 766 bytes
  // are 22 + 40 + 64 of headers and palette, 512 of colour and 128 of mask.
  ASSERT_EQ(file.size(), 766u);
  // The length E8 02 is 744, all that follows these 22 bytes, and the offset 16 is 22, where the
  // image starts.
  EXPECT_EQ(Slice(file, 0, 22), Bytes({0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20, 0x10, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0xE8, 0x02, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00}));
  // The height is 0x40, twice 32, since it counts colour and mask rows together. The image size
  // 0x280 is 640 = 512 + 128.
  EXPECT_EQ(Slice(file, 22, 40),
            Bytes({0x28, 0, 0, 0, 0x20, 0, 0, 0, 0x40, 0, 0, 0, 0x01, 0, 0x04, 0, 0, 0, 0, 0, 0x80, 0x02, 0, 0,
                   0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0,    0}));
  // Each entry is blue, green, red and a zero, so entry 1 (00 00 80) is dark red. The order
  // matters because the pixels hold only indexes.
  EXPECT_EQ(Slice(file, 62, 64),
            Bytes({0x00, 0x00, 0x00, 0, 0x00, 0x00, 0x80, 0, 0x00, 0x80, 0x00, 0, 0x00, 0x80, 0x80, 0,
                   0x80, 0x00, 0x00, 0, 0x80, 0x00, 0x80, 0, 0x80, 0x80, 0x00, 0, 0xC0, 0xC0, 0xC0, 0,
                   0x80, 0x80, 0x80, 0, 0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0x00, 0xFF, 0xFF, 0,
                   0xFF, 0x00, 0x00, 0, 0xFF, 0x00, 0xFF, 0, 0xFF, 0xFF, 0x00, 0, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(Slice(file, 126, 512), image.colour);
  // At this width the platform's mask stride and the file's are both 4 bytes, so the mask passes
  // through unchanged.
  EXPECT_EQ(Slice(file, 638, 128), image.mask);
}

TEST(IconLayout, ImagesDifferingInPixelsDifferOnlyFromTheColourRowsOn) {
  TestImage a(32, 32), b(32, 32);
  // XOR with a value other than zero is sure to change the byte, whatever the picture holds there.
  b.colour[7] ^= std::byte{0x5A};
  b.mask[100] ^= std::byte{0x01};
  const auto fa = LayOutIconFile(a.Rows());
  const auto fb = LayOutIconFile(b.Rows());
  EXPECT_EQ(Slice(fa, 0, 126), Slice(fb, 0, 126));
  EXPECT_NE(fa, fb);
}

TEST(IconLayout, SidesOutsideAByteOverflow) {
  const struct {
    const char* label;
    int width, height;
    bool fails;
    int width_byte;
  } cases[] = {
      {"255 wide is stored as FF", 255, 1, false, 0xFF},
      {"256 wide is not cut to 0", 256, 1, true, 0},
      {"256 high", 1, 256, true, 0},
      {"negative width", -1, 1, true, 0},
      {"an empty image", 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    // Negative sizes are clamped to 0, as the cast would turn them into huge lengths. The buffers
    // fit the sides in each case, so what is tested is the side itself and not a lack of rows.
    const std::vector<std::byte> colour(static_cast<std::size_t>(
        std::max<std::int64_t>(0, ColourRowBytes(c.width) * std::max(c.height, 0))));
    const int mask_stride = std::max(0, (c.width + 15) / 16 * 2);
    const std::vector<std::byte> mask(static_cast<std::size_t>(mask_stride * std::max(c.height, 0)));
    const IconImageRows rows{.width = c.width, .height = c.height, .planes = 1,
                             .colour_row_bytes = static_cast<std::int32_t>(std::max<std::int64_t>(0, ColourRowBytes(c.width))),
                             .colour_rows = colour, .mask_row_bytes = mask_stride,
                             .mask_row_count = std::max(c.height, 0), .mask_rows = mask};
    if (c.fails) {
      try {
        (void)LayOutIconFile(rows);
        // Not FAIL, which would leave the test and skip the cases after this one.
        ADD_FAILURE() << c.label << ": no failure";
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), static_cast<int>(FailureKind::Overflow)) << c.label;
      }
    } else {
      const auto file = LayOutIconFile(rows);
      // Byte 6 is the width in the directory entry, right after the 6-byte header. Even the empty
      // image must give a file long enough to have it, or at() throws.
      EXPECT_EQ(std::to_integer<int>(file.at(6)), c.width_byte) << c.label;
    }
  }
}

TEST(IconLayout, SizesOutsideThe32BitRangeOverflow) {
  const std::vector<std::byte> none;
  // 0x7FFFFFFF * 32 is 68719476704, far past 32 bits. The rows are empty as well, so Overflow is
  // the answer only if the sizes are worked out before the rows are measured.
  const IconImageRows rows{.width = 32, .height = 32, .planes = 1, .colour_row_bytes = 0x7FFFFFFF,
                           .colour_rows = none, .mask_row_bytes = 4, .mask_row_count = 32, .mask_rows = none};
  try {
    (void)LayOutIconFile(rows);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), static_cast<int>(FailureKind::Overflow));
  }
}

TEST(IconLayout, RowsShorterThanTheirStridesAreABoundsFailure) {
  const TestImage image(32, 32);
  IconImageRows rows = image.Rows();
  // One byte short of the 4 * 32 = 128 that the stride and row count call for. Only the view
  // shrinks; the numbers in rows stay as they were.
  rows.mask_rows = rows.mask_rows.first(127);
  try {
    (void)LayOutIconFile(rows);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), static_cast<int>(FailureKind::Bounds));
  }
}

// The file is filled from the plan's numbers and checked against them: a plan
// whose sizes do not add up is refused, never written short or past its end.
TEST(IconLayout, APlanWhoseSizesDoNotAddUpIsRefused) {
  const TestImage image(32, 32);
  const IconImageRows rows = image.Rows();
  const IconFilePlan good = PlanIconFile({.width = 32, .height = 32, .planes = 1, .colour_row_bytes = 16,
                                          .mask_row_bytes = rows.mask_row_bytes, .mask_row_count = 32});
  // The unchanged plan has to work first, so that the refusals below come from the changes made to
  // it.
  EXPECT_EQ(LayOutIconFile(good, rows.colour_rows, rows.mask_rows).size(), 766u);
  const struct {
    const char* label;
    // The stride change counts for each of the 32 rows, the mask change once for the whole. From 4
    // and 128 the cases plan 132 or 124 bytes for 128 of rows, then rows of 8 * 32 = 256 and 2 *
    // 32 = 64 for 128 planned.
    int stride_change, mask_change;
  } cases[] = {{"more mask bytes planned than rows", 0, 4},
               {"fewer mask bytes planned than rows", 0, -4},
               {"mask rows wider than the mask bytes planned", 4, 0},
               {"mask rows narrower than the mask bytes planned", -2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh copy for each case, so the changes do not add up.
    IconFilePlan plan = good;
    plan.file_mask_row_bytes += c.stride_change;
    plan.mask_bytes += c.mask_change;
    try {
      (void)LayOutIconFile(plan, rows.colour_rows, rows.mask_rows);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), static_cast<int>(FailureKind::Bounds));
    }
  }
}

TEST(IconLayout, MaskRowsArePaddedToWholeWords) {
  const struct {
    int side;
    std::size_t mask_stride, length;
  } cases[] = {{16, 4, 126 + 8 * 16 + 4 * 16}, {48, 8, 126 + 24 * 48 + 8 * 48}, {20, 4, 126 + 12 * 20 + 4 * 20}};
  // Side 16 has platform rows of 2 bytes and file rows of 4, side 48 has 6 and 8, and side 20
  // already has 4 and needs no padding. For side 16 the file is 126 + 128 + 64 = 318 bytes.
  for (const auto& c : cases) {
    const TestImage image(c.side, c.side);
    const auto file = LayOutIconFile(image.Rows());
    ASSERT_EQ(file.size(), c.length) << c.side;
    const auto u32 = [&](std::size_t at) {
      return std::to_integer<std::uint32_t>(file[at]) | std::to_integer<std::uint32_t>(file[at + 1]) << 8 |
             std::to_integer<std::uint32_t>(file[at + 2]) << 16 | std::to_integer<std::uint32_t>(file[at + 3]) << 24;
    };
    // For side 16 these are 318 - 22 = 296 for the directory entry and 318 - 126 = 192 for the
    // image header. Lengths taken from the platform's narrower mask rows would be 32 too small.
    EXPECT_EQ(u32(14), c.length - 22) << "image length follows what is written, side " << c.side;
    EXPECT_EQ(u32(42), c.length - 126) << "image size follows what is written, side " << c.side;
    const std::size_t mask_at = 126 + static_cast<std::size_t>(image.colour_stride * c.side);
    for (int row = 0; row < c.side; ++row) {
      for (std::size_t b = 0; b < c.mask_stride; ++b) {
        const std::size_t source = static_cast<std::size_t>(row * image.mask_stride) + b;
        // Past the platform's stride the file must hold zeros. The test on b also keeps the read
        // inside its own row, and inside the mask for the last one.
        const std::byte expected = b < static_cast<std::size_t>(image.mask_stride) ? image.mask[source] : std::byte{0};
        ASSERT_EQ(file[mask_at + static_cast<std::size_t>(row) * c.mask_stride + b], expected)
            << "side " << c.side << " row " << row << " byte " << b;
      }
    }
  }
}

// --- Real readers ----------------------------------------------------------
#ifndef _WIN32

using nemivar::test::RunCommand;
using nemivar::test::ShellQuote;

// The side and the process ID in the name keep test processes running at once apart. The caller
// removes the file.
std::filesystem::path WriteTestIcon(int side) {
  const TestImage image(side, side);
  const auto file = LayOutIconFile(image.Rows());
  const auto path = std::filesystem::temp_directory_path() /
                    ("nemivar-layout-" + std::to_string(side) + "-" + std::to_string(::getpid()) + ".ico");
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before another program opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  return path;
}

class RealReaders : public ::testing::TestWithParam<int> {};

TEST_P(RealReaders, IcotoolListsOneFourBitImage) {
  const int side = GetParam();
  const auto path = WriteTestIcon(side);
  // Error output is joined in, so a missing or complaining icotool shows in the message of the
  // failed check.
  const std::string listing = RunCommand("icotool -l " + ShellQuote(path.string()) + " 2>&1");
  const std::string s = std::to_string(side);
  EXPECT_NE(listing.find("--width=" + s + " --height=" + s + " --bit-depth=4 --palette-size=16"),
            std::string::npos)
      << listing;
  std::filesystem::remove(path);
}

TEST_P(RealReaders, ImageMagickReadsThePixelsAndTheTransparency) {
  const int side = GetParam();
  const auto path = WriteTestIcon(side);
  // One line per pixel: "x,y: (r,g,b,a) ..." with 8-bit channels.
  const std::string dump = RunCommand("convert " + ShellQuote(path.string()) + " -depth 8 txt:- 2>&1");
  std::istringstream lines(dump);
  std::string line;
  int pixels = 0;
  while (std::getline(lines, line)) {
    int x, y;
    double r, g, b, a;
    // Lines without six numbers, such as the heading of the dump or a warning, are passed over
    // here; the count after the loop notices when pixels are missing.
    if (std::sscanf(line.c_str(), "%d,%d: (%lf,%lf,%lf,%lf)", &x, &y, &r, &g, &b, &a) != 6) continue;
    ++pixels;
    // Only the alpha of a transparent pixel is checked, not the colour a reader gives it.
    if (TestImage::Transparent(x, y)) {
      ASSERT_EQ(a, 0) << line;
    } else {
      // The file's bottom-first rows must come out with y counted from the top, so a picture
      // upside down fails here.
      const RGBQUAD& c = IconPalette[static_cast<std::size_t>(TestImage::Index(x, y))];
      ASSERT_EQ(a, 255) << line;
      ASSERT_EQ(r, c.rgbRed) << line;
      ASSERT_EQ(g, c.rgbGreen) << line;
      ASSERT_EQ(b, c.rgbBlue) << line;
    }
  }
  // Without this count, a convert that is missing or prints nothing would pass, as the loop would
  // check no pixel. Side 32 needs 1024.
  EXPECT_EQ(pixels, side * side) << dump.substr(0, 400);
  std::filesystem::remove(path);
}

// 32 needs no mask padding while 16 and 48 do, so both ways of writing the mask reach the outside
// readers. The side becomes the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Sides, RealReaders, ::testing::Values(32, 16, 48),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param); });
#endif  // _WIN32

}  // namespace
}  // namespace nemivar
