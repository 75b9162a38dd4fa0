// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// SaveIconFile against a recording fake of the calls: the order of the calls,
// the bytes it writes, the error box, and the release of every drawing object
// in both outcomes.
#include "iconfile/save_icon_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "iconfile/icon_layout.h"
#include "memory_services.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "recording_calls.h"
#include "tests/support/forwarding_calls.h"

namespace nemivar {
namespace {

using test::FakeIcon;
using test::MemoryServices;
using test::RecordingCalls;

const std::u16string kPath = u"/program/notepa1.ico";

const std::vector<std::string> kFullRun = {
    "GetIconInfo",       "GetObjectA(colour)",     "GetObjectA(mask)",   "CreateCompatibleDC",
    "CreateDIBSection",  "SelectObject",           "GetObjectA(section)", "DrawIcon",
    "GetBitmapBits(mask)", "DeleteObject(colour)", "DeleteObject(mask)", "DeleteDC(dc)",
    "DeleteObject(section)"};

std::u16string ExpectedBox(FailureKind kind) {
  return u"エラー発生！\r\n作者のプログラムが悪いかあなたの使い方が悪いかどちらかです(^^;)\r\n"
         u"エラー番号 " +
         DecimalText(static_cast<int>(kind)) + u" " + FailureText(kind);
}

// The rows of a 766-byte file: the colour rows are the surface as drawn, in
// the order it holds them; the mask rows are stored bottom row first, so the
// file's first mask row is the platform's last (row 31) and its last the
// platform's first.
void ExpectTheDrawnRows(const std::vector<std::byte>& file, const RecordingCalls& calls) {
  const auto& drawn = calls.surface_pixels();
  ASSERT_EQ(drawn.size(), 512u);
  ASSERT_EQ(file.size(), 766u);
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), file.begin() + 126));
  for (std::size_t row = 0; row < 32; ++row)
    for (std::size_t b = 0; b < 4; ++b)
      ASSERT_EQ(file[638 + row * 4 + b], RecordingCalls::MaskByte(31 - row)) << row;
}

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(std::byte(v));
  return out;
}

TEST(SaveIconFile, WritesTheDrawnIconAndReleasesEveryObject) {
  RecordingCalls calls;
  MemoryServices services;
  ASSERT_EQ(SaveIconFile(calls, services, RecordingCalls::kIcon, kPath), 0);

  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(calls.log, kFullRun);
  EXPECT_EQ(calls.created, 4);  // mask, colour, memory DC, surface
  EXPECT_EQ(calls.deleted, 4);
  EXPECT_TRUE(calls.live.empty());
  EXPECT_EQ(calls.last_dc_argument, services.main_dc);
  EXPECT_EQ(services.open_files, 0);

  // The surface: 4 bits, the colour bitmap's size, bottom row first, the
  // icon file's palette.
  const BITMAPINFOHEADER& h = calls.last_dib_header;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 32);
  EXPECT_EQ(h.biHeight, 32);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 4);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biSizeImage, 512u);
  ASSERT_EQ(calls.last_dib_colours.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(calls.last_dib_colours[i].rgbBlue, IconPalette[i].rgbBlue) << i;
    EXPECT_EQ(calls.last_dib_colours[i].rgbGreen, IconPalette[i].rgbGreen) << i;
    EXPECT_EQ(calls.last_dib_colours[i].rgbRed, IconPalette[i].rgbRed) << i;
  }

  ASSERT_EQ(services.files.count(kPath), 1u);
  const std::vector<std::byte>& file = services.files[kPath];
  ASSERT_EQ(file.size(), 766u);
  const auto head = Bytes({0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20, 0x10, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0xE8, 0x02, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00,
                           0x28, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
                           0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x02, 0x00, 0x00});
  EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
  ExpectTheDrawnRows(file, calls);
}

TEST(SaveIconFile, TheSurfaceIsZeroedBeforeTheDrawing) {
  // The fake's surface starts as 0x5A bytes. With a drawing that draws
  // nothing, the colour rows show whether the surface was zeroed first.
  RecordingCalls recording;
  struct Undrawn final : test::ForwardingCalls {
    using ForwardingCalls::ForwardingCalls;
    std::int32_t DrawIcon(Handle, std::int32_t, std::int32_t, Handle) override { return 1; }
  } calls{recording};
  MemoryServices services;
  ASSERT_EQ(SaveIconFile(calls, services, RecordingCalls::kIcon, kPath), 0);
  const std::vector<std::byte>& file = services.files[kPath];
  ASSERT_EQ(file.size(), 766u);
  for (std::size_t i = 126; i < 638; ++i) ASSERT_EQ(file[i], std::byte{0}) << i;
}

// An icon without a colour bitmap: its 32 x 64 mask bitmap holds the AND
// mask (rows 0 to 31, top row first) above the XOR mask. The surface takes
// the mask's width and half its height; the file's mask rows are the AND
// half, bottom row first; every other step is the usual one.
TEST(SaveIconFile, AMonochromeIconIsDrawnAndSavedWithTheAndHalfOfItsMask) {
  RecordingCalls calls;
  calls.icon_kind = FakeIcon::Monochrome;
  MemoryServices services;
  ASSERT_EQ(SaveIconFile(calls, services, RecordingCalls::kIcon, kPath), 0);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(calls.log, (std::vector<std::string>{
                           "GetIconInfo", "GetObjectA(0)", "GetObjectA(mask)", "CreateCompatibleDC",
                           "CreateDIBSection", "SelectObject", "GetObjectA(section)", "DrawIcon",
                           "GetBitmapBits(mask)", "DeleteObject(0)", "DeleteObject(mask)", "DeleteDC(dc)",
                           "DeleteObject(section)"}));
  EXPECT_TRUE(calls.live.empty());
  EXPECT_EQ(calls.last_dib_header.biWidth, 32);
  EXPECT_EQ(calls.last_dib_header.biHeight, 32);
  EXPECT_EQ(calls.last_dib_header.biPlanes, 1);
  EXPECT_EQ(calls.last_dib_header.biSizeImage, 512u);

  const std::vector<std::byte>& file = services.files[kPath];
  ASSERT_EQ(file.size(), 766u);
  EXPECT_EQ(file[14], std::byte{0xE8});  // image length 744: 32 mask rows, not 64
  EXPECT_EQ(file[15], std::byte{0x02});
  EXPECT_EQ(file[30], std::byte{0x40});  // height field 2 x 32
  ExpectTheDrawnRows(file, calls);
}

struct FailureCase {
  const char* label;
  FakeIcon icon;
  Handle handle;
  std::optional<FailureKind> fail_open;
  int fail_at_write;
  FailureKind expected;
  std::vector<std::string> calls;
};

TEST(SaveIconFile, EachFailureGivesOneBoxItsNumberAndReleasesEverything) {
  const std::vector<std::string> before_write(kFullRun.begin(), kFullRun.end());
  const std::vector<std::string> no_icon = {
      "GetIconInfo",      "GetObjectA(0)",   "GetObjectA(0)",   "CreateCompatibleDC",
      "CreateDIBSection", "SelectObject",    "GetObjectA(0)",   "DrawIcon",
      "DeleteObject(0)",  "DeleteObject(0)", "DeleteDC(dc)",    "DeleteObject(0)"};
  const std::vector<std::string> one_row = {
      "GetIconInfo",      "GetObjectA(0)",      "GetObjectA(mask)",   "CreateCompatibleDC",
      "CreateDIBSection", "SelectObject",       "GetObjectA(0)",      "DrawIcon",
      "DeleteObject(0)",  "DeleteObject(mask)", "DeleteDC(dc)",       "DeleteObject(0)"};
  std::vector<std::string> side256(kFullRun.begin(), kFullRun.begin() + 8);  // up to DrawIcon
  side256.insert(side256.end(), kFullRun.end() - 4, kFullRun.end());

  const FailureCase cases[] = {
      {"monochrome icon with a one-row mask (no surface of half its height)", FakeIcon::MonochromeOneRow,
       RecordingCalls::kIcon, {}, 0, FailureKind::Bounds, one_row},
      {"handle that is no icon", FakeIcon::NotAnIcon, 0x1234, {}, 0, FailureKind::Bounds, no_icon},
      {"side of 256", FakeIcon::Side256, RecordingCalls::kIcon, {}, 0, FailureKind::Overflow,
       side256},
      {"folder missing at the open", FakeIcon::Colour32, RecordingCalls::kIcon,
       FailureKind::PathNotFound, 0, FailureKind::PathNotFound, before_write},
      {"write fails half-way (colour rows)", FakeIcon::Colour32, RecordingCalls::kIcon, {}, 4,
       FailureKind::FileAccess, before_write},
      {"last write fails (mask rows)", FakeIcon::Colour32, RecordingCalls::kIcon, {}, 5,
       FailureKind::FileAccess, before_write},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingCalls calls;
    calls.icon_kind = c.icon;
    MemoryServices services;
    services.fail_open = c.fail_open;
    services.fail_at_write = c.fail_at_write;

    EXPECT_EQ(SaveIconFile(calls, services, c.handle, kPath), static_cast<int>(c.expected));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, ExpectedBox(c.expected));
    EXPECT_EQ(services.messages[0].style, 48);
    EXPECT_EQ(services.messages[0].title, u"エラー発生！");
    EXPECT_TRUE(services.files.empty());
    EXPECT_EQ(services.open_files, 0);  // the failure path closes the file too
    EXPECT_EQ(calls.log, c.calls);
    EXPECT_EQ(calls.created, calls.deleted);
    EXPECT_TRUE(calls.live.empty());
  }
}

// Records that a platform should never give, each a clean failure: no write
// past the surface, no huge buffer, no file.
TEST(SaveIconFile, HostileSurfaceRecordsFailCleanly) {
  struct Case {
    const char* label;
    BITMAP record;
    bool without_pixels;
    FailureKind expected;
  };
  int probe = 0;
  const Case cases[] = {
      {"row length far past the surface", {0, 32, 255, 0x7FFFFFFF, 1, 4, &probe}, false,
       FailureKind::Overflow},
      {"row length and height whose product leaves 32 bits", {0, 32, 200, 0x01000000, 1, 4, &probe},
       false, FailureKind::Overflow},
      {"rows longer than the surface made", {0, 32, 32, 64, 1, 4, &probe}, false,
       FailureKind::Bounds},
      {"more rows than the surface made", {0, 32, 200, 16, 1, 4, &probe}, false,
       FailureKind::Bounds},
      {"negative height", {0, 32, -32, 16, 1, 4, &probe}, false, FailureKind::Overflow},
      {"negative row length", {0, 32, 32, -16, 1, 4, &probe}, false, FailureKind::Overflow},
      {"zero width", {0, 0, 32, 16, 1, 4, &probe}, false, FailureKind::Bounds},
      {"zero row length", {0, 32, 32, 0, 1, 4, &probe}, false, FailureKind::Bounds},
      {"no pixel pointer", {0, 32, 32, 16, 1, 4, &probe}, true, FailureKind::Bounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingCalls calls;
    calls.override_section_record = true;
    calls.section_record_override = c.record;
    calls.section_without_pixels = c.without_pixels;
    MemoryServices services;
    EXPECT_EQ(SaveIconFile(calls, services, RecordingCalls::kIcon, kPath),
              static_cast<int>(c.expected));
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_TRUE(services.files.empty());
    EXPECT_TRUE(calls.live.empty());
  }
}

TEST(SaveIconFile, AnUnexpectedExceptionStillReleasesAndPassesOn) {
  struct Throwing final : Services {
    void ShowMessage(const std::u16string&, std::int32_t, const std::u16string&) override {}
    Handle MainWindowDeviceContext() override { return 0; }
    std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string&) override {
      throw std::runtime_error("not a Failure");
    }
    std::u16string FindNormalFile(const std::u16string&) override { return {}; }
    bool EntryExists(const std::u16string&) override { return false; }
    void RemoveFile(const std::u16string&) override {}
    void SetCurrentFolder(const std::u16string&) override {}
    std::u16string ProgramFolder() override { return {}; }
    std::u16string SaveFolder() override { return {}; }
    Handle ProgramInstance() override { return 0; }
    char16_t PathSeparator() const override { return u'/'; }
    PictureRef LoadPicture(const std::u16string&) override { return nullptr; }
  } services;
  RecordingCalls calls;
  EXPECT_THROW(SaveIconFile(calls, services, RecordingCalls::kIcon, kPath), std::runtime_error);
  EXPECT_TRUE(calls.live.empty());
  EXPECT_EQ(calls.deleted, 4);
}

}  // namespace
}  // namespace nemivar
