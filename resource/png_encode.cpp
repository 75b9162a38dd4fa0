/*
 * Encodes an RGBA image as a PNG in memory with libpng. EncodePng checks the pixel count, builds
 * the row pointers and owns the output vector; RunLibpng drives the library, which hands its
 * output to WriteToVector piece by piece. A libpng error jumps back into RunLibpng, which frees
 * the library's structures and returns false, and EncodePng turns that into a failure.
 */
#include "resource/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace nemivar::resource {
namespace {

void WriteToVector(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), bytes, bytes + count);
}
// A vector has nothing to flush, but a null callback would make libpng fall back on its own, which
// expects a FILE.
void Flush(png_structp) {}
// libpng requires that an error handler does not return.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing with a destructor lives between
// setjmp and the calls that may jump.
bool RunLibpng(const RgbaImage& image, PngEffort effort, png_bytep* rows, std::vector<std::byte>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  bool done = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, out, WriteToVector, Flush);
    // The lowest compression level and no row filters trade file size for speed; any other effort
    // keeps libpng's defaults.
    if (effort == PngEffort::Fastest) {
      png_set_compression_level(png, 1);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    // No libpng call that may jump follows this assignment, so after a jump `done` still has the
    // value it had at setjmp.
    done = true;
  }
  png_destroy_write_struct(&png, &info);
  return done;
}

}  // namespace

Result<std::vector<std::byte>> EncodePng(const RgbaImage& image, PngEffort effort) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return Fail("png: no pixels to write");
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng's row type is not const, though writing only reads the rows.
    rows[y] = const_cast<png_bytep>(image.rgba.data() + y * static_cast<std::size_t>(image.width) * 4);
  }
  std::vector<std::byte> out;
  if (!RunLibpng(image, effort, rows.data(), &out)) return Fail("png: libpng could not write the image");
  return out;
}

}  // namespace nemivar::resource
