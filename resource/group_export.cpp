// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/group_export.h"

#include <algorithm>
#include <memory>
#include <string>

#include "resource/icon_image.h"
#include "resource/png_image.h"

namespace nemivar::resource {
namespace {

constexpr std::size_t kHotSpotSize = 4;

// The bytes of image `index` without a cursor's hot spot.
Bytes PixelsOf(const IconGroup& group, std::size_t index) {
  const Bytes bytes(group.images[index].bytes);
  return group.kind == GroupKind::Cursor && bytes.size() >= kHotSpotSize ? bytes.subspan(kHotSpotSize) : bytes;
}

// Full-alpha values (blue | green << 8 | red << 16 | alpha << 24) as RGBA
// bytes.
void RgbaRow(std::span<const std::uint32_t> row, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::uint32_t p = row[i];
    out[4 * i] = static_cast<std::uint8_t>(p >> 16);
    out[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    out[4 * i + 2] = static_cast<std::uint8_t>(p);
    out[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
  }
}

RgbaImage WholeImage(const ImageRows& rows) {
  RgbaImage out;
  out.width = rows.width();
  out.height = rows.height();
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(out.width));
  for (int y = 0; y < out.height; ++y) {
    rows.Row(y, row);
    RgbaRow(row, std::span<std::uint8_t>(out.rgba).subspan(static_cast<std::size_t>(y) * row.size() * 4));
  }
  return out;
}

std::string ImageName(std::size_t index) { return "image " + std::to_string(index); }

Status CheckIndex(const IconGroup& group, std::size_t index) {
  if (index >= group.images.size()) return Fail(ImageName(index) + " of " + std::to_string(group.images.size()));
  return Done{};
}

}  // namespace

Result<ImageShape> ShapeOfStoredImage(const IconGroup& group, std::size_t index) {
  NEMIVAR_CHECK(CheckIndex(group, index));
  NEMIVAR_TRY(const ImageHeader shape, WithContext(ShapeOfImage(PixelsOf(group, index)), ImageName(index)));
  return ImageShape{shape.width, shape.height, shape.bits};
}

Result<RgbaImage> DecodeStoredImage(const IconGroup& group, std::size_t index) {
  NEMIVAR_CHECK(CheckIndex(group, index));
  NEMIVAR_TRY(const ImageRows rows, WithContext(ReadImageRows(PixelsOf(group, index)), ImageName(index)));
  return WholeImage(rows);
}

Result<RgbaRows> StoredImageRows(const IconGroup& group, std::size_t index, int width, int height) {
  NEMIVAR_CHECK(CheckIndex(group, index));
  const Bytes pixels = PixelsOf(group, index);
  if (HasPngSignature(pixels)) {
    // Scaled down, the image is decoded a row at a time as the scaling
    // reads it, and its damage known after the last row.
    NEMIVAR_TRY(const PngShape shape, WithContext(ReadPngShape(pixels), ImageName(index)));
    const bool smaller = shape.width < width || shape.height < height;  // refused below, as for a DIB
    if (!smaller && (shape.width != width || shape.height != height)) {
      NEMIVAR_TRY(std::unique_ptr<PngRows> read, WithContext(DecodePngRows(pixels), ImageName(index)));
      std::shared_ptr<PngRows> png = std::move(read);
      return RgbaRows{width, height,
                      ScaledRows(png->width(), png->height(), width, height,
                                 [png](int y, std::span<std::uint8_t> rgba) { png->Row(y, rgba); }),
                      [png, index] { return WithContext(png->Finish(), ImageName(index)); }};
    }
  }
  NEMIVAR_TRY(ImageRows read, WithContext(ReadImageRows(pixels), ImageName(index)));
  auto rows = std::make_shared<const ImageRows>(std::move(read));
  if (rows->width() < width || rows->height() < height) {
    return Fail(ImageName(index) + ": its pixels are smaller than its header says");
  }
  auto row = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(rows->width()));
  RgbaRowReader own = [rows, row](int y, std::span<std::uint8_t> rgba) {
    rows->Row(y, *row);
    RgbaRow(*row, rgba);
  };
  if (rows->width() == width && rows->height() == height) return RgbaRows{width, height, std::move(own), {}};
  return RgbaRows{width, height, ScaledRows(rows->width(), rows->height(), width, height, std::move(own)), {}};
}

Result<RgbaImage> DecodeStoredImage(const IconGroup& group, std::size_t index, int width, int height) {
  NEMIVAR_TRY(const RgbaRows rows, StoredImageRows(group, index, width, height));
  RgbaImage out;
  out.width = rows.width;
  out.height = rows.height;
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    rows.read(y, std::span<std::uint8_t>(out.rgba).subspan(static_cast<std::size_t>(y) * stride, stride));
  }
  if (rows.finish) NEMIVAR_CHECK(rows.finish());
  return out;
}

ImageShapes ShapesOfStoredImages(const IconGroup& group) {
  ImageShapes shapes(group.images.size());
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    if (auto shape = ShapeOfStoredImage(group, i)) shapes[i] = *shape;
  }
  return shapes;
}

std::optional<std::size_t> LargestImage(std::span<const std::optional<ImageShape>> shapes) {
  std::optional<std::size_t> best;
  ImageShape best_shape;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (!shapes[i]) continue;  // an image we cannot read is never the largest
    const ImageShape& shape = *shapes[i];
    const int side = std::max(shape.width, shape.height);
    const int best_side = std::max(best_shape.width, best_shape.height);
    if (!best || side > best_side || (side == best_side && shape.bits > best_shape.bits)) {
      best = i;
      best_shape = shape;
    }
  }
  return best;
}

Result<std::size_t> LargestImage(const IconGroup& group) {
  const std::optional<std::size_t> best = LargestImage(ShapesOfStoredImages(group));
  if (!best) return Fail("no image of the group can be read");
  return *best;
}

RgbaImage ScaleDown(const RgbaImage& image, int width, int height) {
  const auto stride = static_cast<std::size_t>(image.width) * 4;
  return ScaleDown(image.width, image.height, width, height, [&](int y, std::span<std::uint8_t> row) {
    const auto from = image.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * stride);
    std::copy(from, from + static_cast<std::ptrdiff_t>(stride), row.begin());
  });
}

namespace {

// Area averaging (ScaleDown) one destination row at a time, in order, each
// once; the source rows are asked for in order, each once, as they are
// needed. Destination pixel (x, y) covers source [x * sw / w, (x + 1) * sw /
// w) on each axis; in units of 1 / w (and 1 / h) source pixels, so the
// weights are whole numbers. As the image is scaled down, consecutive
// destination rows share at most their boundary row, which is read once.
// Every sum is a whole number below 2^53 (at most sw * sh * 255 * 255 for a
// side of 32768), so it is exact, in whatever order it is added up.
class AreaScaler {
 public:
  AreaScaler(int source_width, int source_height, int width, int height, RgbaRowReader read_row)
      : sw_(source_width), sh_(source_height), width_(width), height_(height), read_row_(std::move(read_row)),
        columns_(static_cast<std::size_t>(width)), source_(static_cast<std::size_t>(source_width) * 4),
        sums_(static_cast<std::size_t>(width)) {
    column_weight_.reserve(static_cast<std::size_t>(source_width + width));
    for (int x = 0; x < width; ++x) {
      const std::int64_t x0 = x * sw_, x1 = (x + 1) * sw_;  // in 1/width units
      Columns& covered = columns_[static_cast<std::size_t>(x)];
      covered.first = static_cast<std::size_t>(x0 / width);
      covered.end = covered.first;
      for (std::int64_t sx = x0 / width; sx * width < x1; ++sx, ++covered.end) {
        column_weight_.push_back(std::min(x1, (sx + 1) * width) - std::max(x0, sx * width));
      }
    }
  }

  // Destination row y into `out` (width * 4 bytes).
  void Row(int y, std::span<std::uint8_t> out) {
    std::fill(sums_.begin(), sums_.end(), Sum{});
    const std::int64_t height = height_;
    const std::int64_t y0 = y * sh_, y1 = (y + 1) * sh_;  // in 1/height units
    for (std::int64_t sy = y0 / height; sy * height < y1; ++sy) {
      if (sy != loaded_) {
        read_row_(static_cast<int>(sy), source_);
        loaded_ = sy;
      }
      AddRow(std::min(y1, (sy + 1) * height) - std::max(y0, sy * height));
    }
    for (int x = 0; x < width_; ++x) {
      const Sum& sum = sums_[static_cast<std::size_t>(x)];
      std::uint8_t* q = out.data() + static_cast<std::size_t>(x) * 4;
      const double alpha_sum = static_cast<double>(sum.channel[3]);
      const double alpha = alpha_sum / static_cast<double>(sum.total);
      q[3] = static_cast<std::uint8_t>(alpha + 0.5);
      for (int c = 0; c < 3; ++c) {
        q[c] = sum.channel[3] > 0
                   ? static_cast<std::uint8_t>(std::min(255.0, static_cast<double>(sum.channel[c]) / alpha_sum + 0.5))
                   : 0;
      }
    }
  }

 private:
  struct Columns {
    std::size_t first = 0, end = 0;  // source columns [first, end)
  };
  struct Sum {
    std::int64_t channel[4] = {0, 0, 0, 0};  // premultiplied red, green, blue; alpha
    std::int64_t total = 0;
  };

  // The loaded source row, weighed `wy`, into the sums: each pixel's part
  // of it summed across, then weighed down.
  void AddRow(std::int64_t wy) {
    const std::int64_t* wx = column_weight_.data();
    for (int x = 0; x < width_; ++x) {
      std::int64_t red = 0, green = 0, blue = 0, alpha = 0, total = 0;
      const Columns& covered = columns_[static_cast<std::size_t>(x)];
      const std::uint8_t* p = source_.data() + covered.first * 4;
      const std::uint8_t* const end = source_.data() + covered.end * 4;
      for (; p != end; p += 4, ++wx) {
        const std::int64_t weight_alpha = *wx * p[3];
        red += weight_alpha * p[0];
        green += weight_alpha * p[1];
        blue += weight_alpha * p[2];
        alpha += weight_alpha;
        total += *wx;
      }
      Sum& sum = sums_[static_cast<std::size_t>(x)];
      sum.channel[0] += wy * red;
      sum.channel[1] += wy * green;
      sum.channel[2] += wy * blue;
      sum.channel[3] += wy * alpha;
      sum.total += wy * total;
    }
  }

  const std::int64_t sw_, sh_;
  const int width_, height_;
  RgbaRowReader read_row_;
  std::vector<Columns> columns_;            // of each destination column
  std::vector<std::int64_t> column_weight_;  // of their source columns, in turn
  std::vector<std::uint8_t> source_;
  std::int64_t loaded_ = -1;  // the source row in `source_`
  std::vector<Sum> sums_;     // of the destination row being made
};

}  // namespace

RgbaRowReader ScaledRows(int source_width, int source_height, int width, int height, RgbaRowReader read_row) {
  auto scaler = std::make_shared<AreaScaler>(source_width, source_height, width, height, std::move(read_row));
  return [scaler](int y, std::span<std::uint8_t> row) { scaler->Row(y, row); };
}

RgbaImage ScaleDown(int source_width, int source_height, int width, int height, const RgbaRowReader& read_row) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  AreaScaler scaler(source_width, source_height, width, height, read_row);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    scaler.Row(y, std::span<std::uint8_t>(out.rgba).subspan(static_cast<std::size_t>(y) * stride, stride));
  }
  return out;
}

std::optional<SizeChoice> ChooseImageOfSize(std::span<const std::optional<ImageShape>> shapes, int side) {
  std::optional<std::size_t> exact, larger;
  ImageShape exact_shape, larger_shape;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (!shapes[i]) continue;
    const ImageShape& shape = *shapes[i];
    if (shape.width == side && shape.height == side) {
      if (!exact || shape.bits > exact_shape.bits) {
        exact = i;
        exact_shape = shape;
      }
    } else if (shape.width >= side && shape.height >= side) {
      const int s = std::max(shape.width, shape.height);
      const int best = std::max(larger_shape.width, larger_shape.height);
      if (!larger || s < best || (s == best && shape.bits > larger_shape.bits)) {
        larger = i;
        larger_shape = shape;
      }
    }
  }
  if (exact) return SizeChoice{*exact, true};
  if (larger) return SizeChoice{*larger, false};
  return std::nullopt;
}

std::optional<SizeChoice> ChooseImageOfSize(const IconGroup& group, int side) {
  return ChooseImageOfSize(ShapesOfStoredImages(group), side);
}

}  // namespace nemivar::resource
