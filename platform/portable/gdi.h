// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A small GDI: the objects behind the handles of the portable Windows calls
// (icons, bitmaps, memory device contexts), the table that hands out their
// 32-bit handles, and the one drawing operation the system needs, DrawIcon.
//
// Pixel layout of every bitmap, as Windows keeps it:
//   - a device-dependent bitmap (what GetIconInfo hands out) stores its rows
//     top row first, each row padded to whole 16-bit words:
//     DdbRowBytes(32, 1) = 4, DdbRowBytes(7, 1) = 2, DdbRowBytes(32, 32) = 128;
//   - a DIB section stores its rows padded to whole 32-bit words,
//     DibRowBytes(7, 4) = 4, DibRowBytes(7, 24) = 24, bottom row first for a
//     positive height and top row first for a negative one.
// Pixels of 1, 4 and 8 bits are colour-table indices, the left pixel in the
// most significant bits of its byte; 24-bit pixels are blue, green, red;
// 32-bit pixels blue, green, red and a fourth (alpha) byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "platform/windows_calls.h"
#include "resource/bitmap_layout.h"
#include "resource/decoded_icon.h"

namespace nemivar::portable {

// The bitmap arithmetic and the icon side (32), named once for every layer.
using resource::DdbRowBytes;
using resource::DecodedIcon;
using resource::DibRowBytes;
using resource::kIconSide;

// An icon: the decoded image, checked to be 32 x 32 (or 32 x 64 of mask for
// a monochrome icon). One whose source image has alpha (image.has_alpha) is
// drawn by alpha blending onto surfaces of more than 8 bits per pixel.
struct IconObject {
  DecodedIcon image;
};

// A bitmap: a device-dependent bitmap or a DIB section.
struct BitmapObject {
  bool dib_section = false;
  int width = 0;
  int height = 0;  // always positive; `top_down` tells the row order
  int bits = 0;    // 1, 4, 8, 24 or 32
  std::int32_t row_bytes = 0;
  bool top_down = true;
  // Colour table of a 1, 4 or 8 bpp bitmap: always 2^bits entries; entries
  // past the used-colours count are black, as Windows fills them.
  std::vector<RGBQUAD> colours;
  // Pixel memory, row_bytes * height bytes, kept in 32-bit words so that a
  // 32 bpp surface can be viewed as pixels.
  std::vector<std::uint32_t> storage;
  bool stock = false;        // the 1 x 1 monochrome bitmap every new DC holds
  Handle selected_into = 0;  // the DC holding it, or 0
  bool delete_pending = false;  // DeleteObject while selected: freed when deselected

  std::byte* pixels() { return reinterpret_cast<std::byte*>(storage.data()); }
  const std::byte* pixels() const { return reinterpret_cast<const std::byte*>(storage.data()); }
  std::size_t byte_size() const { return static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height); }
  // Row y counted from the top of the picture.
  std::byte* row(int y) { return pixels() + static_cast<std::size_t>(top_down ? y : height - 1 - y) * static_cast<std::size_t>(row_bytes); }
};

// A memory device context: the bitmap selected into it.
struct DeviceContextObject {
  Handle bitmap = 0;
};

using GdiObject = std::variant<IconObject, BitmapObject, DeviceContextObject>;

// The table of live objects. A handle holds a slot number and the slot's
// generation, so a handle whose object was released no longer finds anything
// even after its slot has been reused; freed slots are reused oldest first and
// only once enough of them have piled up, so a stale handle stays dead for a
// long time. 0 is never a handle.
class HandleTable {
 public:
  Handle Insert(GdiObject object);
  // The object of `handle` if it is live and of kind T, else nullptr.
  template <typename T>
  T* Find(Handle handle) {
    GdiObject* object = Lookup(handle);
    return object ? std::get_if<T>(object) : nullptr;
  }
  // Releases the object; false when the handle finds no live object.
  bool Erase(Handle handle);
  std::size_t Live() const { return live_; }

 private:
  struct Slot {
    std::uint8_t generation = 1;
    std::unique_ptr<GdiObject> object;  // stable address while the table grows
  };
  GdiObject* Lookup(Handle handle);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;  // FIFO of freed slot numbers
  std::size_t free_head_ = 0;
  std::size_t live_ = 0;
};

// The colour-table entry nearest to (red, green, blue) by squared distance;
// the lowest index wins a tie.
std::uint32_t NearestColour(std::span<const RGBQUAD> table, int red, int green, int blue);

// NearestColour for one colour table at a time, remembering every answer
// (exactly: an open-addressing hash from the 24-bit colour to its index). It
// keeps its answers from one draw to the next for as long as the table stays
// the same, as when the icon writer draws every icon of a file onto the same
// 16-colour table; another table starts it afresh.
class NearestColourCache {
 public:
  // Makes `table` (at most 256 entries) the one answered for.
  void UseTable(std::span<const RGBQUAD> table);
  // The nearest entry to blue | green << 8 | red << 16 (higher bits ignored).
  std::uint32_t Nearest(std::uint32_t colour) {
    colour &= 0x00FFFFFFu;
    for (std::uint32_t slot = Slot(colour);; slot = (slot + 1) & (kSlots - 1)) {
      if ((used_[slot / 64] >> (slot % 64) & 1u) == 0) return Insert(slot, colour);
      if (answers_[slot] >> 8 == colour) return answers_[slot] & 0xFFu;
    }
  }

 private:
  static constexpr std::uint32_t kSlots = 16384;      // a power of two
  static constexpr std::uint32_t kMostFilled = 8192;  // then everything is forgotten
  static constexpr std::uint32_t kBlock = 16;         // entries searched together
  static std::uint32_t Slot(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 18; }
  std::uint32_t Insert(std::uint32_t slot, std::uint32_t colour);
  std::uint32_t Search(int red, int green, int blue) const;
  void Forget();

  std::vector<RGBQUAD> table_;
  // The table split into channels and padded to whole blocks with entries
  // too far away to be chosen, so that the search runs on a block at once.
  std::vector<std::int16_t> red_, green_, blue_;
  // Slot s holds colour << 8 | index when bit s of `used_` is set: a hit
  // reads one word of the big array, and forgetting clears only the bits.
  std::unique_ptr<std::uint32_t[]> answers_;
  std::vector<std::uint64_t> used_;
  std::uint32_t filled_ = 0;
};

// Draws the 32 x 32 icon with its top left corner at (x, y), clipped to the
// bitmap:
//   - more than 8 bpp and the icon has alpha: each channel becomes
//     (c * a + 127) / 255 + (d * (255 - a) + 127) / 255, the alpha byte
//     a + (d_alpha * (255 - a) + 127) / 255; the mask is not used;
//   - more than 8 bpp otherwise: d = (d AND (mask ? 0x00FFFFFF : 0)) XOR colour
//     (XOR bit ? 0x00FFFFFF : 0 for a monochrome icon); the alpha byte ends 0;
//   - 1, 4 and 8 bpp: the same AND and XOR on colour-table indices, with
//     nearest(black) and nearest(white) for the mask and XOR bits and
//     nearest(colour) for the colour pixels, found through `nearest`.
void DrawIconOnto(const IconObject& icon, BitmapObject& target, int x, int y, NearestColourCache& nearest);

}  // namespace nemivar::portable
