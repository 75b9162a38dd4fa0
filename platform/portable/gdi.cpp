// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/portable/gdi.h"

#include <algorithm>
#include <array>
#include <optional>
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

void NearestColourCache::UseTable(std::span<const RGBQUAD> table) {
  // Made at the first table, so that a run that draws no palette bitmap
  // never touches the slots' pages. A slot is read only once its bit is set.
  if (used_.empty()) {
    answers_ = std::make_unique_for_overwrite<std::uint32_t[]>(kSlots);
    used_.assign(kSlots / 64, 0);
  }
  table = table.first(std::min<std::size_t>(table.size(), 256));
  const auto same_colour = [](const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
  };
  if (std::equal(table.begin(), table.end(), table_.begin(), table_.end(), same_colour)) return;
  table_.assign(table.begin(), table.end());
  const std::size_t padded = (table.size() + kBlock - 1) / kBlock * kBlock;
  // 1023 is farther from every colour than any real entry can be: its
  // distance is at least 3 * 768^2, a real one at most 3 * 255^2.
  red_.assign(padded, 1023);
  green_.assign(padded, 1023);
  blue_.assign(padded, 1023);
  for (std::size_t i = 0; i < table.size(); ++i) {
    red_[i] = table[i].rgbRed;
    green_[i] = table[i].rgbGreen;
    blue_[i] = table[i].rgbBlue;
  }
  Forget();
}

void NearestColourCache::Forget() {
  std::fill(used_.begin(), used_.end(), std::uint64_t{0});
  filled_ = 0;
}

std::uint32_t NearestColourCache::Insert(std::uint32_t slot, std::uint32_t colour) {
  const std::uint32_t index = Search(static_cast<int>(colour >> 16 & 0xFFu), static_cast<int>(colour >> 8 & 0xFFu),
                                     static_cast<int>(colour & 0xFFu));
  if (filled_ >= kMostFilled) {
    Forget();
    slot = Slot(colour);
  }
  answers_[slot] = colour << 8 | index;
  used_[slot / 64] |= std::uint64_t{1} << (slot % 64);
  ++filled_;
  return index;
}

std::uint32_t NearestColourCache::Search(int red, int green, int blue) const {
  // Distance and index in one key (a distance is below 2^22 even for the
  // padding), so that one minimum finds both and a tie goes to the lower index.
  std::int32_t best = std::numeric_limits<std::int32_t>::max();
  const std::size_t padded = red_.size();
  for (std::size_t block = 0; block < padded; block += kBlock) {
    const std::int16_t* r = red_.data() + block;
    const std::int16_t* g = green_.data() + block;
    const std::int16_t* b = blue_.data() + block;
    std::int32_t block_best = std::numeric_limits<std::int32_t>::max();
    for (std::uint32_t i = 0; i < kBlock; ++i) {
      // Differences fit 16 bits, their squares and sum need 32.
      const auto dr = static_cast<std::int16_t>(r[i] - red);
      const auto dg = static_cast<std::int16_t>(g[i] - green);
      const auto db = static_cast<std::int16_t>(b[i] - blue);
      const std::int32_t distance = std::int32_t{dr} * dr + std::int32_t{dg} * dg + std::int32_t{db} * db;
      block_best = std::min(block_best, distance << 8 | static_cast<std::int32_t>(i));
    }
    // Blocks come in order, so a tie keeps the earlier block.
    const std::int32_t key = (block_best & ~0xFF) | static_cast<std::int32_t>((block_best & 0xFF) + block);
    best = std::min(best, key);
  }
  return padded == 0 ? 0 : static_cast<std::uint32_t>(best) & 0xFFu;
}

namespace {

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

// d = (d AND and_index) XOR xor_index for the icon's columns [first, last)
// of one row of a bitmap of `Bits` per pixel, the icon's left edge at x.
// Pixels that fill whole bytes are combined a byte at a time (an index has at
// most `Bits` bits: the colour table has 2^Bits entries).
template <int Bits>
void CombineIndexRow(std::byte* row, int x, int first, int last, const std::array<std::uint32_t, kIconSide>& and_index,
                     const std::array<std::uint32_t, kIconSide>& xor_index) {
  constexpr int kPerByte = 8 / Bits;
  int ix = first;
  if ((x + ix) % kPerByte == 0) {
    for (; ix + kPerByte <= last; ix += kPerByte) {
      std::uint32_t and_bits = 0;
      std::uint32_t xor_bits = 0;
      for (int k = 0; k < kPerByte; ++k) {
        and_bits = and_bits << Bits | and_index[ix + k];
        xor_bits = xor_bits << Bits | xor_index[ix + k];
      }
      std::byte& byte = row[(x + ix) / kPerByte];
      byte = std::byte(((std::to_integer<std::uint32_t>(byte) & and_bits) ^ xor_bits) & 0xFFu);
    }
  }
  for (; ix < last; ++ix) {
    const int px = x + ix;
    WriteIndex(row, Bits, px, (ReadIndex(row, Bits, px) & and_index[ix]) ^ xor_index[ix]);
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

// The part of an icon's 32 x 32 square that lands on a bitmap: its rows
// [top, bottom) of the bitmap and the icon's columns [first, last).
struct IconClip {
  std::int64_t top = 0, bottom = 0;
  int first = 0, last = 0;
};

// Computed in 64 bits: x and y may be anything.
std::optional<IconClip> ClipIcon(const BitmapObject& target, int x, int y) {
  const std::int64_t left = std::max<std::int64_t>(0, x);
  const std::int64_t top = std::max<std::int64_t>(0, y);
  const std::int64_t right = std::min<std::int64_t>(target.width, std::int64_t{x} + kIconSide);
  const std::int64_t bottom = std::min<std::int64_t>(target.height, std::int64_t{y} + kIconSide);
  if (left >= right || top >= bottom) return std::nullopt;
  return IconClip{top, bottom, static_cast<int>(left - x), static_cast<int>(right - x)};
}

// Onto a palette bitmap: each pixel's AND and XOR values become the indices
// of the nearest colours of the bitmap's table, black and white for the mask.
void DrawIconOntoIndexed(const DecodedIcon& image, BitmapObject& target, int x, int y, const IconClip& clip,
                         NearestColourCache& nearest) {
  nearest.UseTable(target.colours);
  const std::uint32_t black = nearest.Nearest(0x000000);
  const std::uint32_t white = nearest.Nearest(0xFFFFFF);
  // Per row: the index each pixel is ANDed with, then the one it is XORed with.
  std::array<std::uint32_t, kIconSide> and_index{};
  std::array<std::uint32_t, kIconSide> xor_index{};
  for (std::int64_t py = clip.top; py < clip.bottom; ++py) {
    const auto iy = static_cast<std::size_t>(py - y);
    const std::uint8_t* mask = image.mask.data() + iy * kIconSide;
    for (int ix = clip.first; ix < clip.last; ++ix) and_index[ix] = mask[ix] ? white : black;
    if (image.monochrome) {
      // The XOR bits are the mask's bottom half.
      const std::uint8_t* bits = image.mask.data() + (iy + kIconSide) * kIconSide;
      for (int ix = clip.first; ix < clip.last; ++ix) xor_index[ix] = bits[ix] ? white : black;
    } else {
      // Neighbouring pixels often share their colour.
      const std::uint32_t* colour = image.colour.data() + iy * kIconSide;
      std::uint32_t last_colour = 0xFFFFFFFFu;  // no 24-bit colour
      std::uint32_t last_index = 0;
      for (int ix = clip.first; ix < clip.last; ++ix) {
        const std::uint32_t c = colour[ix] & 0x00FFFFFFu;
        if (c != last_colour) {
          last_colour = c;
          last_index = nearest.Nearest(c);
        }
        xor_index[ix] = last_index;
      }
    }
    std::byte* row = target.row(static_cast<int>(py));
    switch (target.bits) {
      case 1: CombineIndexRow<1>(row, x, clip.first, clip.last, and_index, xor_index); break;
      case 4: CombineIndexRow<4>(row, x, clip.first, clip.last, and_index, xor_index); break;
      default: CombineIndexRow<8>(row, x, clip.first, clip.last, and_index, xor_index); break;
    }
  }
}

// Onto a bitmap of 16, 24 or 32 bits: an icon with alpha is blended, any
// other is ANDed with its mask and XORed with its colours.
void DrawIconOntoDirect(const DecodedIcon& image, BitmapObject& target, int x, int y, const IconClip& clip) {
  const int bytes_per_pixel = target.bits / 8;
  const bool alpha_byte = bytes_per_pixel == 4;
  for (std::int64_t py = clip.top; py < clip.bottom; ++py) {
    std::byte* row = target.row(static_cast<int>(py));
    const auto iy = static_cast<std::size_t>(py - y);
    const std::uint8_t* mask = image.mask.data() + iy * kIconSide;
    for (int ix = clip.first; ix < clip.last; ++ix) {
      const int px = x + ix;
      std::uint32_t d = ReadDirect(row, bytes_per_pixel, px);
      if (image.has_alpha) {
        d = Blend(image.colour[iy * kIconSide + static_cast<std::size_t>(ix)], d, alpha_byte);
      } else {
        d &= mask[ix] ? 0x00FFFFFFu : 0u;
        if (image.monochrome)
          d ^= image.mask[(iy + kIconSide) * kIconSide + static_cast<std::size_t>(ix)] ? 0x00FFFFFFu : 0u;
        else
          d ^= image.colour[iy * kIconSide + static_cast<std::size_t>(ix)] & 0x00FFFFFFu;
      }
      WriteDirect(row, bytes_per_pixel, px, d);
    }
  }
}

}  // namespace

void DrawIconOnto(const IconObject& icon, BitmapObject& target, int x, int y, NearestColourCache& nearest) {
  const std::optional<IconClip> clip = ClipIcon(target, x, y);
  if (!clip) return;
  if (target.bits <= 8) {
    DrawIconOntoIndexed(icon.image, target, x, y, *clip, nearest);
  } else {
    DrawIconOntoDirect(icon.image, target, x, y, *clip);
  }
}

}  // namespace nemivar::portable
