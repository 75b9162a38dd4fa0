#include "resource/png_image.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <string>

namespace nemivar::resource {
namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Far beyond any icon; keeps the decoded image below 64 MB.
constexpr std::uint32_t kSideLimit = 4096;
// Deflate cannot expand data by more than about 1032 to 1, so a file cannot
// justify more decoded bytes than this many times its own size.
constexpr std::uint64_t kInflateLimit = 1100;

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

// libpng reports errors by longjmp; this function keeps nothing with a
// destructor alive between setjmp and the calls that may jump. `rows` holds
// `height` pointers into pixel memory the caller owns.
enum class LibpngOutcome { Decoded, Damaged, NotTaken };

LibpngOutcome RunLibpng(MemoryInput* input, png_uint_32 expect_width, png_uint_32 expect_height,
              png_bytep* rows, bool* has_alpha) {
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
    png_set_user_limits(png, kSideLimit, kSideLimit);
    png_set_chunk_malloc_max(png, 1u << 20);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colour_type = png_get_color_type(png, info);
    if (width != expect_width || height != expect_height || depth == 16) {
      status = LibpngOutcome::NotTaken;
    } else {
      const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
      *has_alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
      png_set_expand(png);  // palette -> RGB, grey below 8 bits -> 8, tRNS -> alpha
      if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
      png_set_bgr(png);
      if (!*has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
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

}  // namespace

bool HasPngSignature(Bytes data) {
  if (data.size() < kSignature.size()) return false;
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (std::to_integer<unsigned char>(data[i]) != kSignature[i]) return false;
  }
  return true;
}

Result<PngPixels> DecodePng(Bytes data) {
  // IHDR comes first: length (13), "IHDR", width, height, bit depth, colour type.
  ByteReader reader(data);
  NEMIVAR_CHECK(reader.Seek(16));
  auto width = reader.ReadU32Be();
  auto height = reader.ReadU32Be();
  auto depth = reader.ReadU8();
  auto colour_type = reader.ReadU8();
  if (!width || !height || !depth || !colour_type) return Fail("png: header past the end of the image");
  if (*depth == 16) return Fail("png: 16-bit images are not taken");
  if (*width == 0 || *height == 0 || *width > kSideLimit || *height > kSideLimit) {
    return Fail("png: bad image size " + std::to_string(*width) + " x " + std::to_string(*height));
  }
  // The filtered rows (a filter byte and the packed samples each) came
  // through deflate.
  const std::uint64_t channels = *colour_type == 2 ? 3 : *colour_type == 4 ? 2 : *colour_type == 6 ? 4 : 1;
  const std::uint64_t packed = ((std::uint64_t{*width} * channels * *depth + 7) / 8 + 1) * *height;
  if (packed > kInflateLimit * data.size()) {
    return Fail("png: " + std::to_string(*width) + " x " + std::to_string(*height) + " image larger than its " +
                std::to_string(data.size()) + " bytes allow");
  }

  PngPixels out;
  out.width = static_cast<int>(*width);
  out.height = static_cast<int>(*height);
  out.pixels.resize(std::size_t{*width} * *height);
  std::vector<png_bytep> rows(*height);
  for (std::uint32_t y = 0; y < *height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + std::size_t{y} * *width);
  }
  MemoryInput input{data.data(), data.size(), 0};
  bool has_alpha = false;
  switch (RunLibpng(&input, *width, *height, rows.data(), &has_alpha)) {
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

}  // namespace nemivar::resource
