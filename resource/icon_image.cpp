// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/icon_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <string>

#include "resource/icon_scale.h"
#include "resource/png_image.h"

namespace nemivar::resource {
namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// The largest side we take. A DIB's rows must all be in the data anyway; the
// cap keeps the arithmetic in range and a single row buffer small.
constexpr std::int64_t kSideLimit = 32768;

struct Bitfield {
  int shift = 0;   // of the lowest set bit
  int length = 0;  // number of set bits
  std::uint32_t mask = 0;
};

Bitfield MakeBitfield(std::uint32_t mask) {
  Bitfield field;
  field.mask = mask;
  if (mask == 0) return field;
  field.shift = std::countr_zero(mask);
  field.length = std::popcount(mask >> field.shift);
  if (field.length > 8) {  // keep the top 8 bits
    field.shift += field.length - 8;
    field.length = 8;
  }
  return field;
}

// A field widened to 8 bits with its top bits repeated below it, as the
// platform's DIB conversions widen 5-bit channels (31 -> 255, 16 -> 132).
std::uint32_t Widen(std::uint32_t pixel, const Bitfield& field) {
  if (field.length == 0) return 0;
  std::uint32_t value = ((pixel & field.mask) >> field.shift) & ((1u << field.length) - 1);
  value <<= 8 - field.length;
  value |= value >> field.length;
  return value & 0xFFu;
}

// How a stored pixel becomes a 32 bpp value.
enum class PixelFormat {
  Indexed,     // 1, 4 or 8 bpp through the colour table
  BlackWhite,  // 1 bpp with the table black, white: a monochrome icon, no colour bitmap
  Bitfields,   // 16 bpp, or 32 bpp with masks other than 8-8-8: channels widened to 8 bits
  Direct,      // 24 bpp, or 32 bpp with the 8-8-8 masks taken as they stand (alpha kept)
};

// Where the icon's mask comes from.
enum class MaskSource {
  AndMask,  // the AND mask rows after the colour rows
  Alpha,    // no AND mask, 32 bpp with alpha: transparent wherever alpha is not 255
  None,     // no AND mask and no alpha, or BI_BITFIELDS: opaque throughout
  Blank,    // top-down rows: the icon calls draw nothing, both bitmaps stay all 0
};

// The fixed fields of a BITMAPCOREHEADER or BITMAPINFOHEADER.
struct DibHeader {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height_field = 0;  // colour and mask rows together; negative: top-down
  std::uint16_t bits = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colours_used = 0;
};

struct Dib {
  int width = 0;
  int height = 0;  // of the image: half the header's height field
  int bits = 0;
  PixelFormat format = PixelFormat::Indexed;
  MaskSource mask_source = MaskSource::AndMask;
  // 32 bpp with any fourth byte not 0, whatever the bit fields say and even
  // when the rows are top-down: the icon is then drawn by alpha.
  bool has_alpha = false;
  std::array<std::uint32_t, 256> palette{};  // as 32 bpp values, alpha 0; entries past the table 0
  std::array<Bitfield, 3> fields{};          // red, green, blue for PixelFormat::Bitfields
  Bytes colour;  // height rows of the colour image, bottom row first
  Bytes mask;    // height rows of the AND mask when mask_source is AndMask
  std::uint64_t colour_stride = 0;
  std::uint64_t mask_stride = 0;

  // Where row y (top row first) is stored: bottom row first, unless the
  // rows are top-down (which the icon calls do not draw, but the exports do).
  std::size_t StoredRow(int y) const {
    return static_cast<std::size_t>(mask_source == MaskSource::Blank ? y : height - 1 - y);
  }

  // Row y (top row first) as 32 bpp values. One loop per depth: the depth is
  // decided once per row, not once per pixel. An index past the colour
  // table gives black.
  void ColourRow(int y, std::span<std::uint32_t> out) const {
    const std::byte* row = colour.data() + StoredRow(y) * colour_stride;
    const auto byte = [row](std::size_t at) { return std::to_integer<std::uint32_t>(row[at]); };
    const auto n = static_cast<std::size_t>(width);
    switch (format) {
      case PixelFormat::Indexed:
      case PixelFormat::BlackWhite:
        for (std::size_t x = 0; x < n; ++x) out[x] = palette[PackedIndex(row, x, bits)];
        break;
      case PixelFormat::Direct:
        if (bits == 24) {
          for (std::size_t x = 0; x < n; ++x) out[x] = byte(3 * x) | byte(3 * x + 1) << 8 | byte(3 * x + 2) << 16;
        } else {
          for (std::size_t x = 0; x < n; ++x) out[x] = ByteReader::Le32(row + 4 * x);
        }
        break;
      case PixelFormat::Bitfields:
        for (std::size_t x = 0; x < n; ++x) {
          const std::uint32_t p = bits == 16 ? ByteReader::Le16(row + 2 * x) : ByteReader::Le32(row + 4 * x);
          out[x] = Widen(p, fields[2]) | (Widen(p, fields[1]) << 8) | (Widen(p, fields[0]) << 16);
        }
        break;
    }
  }
  // AND mask row y (top row first), 1 = transparent; all 0 without a mask.
  void MaskRow(int y, std::span<std::uint8_t> out) const {
    if (mask.empty()) {
      std::fill(out.begin(), out.end(), std::uint8_t{0});
      return;
    }
    const std::byte* row = mask.data() + StoredRow(y) * mask_stride;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      out[x] = static_cast<std::uint8_t>(PackedIndex(row, x, 1));
    }
  }
  // The XOR bits of a monochrome image: its colour indexes.
  void IndexRow(int y, std::span<std::uint8_t> out) const {
    const std::byte* row = colour.data() + StoredRow(y) * colour_stride;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      out[x] = static_cast<std::uint8_t>(PackedIndex(row, x, 1));
    }
  }
};

Result<DibHeader> ReadDibHeader(ByteReader& reader) {
  DibHeader header;
  auto size = reader.ReadU32();
  if (!size) return Fail("dib: image of " + std::to_string(reader.remaining()) + " bytes, too short for a header");
  header.size = *size;
  if ((header.size == kCoreHeaderSize || header.size == kInfoHeaderSize) && reader.remaining() < header.size - 4) {
    return Fail("dib: header of " + std::to_string(header.size) + " bytes past the end of the image");
  }
  if (header.size == kCoreHeaderSize) {
    // BITMAPCOREHEADER: 16-bit width and height, planes, bit count.
    NEMIVAR_TRY(const std::uint16_t w, reader.ReadU16());
    NEMIVAR_TRY(const std::uint16_t h, reader.ReadU16());
    NEMIVAR_CHECK(reader.Skip(2));
    NEMIVAR_TRY(header.bits, reader.ReadU16());
    header.width = w;
    header.height_field = h;
  } else if (header.size == kInfoHeaderSize) {
    // BITMAPINFOHEADER. The later headers (108 and 124 bytes) are not taken
    // by the icon calls: under Wine such an image gives no icon.
    NEMIVAR_TRY(const std::int32_t w, reader.ReadI32());
    NEMIVAR_TRY(const std::int32_t h, reader.ReadI32());
    NEMIVAR_CHECK(reader.Skip(2));
    NEMIVAR_TRY(header.bits, reader.ReadU16());
    NEMIVAR_TRY(header.compression, reader.ReadU32());
    NEMIVAR_CHECK(reader.Skip(12));  // image size, resolution
    NEMIVAR_TRY(header.colours_used, reader.ReadU32());
    header.width = w;
    header.height_field = h;
  } else {
    return Fail("dib: unknown header size " + std::to_string(header.size));
  }
  const std::uint16_t bits = header.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Fail("dib: unsupported bit count " + std::to_string(bits));
  }
  if (header.compression != kBiRgb && !(header.compression == kBiBitfields && (bits == 16 || bits == 32))) {
    return Fail("dib: unsupported compression " + std::to_string(header.compression) + " at " +
                std::to_string(bits) + " bpp");
  }
  return header;
}

// The bit fields (after the header) and the colour table: 2^bits entries,
// or biClrUsed of them (up to 256), which a 16, 24 or 32 bpp image may carry
// too and which then only takes room. Core headers have 3-byte entries.
Status ReadColourTable(ByteReader& reader, const DibHeader& header, Dib& dib) {
  std::array<std::uint32_t, 3> masks = {0x7C00, 0x03E0, 0x001F};  // 16 bpp: 5-5-5
  if (header.bits == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF};
  if (header.compression == kBiBitfields) {
    for (std::uint32_t& mask : masks) {
      auto read = reader.ReadU32();
      if (!read) return Fail("dib: bit field masks past the end of the image");
      mask = *read;
    }
  }
  for (std::size_t i = 0; i < 3; ++i) dib.fields[i] = MakeBitfield(masks[i]);
  const bool standard32 = header.bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF;

  std::uint32_t table_size = header.bits <= 8 ? (1u << header.bits) : 0;
  if (header.size != kCoreHeaderSize && header.colours_used != 0) {
    table_size = std::min<std::uint32_t>(header.colours_used, 256);
  }
  const std::uint32_t entry_size = header.size == kCoreHeaderSize ? 3 : 4;
  auto table = reader.ReadBytes(std::uint64_t{table_size} * entry_size);
  if (!table) {
    return Fail("dib: colour table of " + std::to_string(table_size) + " entries past the end of the image");
  }
  if (header.bits <= 8) {
    const std::uint32_t used = std::min<std::uint32_t>(table_size, 1u << header.bits);
    for (std::uint32_t i = 0; i < used; ++i) {
      const std::byte* e = table->data() + std::size_t{i} * entry_size;
      dib.palette[i] = std::to_integer<std::uint32_t>(e[0]) | (std::to_integer<std::uint32_t>(e[1]) << 8) |
                       (std::to_integer<std::uint32_t>(e[2]) << 16);
    }
    const bool black_white = header.bits == 1 && used == 2 && dib.palette[0] == 0x000000 && dib.palette[1] == 0xFFFFFF;
    dib.format = black_white ? PixelFormat::BlackWhite : PixelFormat::Indexed;
  } else if (header.bits == 24 || standard32) {
    dib.format = PixelFormat::Direct;
  } else {
    dib.format = PixelFormat::Bitfields;
  }
  return Done{};
}

// The colour rows, then the AND mask rows; where the mask comes from.
Status ReadRows(ByteReader& reader, const DibHeader& header, Dib& dib) {
  dib.colour_stride = static_cast<std::uint64_t>(DibRowBytes(dib.width, dib.bits));
  dib.mask_stride = static_cast<std::uint64_t>(DibRowBytes(dib.width, 1));
  auto colour = reader.ReadBytes(dib.colour_stride * static_cast<std::uint64_t>(dib.height));
  if (!colour) {
    return Fail("dib: " + std::to_string(dib.height) + " colour rows of " +
                std::to_string(dib.colour_stride) + " bytes past the end of the image (" +
                std::to_string(reader.remaining()) + " bytes left)");
  }
  dib.colour = *colour;
  if (dib.bits == 32) {
    for (std::size_t i = 3; i < dib.colour.size() && !dib.has_alpha; i += 4) {
      dib.has_alpha = dib.colour[i] != std::byte{0};
    }
  }
  // A mask cut short is no mask at all. The icon calls (under Wine) also
  // take no mask from a BI_BITFIELDS image, and no mask from its alpha
  // either: such an icon is opaque throughout.
  auto mask = reader.ReadBytes(dib.mask_stride * static_cast<std::uint64_t>(dib.height));
  if (header.height_field < 0) {
    dib.mask_source = MaskSource::Blank;
  } else if (header.compression == kBiBitfields) {
    dib.mask_source = MaskSource::None;
  } else if (mask.ok()) {
    dib.mask = *mask;
    dib.mask_source = MaskSource::AndMask;
  } else {
    dib.mask_source = dib.has_alpha ? MaskSource::Alpha : MaskSource::None;
  }
  return Done{};
}

Result<Dib> ReadDib(Bytes image) {
  ByteReader reader(image);
  NEMIVAR_TRY(const DibHeader header, ReadDibHeader(reader));
  // The height field counts the colour rows and the mask rows together.
  // A negative one (top-down rows) is read for its size only: the icon
  // calls then draw nothing into the icon's bitmaps, which stay all 0.
  const std::int64_t height = (header.height_field < 0 ? -header.height_field : header.height_field) / 2;
  if (header.width <= 0 || height <= 0 || header.width > kSideLimit || height > kSideLimit) {
    return Fail("dib: bad size " + std::to_string(header.width) + " x " + std::to_string(header.height_field) +
                " (colour and mask rows)");
  }
  Dib dib;
  dib.width = static_cast<int>(header.width);
  dib.height = static_cast<int>(height);
  dib.bits = header.bits;
  NEMIVAR_CHECK(reader.Seek(header.size));
  NEMIVAR_CHECK(ReadColourTable(reader, header, dib));
  NEMIVAR_CHECK(ReadRows(reader, header, dib));
  return dib;
}

DecodedIcon MonochromeIcon(const Dib& dib) {
  // AND rows above XOR rows in one bitmap of twice the height, scaled as one.
  DecodedIcon icon;
  icon.monochrome = true;
  icon.mask = ScaleImage<std::uint8_t>(dib.width, dib.height * 2, kIconSide, kIconSide * 2, 1,
                                       [&](int y, std::span<std::uint8_t> row) {
                                         if (y < dib.height) {
                                           dib.MaskRow(y, row);
                                         } else {
                                           dib.IndexRow(y - dib.height, row);
                                         }
                                       });
  return icon;
}

DecodedIcon ColourIcon(const Dib& dib) {
  DecodedIcon icon;
  icon.colour = ScaleImage<std::uint32_t>(dib.width, dib.height, kIconSide, kIconSide, 0xFFFFFFFFu,
                                          [&](int y, std::span<std::uint32_t> row) { dib.ColourRow(y, row); });
  icon.has_alpha = dib.has_alpha;
  if (dib.mask_source == MaskSource::Alpha) {
    // No AND mask: transparent wherever the alpha is not fully opaque.
    std::vector<std::uint32_t> source_row(static_cast<std::size_t>(dib.width));
    icon.mask = ScaleImage<std::uint8_t>(dib.width, dib.height, kIconSide, kIconSide, 1,
                                         [&](int y, std::span<std::uint8_t> row) {
                                           dib.ColourRow(y, source_row);
                                           for (int x = 0; x < dib.width; ++x) {
                                             row[x] = (source_row[x] >> 24) != 0xFF ? 1 : 0;
                                           }
                                         });
  } else {
    icon.mask = ScaleImage<std::uint8_t>(dib.width, dib.height, kIconSide, kIconSide, 1,
                                         [&](int y, std::span<std::uint8_t> row) { dib.MaskRow(y, row); });
  }
  return icon;
}

// The icon calls (under Wine) hand over a PNG image without alpha with red
// and blue swapped and an alpha byte of 0; one with alpha (an alpha channel
// or a transparency chunk) as it is.
std::uint32_t PngValue(const PngPixels& png, std::uint32_t pixel) {
  if (png.has_alpha) return pixel;
  return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
}

DecodedIcon PngIcon(const PngPixels& png) {
  DecodedIcon icon;
  icon.has_alpha = png.has_alpha && std::any_of(png.pixels.begin(), png.pixels.end(),
                                                [](std::uint32_t pixel) { return (pixel >> 24) != 0; });
  const auto source_row = [&](int y) {
    return std::span<const std::uint32_t>(png.pixels.data() + static_cast<std::size_t>(y) * png.width,
                                          static_cast<std::size_t>(png.width));
  };
  icon.colour = ScaleImage<std::uint32_t>(png.width, png.height, kIconSide, kIconSide, 0xFFFFFFFFu,
                                          [&](int y, std::span<std::uint32_t> row) {
                                            const auto in = source_row(y);
                                            for (int x = 0; x < png.width; ++x) row[x] = PngValue(png, in[x]);
                                          });
  // The mask comes from alpha; an image without alpha (also one whose alpha
  // values are all 0) is opaque throughout.
  icon.mask = ScaleImage<std::uint8_t>(png.width, png.height, kIconSide, kIconSide, 1,
                                       [&](int y, std::span<std::uint8_t> row) {
                                         const auto in = source_row(y);
                                         for (int x = 0; x < png.width; ++x) {
                                           row[x] = icon.has_alpha && (in[x] >> 24) != 0xFF ? 1 : 0;
                                         }
                                       });
  return icon;
}

// Row y of the image with full alpha: a 32 bpp DIB with alpha keeps the
// fourth byte as stored (also where bit fields leave it out), any other DIB
// takes its alpha from the AND mask. `mask` is a row's worth of room.
void FullRowOfDib(const Dib& dib, int y, std::span<std::uint32_t> row, std::span<std::uint8_t> mask) {
  dib.ColourRow(y, row);
  if (dib.bits == 32 && dib.has_alpha) {
    const std::byte* stored = dib.colour.data() + dib.StoredRow(y) * dib.colour_stride;
    for (std::size_t x = 0; x < row.size(); ++x) {
      row[x] = (row[x] & 0x00FF'FFFFu) | std::to_integer<std::uint32_t>(stored[4 * x + 3]) << 24;
    }
    return;
  }
  dib.MaskRow(y, mask);
  for (std::size_t x = 0; x < row.size(); ++x) row[x] = (row[x] & 0x00FF'FFFFu) | (mask[x] ? 0u : 0xFF00'0000u);
}

std::string SideText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

Status CheckExportSides(std::int64_t width, std::int64_t height) {
  if (width > kExportSideLimit || height > kExportSideLimit) {
    return Fail("dib: image size " + SideText(width, height) + ", more than the " +
                std::to_string(kExportSideLimit) + " pixels a side that an icon is taken at");
  }
  return Done{};
}

}  // namespace

Result<ImageRows> ReadImageRows(Bytes image) {
  if (HasPngSignature(image)) {
    NEMIVAR_TRY(PngPixels decoded, DecodePng(image));
    auto png = std::make_shared<const PngPixels>(std::move(decoded));
    return ImageRows(png->width, png->height, 32, [png](int y, std::span<std::uint32_t> row) {
      const auto from = png->pixels.begin() + static_cast<std::ptrdiff_t>(y) * png->width;
      std::copy(from, from + png->width, row.begin());
    });
  }
  NEMIVAR_TRY(const Dib read, ReadDib(image));
  NEMIVAR_CHECK(CheckExportSides(read.width, read.height));
  auto dib = std::make_shared<const Dib>(read);
  auto mask = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(dib->width));
  return ImageRows(dib->width, dib->height, dib->bits,
                   [dib, mask](int y, std::span<std::uint32_t> row) { FullRowOfDib(*dib, y, row, *mask); });
}

Result<ImageHeader> ShapeOfImage(Bytes image) {
  ImageHeader shape;
  if (HasPngSignature(image)) {
    NEMIVAR_TRY(const PngShape png, ReadPngShape(image));
    shape.width = png.width;
    shape.height = png.height;
    shape.bits = 32;
    return shape;
  }
  ByteReader reader(image);
  NEMIVAR_TRY(const DibHeader header, ReadDibHeader(reader));
  const std::int64_t height = (header.height_field < 0 ? -header.height_field : header.height_field) / 2;
  if (header.width <= 0 || height <= 0 || header.width > kSideLimit || height > kSideLimit) {
    return Fail("dib: bad size " + std::to_string(header.width) + " x " + std::to_string(header.height_field));
  }
  NEMIVAR_CHECK(CheckExportSides(header.width, height));
  shape.width = static_cast<int>(header.width);
  shape.height = static_cast<int>(height);
  shape.bits = header.bits;
  return shape;
}

Result<DecodedIcon> DecodeIconImage(Bytes image) {
  if (HasPngSignature(image)) {
    // The icon calls refuse 16-bit PNG images, which the exports take.
    NEMIVAR_TRY(const PngShape shape, ReadPngShape(image));
    if (shape.bit_depth == 16) return Fail("png: 16-bit images are not taken");
    NEMIVAR_TRY(const PngPixels png, DecodePng(image));
    return PngIcon(png);
  }
  NEMIVAR_TRY(const Dib dib, ReadDib(image));
  const bool monochrome = dib.format == PixelFormat::BlackWhite;
  if (dib.mask_source == MaskSource::Blank) {
    DecodedIcon icon;
    icon.monochrome = monochrome;
    icon.has_alpha = dib.has_alpha;
    if (!monochrome) icon.colour.assign(kIconSide * kIconSide, 0);
    icon.mask.assign(kIconSide * kIconSide * (monochrome ? 2 : 1), 0);
    return icon;
  }
  return monochrome ? MonochromeIcon(dib) : ColourIcon(dib);
}

}  // namespace nemivar::resource
