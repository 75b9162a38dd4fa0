// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "tests/differential/probe_icons.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>

namespace nemivar::differential {
namespace {

using Buffer = std::vector<std::uint8_t>;

void Put(Buffer& b, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutBigEndian(Buffer& b, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Blue, green, red of pixel (x, y), different everywhere on a 64 x 64 image.
std::uint32_t Rgb(int x, int y) {
  return static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF) |
         static_cast<std::uint32_t>((x * 5 + y * 29 + 64) & 0xFF) << 8 |
         static_cast<std::uint32_t>((x * y * 3 + 17) & 0xFF) << 16;
}

using Alpha = std::function<std::uint32_t(int x, int y)>;

struct DibSpec {
  int side = 32;
  Alpha alpha;
  bool top_down = false;
  bool mask = true;                     // an all-opaque AND mask after the colour rows
  std::array<std::uint32_t, 3> fields{};  // BI_BITFIELDS masks (red, green, blue), or all 0 for BI_RGB
};

// A 32 bpp BITMAPINFOHEADER image: colour rows bottom row first (or top row
// first for a top-down one), then the AND mask.
Buffer Dib(const DibSpec& s) {
  Buffer b;
  const bool bitfields = s.fields[0] != 0;
  Put(b, 40, 4);
  Put(b, static_cast<std::uint32_t>(s.side), 4);
  Put(b, static_cast<std::uint32_t>(s.side * (s.top_down ? -2 : 2)), 4);
  Put(b, 1, 2);   // planes
  Put(b, 32, 2);  // bits
  Put(b, bitfields ? 3 : 0, 4);
  for (int i = 0; i < 5; ++i) Put(b, 0, 4);  // image size, resolution, colours used and important
  if (bitfields)
    for (const std::uint32_t field : s.fields) Put(b, field, 4);
  for (int row = 0; row < s.side; ++row) {
    const int y = s.top_down ? row : s.side - 1 - row;
    for (int x = 0; x < s.side; ++x) Put(b, Rgb(x, y) | s.alpha(x, y) << 24, 4);
  }
  if (s.mask) b.resize(b.size() + static_cast<std::size_t>((s.side + 31) / 32 * 4 * s.side), 0);
  return b;
}

void Chunk(Buffer& b, const char* type, const Buffer& data) {
  PutBigEndian(b, static_cast<std::uint32_t>(data.size()));
  Buffer body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  PutBigEndian(b, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG image.
Buffer Png(int side, const Alpha& alpha) {
  Buffer raw;
  for (int y = 0; y < side; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < side; ++x) {
      const std::uint32_t c = Rgb(x, y);
      for (const int shift : {16, 8, 0}) raw.push_back(static_cast<std::uint8_t>(c >> shift));
      raw.push_back(static_cast<std::uint8_t>(alpha(x, y)));
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Buffer packed(packed_size);
  compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packed_size);

  Buffer b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Buffer header;
  PutBigEndian(header, static_cast<std::uint32_t>(side));
  PutBigEndian(header, static_cast<std::uint32_t>(side));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, no filter method, no interlace
  Chunk(b, "IHDR", header);
  Chunk(b, "IDAT", packed);
  Chunk(b, "IEND", {});
  return b;
}

// An icon file holding one image of `side` x `side` at 32 bpp.
Buffer IconFile(int side, const Buffer& image) {
  Buffer b;
  Put(b, 0, 2);
  Put(b, 1, 2);  // type: icon
  Put(b, 1, 2);  // one image
  b.push_back(static_cast<std::uint8_t>(side));
  b.push_back(static_cast<std::uint8_t>(side));
  b.push_back(0);  // colour count
  b.push_back(0);
  Put(b, 1, 2);   // planes
  Put(b, 32, 2);  // bits
  Put(b, static_cast<std::uint32_t>(image.size()), 4);
  Put(b, 22, 4);  // offset: right after this entry
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

}  // namespace

std::vector<std::string> WriteProbeIcons(const std::filesystem::path& folder) {
  const Alpha half = [](int, int) { return 128u; };
  const Alpha none = [](int, int) { return 0u; };
  const Alpha ramp = [](int x, int) { return static_cast<std::uint32_t>(x * 8) & 0xFFu; };
  // Alpha only where the 48 -> 32 shrinking ANDs it away with a pixel of alpha 0.
  const Alpha sparse = [](int x, int y) { return x % 3 == 1 && y % 3 == 1 ? 200u : 0u; };
  const Alpha one_opaque = [](int x, int y) { return x == 5 && y == 7 ? 255u : 0u; };
  const std::array<std::uint32_t, 3> standard = {0xFF0000, 0x00FF00, 0x0000FF};
  const std::array<std::uint32_t, 3> blue_on_top = {0xFF0000, 0x00FF00, 0xFF000000};

  struct Probe {
    const char* name;
    int side;
    Buffer image;
  };
  const Probe probes[] = {
      {"top_down_alpha", 32, Dib({.side = 32, .alpha = half, .top_down = true})},
      {"top_down_alpha_no_mask", 32, Dib({.side = 32, .alpha = half, .top_down = true, .mask = false})},
      {"fields_blue_on_top", 32, Dib({.side = 32, .alpha = ramp, .fields = blue_on_top})},
      {"fields_blue_on_top_no_mask", 32, Dib({.side = 32, .alpha = ramp, .mask = false, .fields = blue_on_top})},
      {"fields_no_alpha", 32, Dib({.side = 32, .alpha = none, .fields = standard})},
      {"s48_sparse_alpha", 48, Dib({.side = 48, .alpha = sparse})},
      {"s48_sparse_alpha_no_mask", 48, Dib({.side = 48, .alpha = sparse, .mask = false})},
      {"png_clear", 32, Png(32, none)},
      {"png_clear_64", 64, Png(64, none)},
      {"png_one_opaque_64", 64, Png(64, one_opaque)},
  };
  std::vector<std::string> paths;
  for (const Probe& probe : probes) {
    const std::filesystem::path path = folder / (std::string("probe_") + probe.name + ".ico");
    const Buffer file = IconFile(probe.side, probe.image);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    paths.push_back(path.string());
  }
  return paths;
}

}  // namespace nemivar::differential
