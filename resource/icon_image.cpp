#include "resource/icon_image.h"

#include <algorithm>
#include <array>
#include <bit>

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

// Bytes per row of a DIB: rows are padded to whole 32-bit words. A 15-pixel
// row at 4 bpp holds 60 bits and takes 8 bytes; its 1-bit mask row takes 4.
std::uint64_t DibStride(std::uint64_t width, std::uint64_t bits) { return (width * bits + 31) / 32 * 4; }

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

struct Dib {
  int width = 0;
  int height = 0;  // of the image: half the header's height field
  int bits = 0;
  std::array<std::uint32_t, 256> palette{};  // as 32 bpp values, alpha 0
  std::uint32_t palette_size = 0;
  bool monochrome = false;
  bool raw32 = false;  // 32 bpp taken as they stand (alpha kept)
  bool blank = false;  // the bitmaps stay all 0 (a top-down image)
  bool alpha_mask_allowed = true;  // without an AND mask, one may come from alpha
  // 32 bpp with any fourth byte not 0, whatever the bit fields say and even
  // when the rows are top-down: the icon is then drawn by alpha.
  bool has_alpha = false;
  std::array<Bitfield, 3> fields{};  // red, green, blue for 16 and 32 bpp
  Bytes colour;        // height rows of the colour image, bottom row first
  Bytes mask;          // height rows of the AND mask, or empty
  std::uint64_t colour_stride = 0;
  std::uint64_t mask_stride = 0;

  // Row y (top row first) as 32 bpp values. One loop per depth: the depth is
  // decided once per row, not once per pixel.
  void ColourRow(int y, std::span<std::uint32_t> out) const {
    const std::byte* row = colour.data() + static_cast<std::size_t>(height - 1 - y) * colour_stride;
    const auto byte = [row](std::size_t at) { return std::to_integer<std::uint32_t>(row[at]); };
    const auto n = static_cast<std::size_t>(width);
    // Entries past the colour table are 0: an index past it gives black.
    switch (bits) {
      case 1:
        for (std::size_t x = 0; x < n; ++x) out[x] = palette[byte(x / 8) >> (7 - x % 8) & 1u];
        break;
      case 4:
        for (std::size_t x = 0; x < n; ++x) out[x] = palette[x % 2 ? byte(x / 2) & 0xFu : byte(x / 2) >> 4];
        break;
      case 8:
        for (std::size_t x = 0; x < n; ++x) out[x] = palette[byte(x)];
        break;
      case 24:
        for (std::size_t x = 0; x < n; ++x) out[x] = byte(3 * x) | byte(3 * x + 1) << 8 | byte(3 * x + 2) << 16;
        break;
      case 32:
        if (raw32) {
          for (std::size_t x = 0; x < n; ++x) out[x] = ByteReader::Le32(row + 4 * x);
          break;
        }
        [[fallthrough]];
      default:
        for (std::size_t x = 0; x < n; ++x) out[x] = Pixel(row, static_cast<int>(x));
    }
  }
  std::uint32_t Index(const std::byte* row, int x) const {
    const unsigned byte = std::to_integer<unsigned>(row[static_cast<std::size_t>(x) * bits / 8]);
    const int per_byte = 8 / bits;
    const int shift = (per_byte - 1 - x % per_byte) * bits;
    return (byte >> shift) & ((1u << bits) - 1);
  }
  std::uint32_t Pixel(const std::byte* row, int x) const {
    switch (bits) {
      case 1:
      case 4:
      case 8: {
        // An index past the colour table gives black.
        const std::uint32_t index = Index(row, x);
        return index < palette_size ? palette[index] : 0;
      }
      case 16: {
        const std::uint32_t p = ByteReader::Le16(row + static_cast<std::size_t>(x) * 2);
        return Widen(p, fields[2]) | (Widen(p, fields[1]) << 8) | (Widen(p, fields[0]) << 16);
      }
      case 24: {
        const std::byte* p = row + static_cast<std::size_t>(x) * 3;
        return std::to_integer<std::uint32_t>(p[0]) | (std::to_integer<std::uint32_t>(p[1]) << 8) |
               (std::to_integer<std::uint32_t>(p[2]) << 16);
      }
      default: {
        const std::uint32_t p = ByteReader::Le32(row + static_cast<std::size_t>(x) * 4);
        if (raw32) return p;
        return Widen(p, fields[2]) | (Widen(p, fields[1]) << 8) | (Widen(p, fields[0]) << 16);
      }
    }
  }
  // AND mask row y (top row first), 1 = transparent; all 0 without a mask.
  void MaskRow(int y, std::span<std::uint8_t> out) const {
    if (mask.empty()) {
      std::fill(out.begin(), out.end(), std::uint8_t{0});
      return;
    }
    const std::byte* row = mask.data() + static_cast<std::size_t>(height - 1 - y) * mask_stride;
    const auto n = static_cast<std::size_t>(width);
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {  // whole bytes
      const unsigned packed = std::to_integer<unsigned>(row[x / 8]);
      for (std::size_t k = 0; k < 8; ++k) out[x + k] = static_cast<std::uint8_t>(packed >> (7 - k) & 1u);
    }
    for (; x < n; ++x) out[x] = static_cast<std::uint8_t>(std::to_integer<unsigned>(row[x / 8]) >> (7 - x % 8) & 1u);
  }
  // The XOR bits of a monochrome image: its colour indexes.
  void IndexRow(int y, std::span<std::uint8_t> out) const {
    const std::byte* row = colour.data() + static_cast<std::size_t>(height - 1 - y) * colour_stride;
    for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(Index(row, x));
  }
};

Result<Dib> ReadDib(Bytes image) {
  ByteReader reader(image);
  NEMIVAR_TRY(const std::uint32_t header_size, reader.ReadU32());
  std::int64_t width = 0;
  std::int64_t height_field = 0;
  std::uint16_t bits = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colours_used = 0;
  if (header_size == kCoreHeaderSize) {
    // BITMAPCOREHEADER: 16-bit width and height, planes, bit count.
    NEMIVAR_TRY(const std::uint16_t w, reader.ReadU16());
    NEMIVAR_TRY(const std::uint16_t h, reader.ReadU16());
    NEMIVAR_CHECK(reader.Skip(2));
    NEMIVAR_TRY(bits, reader.ReadU16());
    width = w;
    height_field = h;
  } else if (header_size == kInfoHeaderSize) {
    // BITMAPINFOHEADER. The later headers (108 and 124 bytes) are not taken
    // by the icon calls: under Wine such an image gives no icon.
    NEMIVAR_TRY(const std::int32_t w, reader.ReadI32());
    NEMIVAR_TRY(const std::int32_t h, reader.ReadI32());
    NEMIVAR_CHECK(reader.Skip(2));
    NEMIVAR_TRY(bits, reader.ReadU16());
    NEMIVAR_TRY(compression, reader.ReadU32());
    NEMIVAR_CHECK(reader.Skip(12));  // image size, resolution
    NEMIVAR_TRY(colours_used, reader.ReadU32());
    width = w;
    height_field = h;
  } else {
    return Fail("icon image: unknown header size");
  }
  // The height field counts the colour rows and the mask rows together.
  // A negative one (top-down rows) is read for its size only: the icon
  // calls then draw nothing into the icon's bitmaps, which stay all 0.
  const bool top_down = height_field < 0;
  const std::int64_t height = (top_down ? -height_field : height_field) / 2;
  if (width <= 0 || height <= 0 || width > kSideLimit || height > kSideLimit) {
    return Fail("icon image: bad size");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Fail("icon image: unsupported bit count");
  }
  if (compression != kBiRgb && !(compression == kBiBitfields && (bits == 16 || bits == 32))) {
    return Fail("icon image: unsupported compression");
  }
  Dib dib;
  dib.blank = top_down;
  dib.width = static_cast<int>(width);
  dib.height = static_cast<int>(height);
  dib.bits = bits;
  NEMIVAR_CHECK(reader.Seek(header_size));

  std::array<std::uint32_t, 3> masks = {0x7C00, 0x03E0, 0x001F};  // 16 bpp: 5-5-5
  if (bits == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF};
  if (compression == kBiBitfields) {
    // The three masks follow the header.
    for (std::uint32_t& mask : masks) {
      NEMIVAR_TRY(mask, reader.ReadU32());
    }
  }
  for (int i = 0; i < 3; ++i) dib.fields[i] = MakeBitfield(masks[i]);
  dib.raw32 = bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF;

  // The colour table: 2^bits entries, or biClrUsed of them (up to 256),
  // which a 16, 24 or 32 bpp image may carry too and which then only takes
  // room. Core headers have 3-byte entries.
  std::uint32_t table_size = bits <= 8 ? (1u << bits) : 0;
  if (header_size != kCoreHeaderSize && colours_used != 0) table_size = std::min<std::uint32_t>(colours_used, 256);
  const std::uint32_t entry_size = header_size == kCoreHeaderSize ? 3 : 4;
  NEMIVAR_TRY(const Bytes table, reader.ReadBytes(std::uint64_t{table_size} * entry_size));
  if (bits <= 8) {
    dib.palette_size = std::min<std::uint32_t>(table_size, 1u << bits);
    for (std::uint32_t i = 0; i < dib.palette_size; ++i) {
      const std::byte* e = table.data() + std::size_t{i} * entry_size;
      dib.palette[i] = std::to_integer<std::uint32_t>(e[0]) | (std::to_integer<std::uint32_t>(e[1]) << 8) |
                       (std::to_integer<std::uint32_t>(e[2]) << 16);
    }
    dib.monochrome = bits == 1 && dib.palette_size == 2 && dib.palette[0] == 0x000000 &&
                     dib.palette[1] == 0xFFFFFF;
  }

  dib.colour_stride = DibStride(dib.width, bits);
  dib.mask_stride = DibStride(dib.width, 1);
  NEMIVAR_TRY(dib.colour, reader.ReadBytes(dib.colour_stride * dib.height));
  if (bits == 32) {
    for (std::size_t i = 3; i < dib.colour.size() && !dib.has_alpha; i += 4) {
      dib.has_alpha = dib.colour[i] != std::byte{0};
    }
  }
  // A mask cut short is no mask at all. The icon calls (under Wine) also
  // take no mask from a BI_BITFIELDS image, and no mask from its alpha
  // either: such an icon is opaque throughout.
  auto mask = reader.ReadBytes(dib.mask_stride * dib.height);
  if (mask.ok()) dib.mask = *mask;
  if (compression == kBiBitfields) {
    dib.mask = {};
    dib.alpha_mask_allowed = false;
  }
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
  if (dib.has_alpha && dib.mask.empty() && dib.alpha_mask_allowed) {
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

}  // namespace

Result<DecodedIcon> DecodeIconImage(Bytes image) {
  if (HasPngSignature(image)) {
    NEMIVAR_TRY(const PngPixels png, DecodePng(image));
    return PngIcon(png);
  }
  NEMIVAR_TRY(const Dib dib, ReadDib(image));
  if (dib.blank) {
    DecodedIcon icon;
    icon.monochrome = dib.monochrome;
    icon.has_alpha = dib.has_alpha;
    if (!dib.monochrome) icon.colour.assign(kIconSide * kIconSide, 0);
    icon.mask.assign(kIconSide * kIconSide * (dib.monochrome ? 2 : 1), 0);
    return icon;
  }
  return dib.monochrome ? MonochromeIcon(dib) : ColourIcon(dib);
}

}  // namespace nemivar::resource
