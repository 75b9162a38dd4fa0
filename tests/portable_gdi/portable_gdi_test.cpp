// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The portable Windows calls: handles, records, mask bits, drawing, release.
// Expected values of the drawing were measured with the real calls under Wine.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "iconfile/icon_layout.h"
#include "platform/portable/portable_calls.h"

namespace nemivar::portable {
namespace {

constexpr int kSide = 32;

DecodedIcon FilledIcon(std::uint32_t colour, bool transparent) {
  DecodedIcon icon;
  icon.colour.assign(kSide * kSide, colour);
  icon.mask.assign(kSide * kSide, transparent ? 1 : 0);
  return icon;
}

DecodedIcon MonochromeIcon() {
  DecodedIcon icon;
  icon.monochrome = true;
  icon.mask.assign(2 * kSide * kSide, 0);
  return icon;
}

BITMAPINFO SurfaceInfo(int width, int height, int bits, std::span<const RGBQUAD> colours = {}) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
  info.bmiHeader.biClrUsed = static_cast<std::uint32_t>(colours.size());
  std::copy(colours.begin(), colours.end(), info.bmiColors);
  return info;
}

// A memory DC with a DIB section selected; released by the test.
struct Surface {
  Handle dc = 0, dib = 0, previous = 0;
  std::byte* pixels = nullptr;
  Surface(PortableCalls& calls, const BITMAPINFO& info) {
    dc = calls.CreateCompatibleDC(0);
    void* bits = nullptr;
    dib = calls.CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
    pixels = static_cast<std::byte*>(bits);
    previous = calls.SelectObject(dc, dib);
  }
  void Release(PortableCalls& calls) {
    calls.DeleteDC(dc);
    calls.DeleteObject(dib);
  }
};

// 4-bit pixel (x, y) of a bottom-up 32-wide surface, y counted from the top.
int Pixel4(const std::byte* pixels, int x, int y) {
  const auto byte = std::to_integer<int>(pixels[(kSide - 1 - y) * 16 + x / 2]);
  return x % 2 ? byte & 15 : byte >> 4;
}

TEST(PortableGdiHandles, ZeroStaleAndWrongKindHandlesFailQuietly) {
  PortableCalls calls;
  const Handle icon = calls.CreateIconFromDecoded(FilledIcon(0x00FF0000, false));
  const Handle dc = calls.CreateCompatibleDC(0);
  ASSERT_NE(icon, 0u);
  ASSERT_NE(dc, 0u);
  ICONINFO info{};
  info.fIcon = 77;
  BITMAP record{};
  record.bmWidth = 55;
  std::array<std::byte, 8> bytes{};

  // Wrong kind: an icon where a bitmap or DC belongs, a DC where an icon does.
  EXPECT_EQ(calls.DeleteObject(icon), 0);
  EXPECT_EQ(calls.GetObjectA(icon, sizeof record, &record), 0);
  EXPECT_EQ(calls.GetBitmapBits(icon, 8, bytes.data()), 0);
  EXPECT_EQ(calls.SelectObject(dc, icon), 0u);
  EXPECT_EQ(calls.SelectObject(icon, dc), 0u);
  EXPECT_EQ(calls.DestroyIcon(dc), 0);
  EXPECT_EQ(calls.DeleteDC(icon), 0);
  EXPECT_EQ(calls.DrawIcon(icon, 0, 0, dc), 0);
  EXPECT_EQ(calls.GetIconInfo(dc, &info), 0);
  EXPECT_EQ(calls.CreateCompatibleDC(icon), 0u);
  EXPECT_EQ(info.fIcon, 77);
  EXPECT_EQ(record.bmWidth, 55);

  // Released: the same calls now fail on both handles.
  EXPECT_EQ(calls.DestroyIcon(icon), 1);
  EXPECT_EQ(calls.DeleteDC(dc), 1);
  for (const Handle stale : {icon, dc, Handle{0}}) {
    EXPECT_EQ(calls.DestroyIcon(stale), 0);
    EXPECT_EQ(calls.DeleteDC(stale), 0);
    EXPECT_EQ(calls.DrawIcon(stale, 0, 0, stale), 0);
    EXPECT_EQ(calls.GetIconInfo(stale, &info), 0);
    EXPECT_EQ(calls.GetObjectA(stale, sizeof record, &record), 0);
    EXPECT_EQ(calls.GetObjectA(stale, 0, nullptr), 0);
  }
  EXPECT_EQ(info.fIcon, 77);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiHandles, StaleHandleNeverFindsALaterObject) {
  PortableCalls calls;
  const Handle first = calls.CreateIconFromDecoded(FilledIcon(0, false));
  calls.DestroyIcon(first);
  // Churn through many objects; none may get the old handle.
  for (int i = 0; i < 20000; ++i) {
    const Handle again = calls.CreateIconFromDecoded(FilledIcon(0, false));
    ASSERT_NE(again, 0u);
    ASSERT_NE(again, first) << "after " << i << " icons";
    calls.DestroyIcon(again);
  }
  EXPECT_EQ(calls.DestroyIcon(first), 0);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiHandles, RejectsIconsThatAreNot32By32) {
  PortableCalls calls;
  DecodedIcon small = FilledIcon(0, false);
  small.width = 16;
  DecodedIcon short_mask = FilledIcon(0, false);
  short_mask.mask.resize(100);
  DecodedIcon mono_with_colour = MonochromeIcon();
  mono_with_colour.colour.assign(kSide * kSide, 0);
  for (const DecodedIcon& bad : {small, short_mask, mono_with_colour})
    EXPECT_EQ(calls.CreateIconFromDecoded(bad), 0u);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiRecords, IconInfoAndBitmapRecords) {
  PortableCalls calls;
  DecodedIcon image = FilledIcon(0x00123456, false);
  image.mask[0] = 1;   // top left pixel transparent
  image.mask[33] = 1;  // second row, second pixel
  const Handle icon = calls.CreateIconFromDecoded(image);

  ICONINFO info{};
  ASSERT_EQ(calls.GetIconInfo(icon, &info), 1);
  EXPECT_EQ(info.fIcon, 1);
  EXPECT_EQ(info.xHotspot, 16u);
  EXPECT_EQ(info.yHotspot, 16u);
  ASSERT_NE(info.hbmMask, 0u);
  ASSERT_NE(info.hbmColor, 0u);

  struct Expected { std::string_view label; Handle bitmap; std::int32_t height, row_bytes; std::uint16_t bits; };
  for (const Expected& e : {Expected{"mask", info.hbmMask, 32, 4, 1}, Expected{"colour", info.hbmColor, 32, 128, 32}}) {
    SCOPED_TRACE(e.label);
    BITMAP record{};
    EXPECT_EQ(calls.GetObjectA(e.bitmap, sizeof record, &record), static_cast<std::int32_t>(sizeof record));
    EXPECT_EQ(record.bmType, 0);
    EXPECT_EQ(record.bmWidth, 32);
    EXPECT_EQ(record.bmHeight, e.height);
    EXPECT_EQ(record.bmWidthBytes, e.row_bytes);
    EXPECT_EQ(record.bmPlanes, 1);
    EXPECT_EQ(record.bmBitsPixel, e.bits);
    EXPECT_EQ(record.bmBits, nullptr);
  }

  // Mask bits: top row first, left pixel in the high bit.
  std::array<std::uint8_t, 130> mask{};
  mask.fill(0xAB);
  EXPECT_EQ(calls.GetBitmapBits(info.hbmMask, 200, mask.data()), 128);
  EXPECT_EQ(mask[0], 0x80);
  EXPECT_EQ(mask[4], 0x40);
  EXPECT_EQ(mask[1], 0x00);
  EXPECT_EQ(mask[128], 0xAB) << "wrote past the bitmap";
  // Clipped to the count; a negative count and no destination give the size.
  mask.fill(0xAB);
  EXPECT_EQ(calls.GetBitmapBits(info.hbmMask, 5, mask.data()), 5);
  EXPECT_EQ(mask[4], 0x40);
  EXPECT_EQ(mask[5], 0xAB);
  EXPECT_EQ(calls.GetBitmapBits(info.hbmMask, 0, mask.data()), 0);
  EXPECT_EQ(calls.GetBitmapBits(info.hbmMask, -1, mask.data()), 128);
  EXPECT_EQ(calls.GetBitmapBits(info.hbmMask, 10, nullptr), 128);

  // The colour copy holds the pixels, blue first.
  std::array<std::uint8_t, 4> first{};
  EXPECT_EQ(calls.GetBitmapBits(info.hbmColor, 4, first.data()), 4);
  EXPECT_EQ(first, (std::array<std::uint8_t, 4>{0x56, 0x34, 0x12, 0x00}));

  // The copies are the caller's: deleting them leaves the icon whole.
  EXPECT_EQ(calls.DeleteObject(info.hbmMask), 1);
  EXPECT_EQ(calls.DeleteObject(info.hbmColor), 1);
  ICONINFO again{};
  EXPECT_EQ(calls.GetIconInfo(icon, &again), 1);
  EXPECT_NE(again.hbmMask, info.hbmMask);
  calls.DeleteObject(again.hbmMask);
  calls.DeleteObject(again.hbmColor);
  calls.DestroyIcon(icon);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiRecords, MonochromeIconHasOneTallMaskAndNoColour) {
  PortableCalls calls;
  const Handle icon = calls.CreateIconFromDecoded(MonochromeIcon());
  ICONINFO info{};
  info.hbmColor = 99;
  ASSERT_EQ(calls.GetIconInfo(icon, &info), 1);
  EXPECT_EQ(info.hbmColor, 0u);
  BITMAP record{};
  calls.GetObjectA(info.hbmMask, sizeof record, &record);
  EXPECT_EQ(record.bmHeight, 64);
  EXPECT_EQ(record.bmWidthBytes, 4);
  std::vector<std::uint8_t> bits(300);
  EXPECT_EQ(calls.GetBitmapBits(info.hbmMask, 300, bits.data()), 256);
  calls.DeleteObject(info.hbmMask);
  calls.DestroyIcon(icon);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiRecords, DibSectionRecordsAndRowLengths) {
  struct Case { int width, height, bits; std::int32_t row_bytes; };
  // Rows of a DIB section are whole 32-bit words.
  for (const Case& c : {Case{7, 3, 1, 4}, Case{7, 3, 4, 4}, Case{7, 3, 8, 8}, Case{7, 3, 24, 24},
                        Case{7, -5, 32, 28}, Case{32, 32, 4, 16}, Case{33, 1, 1, 8}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.bits);
    PortableCalls calls;
    const BITMAPINFO info = SurfaceInfo(c.width, c.height, c.bits);
    void* bits = nullptr;
    const Handle dib = calls.CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_NE(dib, 0u);
    ASSERT_NE(bits, nullptr);
    BITMAP record{};
    EXPECT_EQ(calls.GetObjectA(dib, sizeof record, &record), static_cast<std::int32_t>(sizeof record));
    EXPECT_EQ(record.bmWidth, c.width);
    EXPECT_EQ(record.bmHeight, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(record.bmWidthBytes, c.row_bytes);
    EXPECT_EQ(record.bmBitsPixel, c.bits);
    EXPECT_EQ(record.bmBits, bits);
    // The pixels start as zeros and the whole block is writable.
    const auto* p = static_cast<std::byte*>(bits);
    const auto size = static_cast<std::size_t>(c.row_bytes) * static_cast<std::size_t>(record.bmHeight);
    EXPECT_TRUE(std::all_of(p, p + size, [](std::byte b) { return b == std::byte{0}; }));
    std::memset(bits, 0x5A, size);
    calls.DeleteObject(dib);
  }
}

TEST(PortableGdiRecords, ShortRecordSizeFillsNothing) {
  PortableCalls calls;
  const BITMAPINFO info = SurfaceInfo(32, 32, 4);
  const Handle dib = calls.CreateDIBSection(0, &info, DIB_RGB_COLORS, nullptr, 0, 0);
  BITMAP record{};
  record.bmWidth = 55;
  for (const std::int32_t size : {0, 4, 23}) EXPECT_EQ(calls.GetObjectA(dib, size, &record), 0);
  EXPECT_EQ(record.bmWidth, 55);
  EXPECT_EQ(calls.GetObjectA(dib, 0, nullptr), static_cast<std::int32_t>(sizeof(BITMAP)));
  EXPECT_EQ(calls.GetObjectA(dib, 24, &record), static_cast<std::int32_t>(sizeof(BITMAP)));
  EXPECT_EQ(record.bmWidth, 32);
  calls.DeleteObject(dib);
}

TEST(PortableGdiRecords, RefusesSurfacesItCannotMake) {
  PortableCalls calls;
  struct Case { std::string_view label; BITMAPINFO info; std::uint32_t usage; Handle section; };
  BITMAPINFO bitfields = SurfaceInfo(4, 4, 32);
  bitfields.bmiHeader.biCompression = BI_BITFIELDS;
  BITMAPINFO planes = SurfaceInfo(4, 4, 4);
  planes.bmiHeader.biPlanes = 2;
  BITMAPINFO short_header = SurfaceInfo(4, 4, 4);
  short_header.bmiHeader.biSize = 12;
  const Case cases[] = {
      {"16 bpp", SurfaceInfo(4, 4, 16), DIB_RGB_COLORS, 0}, {"zero width", SurfaceInfo(0, 4, 4), DIB_RGB_COLORS, 0},
      {"zero height", SurfaceInfo(4, 0, 4), DIB_RGB_COLORS, 0}, {"huge", SurfaceInfo(1 << 20, 1 << 20, 32), DIB_RGB_COLORS, 0},
      {"bit fields", bitfields, DIB_RGB_COLORS, 0}, {"two planes", planes, DIB_RGB_COLORS, 0},
      {"core header", short_header, DIB_RGB_COLORS, 0}, {"palette indices", SurfaceInfo(4, 4, 4), 1, 0},
      {"file section", SurfaceInfo(4, 4, 4), DIB_RGB_COLORS, 5},
  };
  for (const Case& c : cases) {
    void* bits = &calls;
    EXPECT_EQ(calls.CreateDIBSection(0, &c.info, c.usage, &bits, c.section, 0), 0u) << c.label;
    EXPECT_EQ(bits, nullptr) << c.label;
  }
  EXPECT_EQ(calls.CreateDIBSection(0, nullptr, DIB_RGB_COLORS, nullptr, 0, 0), 0u);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiRecords, BitmapBitsOfADibSectionArePaddedToWordsWithZeroBits) {
  PortableCalls calls;
  // 7 pixels of 1 bit: one byte of pixels, padded to 2 bytes per row.
  const BITMAPINFO info = SurfaceInfo(7, -2, 1);
  void* bits = nullptr;
  const Handle dib = calls.CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
  std::memset(bits, 0xFF, 8);  // pixels and padding all ones
  std::array<std::uint8_t, 6> out{};
  out.fill(0xAB);
  EXPECT_EQ(calls.GetBitmapBits(dib, 6, out.data()), 4);
  EXPECT_EQ(out, (std::array<std::uint8_t, 6>{0xFE, 0x00, 0xFE, 0x00, 0xAB, 0xAB}));
  calls.DeleteObject(dib);
}

// A 16-colour surface as the icon writer makes it, with the icon file's palette.
TEST(PortableGdiDraw, FourBitSurfaceMapsColoursAndAppliesTheMask) {
  PortableCalls calls;
  DecodedIcon image = FilledIcon(0x00FF0000, false);  // red -> index 9
  image.colour[1] = 0x000000FF;                         // blue -> 12
  image.colour[2] = 0x00C8C8C8;                         // near light grey -> 7
  image.colour[3] = 0x00A0A0A0;                         // grey 160, as far from 8 (128) as from 7 (192): 7, the lower index
  image.colour[4] = 0x80FFFFFF;                         // alpha is ignored on 4 bpp: white -> 15
  image.colour[5] = 0x00000000;
  image.mask[5] = 1;                                    // transparent black: keeps the surface
  image.colour[6] = 0x00FFFFFF;
  image.mask[6] = 1;                                    // transparent white: inverts the surface
  const Handle icon = calls.CreateIconFromDecoded(image);
  Surface surface(calls, SurfaceInfo(32, 32, 4, IconPalette));
  // Prefill index 3 everywhere.
  std::memset(surface.pixels, 0x33, 512);
  EXPECT_EQ(calls.DrawIcon(surface.dc, 0, 0, icon), 1);
  const int expected[] = {9, 12, 7, 7, 15, 3, 3 ^ 15, 9};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel4(surface.pixels, x, 0), expected[x]) << "pixel " << x;
  EXPECT_EQ(Pixel4(surface.pixels, 31, 31), 9);
  surface.Release(calls);
  calls.DestroyIcon(icon);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiDraw, ClipsToTheSurface) {
  PortableCalls calls;
  DecodedIcon image = FilledIcon(0x00FFFFFF, false);
  const Handle icon = calls.CreateIconFromDecoded(image);
  struct Case { int x, y; int painted; };
  // White (15) wherever the icon lands on the 32 x 32 surface.
  for (const Case& c : {Case{-30, 5, 2 * 27}, Case{31, 31, 1}, Case{-32, 0, 0}, Case{40, 0, 0}, Case{0, -31, 32},
                        Case{-2147483647, 0, 0}, Case{2147483647, 2147483647, 0}}) {
    Surface surface(calls, SurfaceInfo(32, 32, 4, IconPalette));
    calls.DrawIcon(surface.dc, c.x, c.y, icon);
    int painted = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) painted += Pixel4(surface.pixels, x, y) == 15;
    EXPECT_EQ(painted, c.painted) << c.x << "," << c.y;
    surface.Release(calls);
  }
  calls.DestroyIcon(icon);
}

TEST(PortableGdiDraw, MonochromeIconUsesItsXorBits) {
  PortableCalls calls;
  DecodedIcon image = MonochromeIcon();
  // Pixel 0: opaque black; 1: opaque white; 2: transparent; 3: inverted.
  image.mask[kSide * kSide + 1] = 1;
  image.mask[2] = 1;
  image.mask[3] = 1;
  image.mask[kSide * kSide + 3] = 1;
  const Handle icon = calls.CreateIconFromDecoded(image);
  Surface surface(calls, SurfaceInfo(32, 32, 4, IconPalette));
  std::memset(surface.pixels, 0x55, 512);
  calls.DrawIcon(surface.dc, 0, 0, icon);
  EXPECT_EQ(Pixel4(surface.pixels, 0, 0), 0);
  EXPECT_EQ(Pixel4(surface.pixels, 1, 0), 15);
  EXPECT_EQ(Pixel4(surface.pixels, 2, 0), 5);
  EXPECT_EQ(Pixel4(surface.pixels, 3, 0), 5 ^ 15);
  surface.Release(calls);
  calls.DestroyIcon(icon);
}

TEST(PortableGdiDraw, NearestColourTiesAndShortTables) {
  // Equal distance: the lowest index wins.
  const std::array<RGBQUAD, 4> table = {{{0, 0, 0, 0}, {100, 100, 100, 0}, {100, 100, 100, 0}, {0, 0, 200, 0}}};
  EXPECT_EQ(NearestColour(table, 100, 100, 100), 1u);
  EXPECT_EQ(NearestColour(table, 50, 50, 50), 0u);  // black and grey equally far
  EXPECT_EQ(NearestColour(table, 100, 0, 0), 0u);   // 100^2 vs 100^2+200^2... black nearer
  EXPECT_EQ(NearestColour(table, 200, 0, 0), 3u);

  // A 4 bpp surface with 3 used colours: the other 13 entries are black, and
  // black itself maps to the first of them.
  PortableCalls calls;
  const std::array<RGBQUAD, 3> three = {{{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0xFF, 0}, {0xFF, 0, 0, 0}}};
  DecodedIcon image = FilledIcon(0x00000000, false);
  image.colour[1] = 0x00F00000;  // nearly red -> 1
  const Handle icon = calls.CreateIconFromDecoded(image);
  Surface surface(calls, SurfaceInfo(32, 32, 4, three));
  calls.DrawIcon(surface.dc, 0, 0, icon);
  EXPECT_EQ(Pixel4(surface.pixels, 0, 0), 3);
  EXPECT_EQ(Pixel4(surface.pixels, 1, 0), 1);
  surface.Release(calls);
  calls.DestroyIcon(icon);
}

// The remembering search gives what the full search gives: for tables of one
// block and of several (a tie across the boundary of two blocks goes to the
// lower index), after switching tables, and past the number of colours it
// holds before it starts afresh.
TEST(PortableGdiDraw, NearestColourCacheAgreesWithTheFullSearch) {
  std::vector<RGBQUAD> seventeen(IconPalette.begin(), IconPalette.end());
  seventeen.push_back(seventeen[15]);  // entry 16 ties entry 15 everywhere
  seventeen[14] = {0x40, 0x80, 0xC0, 0};
  std::vector<RGBQUAD> wide(256);
  std::uint32_t state = 12345;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16 & 0xFFu; };
  for (RGBQUAD& entry : wide) {
    entry.rgbBlue = static_cast<std::uint8_t>(next());
    entry.rgbGreen = static_cast<std::uint8_t>(next());
    entry.rgbRed = static_cast<std::uint8_t>(next());
  }
  wide[200] = wide[3];  // a tie far apart
  const std::vector<RGBQUAD> three = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0xFF, 0}, {0xFF, 0, 0, 0}};
  const std::vector<RGBQUAD> sixteen(IconPalette.begin(), IconPalette.end());

  NearestColourCache cache;
  const std::vector<RGBQUAD>* tables[] = {&sixteen, &seventeen, &wide, &three, &sixteen};
  for (const std::vector<RGBQUAD>* table : tables) {
    cache.UseTable(*table);
    // 9261 colours on a grid (more than the cache holds at once), each asked twice.
    for (int pass = 0; pass < 2; ++pass)
      for (int r = 0; r <= 255; r += 12)
        for (int g = 0; g <= 255; g += 12)
          for (int b = 0; b <= 255; b += 12) {
            const auto colour = static_cast<std::uint32_t>(b | g << 8 | r << 16) | 0xAB000000u;  // alpha ignored
            const std::uint32_t expected = NearestColour(*table, r, g, b);
            ASSERT_EQ(cache.Nearest(colour), expected) << table->size() << " entries, " << r << "," << g << "," << b;
          }
  }
  EXPECT_EQ(cache.Nearest(0x00FFFFFF), 15u);  // white on the icon file's table
  cache.UseTable(seventeen);
  EXPECT_EQ(cache.Nearest(IconPalette[15].rgbBlue | IconPalette[15].rgbGreen << 8 | IconPalette[15].rgbRed << 16), 15u);
}

// Values measured with the real calls under Wine (32 bpp, bottom-up surface).
TEST(PortableGdiDraw, ThirtyTwoBitSurfaceBlendsAlphaOrAppliesTheMask) {
  struct Case { std::string_view label; std::uint32_t source; bool transparent; std::uint32_t target, expected; };
  const Case cases[] = {
      {"alpha 0 keeps target", 0x00102030, true, 0x12345678, 0x12345678},
      {"alpha 255 replaces", 0xFF102030, false, 0x12345678, 0xFF102030},
      {"alpha 1 on white", 0x01FFFFFF, true, 0x12345678, 0x13355779},
      {"alpha 127 on grey", 0x7F7F7F7F, true, 0x00808080, 0x7F7F7F7F},
      {"alpha 128 on grey", 0x80406080, false, 0x00808080, 0x80607080},
      {"alpha 128 on other", 0x80406080, false, 0x12345678, 0x893A5B7C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PortableCalls calls;
    DecodedIcon image = FilledIcon(0x80406080, false);
    image.has_alpha = true;
    image.colour[0] = c.source;
    image.mask[0] = c.transparent ? 1 : 0;
    const Handle icon = calls.CreateIconFromDecoded(image);
    Surface surface(calls, SurfaceInfo(32, 32, 32));
    auto* pixels = reinterpret_cast<std::uint32_t*>(surface.pixels);
    std::fill(pixels, pixels + 1024, c.target);
    calls.DrawIcon(surface.dc, 0, 0, icon);
    EXPECT_EQ(pixels[31 * 32], c.expected) << std::hex << pixels[31 * 32];
    surface.Release(calls);
    calls.DestroyIcon(icon);
  }

  // A source image without alpha: AND with the mask, XOR with the colour; the
  // fourth byte ends 0. Alpha bytes in the pixels do not matter then.
  PortableCalls calls;
  DecodedIcon image = FilledIcon(0x80406080, false);
  image.colour[0] = 0x00102030;
  image.colour[1] = 0x00102030;
  image.colour[2] = 0x00000000;
  image.colour[3] = 0x00FFFFFF;
  image.mask[1] = image.mask[2] = image.mask[3] = 1;
  const Handle icon = calls.CreateIconFromDecoded(image);
  const Handle dc = calls.CreateSurfaceDC(32, 32);
  const std::span<std::uint32_t> pixels = calls.SurfacePixels(dc);
  ASSERT_EQ(pixels.size(), 1024u);
  std::fill(pixels.begin(), pixels.end(), 0x12345678u);
  calls.DrawIcon(dc, 0, 0, icon);
  EXPECT_EQ(pixels[0], 0x00102030u);
  EXPECT_EQ(pixels[1], 0x00247648u);
  EXPECT_EQ(pixels[2], 0x00345678u);
  EXPECT_EQ(pixels[3], 0x00CBA987u);
  EXPECT_EQ(pixels[4], 0x00406080u);
  calls.DeleteDC(dc);
  calls.DestroyIcon(icon);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiDraw, TwentyFourBitSurfaceKeepsThreeBytesPerPixel) {
  PortableCalls calls;
  DecodedIcon image = FilledIcon(0x00FFFFFF, false);
  image.mask[0] = 1;
  const Handle icon = calls.CreateIconFromDecoded(image);
  Surface surface(calls, SurfaceInfo(33, -1, 24));  // one row of 100 bytes (99 + padding)
  std::memset(surface.pixels, 0x11, 100);
  calls.DrawIcon(surface.dc, 0, 0, icon);
  EXPECT_EQ(std::to_integer<int>(surface.pixels[0]), 0xEE);  // transparent white: inverted
  EXPECT_EQ(std::to_integer<int>(surface.pixels[3]), 0xFF);
  EXPECT_EQ(std::to_integer<int>(surface.pixels[95]), 0xFF);  // pixel 31
  EXPECT_EQ(std::to_integer<int>(surface.pixels[96]), 0x11);  // pixel 32, outside the icon
  EXPECT_EQ(std::to_integer<int>(surface.pixels[99]), 0x11);  // row padding
  surface.Release(calls);
  calls.DestroyIcon(icon);
}

TEST(PortableGdiRelease, SelectionAndDeletionFollowWindows) {
  PortableCalls calls;
  const Handle dc = calls.CreateCompatibleDC(0);
  const BITMAPINFO info = SurfaceInfo(32, 32, 4, IconPalette);
  const Handle dib = calls.CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, 0, 0);
  const Handle other = calls.CreateCompatibleDC(dc);
  ASSERT_NE(other, 0u);

  // A new DC holds the 1 x 1 monochrome stock bitmap.
  const Handle stock = calls.SelectObject(dc, dib);
  BITMAP record{};
  ASSERT_EQ(calls.GetObjectA(stock, sizeof record, &record), static_cast<std::int32_t>(sizeof record));
  EXPECT_EQ(record.bmWidth, 1);
  EXPECT_EQ(record.bmHeight, 1);
  EXPECT_EQ(record.bmBitsPixel, 1);
  EXPECT_EQ(record.bmWidthBytes, 2);
  EXPECT_EQ(calls.SelectObject(dc, dib), dib);      // already there
  EXPECT_EQ(calls.SelectObject(other, dib), 0u);    // held by another DC
  EXPECT_EQ(calls.DeleteObject(stock), 1);          // never freed
  EXPECT_EQ(calls.GetObjectA(stock, sizeof record, &record), static_cast<std::int32_t>(sizeof record));

  // Deleting a selected bitmap succeeds but frees it only when it leaves the DC.
  EXPECT_EQ(calls.DeleteObject(dib), 1);
  EXPECT_NE(calls.GetObjectA(dib, sizeof record, &record), 0);
  EXPECT_EQ(calls.SelectObject(dc, stock), dib);
  EXPECT_EQ(calls.GetObjectA(dib, sizeof record, &record), 0);
  EXPECT_EQ(calls.DeleteObject(dib), 0);

  // The icon writer's order: delete the DC, then the surface.
  const Handle second = calls.CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, 0, 0);
  calls.SelectObject(dc, second);
  EXPECT_EQ(calls.DeleteDC(dc), 1);
  EXPECT_EQ(calls.DeleteObject(second), 1);
  EXPECT_EQ(calls.DeleteDC(other), 1);
  EXPECT_EQ(calls.LiveObjects(), 0u);

  // A surface DC frees its surface with the DC.
  const Handle surface = calls.CreateSurfaceDC(3, 2);
  EXPECT_EQ(calls.SurfacePixels(surface).size(), 6u);
  EXPECT_EQ(calls.LiveObjects(), 2u);
  calls.DeleteDC(surface);
  EXPECT_EQ(calls.LiveObjects(), 0u);
  EXPECT_TRUE(calls.SurfacePixels(surface).empty());
  EXPECT_EQ(calls.CreateSurfaceDC(0, 5), 0u);
}

TEST(PortableGdiRelease, IconWriterSequenceLeavesNothing) {
  PortableCalls calls;
  const Handle icon = calls.CreateIconFromDecoded(FilledIcon(0x00808080, false));
  ICONINFO info{};
  BITMAP records[3]{};
  calls.GetIconInfo(icon, &info);
  calls.GetObjectA(info.hbmColor, 24, &records[2]);
  calls.GetObjectA(info.hbmMask, 24, &records[1]);
  const Handle dc = calls.CreateCompatibleDC(0);
  const BITMAPINFO surface_info = SurfaceInfo(records[2].bmWidth, records[2].bmHeight, 4, IconPalette);
  void* bits = nullptr;
  const Handle dib = calls.CreateDIBSection(dc, &surface_info, DIB_RGB_COLORS, &bits, 0, 0);
  calls.SelectObject(dc, dib);
  calls.GetObjectA(dib, 24, &records[0]);
  EXPECT_EQ(records[0].bmWidthBytes * records[0].bmHeight, 512);
  std::memset(bits, 0, 512);
  calls.DrawIcon(dc, 0, 0, icon);
  EXPECT_EQ(std::to_integer<int>(static_cast<std::byte*>(bits)[0]), 0x88);  // dark grey
  std::vector<std::byte> mask(static_cast<std::size_t>(records[1].bmWidthBytes * records[1].bmHeight));
  EXPECT_EQ(calls.GetBitmapBits(info.hbmMask, static_cast<std::int32_t>(mask.size()), mask.data()), 128);
  calls.DeleteObject(info.hbmColor);
  calls.DeleteObject(info.hbmMask);
  calls.DeleteDC(dc);
  calls.DeleteObject(dib);
  EXPECT_EQ(calls.LiveObjects(), 1u);  // the icon
  calls.DestroyIcon(icon);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

TEST(PortableGdiExtract, MissingFileGivesNothing) {
  PortableCalls calls;
  EXPECT_EQ(calls.ExtractIconA(0, u"/nonexistent/nothing.dll", -1), 0u);
  EXPECT_EQ(calls.ExtractIconA(0, u"/nonexistent/nothing.dll", 0), 0u);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

}  // namespace
}  // namespace nemivar::portable
