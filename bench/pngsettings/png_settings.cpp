// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// png-settings FILE...: every image of every icon group of the files that
// the PNG export encodes anew (a DIB, or a PNG that is not plain 8-bit
// RGBA), decoded once; then each encoder setting encodes them all, several
// rounds with the settings interleaved, and prints the median time of a
// round and the total size, beside the ratio to the default (level 6,
// adaptive filters).
//
//   png-settings /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"

namespace {

using namespace nemivar;

// Measures what each libpng setting costs in time and gains in size. All images are decoded into
// memory before the clock starts, so the timed rounds hold only encoding. Encode sends one image
// through libpng, whose output Append collects in a vector that the caller passes in again for
// every image. Times are kept per setting and round, sizes per setting, and both are divided by
// those of the reference setting when the table is printed.
struct Setting {
  std::string label;
  int level;
  int strategy;
  int filters;
};

void Append(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

std::size_t Encode(const resource::RgbaImage& image, const Setting& s, std::vector<unsigned char>& out) {
  // Clearing keeps the vector's capacity, so later images seldom pay for growing the buffer inside
  // the timed part.
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here; the image then adds 0 bytes to the total.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_compression_level(png, s.level);
  png_set_compression_strategy(png, s.strategy);
  // The filters are a bit mask: a single flag forces that filter on the rows, while
  // PNG_ALL_FILTERS lets libpng choose one for each row.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Four bytes per RGBA pixel without padding: at width 32 a row takes 128 bytes, and row 2 starts
  // at byte 256.
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.rgba.data() + static_cast<std::size_t>(y) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<resource::RgbaImage> images;
  for (int i = 1; i < argc; ++i) {
    auto file = resource::ResourceFile::OpenPath(argv[i]);
    // A file that does not open is passed over, so a wildcard may match files of other kinds.
    if (!file) continue;
    const auto count = file->GroupCount(resource::GroupKind::Icon);
    // The count is tested before it is read, so a file whose groups cannot be counted gives no
    // images.
    for (std::uint32_t g = 0; count && g < *count; ++g) {
      const auto group = resource::ReadIconGroup(*file, resource::GroupKind::Icon, g);
      if (!group) continue;
      for (std::size_t k = 0; k < group->images.size(); ++k) {
        if (resource::IsPlainPng(group->images[k].bytes)) continue;  // written as stored
        if (auto image = resource::DecodeStoredImage(*group, k)) images.push_back(std::move(image).value());
      }
    }
  }
  std::size_t pixels = 0;
  for (const auto& image : images) pixels += static_cast<std::size_t>(image.width) * image.height;
  std::printf("%zu images encoded anew, %zu pixels\n", images.size(), pixels);

  std::vector<Setting> settings;
  const std::pair<const char*, int> filters[] = {{"none", PNG_FILTER_NONE}, {"sub", PNG_FILTER_SUB},
                                                 {"up", PNG_FILTER_UP},     {"paeth", PNG_FILTER_PAETH},
                                                 {"adaptive", PNG_ALL_FILTERS}};
  // Six levels by five filters give 30 settings; the loop after this one adds ten more.
  for (int level : {1, 2, 3, 4, 6, 9}) {
    for (const auto& [name, f] : filters) settings.push_back({std::to_string(level) + " " + name, level, Z_DEFAULT_STRATEGY, f});
  }
  for (const auto& [name, f] : filters) {
    // Z_RLE only looks for runs at distance one, so the level matters little here.
    settings.push_back({std::string("rle ") + name, 1, Z_RLE, f});
    settings.push_back({std::string("6 filtered ") + name, 6, Z_FILTERED, f});
  }
  constexpr int kRounds = 7;
  std::vector<std::vector<double>> times(settings.size());
  std::vector<std::size_t> sizes(settings.size());
  std::vector<unsigned char> out;
  // The rounds are the outer loop, so that a slow spell of the machine falls on many settings
  // instead of on all rounds of one.
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t s = 0; s < settings.size(); ++s) {
      const auto start = std::chrono::steady_clock::now();
      std::size_t total = 0;
      for (const auto& image : images) total += Encode(image, settings[s], out);
      times[s].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      // The bytes are the same in every round, so overwriting the size loses nothing.
      sizes[s] = total;
    }
  }
  std::size_t reference = 0;
  // Matches the label built above from level and filter name; if either spelling changes, the
  // reference silently stays at index 0, "1 none".
  for (std::size_t s = 0; s < settings.size(); ++s)
    if (settings[s].label == "6 adaptive") reference = s;
  // Takes a copy, since sorting reorders it; of 7 rounds it returns element 3, the middle one.
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ref_time = median(times[reference]);
  std::printf("| level/strategy filter | ms (median of %d) | time / default | bytes | size / default |\n", kRounds);
  std::printf("|---|---|---|---|---|\n");
  for (std::size_t s = 0; s < settings.size(); ++s) {
    const double t = median(times[s]);
    std::printf("| %s | %.1f | %.2f | %zu | %.3f |\n", settings[s].label.c_str(), t, t / ref_time, sizes[s],
                static_cast<double>(sizes[s]) / static_cast<double>(sizes[reference]));
  }
  return 0;
}
