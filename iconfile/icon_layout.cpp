#include "iconfile/icon_layout.h"

#include <algorithm>
#include <limits>

#include "platform/failure.h"

namespace nemivar {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t Checked32(std::int64_t value) {
  if (value < kInt32Min || value > kInt32Max) throw Failure(FailureKind::Overflow);
  return static_cast<std::int32_t>(value);
}

std::uint8_t CheckedByte(std::int32_t value) {
  if (value < 0 || value > 255) throw Failure(FailureKind::Overflow);
  return static_cast<std::uint8_t>(value);
}

// Little-endian writer into a fixed piece; the piece's size is the plan.
template <std::size_t N>
class PieceWriter {
 public:
  explicit PieceWriter(std::array<std::byte, N>& out) : out_(out) {}
  void u8(std::uint8_t v) { out_.at(pos_++) = std::byte{v}; }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  std::size_t written() const { return pos_; }

 private:
  std::array<std::byte, N>& out_;
  std::size_t pos_ = 0;
};

}  // namespace

std::int64_t ColourRowBytes(std::int64_t width) { return (4 * width + 31) / 32 * 4; }

std::int64_t FileMaskRowBytes(std::int64_t width) { return (width + 31) / 32 * 4; }

IconFilePieces LayOutIconImage(const IconImageRows& in) {
  const std::uint8_t width_byte = CheckedByte(in.width);
  const std::uint8_t height_byte = CheckedByte(in.height);
  if (in.colour_row_bytes < 0 || in.mask_row_bytes < 0 || in.mask_row_count < 0)
    throw Failure(FailureKind::Overflow);

  const std::int32_t mask_stride = Checked32(FileMaskRowBytes(in.width));
  const std::int32_t colour_size = Checked32(std::int64_t{in.colour_row_bytes} * in.height);
  const std::int32_t mask_size = Checked32(std::int64_t{mask_stride} * in.mask_row_count);
  // (Sm + Sx) * H with the mask rows as written; Hm = H for every icon that
  // gets this far, so this equals the bytes of both blocks of rows.
  const std::int32_t image_size = Checked32(std::int64_t{colour_size} + mask_size);
  const std::int32_t image_length = Checked32(std::int64_t{image_size} + 104);
  const std::int32_t height_field = Checked32(std::int64_t{2} * in.height);

  const auto source_mask_size = std::int64_t{in.mask_row_bytes} * in.mask_row_count;
  if (static_cast<std::int64_t>(in.colour_rows.size()) < colour_size ||
      static_cast<std::int64_t>(in.mask_rows.size()) < source_mask_size)
    throw Failure(FailureKind::Bounds);

  IconFilePieces pieces;
  {
    PieceWriter w(pieces.header);
    const IconFileHeader h{.width = width_byte,
                           .height = height_byte,
                           .image_length = static_cast<std::uint32_t>(image_length)};
    w.u16(h.reserved);
    w.u16(h.type);
    w.u16(h.count);
    w.u8(h.width);
    w.u8(h.height);
    w.u8(h.colour_count);
    w.u8(h.reserved2);
    w.u16(h.planes);
    w.u16(h.bits_per_pixel);
    w.u32(h.image_length);
    w.u32(h.image_offset);
  }
  {
    PieceWriter w(pieces.image_header);
    w.u32(40);
    w.i32(in.width);
    w.i32(height_field);
    w.u16(in.planes);
    w.u16(4);
    w.u32(BI_RGB);
    w.i32(image_size);
    for (int i = 0; i < 4; ++i) w.u32(0);  // resolutions, colours used, important colours
  }
  {
    PieceWriter w(pieces.palette);
    for (const RGBQUAD& c : IconPalette) {
      w.u8(c.rgbBlue);
      w.u8(c.rgbGreen);
      w.u8(c.rgbRed);
      w.u8(c.rgbReserved);
    }
  }
  pieces.colour_rows.assign(in.colour_rows.begin(), in.colour_rows.begin() + colour_size);

  pieces.mask_rows.assign(static_cast<std::size_t>(mask_size), std::byte{0});
  const std::size_t copied = static_cast<std::size_t>(std::min(in.mask_row_bytes, mask_stride));
  for (std::int32_t row = 0; row < in.mask_row_count; ++row) {
    const auto from = in.mask_rows.subspan(static_cast<std::size_t>(row) * in.mask_row_bytes, copied);
    std::copy(from.begin(), from.end(),
              pieces.mask_rows.begin() + static_cast<std::ptrdiff_t>(row) * mask_stride);
  }
  return pieces;
}

std::vector<std::byte> JoinPieces(const IconFilePieces& p) {
  std::vector<std::byte> out;
  out.reserve(kColourRowsOffset + p.colour_rows.size() + p.mask_rows.size());
  out.insert(out.end(), p.header.begin(), p.header.end());
  out.insert(out.end(), p.image_header.begin(), p.image_header.end());
  out.insert(out.end(), p.palette.begin(), p.palette.end());
  out.insert(out.end(), p.colour_rows.begin(), p.colour_rows.end());
  out.insert(out.end(), p.mask_rows.begin(), p.mask_rows.end());
  return out;
}

}  // namespace nemivar
