// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "iconfile/save_icon_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include "platform/failure.h"
#include "platform/text.h"

namespace nemivar {

namespace {

// The size of a BITMAP record as the calls fill it: 24 bytes on 32-bit
// Windows, more where a pointer is wider.
constexpr std::int32_t kBitmapRecordSize = static_cast<std::int32_t>(sizeof(BITMAP));

std::int64_t Checked32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw Failure(FailureKind::Overflow);
  return value;
}

// Bytes of a block of rows that must have a first byte: a zero or negative
// row length or row count leaves the buffer empty, the bounds failure.
std::size_t BlockBytes(std::int32_t row_bytes, std::int32_t rows) {
  if (row_bytes <= 0 || rows <= 0) throw Failure(FailureKind::Bounds);
  return static_cast<std::size_t>(Checked32(std::int64_t{row_bytes} * rows));
}

// A 4-bit surface of the model bitmap's width, height and planes, with
// IconPalette as its colour table. A positive height: its rows lie bottom row
// first, the order of the file.
BITMAPINFO SurfaceInfo(std::int32_t width, std::int32_t height, std::uint16_t planes, std::int64_t image_bytes) {
  BITMAPINFO info{};
  BITMAPINFOHEADER& header = info.bmiHeader;
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = planes;
  header.biBitCount = 4;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<std::uint32_t>(image_bytes);
  std::copy(IconPalette.begin(), IconPalette.end(), info.bmiColors);
  return info;
}

struct LaidOutFile {
  IconFilePlan plan;
  std::vector<std::byte> bytes;
};

// The header numbers first (the overflow failure comes before any row is
// read), then the colour rows, then the mask rows.
LaidOutFile LayOut(const CapturedIcon& captured) {
  const IconFilePlan plan = PlanIconFile(captured.Size());
  const std::vector<std::byte> colour_rows = captured.ColourRows();
  const std::vector<std::byte> mask_rows = captured.MaskRows();
  return {plan, LayOutIconFile(plan, colour_rows, mask_rows)};
}

// The five pieces one after the other from the file's first byte: icon
// directory, image header, palette, colour rows, mask rows.
void WritePieces(Services& services, const std::u16string& path, const LaidOutFile& file) {
  const std::span<const std::byte> all(file.bytes);
  const std::size_t colour_bytes = file.plan.mask_rows_offset() - kColourRowsOffset;
  const std::unique_ptr<OutputFile> out = services.CreateOutputFile(path);
  out->Write(all.first(kIconFileHeaderSize));
  out->Write(all.subspan(kIconFileHeaderSize, kImageHeaderSize));
  out->Write(all.subspan(kIconFileHeaderSize + kImageHeaderSize, kPaletteSize));
  out->Write(all.subspan(kColourRowsOffset, colour_bytes));
  out->Write(all.subspan(file.plan.mask_rows_offset()));
  out->Commit();
}

}  // namespace

CapturedIcon::CapturedIcon(WindowsCalls& calls, Handle window_dc, Handle icon) : calls_(calls) {
  try {
    Capture(window_dc, icon);
  } catch (...) {
    Release();
    throw;
  }
}

CapturedIcon::~CapturedIcon() { Release(); }

void CapturedIcon::Capture(Handle window_dc, Handle icon) {
  calls_.GetIconInfo(icon, &icon_info_);
  calls_.GetObjectA(icon_info_.hbmColor, kBitmapRecordSize, &colour_record_);
  calls_.GetObjectA(icon_info_.hbmMask, kBitmapRecordSize, &mask_record_);
  memory_dc_ = calls_.CreateCompatibleDC(window_dc);

  // The surface takes the colour bitmap's size; a monochrome icon has none,
  // and its mask bitmap is the AND mask above the XOR mask.
  const BITMAP& model = Monochrome() ? mask_record_ : colour_record_;
  const std::int32_t height = Monochrome() ? model.bmHeight / 2 : model.bmHeight;
  requested_bytes_ = Checked32(ColourRowBytes(model.bmWidth) * std::int64_t{height});
  const BITMAPINFO surface_info = SurfaceInfo(model.bmWidth, height, model.bmPlanes, requested_bytes_);
  surface_ = calls_.CreateDIBSection(memory_dc_, &surface_info, DIB_RGB_COLORS, &pixels_, 0, 0);
  calls_.SelectObject(memory_dc_, surface_);
  calls_.GetObjectA(surface_, kBitmapRecordSize, &surface_record_);

  // Every pixel becomes index 0, black, as far as the surface exists; then
  // the icon is drawn with its mask over it, its colours mapped onto the 16
  // of the surface.
  const std::int64_t surface_bytes = std::int64_t{surface_record_.bmWidthBytes} * surface_record_.bmHeight;
  if (pixels_ != nullptr && surface_bytes > 0 && surface_bytes <= requested_bytes_)
    std::memset(pixels_, 0, static_cast<std::size_t>(surface_bytes));
  calls_.DrawIcon(memory_dc_, 0, 0, icon);
}

void CapturedIcon::Release() {
  calls_.DeleteObject(icon_info_.hbmColor);
  calls_.DeleteObject(icon_info_.hbmMask);
  calls_.DeleteDC(memory_dc_);
  calls_.DeleteObject(surface_);
  icon_info_.hbmColor = icon_info_.hbmMask = memory_dc_ = surface_ = 0;
}

IconImageSize CapturedIcon::Size() const {
  return {.width = surface_record_.bmWidth,
          .height = surface_record_.bmHeight,
          .planes = surface_record_.bmPlanes,
          .colour_row_bytes = surface_record_.bmWidthBytes,
          .mask_row_bytes = mask_record_.bmWidthBytes,
          .mask_row_count = Monochrome() ? mask_record_.bmHeight / 2 : mask_record_.bmHeight};
}

std::vector<std::byte> CapturedIcon::ColourRows() const {
  // No colour bitmap and no mask, a handle that is no icon, or a missing
  // surface all end here.
  if (surface_record_.bmWidth <= 0) throw Failure(FailureKind::Bounds);
  const std::size_t bytes = BlockBytes(surface_record_.bmWidthBytes, surface_record_.bmHeight);
  // No more than the surface we asked for, whatever its record says.
  if (pixels_ == nullptr || static_cast<std::int64_t>(bytes) > requested_bytes_) throw Failure(FailureKind::Bounds);
  const auto* first = static_cast<const std::byte*>(pixels_);
  return std::vector<std::byte>(first, first + bytes);
}

std::vector<std::byte> CapturedIcon::MaskRows() const {
  const std::size_t bytes = BlockBytes(mask_record_.bmWidthBytes, mask_record_.bmHeight);
  std::vector<std::byte> top_first(bytes);
  calls_.GetBitmapBits(icon_info_.hbmMask, static_cast<std::int32_t>(bytes), top_first.data());
  // The platform gives the rows top row first, the file wants the bottom row
  // first. Of a monochrome icon's mask only the first half, the AND mask.
  const auto stride = static_cast<std::size_t>(mask_record_.bmWidthBytes);
  const auto rows = static_cast<std::size_t>(Size().mask_row_count);
  if (rows == 0) throw Failure(FailureKind::Bounds);
  std::vector<std::byte> bottom_first(rows * stride);
  for (std::size_t y = 0; y < rows; ++y)
    std::copy_n(top_first.begin() + static_cast<std::ptrdiff_t>((rows - 1 - y) * stride), stride,
                bottom_first.begin() + static_cast<std::ptrdiff_t>(y * stride));
  return bottom_first;
}

std::vector<std::byte> IconFileBytes(WindowsCalls& calls, Handle window_dc, Handle icon) {
  const CapturedIcon captured(calls, window_dc, icon);
  return LayOut(captured).bytes;
}

void WriteIconFile(WindowsCalls& calls, Services& services, Handle icon, const std::u16string& path) {
  const CapturedIcon captured(calls, services.MainWindowDeviceContext(), icon);
  WritePieces(services, path, LayOut(captured));
}

std::int32_t SaveIconFile(WindowsCalls& calls, Services& services, Handle icon, const std::u16string& path) {
  try {
    WriteIconFile(calls, services, icon, path);
    return 0;
  } catch (const Failure& failure) {
    services.ShowMessage(SaveFailureText(failure.number(), failure.description()), kStyleExclamation,
                         std::u16string(kSaveFailureTitle));
    return failure.number();
  }
}

std::u16string SaveFailureText(std::int32_t number, const std::u16string& description) {
  return u"エラー発生！\r\n作者のプログラムが悪いかあなたの使い方が悪いかどちらかです(^^;)\r\n"
         u"エラー番号 " +
         DecimalText(number) + u" " + description;
}

}  // namespace nemivar
