// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Makes the icon that nemivar.exe shows in the shell: one icon file with the
// window's own 16-colour 32 x 32 image, byte for byte, and the application
// icon rendered at each size:
//
//   make_exe_icon <out.ico> <window.ico> <size.png>...
//
// The window's image comes first, then the PNG images in the order given.
// A PNG of 256 pixels or more is stored as it is (the shell reads PNG
// images of that size); a smaller one becomes a 32-bit DIB with its AND mask:
//
//   offset              size         piece
//   0                   40           BITMAPINFOHEADER: width, height * 2 (the
//                                    colour rows and the mask rows), 1 plane,
//                                    32 bits, no compression
//   40                  4 * w * h    the pixels, bottom row first, B G R A
//   40 + 4 * w * h      m * h        the mask, bottom row first, rows of
//                                    m = DibRowBytes(w, 1) bytes; a bit is 1
//                                    where the pixel is fully transparent
//
// For 16 x 16: 40 + 1024 + 64 = 1128 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource/bitmap_layout.h"
#include "resource/byte_writer.h"
#include "resource/group_file.h"
#include "resource/icon_directory.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"

namespace nemivar::resource {
namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr int kLargestDib = 255;  // 256 and up: stored as PNG

Result<std::vector<std::byte>> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  std::vector<char> text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Fail("cannot read " + path);
  std::vector<std::byte> bytes(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
  return bytes;
}

// The one image of the window's icon file, which must be 32 x 32 in 16
// colours (its entry gives the colour count and leaves the bit count 0).
Result<StoredImage> WindowImage(Bytes file) {
  NEMIVAR_TRY(const std::vector<IconDirEntry> entries, ReadIconFileDirectory(file));
  if (entries.size() != 1) return Fail(std::to_string(entries.size()) + " images, expected 1");
  const IconDirEntry& entry = entries.front();
  if (entry.width != kIconSide || entry.height != kIconSide || entry.colour_count != 16)
    return Fail("image is " + std::to_string(entry.width) + " x " + std::to_string(entry.height) + " in " +
                std::to_string(entry.colour_count) + " colours, expected 32 x 32 in 16");
  if (entry.bytes_in_res > file.size() || entry.image_id > file.size() - entry.bytes_in_res)
    return Fail("image at " + HexText(entry.image_id) + " runs past the end of the file");
  const Bytes bytes = file.subspan(entry.image_id, entry.bytes_in_res);
  StoredImage image;
  image.entry = GroupEntry{static_cast<std::uint16_t>(entry.width), static_cast<std::uint16_t>(entry.height),
                           entry.colour_count, 0, entry.planes, entry.bit_count, entry.bytes_in_res, 1};
  image.bytes.assign(bytes.begin(), bytes.end());
  return image;
}

Result<std::vector<std::byte>> DibOf(const PngPixels& png) {
  const auto width = static_cast<std::size_t>(png.width);
  const auto height = static_cast<std::size_t>(png.height);
  const auto mask_row = static_cast<std::size_t>(DibRowBytes(png.width, 1));
  const std::size_t colour_bytes = 4 * width * height;
  const std::size_t mask_bytes = mask_row * height;
  std::vector<std::byte> dib(kInfoHeaderSize + colour_bytes + mask_bytes);
  ByteWriter writer(dib);
  NEMIVAR_CHECK(writer.WriteU32(kInfoHeaderSize));
  NEMIVAR_CHECK(writer.WriteI32(png.width));
  NEMIVAR_CHECK(writer.WriteI32(png.height * 2));
  NEMIVAR_CHECK(writer.WriteU16(1));   // planes
  NEMIVAR_CHECK(writer.WriteU16(32));  // bits per pixel
  NEMIVAR_CHECK(writer.WriteU32(0));   // BI_RGB
  NEMIVAR_CHECK(writer.WriteU32(static_cast<std::uint32_t>(colour_bytes + mask_bytes)));
  NEMIVAR_CHECK(writer.WriteZeros(16));  // resolution, colours used and important
  for (std::size_t row = height; row-- > 0;)
    for (std::size_t x = 0; x < width; ++x) NEMIVAR_CHECK(writer.WriteU32(png.pixels[row * width + x]));
  for (std::size_t row = height; row-- > 0;) {
    std::vector<std::byte> bits(mask_row);
    for (std::size_t x = 0; x < width; ++x)
      if ((png.pixels[row * width + x] >> 24) == 0) bits[x / 8] |= static_cast<std::byte>(0x80u >> (x % 8));
    NEMIVAR_CHECK(writer.WriteBytes(bits));
  }
  if (writer.offset() != writer.size()) return Fail("laid out " + std::to_string(writer.offset()) + " bytes of " +
                                                    std::to_string(writer.size()));
  return dib;
}

// One rendered size: square, as a PNG image from 256 pixels on, else as a DIB.
Result<StoredImage> RenderedImage(const std::vector<std::byte>& file, std::uint16_t id) {
  NEMIVAR_TRY(const PngPixels png, DecodePng(file));
  if (png.width != png.height)
    return Fail("not square: " + std::to_string(png.width) + " x " + std::to_string(png.height));
  if (png.width > 256) return Fail("larger than 256 x 256");
  StoredImage image;
  image.entry.width = static_cast<std::uint16_t>(png.width);
  image.entry.height = static_cast<std::uint16_t>(png.height);
  image.entry.planes = 1;
  image.entry.bit_count = 32;
  image.entry.id = id;
  if (png.width > kLargestDib) {
    image.bytes = file;
  } else {
    NEMIVAR_TRY(image.bytes, DibOf(png));
  }
  image.entry.bytes_in_res = static_cast<std::uint32_t>(image.bytes.size());
  return image;
}

Result<std::vector<std::byte>> ExeIconFile(const std::string& window_path, const std::vector<std::string>& pngs) {
  IconGroup group;
  NEMIVAR_TRY(const std::vector<std::byte> window_file, ReadWholeFile(window_path));
  NEMIVAR_TRY(StoredImage window, WithContext(WindowImage(window_file), window_path));
  group.images.push_back(std::move(window));
  for (const std::string& path : pngs) {
    NEMIVAR_TRY(const std::vector<std::byte> file, ReadWholeFile(path));
    const auto id = static_cast<std::uint16_t>(group.images.size() + 1);
    NEMIVAR_TRY(StoredImage image, WithContext(RenderedImage(file, id), path));
    group.images.push_back(std::move(image));
  }
  return IconFileOfGroup(group);
}

}  // namespace
}  // namespace nemivar::resource

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_exe_icon <out.ico> <window.ico> <size.png>...\n");
    return 2;
  }
  const std::vector<std::string> pngs(argv + 3, argv + argc);
  nemivar::resource::Result<std::vector<std::byte>> file = nemivar::resource::Fail("not made");
  try {
    file = nemivar::resource::ExeIconFile(argv[2], pngs);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_exe_icon: %s\n", failure.what());
    return 1;
  }
  if (!file.ok()) {
    std::fprintf(stderr, "make_exe_icon: %s\n", file.error().reason.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_exe_icon: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
