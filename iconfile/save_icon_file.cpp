#include "iconfile/save_icon_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "iconfile/icon_layout.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace nemivar {

namespace {

// The size of a BITMAP record as the calls fill it: 24 bytes on 32-bit
// Windows, more where a pointer is wider.
constexpr std::int32_t kBitmapRecordSize = static_cast<std::int32_t>(sizeof(BITMAP));

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Every size below is worked out in 64 bits from the 32-bit fields of the
// records and must land in the 32-bit signed range again, as the header
// fields and byte counts of the calls are 32-bit values.
std::int64_t Checked32(std::int64_t value) {
  if (value < kInt32Min || value > kInt32Max) throw Failure(FailureKind::Overflow);
  return value;
}

// The numbers of the file's header, checked before any buffer is made: a side
// outside 0..255 (a 256-pixel side is not written as 0), a negative row length
// or a size outside the 32-bit range is the overflow failure.
void CheckHeaderNumbers(std::int32_t width, std::int32_t height, std::int32_t colour_row_bytes,
                        std::int32_t mask_row_bytes, std::int32_t mask_row_count) {
  if (width < 0 || width > 255 || height < 0 || height > 255) throw Failure(FailureKind::Overflow);
  if (colour_row_bytes < 0 || mask_row_bytes < 0 || mask_row_count < 0)
    throw Failure(FailureKind::Overflow);
  const std::int64_t image_size =
      Checked32(Checked32(std::int64_t{mask_row_bytes} + colour_row_bytes) * height);
  Checked32(image_size + 104);  // image length
  Checked32(std::int64_t{2} * height);
}

// Bytes of a block of rows that must have a first byte: a zero or negative
// row length or row count leaves the buffer empty, the bounds failure.
std::size_t BlockBytes(std::int32_t row_bytes, std::int32_t rows) {
  if (row_bytes <= 0 || rows <= 0) throw Failure(FailureKind::Bounds);
  return static_cast<std::size_t>(Checked32(std::int64_t{row_bytes} * rows));
}

}  // namespace

std::u16string SaveFailureText(std::int32_t number, const std::u16string& description) {
  return u"エラー発生！\r\n作者のプログラムが悪いかあなたの使い方が悪いかどちらかです(^^;)\r\n"
         u"エラー番号 " +
         DecimalText(number) + u" " + description;
}

std::int32_t SaveIconFile(WindowsCalls& calls, Services& services, Handle icon,
                          const std::u16string& path) {
  ICONINFO icon_info{};
  BITMAP records[3]{};  // 0: drawing surface, 1: mask bitmap, 2: colour bitmap
  BITMAPINFO surface_info{};
  Handle memory_dc = 0;
  Handle surface = 0;
  void* pixels = nullptr;
  std::int32_t failure_number = 0;
  std::u16string failure_description;

  // Runs in both outcomes; a handle that was never made is passed as 0. The
  // surface goes last: by then its device context is gone, so it is no longer
  // selected anywhere and is freed.
  const auto release = [&] {
    calls.DeleteObject(icon_info.hbmColor);
    calls.DeleteObject(icon_info.hbmMask);
    calls.DeleteDC(memory_dc);
    calls.DeleteObject(surface);
  };

  // The trap: any failure from here to the end of the write skips the rest of
  // the work and goes on with the release and the error box.
  try {
    calls.GetIconInfo(icon, &icon_info);
    calls.GetObjectA(icon_info.hbmColor, kBitmapRecordSize, &records[2]);
    calls.GetObjectA(icon_info.hbmMask, kBitmapRecordSize, &records[1]);

    memory_dc = calls.CreateCompatibleDC(services.MainWindowDeviceContext());

    // A 4-bit surface of the colour bitmap's size with IconPalette as its
    // colour table. A positive height: its rows lie bottom row first.
    BITMAPINFOHEADER& header = surface_info.bmiHeader;
    header.biSize = 40;
    header.biWidth = records[2].bmWidth;
    header.biHeight = records[2].bmHeight;
    header.biPlanes = records[2].bmPlanes;
    header.biBitCount = 4;
    header.biCompression = BI_RGB;
    const std::int64_t requested_bytes =
        Checked32(ColourRowBytes(header.biWidth) * std::int64_t{header.biHeight});
    header.biSizeImage = static_cast<std::uint32_t>(requested_bytes);
    std::copy(IconPalette.begin(), IconPalette.end(), surface_info.bmiColors);

    surface = calls.CreateDIBSection(memory_dc, &surface_info, DIB_RGB_COLORS, &pixels, 0, 0);
    calls.SelectObject(memory_dc, surface);
    calls.GetObjectA(surface, kBitmapRecordSize, &records[0]);

    const std::int32_t width = records[0].bmWidth;             // W
    const std::int32_t height = records[0].bmHeight;           // H
    const std::uint16_t planes = records[0].bmPlanes;          // P
    const std::int32_t colour_row_bytes = records[0].bmWidthBytes;  // Sx
    const std::int32_t mask_row_bytes = records[1].bmWidthBytes;    // Sm
    const std::int32_t mask_row_count = records[1].bmHeight;        // Hm

    // The surface's pixels as far as they exist: no more than the surface we
    // asked for, whatever its record says.
    const std::int64_t surface_bytes = Checked32(std::int64_t{colour_row_bytes} * height);
    const bool surface_readable =
        pixels != nullptr && surface_bytes > 0 && surface_bytes <= requested_bytes;

    // Every pixel becomes index 0, black; then the icon is drawn with its mask
    // over it, its colours mapped onto the 16 of the surface.
    if (surface_readable) std::memset(pixels, 0, static_cast<std::size_t>(surface_bytes));
    calls.DrawIcon(memory_dc, 0, 0, icon);

    CheckHeaderNumbers(width, height, colour_row_bytes, mask_row_bytes, mask_row_count);

    // Colour rows: the surface holds them bottom row first already, the order
    // of the file. No colour bitmap (a monochrome icon), a handle that is no
    // icon or a missing surface all end here with the bounds failure.
    if (width <= 0) throw Failure(FailureKind::Bounds);
    const std::size_t colour_bytes = BlockBytes(colour_row_bytes, height);
    if (!surface_readable) throw Failure(FailureKind::Bounds);
    std::vector<std::byte> colour_rows(colour_bytes);
    std::memcpy(colour_rows.data(), pixels, colour_bytes);

    // Mask rows: the platform gives them top row first; the file wants the
    // bottom row first.
    const std::size_t mask_bytes = BlockBytes(mask_row_bytes, mask_row_count);
    std::vector<std::byte> mask_top_first(mask_bytes);
    calls.GetBitmapBits(icon_info.hbmMask, static_cast<std::int32_t>(mask_bytes),
                        mask_top_first.data());
    std::vector<std::byte> mask_rows(mask_bytes);
    const auto stride = static_cast<std::size_t>(mask_row_bytes);
    const auto rows = static_cast<std::size_t>(mask_row_count);
    for (std::size_t y = 0; y < rows; ++y)
      std::copy_n(mask_top_first.begin() + static_cast<std::ptrdiff_t>((rows - 1 - y) * stride),
                  stride, mask_rows.begin() + static_cast<std::ptrdiff_t>(y * stride));

    const IconFilePieces pieces = LayOutIconImage(IconImageRows{
        .width = width,
        .height = height,
        .planes = planes,
        .colour_row_bytes = colour_row_bytes,
        .colour_rows = colour_rows,
        .mask_row_bytes = mask_row_bytes,
        .mask_row_count = mask_row_count,
        .mask_rows = mask_rows,
    });

    // The bytes go to a temporary file beside the target, which replaces the
    // target in one step at Commit: a failure on the way removes the temporary
    // file and leaves a file already at the path as it was, and a new file
    // shorter than an old one never keeps the old one's tail. Leaving this
    // scope closes the file in both outcomes.
    {
      const std::unique_ptr<OutputFile> file = services.CreateOutputFile(path);
      file->Write(pieces.header);
      file->Write(pieces.image_header);
      file->Write(pieces.palette);
      file->Write(pieces.colour_rows);
      file->Write(pieces.mask_rows);
      file->Commit();
    }
  } catch (const Failure& failure) {
    failure_number = failure.number();
    failure_description = failure.description();
  } catch (...) {
    release();
    throw;
  }

  release();

  if (failure_number > 0) {
    services.ShowMessage(SaveFailureText(failure_number, failure_description), kStyleExclamation,
                         std::u16string(kSaveFailureTitle));
    return failure_number;
  }
  return 0;
}

}  // namespace nemivar
