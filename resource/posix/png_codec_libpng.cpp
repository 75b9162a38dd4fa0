// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The PNG module's codec on Linux: libpng, reading from and writing to
// memory.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "resource/png_codec.h"

namespace nemivar::resource::png_codec {
namespace {

struct MemoryInput {
  const std::byte* data;
  std::size_t size;
  std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (count > input->size - input->offset) png_error(png, "read past the end of the image");
  std::memcpy(out, input->data + input->offset, count);
  input->offset += count;
}

// Damaged images are an expected input: no messages, just the jump back.
void OnWarning(png_structp, png_const_charp) {}
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

enum class LibpngOutcome { Decoded, Damaged, NotTaken };

std::uint32_t Be32(const std::byte* p) {
  return std::to_integer<std::uint32_t>(p[0]) << 24 | std::to_integer<std::uint32_t>(p[1]) << 16 |
         std::to_integer<std::uint32_t>(p[2]) << 8 | std::to_integer<std::uint32_t>(p[3]);
}

// The image data of a non-interlaced PNG read as libpng 1.6 reads it for
// png_read_row, row after row, without the unfiltering (which cannot fail):
// each row (its filter byte and `row_bytes`) inflated out of the IDAT chunks,
// their data handed to zlib in pieces of at most 8192 bytes
// (PNG_IDAT_READ_SIZE); a filter byte above 4, a stream that ends or fails
// before the last row, or chunks that are not IDAT before it, are damage.
// After the last row, libpng reads on to the end of the stream: a failure of
// zlib there is only a warning, but it still needs further IDAT chunks while
// the stream gives out bytes. The chunks' CRCs are not looked at (passed
// over, as the decoder passes them over). `at` is just past the header of
// the first IDAT chunk, as libpng's png_read_info leaves the file.
LibpngOutcome ReadImageDataAsLibpng(const MemoryInput& input, std::size_t at, png_uint_32 height,
                                    std::size_t row_bytes, std::span<png_byte> row) {
  constexpr std::uint32_t kIdat = 0x49444154;
  constexpr std::size_t kPiece = 8192;
  const std::byte* const data = input.data;
  const std::size_t size = input.size;
  if (at < 8 || at > size) return LibpngOutcome::Damaged;
  std::size_t idat_left = Be32(data + at - 8);  // of the chunk being read
  z_stream z{};
  if (inflateInit2(&z, 0) != Z_OK) return LibpngOutcome::Damaged;
  bool started = false, ended = false;
  // Input for zlib once it has none: the next piece of the chunk, or the
  // next chunk (its CRC skipped, its header read); false where the next
  // chunk is not IDAT or the file ends.
  const auto refill = [&]() -> bool {
    while (idat_left == 0) {
      if (size - at < 4 + 8) return false;
      at += 4;  // the CRC
      const std::uint32_t length = Be32(data + at);
      const std::uint32_t type = Be32(data + at + 4);
      at += 8;
      if (type != kIdat || length > 0x7FFF'FFFFu) return false;
      idat_left = length;
    }
    // A chunk cut short fails where a piece would be read past the end.
    const std::size_t piece = std::min(idat_left, kPiece);
    if (piece > size - at) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data + at));
    z.avail_in = static_cast<uInt>(piece);
    at += piece;
    idat_left -= piece;
    return true;
  };
  // libpng refuses a zlib header that asks for a window above 32 KiB.
  const auto run = [&](int flush) {
    if (!started && z.avail_in > 0) {
      if ((*z.next_in >> 4) > 7) return Z_DATA_ERROR;
      started = true;
    }
    return inflate(&z, flush);
  };
  LibpngOutcome outcome = LibpngOutcome::Decoded;
  for (png_uint_32 y = 0; y < height && outcome == LibpngOutcome::Decoded; ++y) {
    z.next_out = row.data();
    std::size_t out_left = row_bytes + 1;
    do {
      if (z.avail_in == 0 && !refill()) {
        outcome = LibpngOutcome::Damaged;
        break;
      }
      z.avail_out = static_cast<uInt>(out_left);
      const int ret = run(Z_NO_FLUSH);
      out_left = z.avail_out;
      if (ret == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (ret != Z_OK) {
        outcome = LibpngOutcome::Damaged;
        break;
      }
    } while (out_left > 0);
    if (out_left > 0 || row[0] > 4) outcome = LibpngOutcome::Damaged;
  }
  if (outcome == LibpngOutcome::Decoded && !ended) {
    std::array<png_byte, 1024> spare;  // PNG_INFLATE_BUF_SIZE
    std::size_t given = 0;
    do {
      if (z.avail_in == 0 && !refill()) {
        outcome = LibpngOutcome::Damaged;
        break;
      }
      z.next_out = spare.data();
      z.avail_out = spare.size();
      const int ret = run(Z_NO_FLUSH);
      given += spare.size() - z.avail_out;
      if (ret != Z_OK) break;  // the end, or a warning
    } while (given > 0);
  }
  inflateEnd(&z);
  // libpng then skips what is left of the chunk and reads its CRC.
  if (outcome == LibpngOutcome::Decoded && (idat_left > size - at || size - at - idat_left < 4))
    outcome = LibpngOutcome::Damaged;
  return outcome;
}

// The transforms that make every image's rows 8 bits a channel with alpha:
// palette and grey expanded, a transparency chunk made alpha, 16-bit
// samples reduced, alpha 255 where the file has none; blue first where
// `bgr`, else red first. `has_alpha`: the file has alpha or transparency.
// Returns the number of passes (1, or 7 for an interlaced image), after
// png_read_update_info. Called after png_read_info, where libpng may jump.
int SetFullAlphaTransforms(png_structp png, png_infop info, bool bgr, bool* has_alpha) {
  const int depth = png_get_bit_depth(png, info);
  const int colour_type = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  *has_alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  png_set_expand(png);  // palette -> RGB, grey below 8 bits -> 8, tRNS -> alpha
  if (depth == 16) png_set_strip_16(png);  // the high byte of each sample, as WIC converts
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (bgr) png_set_bgr(png);
  if (!*has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return passes;
}

// libpng reports errors by longjmp; this function keeps nothing with a
// destructor alive between setjmp and the calls that may jump. `rows` holds
// `height` pointers into pixel memory the caller owns; without them (a
// check) the image data is read as libpng reads it (ReadImageDataAsLibpng),
// or an interlaced image's rows as stored into `scratch` in turn: the same
// failures, without the transforms, the unfiltering nor the pixels.

LibpngOutcome RunLibpngRead(MemoryInput* input, png_uint_32 expect_width, png_uint_32 expect_height,
                            png_bytep* rows, bool* has_alpha, std::span<png_byte> scratch = {}) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return LibpngOutcome::Damaged;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return LibpngOutcome::Damaged;
  }
  LibpngOutcome status = LibpngOutcome::Damaged;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, input, ReadFromMemory);
    png_set_user_limits(png, kPngSideLimit, kPngSideLimit);
    png_set_chunk_malloc_max(png, 1u << 20);
    // A wrong chunk CRC does not stop the image, as it does not stop the
    // platform's codec on Windows (nor Wine's icon calls): the chunk is used
    // as it is. A wrong zlib checksum stops it on both, as the data is
    // damaged.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width != expect_width || height != expect_height) {
      status = LibpngOutcome::NotTaken;
    } else if (rows == nullptr) {
      const int passes = png_set_interlace_handling(png);
      png_read_update_info(png, info);
      if (png_get_rowbytes(png, info) + 1 > scratch.size()) {
        status = LibpngOutcome::NotTaken;
      } else if (passes == 1) {
        status = ReadImageDataAsLibpng(*input, input->offset, height, png_get_rowbytes(png, info), scratch);
      } else {
        for (int pass = 0; pass < passes; ++pass)
          for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, scratch.data(), nullptr);
        status = LibpngOutcome::Decoded;
      }
    } else {
      SetFullAlphaTransforms(png, info, /*bgr=*/true, has_alpha);
      if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        status = LibpngOutcome::NotTaken;
      } else {
        png_read_image(png, rows);
        status = LibpngOutcome::Decoded;
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return status;
}

// One row through libpng, which reports damage by longjmp: false then.
// Nothing with a destructor lives in this frame.
bool ReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_row(png, row, nullptr);
  return true;
}

// A non-interlaced image's rows as png_read_image reads them (one
// png_read_row each), red first, into the caller's row.
class LibpngRows final : public PngRows {
 public:
  LibpngRows(Bytes data, const PngShape& shape)
      : PngRows(shape.width, shape.height), input_{data.data(), data.size(), 0} {}
  ~LibpngRows() override { png_destroy_read_struct(&png_, &info_, nullptr); }
  LibpngRows(const LibpngRows&) = delete;
  LibpngRows& operator=(const LibpngRows&) = delete;

  // Reads the header and sets the transforms, as RunLibpngRead does for
  // Decode; Interlaced leaves the image to Decode.
  enum class Start { Rows, Interlaced, Damaged, NotTaken };
  Start Begin() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_ == nullptr) return Start::Damaged;
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return Start::Damaged;
    return BeginReading(png_, info_);
  }

  void Row(int y, std::span<std::uint8_t> rgba) override {
    while (state_ == State::Reading && next_ < y) ReadNext(rgba);
    if (state_ == State::Reading && next_ > y) state_ = State::OutOfOrder;  // asked for again
    if (state_ == State::Reading) ReadNext(rgba);
    if (state_ != State::Reading) std::fill(rgba.begin(), rgba.end(), std::uint8_t{0});
  }

  Status Finish() override {
    if (state_ == State::Reading && next_ < height()) {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(width()) * 4);
      while (state_ == State::Reading && next_ < height()) ReadNext(row);
    }
    if (state_ == State::Damaged) return Fail("png: the image data is damaged");
    if (state_ == State::OutOfOrder) return Fail("png: a row asked for out of order");
    return Done{};
  }

 private:
  enum class State { Reading, Damaged, OutOfOrder };

  Start BeginReading(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) return Start::Damaged;
    png_set_read_fn(png, &input_, ReadFromMemory);
    png_set_user_limits(png, kPngSideLimit, kPngSideLimit);
    png_set_chunk_malloc_max(png, 1u << 20);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);  // as RunLibpngRead
    png_read_info(png, info);
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(width()) ||
        png_get_image_height(png, info) != static_cast<png_uint_32>(height()))
      return Start::NotTaken;
    bool has_alpha = false;
    if (SetFullAlphaTransforms(png, info, /*bgr=*/false, &has_alpha) != 1) return Start::Interlaced;
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width()) * 4) return Start::NotTaken;
    return Start::Rows;
  }

  void ReadNext(std::span<std::uint8_t> row) {
    if (!ReadRow(png_, row.data())) state_ = State::Damaged;
    ++next_;
  }

  MemoryInput input_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  State state_ = State::Reading;
  int next_ = 0;  // the next row libpng gives
};

void WriteToVector(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), bytes, bytes + count);
}
void Flush(png_structp) {}

// libpng reports errors by longjmp: nothing with a destructor lives between
// setjmp and the calls that may jump.
// The rows go to libpng one at a time, through one buffer the caller made
// (a longjmp out of libpng skips no destructor), and the write struct's
// release is made before the jump point.
bool RunLibpngWrite(int width, int height, PngEffort effort, const RgbaRowReader& rows, std::span<std::uint8_t> row,
                    std::vector<std::byte>* out) {
  struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
  } write;
  write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (write.png == nullptr) return false;
  write.info = png_create_info_struct(write.png);
  if (write.info == nullptr) return false;
  png_structp png = write.png;
  png_infop info = write.info;
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, WriteToVector, Flush);
  // Measured on every image of Wine's DLLs that is encoded anew (bench/README):
  // without row filters zlib's default level is both smaller (0.97) and
  // faster (0.63) than libpng's adaptive filters; level 1 is 0.43 of the
  // time at 1.05 the size. Level 4 would take 0.8 of the time of level 6,
  // but Wine's own PNG encoder (WIC under Wine) writes the bytes of level 6
  // without filters, and the two builds' files stay the same there.
  png_set_compression_level(png, effort == PngEffort::Fastest ? 1 : 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    rows(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<PngPixels> Decode(Bytes data, const PngShape& shape) {
  const auto width = static_cast<png_uint_32>(shape.width);
  const auto height = static_cast<png_uint_32>(shape.height);
  PngPixels out;
  out.width = shape.width;
  out.height = shape.height;
  out.pixels.resize(std::size_t{width} * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + std::size_t{y} * width);
  }
  MemoryInput input{data.data(), data.size(), 0};
  bool has_alpha = false;
  switch (RunLibpngRead(&input, width, height, rows.data(), &has_alpha)) {
    case LibpngOutcome::Decoded:
      break;
    case LibpngOutcome::Damaged:
      return Fail("png: the image data is damaged");
    case LibpngOutcome::NotTaken:
      return Fail("png: image kind not taken");
  }
  out.has_alpha = has_alpha;
  // libpng wrote bytes B, G, R, A per pixel; make them the values we promise.
  for (std::uint32_t& pixel : out.pixels) {
    unsigned char b[4];
    std::memcpy(b, &pixel, 4);
    pixel = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
            (std::uint32_t{b[3]} << 24);
  }
  return out;
}

Result<std::unique_ptr<PngRows>> DecodeRows(Bytes data, const PngShape& shape) {
  auto rows = std::make_unique<LibpngRows>(data, shape);
  switch (rows->Begin()) {
    case LibpngRows::Start::Rows:
      return std::unique_ptr<PngRows>(std::move(rows));
    case LibpngRows::Start::Interlaced:
      return std::unique_ptr<PngRows>();
    case LibpngRows::Start::Damaged:
      return Fail("png: the image data is damaged");
    case LibpngRows::Start::NotTaken:
      return Fail("png: image kind not taken");
  }
  return Fail("png: the image data is damaged");
}

Status Check(Bytes data, const PngShape& shape) {
  const auto width = static_cast<png_uint_32>(shape.width);
  const auto height = static_cast<png_uint_32>(shape.height);
  // A row as stored: its filter byte and at most four samples of 16 bits a
  // pixel.
  std::vector<png_byte> scratch(std::size_t{width} * 8 + 1);
  MemoryInput input{data.data(), data.size(), 0};
  bool has_alpha = false;
  switch (RunLibpngRead(&input, width, height, nullptr, &has_alpha, scratch)) {
    case LibpngOutcome::Decoded:
      return Done{};
    case LibpngOutcome::Damaged:
      return Fail("png: the image data is damaged");
    case LibpngOutcome::NotTaken:
      return Fail("png: image kind not taken");
  }
  return Fail("png: the image data is damaged");
}

Result<std::vector<std::byte>> Encode(int width, int height, const RgbaRowReader& rows, PngEffort effort) {
  std::vector<std::byte> out;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  if (!RunLibpngWrite(width, height, effort, rows, row, &out)) return Fail("png: libpng could not write the image");
  return out;
}

}  // namespace nemivar::resource::png_codec
