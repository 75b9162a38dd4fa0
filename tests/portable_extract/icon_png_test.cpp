// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// An icon's image as PNG at a size (resource/icon_png.h): the plan for each
// kind of request over a table of groups made of image headers, the
// fall-back from a planned image whose pixels do not decode, and the PNG
// module's one side limit, for the shape as for the pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resource/byte_source.h"
#include "resource/group_export.h"
#include "resource/icon_image.h"
#include "resource/icon_png.h"
#include "resource/png_image.h"
#include "tests/portable_extract/test_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar::resource {
namespace {

using Kind = PngRequest::Kind;

void PutLe32(std::vector<std::byte>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::byte>((v >> (8 * k)) & 0xFF));
}
void PutBe32(std::vector<std::byte>& out, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) out.push_back(static_cast<std::byte>((v >> (8 * k)) & 0xFF));
}

// A BITMAPINFOHEADER alone: its shape reads, its pixels do not (no rows).
StoredImage DibHead(int width, int height, int bits) {
  StoredImage image;
  std::vector<std::byte>& b = image.bytes;
  PutLe32(b, 40);                                            // header size
  PutLe32(b, static_cast<std::uint32_t>(width));             // width
  PutLe32(b, static_cast<std::uint32_t>(2 * height));        // height: colour and mask rows
  b.push_back(std::byte{1});                                 // planes
  b.push_back(std::byte{0});
  b.push_back(static_cast<std::byte>(bits));                 // bit count
  b.push_back(std::byte{0});
  b.resize(40);                                              // BI_RGB, the rest 0
  return image;
}

// The signature and the IHDR of a PNG, `width` x `height`, 8-bit RGBA, and
// nothing after: its shape reads, its pixels do not.
std::vector<std::byte> PngHead(std::uint32_t width, std::uint32_t height) {
  std::vector<std::byte> b;
  for (const unsigned c : {0x89u, 0x50u, 0x4Eu, 0x47u, 0x0Du, 0x0Au, 0x1Au, 0x0Au}) {  // signature
    b.push_back(static_cast<std::byte>(c));
  }
  PutBe32(b, 13);          // IHDR's length
  for (const char c : {'I', 'H', 'D', 'R'}) b.push_back(static_cast<std::byte>(c));
  PutBe32(b, width);
  PutBe32(b, height);
  b.push_back(std::byte{8});  // bit depth
  b.push_back(std::byte{6});  // colour type: RGBA
  for (int i = 0; i < 7; ++i) b.push_back(std::byte{0});  // compression, filter, interlace, CRC
  return b;
}

// A whole PNG image of one colour.
StoredImage Png(int side, std::uint8_t red) {
  RgbaImage pixels{side, side, {}};
  for (int i = 0; i < side * side; ++i) pixels.rgba.insert(pixels.rgba.end(), {red, 0, 0, 255});
  StoredImage image;
  image.bytes = EncodePng(pixels).value();
  return image;
}

// The same with its compressed data overwritten: the header reads, the
// pixels do not.
StoredImage DamagedPng(int side) {
  StoredImage image = Png(side, 1);
  for (std::size_t i = 45; i + 20 < image.bytes.size(); ++i) image.bytes[i] = std::byte{0x5A};
  return image;
}

IconGroup GroupOf(std::vector<StoredImage> images) {
  IconGroup group;
  group.images = std::move(images);
  return group;
}

TEST(IconPng, ThePlanForEachKindOfRequest) {
  // 0: 16 x 16 at 4 bpp, 1: 32 x 32 at 32, 2: 48 x 48 at 8, 3: a PNG of 256,
  // 4: 64 x 32 at 32.
  const IconGroup usual = GroupOf({DibHead(16, 16, 4), DibHead(32, 32, 32), DibHead(48, 48, 8),
                                   StoredImage{{}, PngHead(256, 256)}, DibHead(64, 32, 32)});
  const IconGroup wide = GroupOf({DibHead(64, 32, 32)});
  IconGroup unreadable = GroupOf({DibHead(32, 32, 32), DibHead(48, 48, 32)});
  unreadable.images[1].bytes[0] = std::byte{7};  // header size 7
  unreadable.images[0].bytes[0] = std::byte{7};
  struct Case {
    const char* label;
    const IconGroup& group;
    PngRequest request;
    std::optional<PngPlan> plan;  // image, width, height, bits, scaled
    std::string reason;           // without a plan
  };
  const Case cases[] = {
      {"largest: the PNG", usual, {Kind::Largest}, PngPlan{3, 256, 256, 32, false}, ""},
      {"largest of none that reads", unreadable, {Kind::Largest}, std::nullopt, "no image of the group can be read"},
      {"side: exact", usual, {Kind::Side, 32}, PngPlan{1, 32, 32, 32, false}, ""},
      {"side: the next larger, scaled", usual, {Kind::Side, 40}, PngPlan{2, 40, 40, 8, true}, ""},
      {"side: the smallest larger by its longer side, not the wide one", usual, {Kind::Side, 24},
       PngPlan{1, 24, 24, 32, true}, ""},
      {"side: above every image", usual, {Kind::Side, 257}, std::nullopt, "no image of 257x257 or larger"},
      {"side: 0", usual, {Kind::Side, 0}, std::nullopt, "image size 0 is not a size"},
      {"fit: the next larger, scaled", usual, {Kind::Fit, 128}, PngPlan{3, 128, 128, 32, true}, ""},
      {"fit: exact", usual, {Kind::Fit, 48}, PngPlan{2, 48, 48, 8, false}, ""},
      {"fit: above every image, the largest at its size", usual, {Kind::Fit, 512}, PngPlan{3, 256, 256, 32, false},
       ""},
      {"fit: a wide image keeps its proportions", wide, {Kind::Fit, 32}, PngPlan{0, 32, 16, 32, true}, ""},
      {"fit: -3", usual, {Kind::Fit, -3}, std::nullopt, "image size -3 is not a size"},
      {"fit of none that reads", unreadable, {Kind::Fit, 32}, std::nullopt, "no image of the group can be read"},
      {"image: at its own size", usual, {Kind::Image, 0, 4}, PngPlan{4, 64, 32, 32, false}, ""},
      {"image: past the end", usual, {Kind::Image, 0, 5}, std::nullopt, "image 5 of 5"},
      {"image: its header does not read", unreadable, {Kind::Image, 0, 1}, std::nullopt,
       "image 1: dib: unknown header size 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto plan = PlanPng(c.group, c.request);
    ASSERT_EQ(plan.ok(), c.plan.has_value()) << (plan ? "" : plan.error().reason);
    if (plan) {
      EXPECT_EQ(*plan, *c.plan);
    } else {
      EXPECT_EQ(plan.error().reason, c.reason);
    }
  }
}

// A planned image whose header reads but whose pixels do not gives way to
// the best of the rest by the same rule; the first failure is the reason
// when none is left; a request for one image takes no other.
TEST(IconPng, ADamagedPlannedImageGivesWayToTheNextBest) {
  // 0: a PNG of 16 (red 16), 1: a PNG of 48 (red 48), 2: a damaged PNG of
  // 256, 3: a DIB of 64 without its rows.
  const IconGroup group = GroupOf({Png(16, 16), Png(48, 48), DamagedPng(256), DibHead(64, 64, 32)});
  ASSERT_FALSE(DecodeStoredImage(group, 2));
  ASSERT_FALSE(DecodeStoredImage(group, 3));
  struct Case {
    const char* label;
    PngRequest request;
    std::size_t planned;               // before decoding
    std::optional<PngPlan> taken;      // after the fall-back
    std::string reason;                // without one
  };
  const Case cases[] = {
      {"largest: past the PNG and the DIB to 48", {Kind::Largest}, 2, PngPlan{1, 48, 48, 32, false}, ""},
      {"fit 128: the largest that decodes", {Kind::Fit, 128}, 2, PngPlan{1, 48, 48, 32, false}, ""},
      {"fit 56: the DIB of 64, then the largest", {Kind::Fit, 56}, 3, PngPlan{1, 48, 48, 32, false}, ""},
      {"side 32: nothing damaged in the way", {Kind::Side, 32}, 1, PngPlan{1, 32, 32, 32, true}, ""},
      {"side 256: none of that size or larger is left", {Kind::Side, 256}, 2, std::nullopt,
       "image 2: png: the image data is damaged"},
      {"side 60: the DIB, then the PNG of 256, then none", {Kind::Side, 60}, 3, std::nullopt,
       "image 3: dib: 64 colour rows of 256 bytes past the end of the image (0 bytes left)"},
      {"image 2: no fall-back", {Kind::Image, 0, 2}, 2, std::nullopt, "image 2: png: the image data is damaged"},
      {"image 0", {Kind::Image, 0, 0}, 0, PngPlan{0, 16, 16, 32, false}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto plan = PlanPng(group, c.request);
    ASSERT_TRUE(plan) << plan.error().reason;
    EXPECT_EQ(plan->image, c.planned);
    const auto png = IconImageAsPng(group, c.request);
    const auto pixels = IconImage(group, c.request);
    ASSERT_EQ(png.ok(), c.taken.has_value()) << (png ? "" : png.error().reason);
    ASSERT_EQ(pixels.ok(), c.taken.has_value());
    if (!png) {
      EXPECT_EQ(png.error().reason, c.reason);
      EXPECT_EQ(pixels.error().reason, c.reason);
      continue;
    }
    EXPECT_EQ(png->plan, *c.taken);
    EXPECT_EQ(pixels->first, *c.taken);
    // The PNG is the pixels, and they are the taken image's (its red).
    const auto decoded = DecodePng(png->bytes);
    ASSERT_TRUE(decoded) << decoded.error().reason;
    EXPECT_EQ(decoded->width, c.taken->width);
    EXPECT_EQ(decoded->height, c.taken->height);
    EXPECT_EQ(png->image.rgba, pixels->second.rgba);
    EXPECT_EQ(EncodePng(pixels->second).value(), png->bytes);
    const int red = c.taken->image == 0 ? 16 : 48;
    ASSERT_EQ(pixels->second.rgba.size(), static_cast<std::size_t>(c.taken->width * c.taken->height * 4));
    for (std::size_t i = 0; i < pixels->second.rgba.size(); i += 4) {
      ASSERT_EQ(pixels->second.rgba[i], red) << "pixel " << i / 4;
      ASSERT_EQ(decoded->pixels[i / 4], 0xFF00'0000u | (static_cast<std::uint32_t>(red) << 16)) << "pixel " << i / 4;
    }
  }
}

// The shape that --list shows and the pixels come from one reader with one
// limit: a side the decoder refuses has no shape either.
TEST(IconPng, TheShapeAndThePixelsOfAPngHaveOneSideLimit) {
  struct Case {
    const char* label;
    std::uint32_t width, height;
    std::string reason;  // of the shape and of the pixels; empty: the shape reads
  };
  const Case cases[] = {
      {"the largest side taken", kPngSideLimit, 16, ""},
      {"one past it", kPngSideLimit + 1, 16, "image 0: png: bad image size 2049 x 16"},
      {"the height past it", 16, 30000, "image 0: png: bad image size 16 x 30000"},
      {"a side beyond 31 bits", 0x8000'0000u, 1, "image 0: png: bad image size 2147483648 x 1"},
      {"a side of 0", 0, 16, "image 0: png: bad image size 0 x 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const IconGroup group = GroupOf({StoredImage{{}, PngHead(c.width, c.height)}});
    const auto shape = ShapeOfStoredImage(group, 0);
    const auto pixels = DecodeStoredImage(group, 0);
    ASSERT_FALSE(pixels);  // a header alone never decodes
    if (c.reason.empty()) {
      ASSERT_TRUE(shape) << shape.error().reason;
      EXPECT_EQ(shape->width, static_cast<int>(c.width));
      EXPECT_EQ(shape->height, static_cast<int>(c.height));
      EXPECT_EQ(shape->bits, 32);
      EXPECT_EQ(pixels.error().reason.find("bad image size"), std::string::npos) << pixels.error().reason;
    } else {
      ASSERT_FALSE(shape);
      EXPECT_EQ(shape.error().reason, c.reason);
      EXPECT_EQ(pixels.error().reason, c.reason);
    }
  }
  // A first chunk that is not the header: neither.
  std::vector<std::byte> not_header = PngHead(32, 32);
  not_header[12] = std::byte{'X'};
  const IconGroup group = GroupOf({StoredImage{{}, not_header}});
  EXPECT_EQ(ShapeOfStoredImage(group, 0).error().reason, "image 0: png: the first chunk is not the header");
  EXPECT_EQ(DecodeStoredImage(group, 0).error().reason, "image 0: png: the first chunk is not the header");
}

}  // namespace
}  // namespace nemivar::resource

namespace nemivar::resource {
namespace {

// PNG's CRC-32 of a chunk's type and data.
std::uint32_t ChunkCrc(const std::vector<std::byte>& bytes, std::size_t from, std::size_t to) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = from; i < to; ++i) {
    crc ^= std::to_integer<std::uint32_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFF;
}

// The PNG with a chunk after its header.
std::vector<std::byte> WithChunk(std::vector<std::byte> png, const char (&type)[5], const std::vector<std::byte>& data) {
  std::vector<std::byte> chunk;
  PutBe32(chunk, static_cast<std::uint32_t>(data.size()));
  for (int k = 0; k < 4; ++k) chunk.push_back(static_cast<std::byte>(type[k]));
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBe32(chunk, ChunkCrc(chunk, 4, chunk.size()));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // signature 8, IHDR 25
  return png;
}

// The pixels of a PNG file, as the stored images are decoded.
std::vector<std::uint8_t> PixelsOf(const std::vector<std::byte>& png) {
  StoredImage image;
  image.bytes = png;
  return DecodeStoredImage(GroupOf({image}), 0).value().rgba;
}

// A stored PNG that already is the file asked for (its own size, 8-bit RGBA,
// no critical chunk but its data) is handed on byte for byte, ancillary
// chunks and all; one that is scaled, or that holds another critical chunk
// (a suggested palette), is encoded anew from its pixels.
TEST(IconPng, AStoredPlainRgbaPngAtItsOwnSizeIsWrittenAsStored) {
  RgbaImage pixels{48, 48, {}};
  for (int i = 0; i < 48 * 48; ++i)
    pixels.rgba.insert(pixels.rgba.end(), {static_cast<std::uint8_t>(i), 90, static_cast<std::uint8_t>(i / 7), 200});
  // Stored as another encoder would compress it: not what ours makes.
  const std::vector<std::byte> stored = EncodePng(pixels, PngEffort::Fastest).value();
  ASSERT_NE(stored, EncodePng(pixels, PngEffort::Smallest).value());
  std::vector<std::byte> gamma_value;
  PutBe32(gamma_value, 45455);  // 1/2.2, as Wine's icons have it
  const std::vector<std::byte> gamma = WithChunk(stored, "gAMA", gamma_value);
  const std::vector<std::byte> palette = WithChunk(stored, "PLTE", std::vector<std::byte>(3, std::byte{0x40}));
  EXPECT_TRUE(IsPlainPng(stored));
  EXPECT_TRUE(IsPlainPng(gamma));
  EXPECT_FALSE(IsPlainPng(palette));
  EXPECT_FALSE(IsPlainPng(std::vector<std::byte>(stored.begin(), stored.end() - 12)));  // no end chunk
  EXPECT_FALSE(IsPlainPng(std::vector<std::byte>(stored.begin(), stored.begin() + 40)));

  const auto group_of = [](const std::vector<std::byte>& png) {
    StoredImage image;
    image.bytes = png;
    return GroupOf({image});
  };
  struct Case {
    const char* label;
    std::vector<std::byte> png;
    PngRequest request;
    bool as_stored;
  };
  const Case cases[] = {
      {"largest", stored, {Kind::Largest}, true},
      {"its own side", stored, {Kind::Side, 48}, true},
      {"image 0", stored, {Kind::Image, 0, 0}, true},
      {"scaled", stored, {Kind::Side, 32}, false},
      {"with a gamma chunk", gamma, {Kind::Largest}, true},
      {"with a suggested palette", palette, {Kind::Largest}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const IconGroup group = group_of(c.png);
    const auto file = IconImageAsPngFile(group, c.request);
    const auto with_pixels = IconImageAsPng(group, c.request);
    ASSERT_TRUE(file) << file.error().reason;
    ASSERT_TRUE(with_pixels) << with_pixels.error().reason;
    EXPECT_EQ(file->bytes, with_pixels->bytes);
    EXPECT_EQ(file->bytes == c.png, c.as_stored);
    if (c.request.kind != Kind::Side || c.request.side == 48) {
      EXPECT_EQ(PixelsOf(file->bytes), pixels.rgba);
    }
  }
}

}  // namespace
}  // namespace nemivar::resource

namespace nemivar::resource {
namespace {

// The PNG images of the probe fixtures, as their icon files store them.
StoredImage FixtureImage(const char* name, std::size_t k) {
  const auto file = ResourceFile::OpenPath(test::FixtureDir() / name);
  EXPECT_TRUE(file) << name;
  if (!file) return {};
  const auto group = ReadIconGroup(*file, GroupKind::Icon, 0);
  EXPECT_TRUE(group) << name;
  return group && k < group->images.size() ? group->images[k] : StoredImage{};
}

// 16-bit images are taken at their samples' high bytes (the fixture's low
// bytes are the column, so a rounding reduction would differ); a wrong
// chunk CRC is passed over, as WIC and the icon calls pass it over; a wrong
// zlib checksum is damage. The icon calls refuse 16-bit images still.
TEST(PngDecode, SixteenBitSamplesBadCrcsAndBadChecksums) {
  const StoredImage rgb16 = FixtureImage("p_png_rgb16.ico", 0);
  const auto wide = DecodePng(rgb16.bytes);
  ASSERT_TRUE(wide) << wide.error().reason;
  ASSERT_EQ(wide->width, 32);
  EXPECT_FALSE(wide->has_alpha);
  const StoredImage rgb8 = FixtureImage("p_png_rgb32.ico", 0);
  const auto narrow = DecodePng(rgb8.bytes);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(wide->pixels, narrow->pixels) << "the same pattern at 8 bits";
  const auto icon = DecodeIconImage(rgb16.bytes);
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error().reason, "png: 16-bit images are not taken");

  const StoredImage good = FixtureImage("g_png32_rgba.ico", 0);
  const StoredImage bad_crc = FixtureImage("p_png_bad_crc.ico", 0);
  const StoredImage bad_adler = FixtureImage("p_png_bad_adler.ico", 0);
  ASSERT_TRUE(IsPlainPng(good.bytes));
  const auto crc = DecodePng(bad_crc.bytes);
  ASSERT_TRUE(crc) << crc.error().reason;
  EXPECT_EQ(crc->pixels, DecodePng(good.bytes).value().pixels);
  EXPECT_TRUE(DecodeIconImage(bad_crc.bytes));
  const auto adler = DecodePng(bad_adler.bytes);
  ASSERT_FALSE(adler);
  EXPECT_EQ(adler.error().reason, "png: the image data is damaged");
  EXPECT_FALSE(DecodeIconImage(bad_adler.bytes));
  // Every CRC of that one is right, yet its data does not inflate: it is
  // not handed on as stored, the file fails as the pixels do.
  ASSERT_TRUE(IsPlainPng(bad_adler.bytes));
  const auto as_stored = IconImageAsPngFile(GroupOf({bad_adler}), {Kind::Largest});
  ASSERT_FALSE(as_stored);
  const auto with_pixels = IconImageAsPng(GroupOf({bad_adler}), {Kind::Largest});
  ASSERT_FALSE(with_pixels);
  EXPECT_EQ(with_pixels.error().reason, "image 0: png: the image data is damaged");
  EXPECT_EQ(as_stored.error().reason, with_pixels.error().reason);

  // A file with a wrong CRC is not handed on as it is: it is written anew,
  // with its pixels, and a reader that checks CRCs takes that.
  EXPECT_FALSE(IsPlainPng(bad_crc.bytes));
  const auto written = IconImageAsPngFile(GroupOf({bad_crc}), {Kind::Largest});
  ASSERT_TRUE(written) << written.error().reason;
  EXPECT_NE(written->bytes, bad_crc.bytes);
  EXPECT_TRUE(IsPlainPng(written->bytes));
  EXPECT_EQ(PixelsOf(written->bytes), PixelsOf(good.bytes));
}

// A PNG built by hand, chunk by chunk, every CRC right: the image data is
// one zlib stream of stored (uncompressed) blocks, so that each case can say
// exactly which filtered bytes it holds.
struct HandPng {
  std::uint32_t width = 4, height = 4;
  int depth = 8, colour_type = 0, interlace = 0;
  std::vector<std::byte> palette = {};  // a PLTE chunk when not empty
  std::vector<std::byte> data = {};     // the filtered rows, before deflate
  bool bad_adler = false;
  std::size_t split = 0;              // IDAT chunks of this many bytes (0: one chunk)
  bool rest_whole = false;            // after the first of `split` bytes, one IDAT chunk
  std::size_t cut = 0;                // the file without its last `cut` bytes
  bool text_between = false;          // a tEXt chunk after the first IDAT chunk
  bool no_check = false;              // the stream without its Adler-32
  std::vector<std::byte> extra = {};  // bytes after the zlib stream
  std::uint8_t method = 0x78;         // the zlib header's first byte: deflate, 32 KiB window
};

std::uint32_t HandCrc(const std::vector<std::byte>& bytes, std::size_t from) {
  std::uint32_t c = 0xFFFF'FFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    c ^= std::to_integer<std::uint32_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFF'FFFFu;
}

void PutChunk(std::vector<std::byte>& out, const char* type, const std::vector<std::byte>& body) {
  PutBe32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t covered = out.size();
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::byte>(type[k]));
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, HandCrc(out, covered));
}

std::vector<std::byte> Build(const HandPng& png) {
  std::vector<std::byte> out;
  for (const unsigned c : {0x89u, 0x50u, 0x4Eu, 0x47u, 0x0Du, 0x0Au, 0x1Au, 0x0Au}) out.push_back(std::byte(c));
  std::vector<std::byte> header;
  PutBe32(header, png.width);
  PutBe32(header, png.height);
  for (const int v : {png.depth, png.colour_type, 0, 0, png.interlace}) header.push_back(static_cast<std::byte>(v));
  PutChunk(out, "IHDR", header);
  if (!png.palette.empty()) PutChunk(out, "PLTE", png.palette);
  // zlib: a header (deflate, 32K window, no dictionary), stored blocks of at
  // most 65535 bytes (the last one marked), then the Adler-32 of the data.
  // The second byte makes the header a multiple of 31.
  std::vector<std::byte> z = {std::byte{png.method}, static_cast<std::byte>(31 - png.method * 256 % 31)};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(png.data.size() - at, 65535);
    z.push_back(std::byte{at + n == png.data.size() ? std::uint8_t{1} : std::uint8_t{0}});
    for (const std::size_t v : {n, n ^ 0xFFFF}) {
      z.push_back(static_cast<std::byte>(v & 0xFF));
      z.push_back(static_cast<std::byte>((v >> 8) & 0xFF));
    }
    z.insert(z.end(), png.data.begin() + static_cast<std::ptrdiff_t>(at),
             png.data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < png.data.size());
  std::uint32_t a = 1, b = 0;
  for (const std::byte v : png.data) {
    a = (a + std::to_integer<std::uint32_t>(v)) % 65521;
    b = (b + a) % 65521;
  }
  if (!png.no_check) PutBe32(z, ((b << 16) | a) ^ (png.bad_adler ? 1u : 0u));
  z.insert(z.end(), png.extra.begin(), png.extra.end());
  const std::size_t split = png.split == 0 ? z.size() : png.split;
  for (std::size_t from = 0, k = 0; from < z.size(); ++k) {
    const std::size_t to = png.rest_whole && k > 0 ? z.size() : std::min(z.size(), from + split);
    PutChunk(out, "IDAT", std::vector<std::byte>(z.begin() + static_cast<std::ptrdiff_t>(from),
                                                 z.begin() + static_cast<std::ptrdiff_t>(to)));
    from = to;
    if (k == 0 && png.text_between) PutChunk(out, "tEXt", {std::byte{'a'}, std::byte{0}, std::byte{'b'}});
  }
  PutChunk(out, "IEND", {});
  out.resize(out.size() - png.cut);
  return out;
}

// `rows` rows of `bytes` bytes, each behind the filter byte `filter`.
std::vector<std::byte> Rows(std::size_t rows, std::size_t bytes, std::uint8_t filter = 0) {
  std::vector<std::byte> out;
  for (std::size_t y = 0; y < rows; ++y) {
    out.push_back(std::byte{filter});
    for (std::size_t x = 0; x < bytes; ++x) out.push_back(static_cast<std::byte>((x * 37 + y * 11) & 0xFF));
  }
  return out;
}

struct HandCase {
  const char* label;
  HandPng png;
  bool decodes;
};

// Hand-made files of each kind the decoder takes, and damaged ones.
std::vector<HandCase> HandCases() {
  // Adam7 over 4 x 4 grey: the 1st pass of 1 x 1 pixels, the 2nd and 3rd
  // empty, the 4th of 1 x 1, the 5th of 2 x 1, the 6th of 2 x 2 and the 7th
  // of 4 x 2 (each row behind its filter byte).
  std::vector<std::byte> interlaced;
  for (const auto& [rows, bytes] : std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 4}}) {
    const auto pass = Rows(static_cast<std::size_t>(rows), static_cast<std::size_t>(bytes));
    interlaced.insert(interlaced.end(), pass.begin(), pass.end());
  }
  const std::vector<std::byte> two_colours = {std::byte{0}, std::byte{0}, std::byte{0},
                                              std::byte{255}, std::byte{255}, std::byte{255}};
  return {
      {"grey, no filter", {.data = Rows(4, 4)}, true},
      {"grey, every filter", {.data = [] {
         std::vector<std::byte> rows;
         for (std::uint8_t f = 0; f < 4; ++f) {
           const auto row = Rows(1, 4, f);
           rows.insert(rows.end(), row.begin(), row.end());
         }
         return rows;
       }()},
       true},
      {"RGBA", {.colour_type = 6, .data = Rows(4, 16)}, true},
      {"2-bit palette", {.depth = 2, .colour_type = 3, .palette = two_colours, .data = Rows(4, 1)}, true},
      {"interlaced", {.interlace = 1, .data = interlaced}, true},
      {"a filter byte of 5", {.data = Rows(4, 4, 5)}, false},
      {"a row short", {.data = Rows(3, 4)}, false},
      {"the last row cut", {.data = [] {
         auto rows = Rows(4, 4);
         rows.pop_back();
         return rows;
       }()},
       false},
      {"an interlaced pass short", {.interlace = 1, .data = std::vector<std::byte>(interlaced.begin(),
                                                                                  interlaced.end() - 5)},
       false},
      {"a wrong Adler-32", {.data = Rows(4, 4), .bad_adler = true}, false},
      {"a palette image without its palette", {.depth = 2, .colour_type = 3, .data = Rows(4, 1)}, false},
      {"RGB at 4 bits", {.depth = 4, .colour_type = 2, .data = Rows(4, 6)}, false},
      // How libpng hands the data to zlib decides some: pieces of 8192
      // bytes, and once the last row is out the rest of the stream is read
      // with zlib's failures only warnings, but never past the IDAT chunks.
      {"one byte an IDAT chunk", {.data = Rows(4, 4), .split = 1}, true},
      {"a wrong Adler-32, a byte an IDAT chunk", {.data = Rows(4, 4), .bad_adler = true, .split = 1}, true},
      {"a wrong Adler-32 after 16 KiB", {.width = 64, .height = 64, .colour_type = 6, .data = Rows(64, 256),
                                         .bad_adler = true}, false},
      {"64 x 64 RGBA over chunks of 5000 bytes", {.width = 64, .height = 64, .colour_type = 6,
                                                  .data = Rows(64, 256), .split = 5000}, true},
      {"a wrong Adler-32 over chunks of 5000 bytes", {.width = 64, .height = 64, .colour_type = 6,
                                                      .data = Rows(64, 256), .bad_adler = true, .split = 5000}, false},
      // 2 + 5 + 5 x 1637 bytes of stream before its Adler-32: the last row
      // ends the first piece, and the checksum is read only after it.
      {"a wrong Adler-32 just past the first 8192 bytes",
       {.width = 1636, .height = 5, .data = Rows(5, 1636), .bad_adler = true}, true},
      {"no Adler-32", {.data = Rows(4, 4), .no_check = true}, false},
      {"bytes after the stream", {.data = Rows(4, 4), .extra = {std::byte{1}, std::byte{2}}}, true},
      {"rows after the last one", {.data = Rows(5, 4)}, true},
      {"a text chunk between the IDAT chunks", {.data = Rows(4, 4), .split = 10, .text_between = true}, false},
      {"a window of 64 KiB", {.data = Rows(4, 4), .method = 0x88}, false},
      // Cut inside the last IDAT chunk: its data is all there but its CRC,
      // or the stream's last bytes are missing too.
      {"the last IDAT chunk without its CRC", {.data = Rows(4, 4), .split = 10, .cut = 12 + 2}, false},
      {"the last IDAT chunk cut in its data", {.data = Rows(4, 4), .split = 10, .cut = 12 + 4 + 3}, false},
      {"the only IDAT chunk cut in its data", {.data = Rows(4, 4), .cut = 12 + 4 + 3}, false},
      {"1.1 MB after the stream, in one IDAT chunk",
       {.data = Rows(4, 4), .split = 30, .rest_whole = true, .extra = std::vector<std::byte>(1'100'000)}, true},
  };
}

// CheckPng, which a stored PNG is handed on after (the batch program, the
// thumbnailer), reads rows without holding them: it must take exactly the
// files that DecodePng decodes and refuse the others with the same reason,
// and the file export must fail or fall back as the export with pixels does.
TEST(PngCheck, TakesWhatTheDecoderTakesAndRefusesWhatItRefuses) {
  for (const HandCase& c : HandCases()) {
    SCOPED_TRACE(c.label);
    const std::vector<std::byte> bytes = Build(c.png);
    // Every CRC is right (made here a bit at a time), and one changed byte
    // of the image data makes its chunk's wrong.
    EXPECT_EQ(IsPlainPng(bytes), c.png.cut == 0);
    if (c.png.cut == 0) {
      std::vector<std::byte> changed = bytes;
      changed[changed.size() - 12 - 5] ^= std::byte{0x40};
      EXPECT_FALSE(IsPlainPng(changed));
    }
    const auto decoded = DecodePng(bytes);
    const auto checked = CheckPng(bytes);
    ASSERT_EQ(decoded.ok(), c.decodes) << (decoded ? "" : decoded.error().reason);
    ASSERT_EQ(checked.ok(), decoded.ok());
    if (!decoded) {
      EXPECT_EQ(checked.error().reason, decoded.error().reason);
    }
    // As the only image of a group, and after an intact one of 8 x 8 it
    // would give way to: both exports agree on the file, or on the failure.
    StoredImage image;
    image.bytes = bytes;
    for (const IconGroup& group : {GroupOf({image}), GroupOf({Png(8, 9), image})}) {
      for (const PngRequest request : {PngRequest{Kind::Image, 0, group.images.size() - 1},
                                       PngRequest{Kind::Side, 4}}) {
        const auto file = IconImageAsPngFile(group, request);
        const auto with_pixels = IconImageAsPng(group, request);
        ASSERT_EQ(file.ok(), with_pixels.ok());
        if (!file) {
          EXPECT_EQ(file.error().reason, with_pixels.error().reason);
          continue;
        }
        EXPECT_EQ(file->plan, with_pixels->plan);
        EXPECT_EQ(file->bytes, with_pixels->bytes);
      }
    }
  }
}

// A PNG image that is scaled down is decoded a row at a time as the scaling
// reads it (DecodePngRows): its rows must be DecodePng's pixels, with its
// failures, for every kind of file, and the scaled image the one scaled from
// the image decoded whole.
TEST(PngRows, GiveTheWholeDecodesPixelsAndFailures) {
  std::vector<std::pair<std::string, std::vector<std::byte>>> files;
  for (const HandCase& c : HandCases()) files.emplace_back(c.label, Build(c.png));
  for (const char* name : {"p_png_palette.ico", "p_png_palette_alpha.ico", "p_png_grey.ico", "p_png_grey_alpha.ico",
                           "p_png_rgb32.ico", "g_png32_rgba.ico", "p_png_rgb16.ico", "p_png_bad_crc.ico"}) {
    files.emplace_back(name, FixtureImage(name, 0).bytes);
  }
  for (const auto& [label, bytes] : files) {
    SCOPED_TRACE(label);
    const auto decoded = DecodePng(bytes);
    auto opened = DecodePngRows(bytes);
    if (!opened) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(opened.error().reason, decoded.error().reason);
      continue;
    }
    PngRows& rows = **opened;
    // The second row is never asked for: it is read and dropped.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rows.width()) * 4);
    for (int y = 0; y < rows.height(); ++y) {
      if (y == 1) continue;
      rows.Row(y, row);
      if (!decoded) continue;
      ASSERT_EQ(rows.width(), decoded->width);
      for (int x = 0; x < rows.width(); ++x) {
        const std::uint32_t p = decoded->pixels[static_cast<std::size_t>(y * rows.width() + x)];
        const std::vector<std::uint8_t> want = {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                                static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)};
        ASSERT_EQ(std::vector<std::uint8_t>(row.begin() + 4 * x, row.begin() + 4 * x + 4), want)
            << "pixel " << x << ", " << y;
      }
    }
    const Status finished = rows.Finish();
    ASSERT_EQ(finished.ok(), decoded.ok());
    if (!decoded) {
      EXPECT_EQ(finished.error().reason, decoded.error().reason);
    }
    // Scaled to half its sides as a group's only image.
    StoredImage image;
    image.bytes = bytes;
    const IconGroup group = GroupOf({image});
    const int width = std::max(1, rows.width() / 2), height = std::max(1, rows.height() / 2);
    const auto scaled = DecodeStoredImage(group, 0, width, height);
    const auto whole = DecodeStoredImage(group, 0);
    ASSERT_EQ(scaled.ok(), whole.ok());
    if (!whole) {
      EXPECT_EQ(scaled.error().reason, whole.error().reason);
      continue;
    }
    EXPECT_EQ(scaled->rgba, ScaleDown(*whole, width, height).rgba);
  }
}

// Scaled to 2 x 2 beside a larger intact image, a PNG image that proves
// damaged only at its last rows, after its scaled rows went to the encoder,
// gives way to the intact one as one refused at once does: the file is the
// intact image's, scaled from its pixels decoded whole.
TEST(PngRows, AScaledImageFoundDamagedAfterItsRowsGivesWayToTheNextBest) {
  for (const HandCase& c : HandCases()) {
    SCOPED_TRACE(c.label);
    StoredImage image;
    image.bytes = Build(c.png);
    const IconGroup group = GroupOf({image, Png(2 * static_cast<int>(std::max(c.png.width, c.png.height)), 9)});
    const auto file = IconImageAsPngFile(group, {Kind::Side, 2}, PngEffort::Fastest);
    ASSERT_TRUE(file) << file.error().reason;
    EXPECT_EQ(file->plan.image, c.decodes ? 0u : 1u);
    const auto whole = DecodeStoredImage(group, file->plan.image);
    ASSERT_TRUE(whole);
    EXPECT_EQ(file->bytes, EncodePng(ScaleDown(*whole, 2, 2), PngEffort::Fastest).value());
  }
}

// The largest image cannot be made into a PNG (a header of 65535 x 65535, a
// damaged one): the next best is written, by every request that may fall
// back; the 16-bit one is now the largest that decodes.
TEST(IconPng, AnUndecodableLargestImageGivesWayToAnIntactOne) {
  struct Case {
    const char* label;
    const char* file;
    std::size_t taken;
    int side;
  };
  const Case cases[] = {
      {"a header of 65535 x 65535", "p_png_huge_then_good.ico", 1, 32},
      {"a 16-bit image is taken", "p_png_rgb16_then_good.ico", 0, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto file = ResourceFile::OpenPath(test::FixtureDir() / c.file);
    ASSERT_TRUE(file);
    const auto group = ReadIconGroup(*file, GroupKind::Icon, 0);
    ASSERT_TRUE(group) << group.error().reason;
    ASSERT_EQ(group->images.size(), 2u);
    for (const PngRequest request : {PngRequest{Kind::Largest}, PngRequest{Kind::Fit, 256}}) {
      const auto png = IconImageAsPngFile(*group, request);
      const auto with_pixels = IconImageAsPng(*group, request);
      ASSERT_TRUE(png) << png.error().reason;
      ASSERT_TRUE(with_pixels) << with_pixels.error().reason;
      EXPECT_EQ(png->plan.image, c.taken);
      EXPECT_EQ(png->plan.width, c.side);
      EXPECT_EQ(png->bytes, with_pixels->bytes);
      EXPECT_EQ(PixelsOf(png->bytes), DecodeStoredImage(*group, c.taken).value().rgba);
    }
  }
}

}  // namespace
}  // namespace nemivar::resource

namespace nemivar::resource {
namespace {

// An icon file whose entry k points past its end: the group is the other
// images, and says why the one is left out; when every entry does, the
// group fails with the first one's reason.
TEST(IconGroupRead, AnImagePastTheEndLeavesTheOthers) {
  const std::vector<std::byte> multi = test::ReadWholeFile(test::FixtureDir() / "g_multi.ico");
  ASSERT_GT(multi.size(), 6u + 16u * 5u);
  const auto count = static_cast<std::size_t>(std::to_integer<unsigned>(multi[4]));
  ASSERT_EQ(count, 5u);
  const auto past_end = [](std::vector<std::byte>& file, std::size_t k) {
    for (int b = 0; b < 4; ++b) file[6 + 16 * k + 12 + static_cast<std::size_t>(b)] = std::byte{0x7F};
  };
  const auto read = [](const std::vector<std::byte>& bytes) {
    return ReadIconGroup(ResourceFile::Open(std::make_unique<MemorySource>(bytes)), GroupKind::Icon, 0);
  };
  const auto whole = read(multi);
  ASSERT_TRUE(whole) << whole.error().reason;
  for (std::size_t k = 0; k < count; ++k) {
    SCOPED_TRACE("entry " + std::to_string(k));
    std::vector<std::byte> damaged = multi;
    past_end(damaged, k);
    const auto group = read(damaged);
    ASSERT_TRUE(group) << group.error().reason;
    ASSERT_EQ(group->images.size(), count - 1);
    ASSERT_EQ(group->unread.size(), 1u);
    EXPECT_NE(group->unread[0].reason.find("image " + std::to_string(k)), std::string::npos)
        << group->unread[0].reason;
    for (std::size_t i = 0, j = 0; i < count; ++i) {
      if (i == k) continue;
      EXPECT_EQ(group->images[j++].bytes, whole->images[i].bytes) << "image " << i;
    }
    EXPECT_TRUE(IconImageAsPngFile(*group, {Kind::Largest}));
  }
  std::vector<std::byte> none = multi;
  for (std::size_t k = 0; k < count; ++k) past_end(none, k);
  const auto group = read(none);
  ASSERT_FALSE(group);
  EXPECT_NE(group.error().reason.find("image 0"), std::string::npos) << group.error().reason;
}

}  // namespace
}  // namespace nemivar::resource

namespace nemivar::resource {
namespace {

// Every kind of PNG of 8 bits a sample or fewer is handed on as stored, and
// ImageMagick reads from it the pixels that our own PNG of the image would
// hold; a 16-bit one, whose reduction to 8 bits is ours, is encoded anew.
TEST(IconPng, APlainPngOfAnyColourTypeIsWrittenAsStoredWithThePixelsReadersSee) {
  if (test::RunCommand("command -v convert").empty()) GTEST_SKIP() << "needs ImageMagick";
  test::ScratchFolder scratch("plain-png");
  struct Case {
    const char* file;
    bool as_stored;
  };
  const Case cases[] = {
      {"p_png_palette.ico", true},   {"p_png_palette_alpha.ico", true}, {"p_png_grey.ico", true},
      {"p_png_grey_alpha.ico", true}, {"p_png_rgb32.ico", true},         {"g_png32_rgba.ico", true},
      {"p_png_rgb16.ico", false},     {"p_png_bad_crc.ico", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const StoredImage stored = FixtureImage(c.file, 0);
    EXPECT_EQ(IsPlainPng(stored.bytes), c.as_stored);
    const IconGroup group = GroupOf({stored});
    const auto file = IconImageAsPngFile(group, {Kind::Largest});
    ASSERT_TRUE(file) << file.error().reason;
    EXPECT_EQ(file->bytes == stored.bytes, c.as_stored);
    const auto pixels = DecodeStoredImage(group, 0);
    ASSERT_TRUE(pixels);
    const std::filesystem::path path = scratch.path() / "out.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file->bytes.data()), static_cast<std::streamsize>(file->bytes.size()));
    const std::string read = test::RunCommand("convert '" + path.string() + "' -depth 8 rgba:- 2>/dev/null");
    EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.end()), pixels->rgba);
  }
}

}  // namespace
}  // namespace nemivar::resource
