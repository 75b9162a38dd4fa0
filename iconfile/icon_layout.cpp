// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "iconfile/icon_layout.h"

#include <algorithm>
#include <limits>

#include "platform/failure.h"
#include "resource/byte_writer.h"
#include "resource/icon_directory.h"

namespace nemivar {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// The image header and the palette, counted in the image length.
constexpr std::int64_t kImageHeaderAndPalette = kImageHeaderSize + kPaletteSize;

std::int32_t Checked32(std::int64_t value) {
  if (value < kInt32Min || value > kInt32Max) throw Failure(FailureKind::Overflow);
  return static_cast<std::int32_t>(value);
}

std::uint8_t CheckedByte(std::int32_t value) {
  if (value < 0 || value > 255) throw Failure(FailureKind::Overflow);
  return static_cast<std::uint8_t>(value);
}

static_assert(kIconFileHeaderSize == resource::kDirectoryHeadSize + resource::kFileEntrySize);

// Every write goes into the file's one buffer, whose size is the plan: a
// write past its end is the bounds failure, never a write outside it.
void Check(const resource::Status& written) {
  if (!written) throw Failure(FailureKind::Bounds);
}

void WriteHeaders(resource::ByteWriter& w, const IconFilePlan& plan) {
  Check(resource::WriteDirectoryHead(w, {.reserved = 0, .type = 1, .count = 1}));
  Check(resource::WriteFileEntry(w, {.width = plan.width_byte,
                                     .height = plan.height_byte,
                                     .colour_count = 16,
                                     .reserved = 0,
                                     .planes = 0,     // 0 in the entry, not 1
                                     .bit_count = 0,  // 0 in the entry, not 4
                                     .bytes_in_res = static_cast<std::uint32_t>(plan.image_length),
                                     .image_offset = static_cast<std::uint32_t>(kIconFileHeaderSize)}));

  Check(w.WriteU32(kImageHeaderSize));
  Check(w.WriteI32(plan.image.width));
  Check(w.WriteI32(plan.height_field));
  Check(w.WriteU16(plan.image.planes));
  Check(w.WriteU16(4));
  Check(w.WriteU32(BI_RGB));
  Check(w.WriteI32(plan.image_size));
  Check(w.WriteZeros(16));  // resolutions, colours used, important colours

  for (const RGBQUAD& c : IconPalette) {
    Check(w.WriteU8(c.rgbBlue));
    Check(w.WriteU8(c.rgbGreen));
    Check(w.WriteU8(c.rgbRed));
    Check(w.WriteU8(c.rgbReserved));
  }
}

}  // namespace

std::int64_t ColourRowBytes(std::int64_t width) { return (4 * width + 31) / 32 * 4; }

std::int64_t FileMaskRowBytes(std::int64_t width) { return (width + 31) / 32 * 4; }

IconFilePlan PlanIconFile(const IconImageSize& image) {
  IconFilePlan plan;
  plan.image = image;
  plan.width_byte = CheckedByte(image.width);
  plan.height_byte = CheckedByte(image.height);
  if (image.colour_row_bytes < 0 || image.mask_row_bytes < 0 || image.mask_row_count < 0)
    throw Failure(FailureKind::Overflow);
  plan.file_mask_row_bytes = Checked32(FileMaskRowBytes(image.width));
  plan.colour_bytes = Checked32(std::int64_t{image.colour_row_bytes} * image.height);
  plan.mask_bytes = Checked32(std::int64_t{plan.file_mask_row_bytes} * image.mask_row_count);
  // (Sm + Sx) * H with the mask rows as written; Hm = H for every icon that
  // gets this far, so this equals the bytes of both blocks of rows.
  plan.image_size = Checked32(std::int64_t{plan.colour_bytes} + plan.mask_bytes);
  plan.image_length = Checked32(std::int64_t{plan.image_size} + kImageHeaderAndPalette);
  plan.height_field = Checked32(std::int64_t{2} * image.height);
  return plan;
}

std::vector<std::byte> LayOutIconFile(const IconFilePlan& plan, std::span<const std::byte> colour_rows,
                                      std::span<const std::byte> mask_rows) {
  const IconImageSize& image = plan.image;
  const auto colour_bytes = static_cast<std::size_t>(plan.colour_bytes);
  const auto source_mask_bytes =
      static_cast<std::uint64_t>(image.mask_row_bytes) * static_cast<std::uint64_t>(image.mask_row_count);
  if (colour_rows.size() < colour_bytes || mask_rows.size() < source_mask_bytes) throw Failure(FailureKind::Bounds);

  std::vector<std::byte> file(plan.file_bytes(), std::byte{0});
  resource::ByteWriter w(file);
  WriteHeaders(w, plan);
  Check(w.WriteBytes(colour_rows.first(colour_bytes)));
  // Each mask row as the platform padded it (to 16-bit words), cut or padded
  // with zeros to the file's whole 32-bit words.
  const auto source_stride = static_cast<std::size_t>(image.mask_row_bytes);
  const auto file_stride = static_cast<std::size_t>(plan.file_mask_row_bytes);
  const std::size_t copied = std::min(source_stride, file_stride);
  for (std::size_t row = 0; row < static_cast<std::size_t>(image.mask_row_count); ++row) {
    Check(w.WriteBytes(mask_rows.subspan(row * source_stride, copied)));
    Check(w.WriteZeros(file_stride - copied));
  }
  // What was filled must be what was planned, to the byte.
  if (w.offset() != file.size()) throw Failure(FailureKind::Bounds);
  return file;
}

std::vector<std::byte> LayOutIconFile(const IconImageRows& rows) {
  const IconFilePlan plan = PlanIconFile({.width = rows.width,
                                          .height = rows.height,
                                          .planes = rows.planes,
                                          .colour_row_bytes = rows.colour_row_bytes,
                                          .mask_row_bytes = rows.mask_row_bytes,
                                          .mask_row_count = rows.mask_row_count});
  return LayOutIconFile(plan, rows.colour_rows, rows.mask_rows);
}

}  // namespace nemivar
