// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The thumbnail of a group: which image makes it and at what size, for a
// table of groups built in memory (DIB and PNG images, each of one colour so
// that the thumbnail shows which was taken), decoded back from the PNG the
// thumbnailer writes; files without icons; the arguments and file:// URIs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/thumbnailer/thumbnail.h"
#include "resource/byte_reader.h"
#include "resource/group_export.h"
#include "resource/group_file.h"
#include "resource/icon_group.h"
#include "resource/icon_png.h"
#include "resource/png_image.h"
#include "tests/support/ani_builder.h"
#include "tests/support/scratch_folder.h"

namespace nemivar::thumbnailer {
namespace {

using resource::IconGroup;
using resource::RgbaImage;
using resource::StoredImage;

// Builds small icon groups in memory, turns them into file bytes, runs the thumbnailer on those
// bytes and compares the decoded PNG with the colours and sides put in. Image specs become stored
// images, then a group, then an icon file opened from memory, so the reading code is exercised
// along with the scaling. Other tests ask the planning and decoding calls directly, compare PNG
// bytes without decoding them, or open real files from disk. The last two tests need no image:
// they feed tables of words and URIs to the argument parser and the path converter. The tests
// share no changing state and can run in any order.
struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// Appends the low byte first, so a value of 40 in 4 bytes becomes 28 00 00 00 in hex. The count
// must not exceed 4, because shifting a 32-bit value by 32 or more bits is undefined.
void PutLe(std::vector<std::byte>& out, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::byte>((value >> (8 * k)) & 0xFF));
}

// One image of a group, every pixel `colour`.
//   bits 32: a 32 bpp DIB with that alpha (an all-clear AND mask);
//   bits 8:  an 8 bpp DIB, a one-colour palette, opaque through its mask;
//   bits 0:  a PNG with alpha.
struct ImageSpec {
  int width;
  int height;
  int bits;
  Rgba colour;
};

// The bytes are laid out first and the directory entry is filled in last, since the entry records
// their final size. The DIB branch knows two layouts, 4 bytes a pixel for 32 bits and one palette
// index a pixel for 8 bits; a further depth needs its own way of writing rows.
StoredImage MakeImage(const ImageSpec& wanted) {
  StoredImage image;
  std::vector<std::byte>& out = image.bytes;
  if (wanted.bits == 0) {
    RgbaImage pixels{wanted.width, wanted.height, {}};
    for (int i = 0; i < wanted.width * wanted.height; ++i) {
      pixels.rgba.insert(pixels.rgba.end(), {wanted.colour.r, wanted.colour.g, wanted.colour.b, wanted.colour.a});
    }
    out = resource::EncodePng(pixels).value();
  } else {
    PutLe(out, 40, 4);                                          // header size
    PutLe(out, static_cast<std::uint32_t>(wanted.width), 4);      // width
    PutLe(out, static_cast<std::uint32_t>(2 * wanted.height), 4);  // height: colour and mask rows
    PutLe(out, 1, 2);                                           // planes
    PutLe(out, static_cast<std::uint32_t>(wanted.bits), 2);       // bit count
    PutLe(out, 0, 4);                                           // BI_RGB
    PutLe(out, 0, 4);                                           // image size (may be 0)
    PutLe(out, 0, 4);                                           // x pixels per metre
    PutLe(out, 0, 4);                                           // y pixels per metre
    // The count of 1 tells a reader that the palette has a single entry and that the pixels start
    // 4 bytes after the header. With 0 here an 8 bpp DIB would be taken to have 256 entries, and
    // the pixel rows would be read as palette.
    PutLe(out, wanted.bits == 8 ? 1 : 0, 4);                      // colours used
    PutLe(out, 0, 4);                                           // important colours
    if (wanted.bits == 8) {
      // Palette entries are stored blue, green, red and a reserved byte, so the spec's alpha is
      // not written at this depth. Specs of 8 bits therefore need a colour with alpha 255, or the
      // comparison with the decoded pixels would fail.
      out.insert(out.end(), {std::byte{wanted.colour.b}, std::byte{wanted.colour.g}, std::byte{wanted.colour.r},
                             std::byte{0}});
    }
    // DIB rows are padded to a multiple of 4 bytes. At 8 bpp a width of 30 gives (240 + 31) / 32 *
    // 4 = 32 bytes, and a width of 48 gives 48. The division has to come before the
    // multiplication, as it does the rounding.
    const int colour_stride = (wanted.width * wanted.bits + 31) / 32 * 4;
    // A DIB with a positive height stores its bottom row first; with one colour throughout, the
    // order of the rows makes no difference here.
    for (int y = 0; y < wanted.height; ++y) {
      std::vector<std::byte> row;
      for (int x = 0; x < wanted.width; ++x) {
        if (wanted.bits == 32) {
          row.insert(row.end(), {std::byte{wanted.colour.b}, std::byte{wanted.colour.g}, std::byte{wanted.colour.r},
                                 std::byte{wanted.colour.a}});
        } else {
          row.push_back(std::byte{0});  // palette entry 0
        }
      }
      row.resize(static_cast<std::size_t>(colour_stride), std::byte{0});
      out.insert(out.end(), row.begin(), row.end());
    }
    // The AND mask has one bit a pixel, and its rows are padded to 4 bytes as well: a width of 20
    // takes 4 bytes, a width of 48 takes (48 + 31) / 32 * 4 = 8. Zero bits mark pixels that are
    // drawn, which is what makes the 8 bpp images opaque.
    const int mask_stride = (wanted.width + 31) / 32 * 4;
    out.resize(out.size() + static_cast<std::size_t>(mask_stride * wanted.height), std::byte{0});
  }
  // The directory of an icon file has one byte for a side and writes 256 as 0; the mask with 0xFF
  // does the same here, while sides from 1 to 255 stay as they are.
  image.entry.width = static_cast<std::uint16_t>(wanted.width & 0xFF);
  image.entry.height = static_cast<std::uint16_t>(wanted.height & 0xFF);
  image.entry.planes = 1;
  // A PNG image is entered as 32 bits deep, because the 0 in the spec is only this helper's mark
  // for PNG.
  image.entry.bit_count = static_cast<std::uint16_t>(wanted.bits == 0 ? 32 : wanted.bits);
  // out is a reference to image.bytes, so this is the size of the finished image; it has to be
  // taken after the last row of the mask is added.
  image.entry.bytes_in_res = static_cast<std::uint32_t>(out.size());
  return image;
}

IconGroup MakeGroup(const std::vector<ImageSpec>& specs) {
  IconGroup group;
  for (const ImageSpec& wanted : specs) group.images.push_back(MakeImage(wanted));
  return group;
}

// Distinct colours, one per image of a group.
constexpr Rgba kRed{200, 0, 0, 255}, kGreen{0, 160, 0, 255}, kBlue{0, 0, 220, 255}, kGrey{90, 90, 90, 255},
    kYellow{230, 210, 0, 255}, kHalfCyan{0, 200, 200, 128};

// The thumbnail as the program writes it (through the icon file of the
// group, as an .ico input is read), decoded again by libpng.
struct Decoded {
  int width = 0;
  int height = 0;
  bool has_alpha = false;
  // Row by row from the top, left to right, so pixel (x, y) is at y * width + x.
  std::vector<Rgba> pixels;
};
// A failure to make the thumbnail or to decode it comes back as the error of the result, so
// callers check the result before reading pixels. The icon bytes are declared before the file that
// reads them through a span, and so outlive it.
resource::Result<Decoded> ThumbnailThroughPng(const IconGroup& group, int size) {
  const std::vector<std::byte> ico = resource::IconFileOfGroup(group);
  const resource::ResourceFile file =
      resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(std::span<const std::byte>(ico)));
  NEMIVAR_TRY(const std::vector<std::byte> png, ThumbnailOf(file, size));
  NEMIVAR_TRY(const resource::PngPixels pixels, resource::DecodePng(png));
  Decoded out{pixels.width, pixels.height, pixels.has_alpha, {}};
  // The decoder packs a pixel into 32 bits with alpha in the top byte, then red, green and blue.
  // 0x8000C8C8 comes apart as red 0, green 200, blue 200, alpha 128, which is kHalfCyan; the casts
  // drop the higher bits.
  for (const std::uint32_t p : pixels.pixels) {
    out.pixels.push_back({static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                          static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
  }
  return out;
}

TEST(Thumbnail, TheImageForASizeAndTheThumbnailsSides) {
  struct Case {
    const char* label;
    std::vector<ImageSpec> images;
    int size;
    std::size_t chosen;  // the image whose colour the thumbnail has
    // The sides expected of the plan and of the decoded thumbnail alike.
    int width, height;
  };
  // The positions matter: the chosen column of the table gives an index into this list, 0 for the
  // 16 pixel image up to 3 for the PNG of 256.
  const std::vector<ImageSpec> usual = {{16, 16, 32, kRed}, {32, 32, 32, kGreen}, {48, 48, 32, kBlue},
                                        {256, 256, 0, kYellow}};
  // The longer side is brought down to the size asked for and the other follows in proportion. 30
  // x 20 at size 16 gives 20 * 16 / 30 = 10.67, so 11; 40 x 2 at size 10 gives 0.5, held at 1. An
  // image smaller than the size is not enlarged, so 64 x 32 at size 128 stays 64 x 32. When adding
  // a case, give the images different colours, or a wrong choice would pass the colour check.
  const Case cases[] = {
      {"exact: the image of that size", usual, 32, 1, 32, 32},
      {"exact: the smallest", usual, 16, 0, 16, 16},
      {"exact: a PNG of 256 pixels", usual, 256, 3, 256, 256},
      {"between sizes: the next larger, scaled down", usual, 24, 1, 24, 24},
      {"between sizes: the next larger DIB, scaled down", usual, 40, 2, 40, 40},
      {"between sizes: the PNG scaled down", usual, 128, 3, 128, 128},
      {"below every size: the smallest, scaled down", usual, 8, 0, 8, 8},
      {"one pixel", usual, 1, 0, 1, 1},
      {"above every size: the largest at its own size", usual, 512, 3, 256, 256},
      {"above every size, no PNG: the largest DIB", {{16, 16, 32, kRed}, {48, 48, 8, kBlue}, {32, 32, 32, kGreen}},
       64, 1, 48, 48},
      {"equal sizes: the deepest colour",
       {{32, 32, 8, kRed}, {32, 32, 32, kGreen}, {32, 32, 8, kBlue}}, 32, 1, 32, 32},
      {"larger sizes: the smallest, then the deepest",
       {{64, 64, 32, kRed}, {48, 48, 8, kGreen}, {48, 48, 32, kBlue}, {32, 32, 32, kGrey}}, 40, 2, 40, 40},
      {"the largest: the largest side, then the deepest",
       {{48, 48, 8, kRed}, {48, 48, 32, kGreen}, {16, 16, 32, kBlue}}, 100, 1, 48, 48},
      {"equal sizes and depths: the first",
       {{32, 32, 32, kRed}, {32, 32, 32, kGreen}}, 32, 0, 32, 32},
      {"a wide image keeps its proportions", {{64, 32, 32, kGrey}}, 32, 0, 32, 16},
      {"a wide image larger than the size: its longer side to the size", {{64, 32, 32, kGrey}}, 48, 0, 48, 24},
      {"a wide image smaller than the size stays as it is", {{64, 32, 32, kGrey}}, 128, 0, 64, 32},
      {"a tall image", {{20, 60, 32, kGrey}}, 30, 0, 10, 30},
      {"the shorter side rounded to the nearest pixel", {{30, 20, 32, kGrey}}, 16, 0, 16, 11},
      {"the shorter side never below a pixel", {{40, 2, 32, kGrey}}, 10, 0, 10, 1},
      {"half-transparent pixels keep their alpha", {{48, 48, 32, kHalfCyan}}, 24, 0, 24, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const IconGroup group = MakeGroup(c.images);
    // The plan is made from the group in memory, the thumbnail further down from the bytes of its
    // icon file. Holding both to the same expected values shows whether a failure lies in the
    // choice of image or in what happens after it.
    const auto plan = resource::PlanPng(group, ThumbnailRequest(c.size));
    ASSERT_TRUE(plan) << plan.error().reason;
    EXPECT_EQ(plan->image, c.chosen);
    EXPECT_EQ(plan->width, c.width);
    EXPECT_EQ(plan->height, c.height);
    const auto thumbnail = ThumbnailThroughPng(group, c.size);
    ASSERT_TRUE(thumbnail) << thumbnail.error().reason;
    EXPECT_EQ(thumbnail->width, c.width);
    EXPECT_EQ(thumbnail->height, c.height);
    // Alpha is expected even where the source is fully opaque, including the 8 bpp images.
    EXPECT_TRUE(thumbnail->has_alpha);
    // This has to stop the test on failure, because the message of the colour check below reads
    // pixels[0].
    ASSERT_EQ(thumbnail->pixels.size(), static_cast<std::size_t>(c.width * c.height));
    const Rgba want = c.images[c.chosen].colour;
    std::size_t other = 0;
    // The comparison is exact, with no tolerance for rounding. For kHalfCyan that is a real
    // demand: 200 at alpha 128 premultiplied to a whole number is 100, and 100 * 255 / 128 turns
    // back into 199, which would count as another colour.
    for (const Rgba& p : thumbnail->pixels) other += p == want ? 0 : 1;
    EXPECT_EQ(other, 0u) << "first pixel " << int(thumbnail->pixels[0].r) << "," << int(thumbnail->pixels[0].g)
                         << "," << int(thumbnail->pixels[0].b) << "," << int(thumbnail->pixels[0].a);
  }
}

// Scaling down averages in premultiplied alpha: the transparent half of an
// image lends no colour to the pixels at its edge, and stays transparent.
TEST(Thumbnail, ScalingDownKeepsTransparencyWhereItWas) {
  // 4 x 4, the left half opaque red, the right half transparent (its colour
  // white, which must not show), as a PNG image; to 2 x 2.
  RgbaImage pixels{4, 4, {}};
  // Each pixel of the 2 x 2 result covers a 2 x 2 block that lies wholly in the red half or wholly
  // in the transparent half, so the expected values need no blending.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      if (x < 2) pixels.rgba.insert(pixels.rgba.end(), {255, 0, 0, 255});
      else pixels.rgba.insert(pixels.rgba.end(), {255, 255, 255, 0});
    }
  }
  IconGroup group;
  StoredImage image;
  image.bytes = resource::EncodePng(pixels).value();
  // The entry carries the size of the encoded PNG, so image.bytes has to be filled before this
  // line.
  image.entry = {4, 4, 0, 0, 1, 32, static_cast<std::uint32_t>(image.bytes.size()), 1};
  group.images.push_back(image);
  const auto thumbnail = ThumbnailThroughPng(group, 2);
  ASSERT_TRUE(thumbnail) << thumbnail.error().reason;
  ASSERT_EQ(thumbnail->pixels.size(), 4u);
  for (int y = 0; y < 2; ++y) {
    // The left column must be pure red. In the right column only the alpha is checked, because the
    // colour of a fully transparent pixel is not visible.
    EXPECT_EQ(thumbnail->pixels[y * 2], (Rgba{255, 0, 0, 255})) << y;
    EXPECT_EQ(thumbnail->pixels[y * 2 + 1].a, 0) << y;
  }
}

// A PNG image whose header reads (so its size counts) but whose pixels do
// not: the thumbnail is made of the best of the other images.
TEST(Thumbnail, AnImageThatDoesNotDecodeGivesWayToTheNextBest) {
  IconGroup group = MakeGroup({{32, 32, 32, kGreen}, {48, 48, 8, kBlue}, {256, 256, 0, kYellow}});
  std::vector<std::byte>& png = group.images[2].bytes;
  // The size is unsigned, so a PNG under 20 bytes would make the loop's bound wrap round to a huge
  // number; above 80 bytes the loop also has at least 16 bytes to overwrite.
  ASSERT_GT(png.size(), 80u);
  // The signature (8 bytes) and the IHDR chunk (25 bytes) end at byte 33, so starting at 45 leaves
  // the sides of the image readable. The last 20 bytes stay too, which keeps the closing IEND
  // chunk of 12 bytes.
  for (std::size_t i = 45; i < png.size() - 20; ++i) png[i] = std::byte{0x5A};  // IDAT's data and CRC
  // Makes sure the damage took effect; if the image still decoded, the rest of the test would say
  // nothing about falling back.
  ASSERT_FALSE(resource::DecodeStoredImage(group, 2));
  // PlanPng still names the damaged image, as its sides can be read. IconImage below has to decode
  // the pixels, and there the choice moves on.
  const auto plan = resource::PlanPng(group, ThumbnailRequest(128));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->image, 2u);
  // At 128 and 256 the PNG is the first choice, and the 48 pixel image takes over at its own size.
  // At 40 the 48 pixel image is the first choice anyway and is scaled down, so the expected width
  // is the smaller of the size and 48.
  for (const int size : {128, 40, 256}) {
    SCOPED_TRACE(size);
    const auto planned = resource::IconImage(group, ThumbnailRequest(size));
    ASSERT_TRUE(planned) << planned.error().reason;
    EXPECT_EQ(planned->first.image, 1u);
    const RgbaImage* image = &planned->second;
    EXPECT_EQ(image->width, std::min(size, 48));
    ASSERT_GE(image->rgba.size(), 4u);
    EXPECT_EQ((Rgba{image->rgba[0], image->rgba[1], image->rgba[2], image->rgba[3]}), kBlue);
  }
  // With no other image, the reason is the damaged one's.
  group.images.erase(group.images.begin(), group.images.begin() + 2);
  // Erasing the first two images moved the damaged PNG to index 0, which is the number the reason
  // has to give.
  const auto none = resource::IconImage(group, ThumbnailRequest(128));
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().reason.starts_with("image 0: ")) << none.error().reason;
}

// The test's own icon of a cursor group: its images without their hot
// spots, each entry with the image's sides from its DIB header.
IconGroup IconOfCursor(const IconGroup& cursor) {
  IconGroup icon;
  for (const StoredImage& image : cursor.images) {
    StoredImage out;
    // A cursor image starts with its hot spot, two 16-bit numbers, and an icon image has none;
    // without those 4 bytes the DIB header comes first.
    out.bytes.assign(image.bytes.begin() + 4, image.bytes.end());
    // In the DIB header the width is at offset 4, the height at 8 and the bit count at 14. The
    // height covers the mask rows too and is halved, so a stored 64 means 32. The offsets are
    // fixed, so the cursor images passed in must be DIBs with a whole header, not PNGs.
    const std::uint32_t width = resource::ByteReader::Le32(out.bytes.data() + 4);
    const std::uint32_t height = resource::ByteReader::Le32(out.bytes.data() + 8) / 2;
    // The remainder by 256 writes a side of 256 as 0, the form the icon directory uses.
    out.entry = {.width = static_cast<std::uint16_t>(width % 256), .height = static_cast<std::uint16_t>(height % 256),
                 .planes = 1, .bit_count = resource::ByteReader::Le16(out.bytes.data() + 14),
                 .bytes_in_res = static_cast<std::uint32_t>(out.bytes.size())};
    icon.images.push_back(std::move(out));
  }
  return icon;
}

// Returns the PNG as written, so that two thumbnails can be compared byte for byte. The file is
// gone before the function returns, so a temporary vector may be passed in.
resource::Result<std::vector<std::byte>> ThumbnailOfBytes(const std::vector<std::byte>& bytes, int size) {
  const resource::ResourceFile file =
      resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(std::span<const std::byte>(bytes)));
  return ThumbnailOf(file, size);
}

// A cursor file is drawn as the icon of its images; an animated cursor as
// its first frame. Wine's cursors, as cursor files and as the frames of an
// animated cursor (the tests' own writer).
TEST(Thumbnail, ACursorAndAnAnimatedCursorAreDrawnAsTheirImages) {
  auto user32 = resource::ResourceFile::OpenPath(test::kWineSystemFolder / "user32.dll");
  ASSERT_TRUE(user32);
  std::vector<IconGroup> cursors;
  test::AniContents contents;
  // The order is deliberate input for the checks below: cursor group 1 becomes frame 0 and
  // cursors[0], group 0 becomes frame 1 and cursors[1].
  for (const std::uint32_t index : {1u, 0u}) {
    auto group = resource::ReadIconGroup(*user32, resource::GroupKind::Cursor, index);
    ASSERT_TRUE(group) << group.error().reason;
    const auto cur = resource::CursorFileOfGroup(*group);
    ASSERT_TRUE(cur);
    contents.frames.push_back(*cur);
    // The group is moved from, so this comes after the cursor file has been made of it.
    cursors.push_back(std::move(group).value());
  }
  for (const int size : {16, 32, 48, 64, 128}) {
    SCOPED_TRACE(size);
    // The expected thumbnail comes from the icon put together by this test, not from the
    // thumbnailer's own handling of cursors, so the two ways are checked against each other.
    const auto expected = ThumbnailOfBytes(resource::IconFileOfGroup(IconOfCursor(cursors[0])), size);
    ASSERT_TRUE(expected) << expected.error().reason;
    const auto of_cursor = ThumbnailOfBytes(contents.frames[0], size);
    ASSERT_TRUE(of_cursor) << of_cursor.error().reason;
    EXPECT_TRUE(*of_cursor == *expected);
    const auto of_ani = ThumbnailOfBytes(test::AniFileOf(contents), size);
    ASSERT_TRUE(of_ani) << of_ani.error().reason;
    EXPECT_TRUE(*of_ani == *expected);
    // The second cursor must give a different picture. If both looked the same, the match of the
    // animated cursor would not show that its first frame was the one drawn.
    const auto other = ThumbnailOfBytes(resource::IconFileOfGroup(IconOfCursor(cursors[1])), size);
    ASSERT_TRUE(other);
    EXPECT_FALSE(*other == *expected);
  }
  // Without frames, or with a first frame that is no icon or cursor file,
  // there is none, and the reason says why.
  test::AniContents none = contents;
  // Works on a copy, since the next case needs the frames of contents again.
  none.frames.clear();
  const auto empty = ThumbnailOfBytes(test::AniFileOf(none), 48);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().reason, "ani: no frames");
  test::AniContents text = contents;
  // Only the first frame is spoiled and the second is still a good cursor, so the error expected
  // below also shows that the thumbnailer does not move on to a later frame.
  text.frames[0] = std::vector<std::byte>(30, std::byte{'t'});
  const auto bad = ThumbnailOfBytes(test::AniFileOf(text), 48);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().reason, "icon group 0: ani: frame 0 is not an icon or cursor file");
}

TEST(Thumbnail, NoThumbnailSaysWhy) {
  struct Case {
    const char* label;
    std::vector<std::byte> bytes;
    std::string reason;
  };
  const auto text = [](std::string_view s) {
    std::vector<std::byte> out;
    for (const char c : s) out.push_back(static_cast<std::byte>(c));
    return out;
  };
  // An icon file whose one image is cut off after the head of its header.
  IconGroup damaged = MakeGroup({{32, 32, 32, kRed}});
  // Of the 40 header bytes 20 are left, which reach to the end of the compression field; there are
  // no palette, pixels or mask. The entry's size is lowered to match, so that the directory
  // describes the shortened image.
  damaged.images[0].bytes.resize(20);
  damaged.images[0].entry.bytes_in_res = 20;
  const Case cases[] = {
      {"no kind of file we read", text("just some text, no header of any kind"),
       "not a PE, NE, icon or cursor file"},
      {"an icon file with no image that can be read", resource::IconFileOfGroup(damaged),
       "icon group 0: no image of the group can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Opening bytes of an unknown kind gives a file object all the same; the reason is reported by
    // ThumbnailOf.
    const resource::ResourceFile file =
        resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(std::span<const std::byte>(c.bytes)));
    const auto png = ThumbnailOf(file, 48);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().reason, c.reason);
  }
  // A real library without icon groups.
  auto kernel32 = resource::ResourceFile::OpenPath(test::kWineSystemFolder / "kernel32.dll");
  // The library has to open without error, so that the failure checked next is about its missing
  // icon groups and not about reading the file.
  ASSERT_TRUE(kernel32) << kernel32.error().reason;
  const auto png = ThumbnailOf(*kernel32, 48);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().reason, "pe: no icon groups");

  const IconGroup group = MakeGroup({{32, 32, 32, kRed}});
  // The group itself is good, so the refusal can only come from the size, and the reason repeats
  // the number.
  for (const int size : {0, -1}) {
    const auto plan = resource::PlanPng(group, ThumbnailRequest(size));
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().reason, "image size " + std::to_string(size) + " is not a size");
  }
}

// The fuzzer's seeds and the inputs it found crashing: each ends cleanly
// at every size; the seeds that are whole files give a thumbnail that fits.
TEST(Thumbnail, TheFuzzSeedsAndCrashInputsEndCleanly) {
  int whole = 0;
  for (const char* folder : {"tests/fuzz/corpus", "tests/fuzz/crashes"}) {
    // The iterator throws if the folder does not exist, so a wrong source folder fails the test
    // instead of passing it unnoticed.
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(NEMIVAR_SOURCE_DIR) / folder)) {
      const std::string name = item.path().filename().string();
      if (name == "README.md") continue;
      SCOPED_TRACE(name);
      // An input counts as damaged through its folder or through the prefix of its name, so a new
      // seed that is not a whole file needs a name starting with damaged-.
      const bool damaged = std::string_view(folder).ends_with("crashes") || name.starts_with("damaged-");
      auto file = resource::ResourceFile::OpenPath(item.path());
      ASSERT_TRUE(file) << file.error().reason;
      for (const int size : {1, 48, 256}) {
        const auto png = ThumbnailOf(*file, size);
        // A damaged input may fail at one size and not at another. Where it does give a thumbnail,
        // that has to decode and fit like the others.
        if (damaged && !png) continue;
        ASSERT_TRUE(png) << png.error().reason;
        const auto pixels = resource::DecodePng(*png);
        ASSERT_TRUE(pixels) << pixels.error().reason;
        EXPECT_LE(std::max(pixels->width, pixels->height), size);
      }
      // Outside the loop over sizes, so a file is counted once.
      whole += damaged ? 0 : 1;
    }
  }
  // Guards against an almost empty corpus, with which the loops above would have little to check.
  EXPECT_GT(whole, 10);
}

TEST(Arguments, ParsedOrRefusedWithTheReason) {
  struct Case {
    const char* label;
    std::vector<std::string_view> words;
    std::optional<Arguments> parsed;  // nothing: refused with `reason`
    std::string reason;
  };
  // Leaves help and version at their defaults, so a row made with it also checks that neither flag
  // was set by the ordinary words.
  const auto ok = [](int size, std::string in, std::string out) {
    Arguments a;
    a.size = size;
    a.input = std::move(in);
    a.output = std::move(out);
    return std::optional<Arguments>(a);
  };
  Arguments help;
  help.help = true;
  Arguments version;
  version.version = true;
  // The word after -s is taken as its value even when it starts with a dash, which is why -5 is
  // refused as a size and not as an unknown option. Reasons are compared as whole strings, so a
  // change of wording in the parser has to be made here too.
  const Case cases[] = {
      {"the services' form", {"-s", "128", "in.exe", "out.png"}, ok(128, "in.exe", "out.png"), ""},
      {"size joined to -s", {"-s256", "in.exe", "out.png"}, ok(256, "in.exe", "out.png"), ""},
      {"--size=", {"in.exe", "--size=48", "out.png"}, ok(48, "in.exe", "out.png"), ""},
      {"--size", {"--size", "48", "in.exe", "out.png"}, ok(48, "in.exe", "out.png"), ""},
      {"the last size counts", {"-s", "16", "-s", "32", "a", "b"}, ok(32, "a", "b"), ""},
      {"names after -- may start with -", {"-s", "32", "--", "-in.exe", "-out.png"}, ok(32, "-in.exe", "-out.png"), ""},
      {"--help", {"--help"}, help, ""},
      {"-h, whatever else", {"-h", "-s", "1"}, help, ""},
      {"--version", {"--version"}, version, ""},
      {"no size", {"in.exe", "out.png"}, std::nullopt, "no size: -s SIZE is needed"},
      {"a size of 0", {"-s", "0", "a", "b"}, std::nullopt, "-s: '0' is not a size in pixels"},
      {"a negative size", {"-s", "-5", "a", "b"}, std::nullopt, "-s: '-5' is not a size in pixels"},
      {"a size with a unit", {"-s", "128px", "a", "b"}, std::nullopt, "-s: '128px' is not a size in pixels"},
      {"a size too large for a number", {"-s", "99999999999", "a", "b"}, std::nullopt,
       "-s: '99999999999' is not a size in pixels"},
      {"-s at the end", {"a", "b", "-s"}, std::nullopt, "-s: a size in pixels must follow"},
      {"one file", {"-s", "32", "a"}, std::nullopt, "an input and an output file are needed, 1 given"},
      {"three files", {"-s", "32", "a", "b", "c"}, std::nullopt, "an input and an output file are needed, 3 given"},
      {"an unknown option", {"-s", "32", "-x", "a", "b"}, std::nullopt, "unknown option -x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto parsed = ParseArguments(c.words);
    // Stops the test here if one side was accepted and the other refused, because the lines below
    // read the parsed value or the error according to this.
    ASSERT_EQ(parsed.ok(), c.parsed.has_value()) << (parsed ? "" : parsed.error().reason);
    if (!parsed) {
      EXPECT_EQ(parsed.error().reason, c.reason);
      continue;
    }
    EXPECT_EQ(parsed->help, c.parsed->help);
    EXPECT_EQ(parsed->version, c.parsed->version);
    // With help or version the remaining fields are left unchecked; -h, -s, 1 names no files and
    // is still accepted.
    if (c.parsed->help || c.parsed->version) continue;
    EXPECT_EQ(parsed->size, c.parsed->size);
    EXPECT_EQ(parsed->input, c.parsed->input);
    EXPECT_EQ(parsed->output, c.parsed->output);
  }
}

TEST(Arguments, AFileUriIsThePathItNames) {
  struct Case {
    const char* label;
    std::string input;
    std::optional<std::string> path;  // nothing: refused with `reason`
    std::string reason;
  };
  // Escapes are decoded once, so %25 becomes a plain percent sign, and hex digits may be in either
  // case, as in %FF%fe. Text without :// after its scheme is kept as a path. In the expected
  // strings a \x escape swallows every hex digit after it, so a name that goes on with a letter
  // from a to f has to be split into two literals.
  const Case cases[] = {
      {"a path", "/home/u/a b.exe", "/home/u/a b.exe", ""},
      {"a relative path", "progs/a.exe", "progs/a.exe", ""},
      {"a path with a colon is no URI", "c:/x.exe", "c:/x.exe", ""},
      {"a path that only looks like a scheme", "a:b//c.exe", "a:b//c.exe", ""},
      {"file:///", "file:///home/u/a.exe", "/home/u/a.exe", ""},
      {"escapes", "file:///home/u/a%20b%25.exe", "/home/u/a b%.exe", ""},
      {"UTF-8 escaped", "file:///tmp/%E3%83%A1%E3%83%A2%E5%B8%B3.exe", "/tmp/\xE3\x83\xA1\xE3\x83\xA2\xE5\xB8\xB3.exe", ""},
      {"bytes that are not UTF-8", "file:///tmp/%FF%fe.dll", "/tmp/\xFF\xFE.dll", ""},
      {"unescaped bytes pass as they are", "file:///tmp/\xE3\x83\xA1.exe", "/tmp/\xE3\x83\xA1.exe", ""},
      {"localhost", "file://localhost/tmp/a.exe", "/tmp/a.exe", ""},
      {"the scheme in capitals", "FILE:///tmp/a.exe", "/tmp/a.exe", ""},
      {"another host", "file://server/tmp/a.exe", std::nullopt,
       "file://server/tmp/a.exe: a file on another host (server)"},
      {"another scheme", "smb://server/share/a.exe", std::nullopt, "smb://server/share/a.exe: not a local file"},
      {"no path", "file://localhost", std::nullopt, "file://localhost: no path"},
      {"a '%' without digits", "file:///tmp/a%2.exe", std::nullopt,
       "file:///tmp/a%2.exe: a '%' not followed by two hex digits"},
      {"a '%' at the end", "file:///tmp/a%", std::nullopt, "file:///tmp/a%: a '%' not followed by two hex digits"},
      {"an escaped NUL", "file:///tmp/a%00.exe", std::nullopt, "file:///tmp/a%00.exe: an escaped NUL or '/' in the path"},
      {"an escaped slash", "file:///tmp/a%2Fb.exe", std::nullopt,
       "file:///tmp/a%2Fb.exe: an escaped NUL or '/' in the path"},
      {"a fragment", "file:///tmp/a.exe#x", std::nullopt, "file:///tmp/a.exe#x: a '#' in a file URI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto path = LocalPathOf(c.input);
    // On a mismatch the message shows the path if one was returned, otherwise the reason for the
    // refusal.
    ASSERT_EQ(path.ok(), c.path.has_value()) << (path ? *path : path.error().reason);
    if (path) EXPECT_EQ(*path, *c.path);
    else EXPECT_EQ(path.error().reason, c.reason);
  }
}

}  // namespace
}  // namespace nemivar::thumbnailer
