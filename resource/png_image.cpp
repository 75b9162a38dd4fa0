// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/png_image.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "resource/png_codec.h"

namespace nemivar::resource {
namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t kHeaderLength = 13;
constexpr std::uint32_t kHeaderType = 0x49484452;  // "IHDR"
// Deflate cannot expand data by more than about 1032 to 1, so a file cannot
// justify more decoded bytes than this many times its own size.
constexpr std::uint64_t kInflateLimit = 1100;

// The CRC-32 of PNG chunks (ISO 3309, the polynomial 0xEDB88320 reflected),
// eight bytes at a time ("slicing by 8": table k gives the CRC of a byte
// followed by k zero bytes), through tables made at compile time; the
// bytes left over one at a time.
constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrcTables = [] {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::uint32_t n = 0; n < 256; ++n)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
  return tables;
}();
std::uint32_t Crc32(Bytes bytes) {
  const auto& t = kCrcTables;
  const auto at = [&](std::size_t i) { return std::to_integer<std::uint32_t>(bytes[i]); };
  std::uint32_t c = 0xFFFF'FFFFu;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const std::uint32_t low = c ^ (at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][at(i + 4)] ^ t[2][at(i + 5)] ^ t[1][at(i + 6)] ^ t[0][at(i + 7)];
  }
  for (; i < bytes.size(); ++i) c = t[0][(c ^ at(i)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFF'FFFFu;
}

std::string SizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

bool HasPngSignature(Bytes data) {
  if (data.size() < kSignature.size()) return false;
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (std::to_integer<unsigned char>(data[i]) != kSignature[i]) return false;
  }
  return true;
}

Result<PngShape> ReadPngShape(Bytes data) {
  if (!HasPngSignature(data)) return Fail("png: no PNG signature");
  ByteReader reader(data, kSignature.size());
  auto length = reader.ReadU32Be();
  auto type = reader.ReadU32Be();
  auto width = reader.ReadU32Be();
  auto height = reader.ReadU32Be();
  auto depth = reader.ReadU8();
  auto colour_type = reader.ReadU8();
  if (!length || !type || !width || !height || !depth || !colour_type) {
    return Fail("png: header past the end of the image");
  }
  if (*length != kHeaderLength || *type != kHeaderType) return Fail("png: the first chunk is not the header");
  if (*width == 0 || *height == 0 || *width > kPngSideLimit || *height > kPngSideLimit) {
    return Fail("png: bad image size " + SizeText(*width, *height));
  }
  return PngShape{static_cast<int>(*width), static_cast<int>(*height), *depth, *colour_type};
}

bool IsPlainPng(Bytes data) {
  const auto shape = ReadPngShape(data);
  if (!shape || shape->bit_depth > 8) return false;
  const bool palette = shape->colour_type == 3;
  if (!palette && shape->colour_type != 0 && shape->colour_type != 2 && shape->colour_type != 4 &&
      shape->colour_type != 6)
    return false;
  constexpr std::uint32_t kData = 0x49444154;     // IDAT
  constexpr std::uint32_t kEnd = 0x49454E44;      // IEND
  constexpr std::uint32_t kPalette = 0x504C5445;  // PLTE
  // Chunk by chunk from the header on: a length, then the type and the data
  // that the CRC after them covers.
  ByteReader reader(data, kSignature.size());
  for (bool first = true;; first = false) {
    const auto length = reader.ReadU32Be();
    if (!length) return false;
    const std::size_t covered_at = reader.offset();
    const auto type = reader.ReadU32Be();
    if (!type || !reader.Skip(*length)) return false;
    const std::size_t covered_end = reader.offset();
    const auto crc = reader.ReadU32Be();
    if (!crc || *crc != Crc32(data.subspan(covered_at, covered_end - covered_at))) return false;
    if (first) continue;  // the header, read above
    if (*type == kEnd) return true;
    // A type whose first letter is lower case is ancillary.
    const bool ancillary = (*type & 0x20000000u) != 0;
    if (*type != kData && !ancillary && !(palette && *type == kPalette)) return false;
  }
}

namespace {

// The shape, once the file's size can justify the image it says it holds.
Result<PngShape> ShapeWithinInflateLimit(Bytes data) {
  NEMIVAR_TRY(const PngShape shape, ReadPngShape(data));
  // The filtered rows (a filter byte and the packed samples each) came
  // through deflate.
  const auto width = static_cast<std::uint32_t>(shape.width);
  const auto height = static_cast<std::uint32_t>(shape.height);
  const std::uint64_t channels = shape.colour_type == 2   ? 3
                                 : shape.colour_type == 4 ? 2
                                 : shape.colour_type == 6 ? 4
                                                          : 1;
  const std::uint64_t packed =
      ((std::uint64_t{width} * channels * static_cast<std::uint64_t>(shape.bit_depth) + 7) / 8 + 1) * height;
  if (packed > kInflateLimit * data.size()) {
    return Fail("png: " + SizeText(width, height) + " image larger than its " + std::to_string(data.size()) +
                " bytes allow");
  }
  return shape;
}

}  // namespace

Result<PngPixels> DecodePng(Bytes data) {
  NEMIVAR_TRY(const PngShape shape, ShapeWithinInflateLimit(data));
  return png_codec::Decode(data, shape);
}

namespace {

// The rows of an image decoded whole.
class WholePngRows final : public PngRows {
 public:
  explicit WholePngRows(PngPixels pixels) : PngRows(pixels.width, pixels.height), pixels_(std::move(pixels)) {}
  void Row(int y, std::span<std::uint8_t> rgba) override {
    const std::size_t w = static_cast<std::size_t>(width());
    const std::uint32_t* from = pixels_.pixels.data() + static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t p = from[x];
      rgba[4 * x] = static_cast<std::uint8_t>(p >> 16);
      rgba[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
      rgba[4 * x + 2] = static_cast<std::uint8_t>(p);
      rgba[4 * x + 3] = static_cast<std::uint8_t>(p >> 24);
    }
  }
  Status Finish() override { return Done{}; }

 private:
  PngPixels pixels_;
};

}  // namespace

Result<std::unique_ptr<PngRows>> DecodePngRows(Bytes data) {
  NEMIVAR_TRY(const PngShape shape, ShapeWithinInflateLimit(data));
  NEMIVAR_TRY(std::unique_ptr<PngRows> rows, png_codec::DecodeRows(data, shape));
  if (rows) return rows;
  NEMIVAR_TRY(PngPixels pixels, png_codec::Decode(data, shape));
  return std::unique_ptr<PngRows>(std::make_unique<WholePngRows>(std::move(pixels)));
}

Status CheckPng(Bytes data) {
  NEMIVAR_TRY(const PngShape shape, ShapeWithinInflateLimit(data));
  return png_codec::Check(data, shape);
}

Result<std::vector<std::byte>> EncodePng(const RgbaImage& image, PngEffort effort) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return Fail("png: no pixels to write");
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  return png_codec::Encode(image.width, image.height,
                           [&](int y, std::span<std::uint8_t> row) {
                             const auto from = image.rgba.begin() + static_cast<std::ptrdiff_t>(
                                                                        static_cast<std::size_t>(y) * stride);
                             std::copy(from, from + static_cast<std::ptrdiff_t>(stride), row.begin());
                           },
                           effort);
}

Result<std::vector<std::byte>> EncodePng(int width, int height, const RgbaRowReader& rows, PngEffort effort) {
  if (width <= 0 || height <= 0 || !rows) return Fail("png: no pixels to write");
  return png_codec::Encode(width, height, rows, effort);
}

}  // namespace nemivar::resource
