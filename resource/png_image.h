// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// PNG, read and written here and nowhere else: whether bytes are a PNG
// file, the shape its header gives, its pixels, and pixels as a PNG file.
// libpng does the decoding and encoding on Linux, the platform's own codec
// (WIC) on Windows (resource/png_codec.h); the header, the limits and the
// failures are this module's, the same on both.
//
//   offset  size  field (big-endian)
//   0       8     signature 89 50 4E 47 0D 0A 1A 0A
//   8       4     length of the first chunk: 13
//   12      4     its type: "IHDR"
//   16      4     width
//   20      4     height
//   24      1     bit depth
//   25      1     colour type (0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA)

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "resource/byte_reader.h"
#include "resource/rgba_image.h"

namespace nemivar::resource {

// The largest side taken, for the shape as for the pixels: far beyond any
// icon (Windows' own stop at 256), and it keeps a decoded image, which the
// codec holds whole (an interlaced PNG cannot be read a row at a time), at
// 16 MiB. An image with a larger side has no shape: it could never be
// decoded.
inline constexpr std::uint32_t kPngSideLimit = 2048;

bool HasPngSignature(Bytes data);

// What the header says.
struct PngShape {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};
// A failure for bytes that are not PNG, a header cut short or not IHDR, and
// a side of 0 or above kPngSideLimit ("png: bad image size 5000 x 16").
Result<PngShape> ReadPngShape(Bytes data);

// True for a PNG file that every reader decodes to the pixels that
// DecodePng gives and the encoder would write for them, but for how they are
// stored: 8 bits a sample or fewer (16-bit samples are reduced here, not by
// every reader), any colour type (grey, RGB, palette, grey or RGB with
// alpha), no critical chunk besides its header, data and end, and a palette
// only in a palette image (a suggested palette in an RGB image is left to
// the encoder). Its ancillary chunks (text, time, gamma, chromaticities, a
// background colour) change no pixel's value as the file is decoded. Every
// chunk's CRC is right, so that a reader that checks CRCs takes the file.
// Such a file can be handed on as it is. (Its data is not inflated here:
// whether it decodes is not checked.)
bool IsPlainPng(Bytes data);

struct PngPixels {
  int width = 0;
  int height = 0;
  bool has_alpha = false;  // the file has an alpha channel or a transparency chunk
  // Top row first, blue | green << 8 | red << 16 | alpha << 24; alpha 255
  // where the file has no alpha.
  std::vector<std::uint32_t> pixels;
};

// The shape's failures, and: an image larger than its compressed bytes
// could hold is refused before anything is allocated. Palette and grey
// images are expanded to RGB, 16-bit samples reduced to their high byte. A
// wrong chunk CRC is passed over on both builds, as WIC and the icon calls
// pass it over; a wrong zlib checksum, like data that does not inflate, is
// damage ("png: the image data is damaged"). (The icon calls refuse 16-bit
// images: DecodeIconImage.)
Result<PngPixels> DecodePng(Bytes data);
// The same pixels one row at a time, for whoever asks for each row once, in
// order (a scaling that reads its source row by row): the values DecodePng
// gives, as RGBA bytes (red, green, blue, alpha), and its failures. With
// libpng a non-interlaced image is inflated a row at a time as the rows are
// asked for and never held whole; an interlaced one (its rows come in
// passes), and every image with WIC, is decoded whole when opened.
class PngRows {
 public:
  virtual ~PngRows() = default;
  int width() const { return width_; }
  int height() const { return height_; }
  // Row y (top row first, y above the last row asked for; rows passed over
  // are read and dropped) into `rgba`, width * 4 bytes. Once the data shows
  // damage, this and every later row is zero and Finish fails.
  virtual void Row(int y, std::span<std::uint8_t> rgba) = 0;
  // Reads the rows never asked for; the failure DecodePng gives for the
  // data, if any ("png: the image data is damaged").
  virtual Status Finish() = 0;

 protected:
  PngRows(int width, int height) : width_(width), height_(height) {}

 private:
  int width_, height_;
};
// The failures DecodePng gives before the first row.
Result<std::unique_ptr<PngRows>> DecodePngRows(Bytes data);
// Whether DecodePng decodes `data`, with the same failures, but neither
// holding nor converting the pixels: with libpng the image data is
// inflated, a row at a time, as libpng inflates it, and each row's filter
// byte looked at, the rows not unfiltered (which cannot fail); WIC decodes.
// For a stored PNG that is handed on as it is (IsPlainPng).
Status CheckPng(Bytes data);

// How hard the encoder works to make the file small. Smallest: zlib's
// default level and no row filter, for files that are kept: on the images
// of Wine's DLLs smaller and faster than libpng's adaptive filters (the
// table in bench/README), and the bytes that Wine's WIC encoder writes too.
// Fastest: level 1 and no filter, for files read once and thrown away (a
// thumbnail, which the desktop's service decodes and stores again): 0.43 of
// the time of the adaptive filters, 1.05 times the size. WIC has no such
// setting and takes none.
enum class PngEffort { Smallest, Fastest };

// RGBA pixels as a PNG file, 8 bits per channel with alpha. The files of the
// two builds differ, their pixels do not.
Result<std::vector<std::byte>> EncodePng(const RgbaImage& image, PngEffort effort = PngEffort::Smallest);
// The same file from rows, each asked for once, in order, and handed to the
// encoder before the next is read: the image is never held whole.
Result<std::vector<std::byte>> EncodePng(int width, int height, const RgbaRowReader& rows,
                                         PngEffort effort = PngEffort::Smallest);

}  // namespace nemivar::resource
