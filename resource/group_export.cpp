#include "resource/group_export.h"

#include <algorithm>
#include <string>

#include "resource/icon_image.h"

namespace nemivar::resource {
namespace {

constexpr std::size_t kHeadSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kHotSpotSize = 4;

void Put16(std::vector<std::byte>& out, std::size_t at, std::uint32_t value) {
  out[at] = std::byte(value & 0xFF);
  out[at + 1] = std::byte((value >> 8) & 0xFF);
}
void Put32(std::vector<std::byte>& out, std::size_t at, std::uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

std::vector<std::byte> Head(const IconGroup& group, std::size_t images_bytes) {
  std::vector<std::byte> out(kHeadSize + group.images.size() * kEntrySize + images_bytes);
  Put16(out, 0, group.reserved);
  Put16(out, 2, group.type);
  Put16(out, 4, static_cast<std::uint32_t>(group.images.size()));
  return out;
}

// The bytes of image `index` without a cursor's hot spot.
Bytes PixelsOf(const IconGroup& group, std::size_t index) {
  const Bytes bytes(group.images[index].bytes);
  return group.kind == GroupKind::Cursor && bytes.size() >= kHotSpotSize ? bytes.subspan(kHotSpotSize) : bytes;
}

std::string ImageName(std::size_t index) { return "image " + std::to_string(index); }

Status CheckIndex(const IconGroup& group, std::size_t index) {
  if (index >= group.images.size()) return Fail(ImageName(index) + " of " + std::to_string(group.images.size()));
  return Done{};
}

}  // namespace

std::vector<std::byte> IconFileOfGroup(const IconGroup& group) {
  std::size_t images_bytes = 0;
  for (const StoredImage& image : group.images) images_bytes += image.bytes.size();
  std::vector<std::byte> out = Head(group, images_bytes);
  std::size_t offset = kHeadSize + group.images.size() * kEntrySize;
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    const StoredImage& image = group.images[i];
    const GroupEntry& e = image.entry;
    const std::size_t at = kHeadSize + i * kEntrySize;
    out[at] = std::byte(e.width & 0xFF);
    out[at + 1] = std::byte(e.height & 0xFF);
    out[at + 2] = std::byte(e.colour_count);
    out[at + 3] = std::byte(e.reserved);
    Put16(out, at + 4, e.planes);
    Put16(out, at + 6, e.bit_count);
    Put32(out, at + 8, static_cast<std::uint32_t>(image.bytes.size()));
    Put32(out, at + 12, static_cast<std::uint32_t>(offset));
    std::copy(image.bytes.begin(), image.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += image.bytes.size();
  }
  return out;
}

Result<std::vector<std::byte>> CursorFileOfGroup(const IconGroup& group) {
  std::size_t images_bytes = 0;
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    if (group.images[i].bytes.size() < kHotSpotSize) {
      return Fail("cursor image " + std::to_string(group.images[i].entry.id) + ": " +
                  std::to_string(group.images[i].bytes.size()) + " bytes, too short for its hot spot");
    }
    images_bytes += group.images[i].bytes.size() - kHotSpotSize;
  }
  std::vector<std::byte> out = Head(group, images_bytes);
  std::size_t offset = kHeadSize + group.images.size() * kEntrySize;
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    const StoredImage& image = group.images[i];
    const GroupEntry& e = image.entry;
    const std::size_t at = kHeadSize + i * kEntrySize;
    out[at] = std::byte(e.width & 0xFF);
    out[at + 1] = std::byte((e.height / 2) & 0xFF);
    std::copy_n(image.bytes.begin(), kHotSpotSize, out.begin() + static_cast<std::ptrdiff_t>(at + 4));  // x, y
    Put32(out, at + 8, static_cast<std::uint32_t>(image.bytes.size()));  // hot spot included
    Put32(out, at + 12, static_cast<std::uint32_t>(offset));
    std::copy(image.bytes.begin() + kHotSpotSize, image.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += image.bytes.size() - kHotSpotSize;
  }
  return out;
}

Result<ImageShape> ShapeOfStoredImage(const IconGroup& group, std::size_t index) {
  NEMIVAR_CHECK(CheckIndex(group, index));
  NEMIVAR_TRY(const FullImage shape, WithContext(ShapeOfImage(PixelsOf(group, index)), ImageName(index)));
  return ImageShape{shape.width, shape.height, shape.bits};
}

Result<RgbaImage> DecodeStoredImage(const IconGroup& group, std::size_t index) {
  NEMIVAR_CHECK(CheckIndex(group, index));
  NEMIVAR_TRY(const FullImage full, WithContext(DecodeFullImage(PixelsOf(group, index)), ImageName(index)));
  RgbaImage out;
  out.width = full.width;
  out.height = full.height;
  out.rgba.resize(full.pixels.size() * 4);
  for (std::size_t i = 0; i < full.pixels.size(); ++i) {
    const std::uint32_t p = full.pixels[i];
    out.rgba[4 * i] = static_cast<std::uint8_t>(p >> 16);
    out.rgba[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    out.rgba[4 * i + 2] = static_cast<std::uint8_t>(p);
    out.rgba[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
  }
  return out;
}

Result<std::size_t> LargestImage(const IconGroup& group) {
  std::optional<std::size_t> best;
  ImageShape best_shape;
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    const auto shape = ShapeOfStoredImage(group, i);
    if (!shape) continue;  // an image we cannot read is never the largest
    const int side = std::max(shape->width, shape->height);
    const int best_side = std::max(best_shape.width, best_shape.height);
    if (!best || side > best_side || (side == best_side && shape->bits > best_shape.bits)) {
      best = i;
      best_shape = *shape;
    }
  }
  if (!best) return Fail("no image of the group can be read");
  return *best;
}

RgbaImage ScaleDown(const RgbaImage& image, int width, int height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  // Destination pixel (x, y) covers source [x * sw / w, (x + 1) * sw / w)
  // on each axis; in units of 1 / w (and 1 / h) source pixels, so the
  // weights are whole numbers.
  const std::int64_t sw = image.width, sh = image.height;
  for (int y = 0; y < height; ++y) {
    const std::int64_t y0 = y * sh, y1 = (y + 1) * sh;  // in 1/height units
    for (int x = 0; x < width; ++x) {
      const std::int64_t x0 = x * sw, x1 = (x + 1) * sw;
      double sum[4] = {0, 0, 0, 0};  // premultiplied red, green, blue; alpha
      double total = 0;
      for (std::int64_t sy = y0 / height; sy * height < y1; ++sy) {
        const std::int64_t wy = std::min(y1, (sy + 1) * height) - std::max(y0, sy * height);
        for (std::int64_t sx = x0 / width; sx * width < x1; ++sx) {
          const std::int64_t wx = std::min(x1, (sx + 1) * width) - std::max(x0, sx * width);
          const double weight = static_cast<double>(wx * wy);
          const std::uint8_t* p = image.rgba.data() + static_cast<std::size_t>(sy * sw + sx) * 4;
          const double alpha = p[3];
          for (int c = 0; c < 3; ++c) sum[c] += weight * p[c] * alpha;
          sum[3] += weight * alpha;
          total += weight;
        }
      }
      std::uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      const double alpha = sum[3] / total;
      q[3] = static_cast<std::uint8_t>(alpha + 0.5);
      for (int c = 0; c < 3; ++c) {
        q[c] = sum[3] > 0 ? static_cast<std::uint8_t>(std::min(255.0, sum[c] / sum[3] + 0.5)) : 0;
      }
    }
  }
  return out;
}

std::optional<SizeChoice> ChooseImageOfSize(const IconGroup& group, int side) {
  std::optional<std::size_t> exact, larger;
  ImageShape exact_shape, larger_shape;
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    const auto shape = ShapeOfStoredImage(group, i);
    if (!shape) continue;
    if (shape->width == side && shape->height == side) {
      if (!exact || shape->bits > exact_shape.bits) {
        exact = i;
        exact_shape = *shape;
      }
    } else if (shape->width >= side && shape->height >= side) {
      const int s = std::max(shape->width, shape->height);
      const int best = std::max(larger_shape.width, larger_shape.height);
      if (!larger || s < best || (s == best && shape->bits > larger_shape.bits)) {
        larger = i;
        larger_shape = *shape;
      }
    }
  }
  if (exact) return SizeChoice{*exact, true};
  if (larger) return SizeChoice{*larger, false};
  return std::nullopt;
}

Result<RgbaImage> ImageOfSize(const IconGroup& group, int side) {
  if (side <= 0) return Fail("image size " + std::to_string(side) + " is not a size");
  const auto choice = ChooseImageOfSize(group, side);
  if (!choice) return Fail("no image of " + std::to_string(side) + " pixels or larger");
  NEMIVAR_TRY(const RgbaImage image, DecodeStoredImage(group, choice->index));
  if (choice->exact) return image;
  return ScaleDown(image, side, side);
}

}  // namespace nemivar::resource
