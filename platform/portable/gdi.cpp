#include "platform/portable/gdi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace nemivar::portable {

namespace {

// Handle = generation << 24 | (slot + 1): slot numbers fill the low 24 bits.
constexpr std::uint32_t kSlotBits = 24;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::size_t kMaxSlots = kSlotMask;  // slot + 1 must fit the 24 bits
// A freed slot is reused only once this many freed slots are waiting, so that
// a stale handle finds nothing for at least this many releases times 256
// generations.
constexpr std::size_t kReuseAfter = 4096;

}  // namespace

std::int64_t DdbRowBytes(std::int64_t width, int bits) { return ((width * bits + 15) >> 3) & ~std::int64_t{1}; }

std::int64_t DibRowBytes(std::int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

Handle HandleTable::Insert(GdiObject object) {
  std::uint32_t slot = 0;
  const std::size_t waiting = free_.size() - free_head_;
  if (waiting >= kReuseAfter || (slots_.size() >= kMaxSlots && waiting > 0)) {
    slot = free_[free_head_++];
    if (free_head_ > 4 * kReuseAfter) {  // drop the consumed front now and then
      free_.erase(free_.begin(), free_.begin() + static_cast<std::ptrdiff_t>(free_head_));
      free_head_ = 0;
    }
  } else if (slots_.size() < kMaxSlots) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    return 0;  // sixteen million live objects: no handle
  }
  Slot& entry = slots_[slot];
  entry.object = std::make_unique<GdiObject>(std::move(object));
  ++live_;
  return static_cast<Handle>(entry.generation) << kSlotBits | (slot + 1);
}

GdiObject* HandleTable::Lookup(Handle handle) {
  const std::uint32_t index = handle & kSlotMask;
  if (index == 0 || index > slots_.size()) return nullptr;
  Slot& entry = slots_[index - 1];
  if (!entry.object || entry.generation != static_cast<std::uint8_t>(handle >> kSlotBits)) return nullptr;
  return entry.object.get();
}

bool HandleTable::Erase(Handle handle) {
  if (!Lookup(handle)) return false;
  const std::uint32_t slot = (handle & kSlotMask) - 1;
  Slot& entry = slots_[slot];
  entry.object.reset();
  ++entry.generation;
  free_.push_back(slot);
  --live_;
  return true;
}

std::uint32_t NearestColour(std::span<const RGBQUAD> table, int red, int green, int blue) {
  std::uint32_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int dr = table[i].rgbRed - red;
    const int dg = table[i].rgbGreen - green;
    const int db = table[i].rgbBlue - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<std::uint32_t>(i);
    }
  }
  return best;
}

namespace {

// The colour table split into channels, for a nearest-colour search that the
// compiler can run on several entries at once.
class ChannelTable {
 public:
  explicit ChannelTable(std::span<const RGBQUAD> table) : size_(table.size()) {
    for (std::size_t i = 0; i < size_; ++i) {
      red_[i] = table[i].rgbRed;
      green_[i] = table[i].rgbGreen;
      blue_[i] = table[i].rgbBlue;
    }
  }
  // As NearestColour: the smallest squared distance, the lowest index on a tie.
  std::uint32_t Nearest(int red, int green, int blue) const {
    // Distance and index in one key (a distance is at most 3 * 255^2 < 2^18),
    // so that one minimum finds both and a tie goes to the lower index.
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    for (std::size_t i = 0; i < size_; ++i) {
      const std::int32_t dr = red_[i] - red;
      const std::int32_t dg = green_[i] - green;
      const std::int32_t db = blue_[i] - blue;
      best = std::min(best, (dr * dr + dg * dg + db * db) << 8 | static_cast<std::int32_t>(i));
    }
    return static_cast<std::uint32_t>(best) & 0xFFu;
  }

 private:
  std::size_t size_;
  std::array<std::int32_t, 256> red_{}, green_{}, blue_{};
};

std::uint32_t ReadIndex(const std::byte* row, int bits, int x) {
  const auto byte = std::to_integer<std::uint32_t>(row[static_cast<std::size_t>(x) * bits / 8]);
  switch (bits) {
    case 1: return byte >> (7 - x % 8) & 1u;
    case 4: return x % 2 ? byte & 0xFu : byte >> 4;
    default: return byte;
  }
}

void WriteIndex(std::byte* row, int bits, int x, std::uint32_t value) {
  std::byte& byte = row[static_cast<std::size_t>(x) * bits / 8];
  switch (bits) {
    case 1: {
      const int shift = 7 - x % 8;
      byte = (byte & ~std::byte(1u << shift)) | std::byte((value & 1u) << shift);
      break;
    }
    case 4: {
      const int shift = x % 2 ? 0 : 4;
      byte = (byte & ~std::byte(0xFu << shift)) | std::byte((value & 0xFu) << shift);
      break;
    }
    default: byte = std::byte(value & 0xFFu);
  }
}

std::uint32_t ReadDirect(const std::byte* row, int bytes_per_pixel, int x) {
  std::uint32_t value = 0;
  const std::byte* p = row + static_cast<std::size_t>(x) * bytes_per_pixel;
  for (int i = 0; i < bytes_per_pixel; ++i) value |= std::to_integer<std::uint32_t>(p[i]) << (8 * i);
  return value;
}

void WriteDirect(std::byte* row, int bytes_per_pixel, int x, std::uint32_t value) {
  std::byte* p = row + static_cast<std::size_t>(x) * bytes_per_pixel;
  for (int i = 0; i < bytes_per_pixel; ++i) p[i] = std::byte(value >> (8 * i) & 0xFFu);
}

std::uint32_t Blend(std::uint32_t source, std::uint32_t target, bool with_alpha_byte) {
  const std::uint32_t a = source >> 24;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t c = source >> shift & 0xFFu;
    const std::uint32_t d = target >> shift & 0xFFu;
    out |= ((c * a + 127) / 255 + (d * (255 - a) + 127) / 255) << shift;
  }
  if (with_alpha_byte) out |= (a + ((target >> 24) * (255 - a) + 127) / 255) << 24;
  return out;
}

}  // namespace

void DrawIconOnto(const IconObject& icon, BitmapObject& target, int x, int y) {
  const DecodedIcon& image = icon.image;
  // Clip the icon's 32 x 32 square to the bitmap (in 64-bit: x may be anything).
  const std::int64_t left = std::max<std::int64_t>(0, x);
  const std::int64_t top = std::max<std::int64_t>(0, y);
  const std::int64_t right = std::min<std::int64_t>(target.width, std::int64_t{x} + kIconSide);
  const std::int64_t bottom = std::min<std::int64_t>(target.height, std::int64_t{y} + kIconSide);
  if (left >= right || top >= bottom) return;

  const auto mask_at = [&](int ix, int iy) { return image.mask[static_cast<std::size_t>(iy) * kIconSide + ix] != 0; };
  // Monochrome: the XOR bits are the mask's bottom half.
  const auto xor_at = [&](int ix, int iy) {
    return image.mask[static_cast<std::size_t>(iy + kIconSide) * kIconSide + ix] != 0;
  };
  const auto colour_at = [&](int ix, int iy) { return image.colour[static_cast<std::size_t>(iy) * kIconSide + ix]; };

  if (target.bits <= 8) {
    const ChannelTable table(std::span<const RGBQUAD>(target.colours).first(std::min<std::size_t>(target.colours.size(), 256)));
    const std::uint32_t black = table.Nearest(0, 0, 0);
    const std::uint32_t white = table.Nearest(0xFF, 0xFF, 0xFF);
    // Nearest colours already found, by a hash of the colour: icons use few.
    std::array<std::uint32_t, 256> cached_colour;
    std::array<std::uint32_t, 256> cached_index{};
    cached_colour.fill(0xFFFFFFFFu);  // no 24-bit colour
    for (std::int64_t py = top; py < bottom; ++py) {
      std::byte* row = target.row(static_cast<int>(py));
      const int iy = static_cast<int>(py - y);
      for (std::int64_t px = left; px < right; ++px) {
        const int ix = static_cast<int>(px - x);
        std::uint32_t d = ReadIndex(row, target.bits, static_cast<int>(px));
        d &= mask_at(ix, iy) ? white : black;
        if (image.monochrome) {
          d ^= xor_at(ix, iy) ? white : black;
        } else {
          const std::uint32_t c = colour_at(ix, iy) & 0x00FFFFFFu;
          const std::uint32_t slot = (c * 0x9E3779B1u) >> 24;
          if (cached_colour[slot] != c) {
            cached_colour[slot] = c;
            cached_index[slot] = table.Nearest(static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFFu),
                                               static_cast<int>(c & 0xFFu));
          }
          d ^= cached_index[slot];
        }
        WriteIndex(row, target.bits, static_cast<int>(px), d);
      }
    }
    return;
  }

  const int bytes_per_pixel = target.bits / 8;
  const bool alpha_byte = bytes_per_pixel == 4;
  for (std::int64_t py = top; py < bottom; ++py) {
    std::byte* row = target.row(static_cast<int>(py));
    const int iy = static_cast<int>(py - y);
    for (std::int64_t px = left; px < right; ++px) {
      const int ix = static_cast<int>(px - x);
      std::uint32_t d = ReadDirect(row, bytes_per_pixel, static_cast<int>(px));
      if (icon.has_alpha) {
        d = Blend(colour_at(ix, iy), d, alpha_byte);
      } else {
        d &= mask_at(ix, iy) ? 0x00FFFFFFu : 0u;
        if (image.monochrome)
          d ^= xor_at(ix, iy) ? 0x00FFFFFFu : 0u;
        else
          d ^= colour_at(ix, iy) & 0x00FFFFFFu;
      }
      WriteDirect(row, bytes_per_pixel, static_cast<int>(px), d);
    }
  }
}

}  // namespace nemivar::portable
