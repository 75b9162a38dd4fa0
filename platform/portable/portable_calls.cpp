// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/portable/portable_calls.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/text.h"
#include "resource/icon_extract.h"

namespace nemivar::portable {

namespace {

// BITMAP on 32-bit Windows: six 32-bit fields and a 32-bit pointer. A caller
// that asks for fewer bytes gets nothing.
constexpr std::int32_t kWindowsBitmapRecordSize = 24;
// Larger DIB sections are refused rather than allocated.
constexpr std::int64_t kMaxDibBytes = std::int64_t{1} << 28;

// Admits an icon to the table only if its arrays have the exact lengths that later code relies on:
// GetIconInfo steps through the mask by row with no bounds check of its own. The mask has one
// entry per pixel. With a side of 32, a colour icon needs 1024 colour and 1024 mask entries, while
// a monochrome one needs 2048 mask entries (two squares stacked) and no colour at all.
bool ValidIconImage(const DecodedIcon& image) {
  constexpr std::size_t pixels = std::size_t{kIconSide} * kIconSide;
  if (image.width != kIconSide || image.height != kIconSide) return false;
  if (image.monochrome) return image.colour.empty() && image.mask.size() == 2 * pixels;
  return image.colour.size() == pixels && image.mask.size() == pixels;
}

// Builds a zeroed, top-down, device-dependent bitmap that is not yet in the table. The storage is
// counted in 32-bit words, so the byte size is rounded up: a 1 x 1 bitmap at 1 bpp has a 2-byte
// row and gets one word.
BitmapObject MakeDdb(int width, int height, int bits) {
  BitmapObject bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bits = bits;
  bitmap.row_bytes = static_cast<std::int32_t>(DdbRowBytes(width, bits));
  bitmap.top_down = true;
  if (bits == 1) bitmap.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0xFF, 0xFF, 0xFF, 0}};
  bitmap.storage.assign((bitmap.byte_size() + 3) / 4, 0);
  return bitmap;
}

}  // namespace

// Delegates first, so the stock bitmap exists in this mode too.
PortableCalls::PortableCalls(bool same_path_same_file) : PortableCalls() {
  same_path_same_file_ = same_path_same_file;
}

// The stock bitmap goes into the table before any other object, because each new DC starts out
// holding its handle. LiveObjects subtracts this one entry.
PortableCalls::PortableCalls() {
  BitmapObject stock = MakeDdb(1, 1, 1);
  stock.stock = true;
  stock_bitmap_ = table_.Insert(std::move(stock));
}

// Both kinds of answer share the return value: for -1 the number is a count and not a handle, so
// it must not be passed to DestroyIcon.
Handle PortableCalls::ExtractIconA(Handle /*instance*/, const std::u16string& path, std::int32_t index) {
  const resource::ResourceFile* file = OpenFile(path);
  if (!file) return 0;
  if (index == -1) {
    const auto count = resource::CountIcons(*file);
    return count ? static_cast<Handle>(*count) : 0;
  }
  auto image = resource::DecodeIcon(*file, index);
  return image ? CreateIconFromDecoded(std::move(image).value()) : 0;
}

// Returns a pointer into opened_, which stays good only until another file is opened or handed
// over. The checks run from cheapest to dearest: path alone, then path and identity, then a fresh
// open.
const resource::ResourceFile* PortableCalls::OpenFile(const std::u16string& path) {
  std::string native = Utf16ToUtf8(path);
  // Here the path alone decides and the file system is not asked. Once a different path is
  // requested, the next line ends the special standing of a file given by UseOpenedFile.
  if ((opened_given_ || same_path_same_file_) && opened_ && opened_path_ == native) return &*opened_;
  opened_given_ = false;
  const auto identity = resource::IdentityOf(native);
  // A path that can no longer be identified also drops the cached file, so icons of a file that
  // has gone are not served from memory.
  if (!identity) {
    opened_.reset();
    opened_identity_.reset();
    return nullptr;
  }
  if (opened_ && opened_path_ == native && opened_identity_ == *identity) return &*opened_;
  // The cache is emptied before the open, so a failed open leaves nothing behind. opened_path_ may
  // then still hold the old path, which does no harm because each use of it tests opened_ first.
  opened_.reset();
  opened_identity_.reset();
  auto source = resource::PosixFileSource::Open(native);
  if (!source) return nullptr;
  // The identity of what was opened, which may have changed since the stat.
  opened_identity_ = (*source)->identity();
  opened_path_ = std::move(native);
  opened_ = resource::ResourceFile::Open(std::move(source).value());
  return &*opened_;
}

void PortableCalls::UseOpenedFile(const std::string& path, std::unique_ptr<resource::PosixFileSource> source) {
  // The identity has to be read before the source is moved away below.
  opened_identity_ = source->identity();
  opened_path_ = path;
  opened_ = resource::ResourceFile::Open(std::move(source));
  opened_given_ = true;
}

void PortableCalls::UseOpenedFile(const std::string& path, resource::ResourceFile file) {
  // (Its identity is not asked for: the calls read it for this path until
  // they are asked for another.)
  opened_identity_.reset();
  opened_path_ = path;
  opened_ = std::move(file);
  opened_given_ = true;
}

Handle PortableCalls::CreateIconFromDecoded(DecodedIcon image) {
  if (!ValidIconImage(image)) return 0;
  IconObject icon{std::move(image)};
  // Alpha blending needs a colour image: a monochrome one never has alpha.
  if (icon.image.monochrome) icon.image.has_alpha = false;
  return table_.Insert(std::move(icon));
}

// The lookup is by type, so the handle of a bitmap or a DC gives 0 and that object stays.
std::int32_t PortableCalls::DestroyIcon(Handle icon) {
  if (!table_.Find<IconObject>(icon)) return 0;
  table_.Erase(icon);
  return 1;
}

// Succeeds as soon as both the DC and the icon are live, even when nothing is drawn because the DC
// still holds the stock bitmap.
std::int32_t PortableCalls::DrawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) {
  const DeviceContextObject* context = table_.Find<DeviceContextObject>(dc);
  const IconObject* image = table_.Find<IconObject>(icon);
  if (!context || !image) return 0;
  BitmapObject* target = table_.Find<BitmapObject>(context->bitmap);
  // The shared stock bitmap is left as it is.
  if (target && !target->stock) DrawIconOnto(*image, *target, x, y, nearest_);
  return 1;
}

// The two bitmaps made here are new, independent objects: the caller frees each with DeleteObject,
// and they outlive the icon. A monochrome icon gives a mask of double height and a colour handle
// of 0.
std::int32_t PortableCalls::GetIconInfo(Handle icon, ICONINFO* info) {
  const IconObject* found = table_.Find<IconObject>(icon);
  if (!found || !info) return 0;
  const DecodedIcon& image = found->image;

  // Mask: 1 bit per pixel, top row first, left pixel in the high bit, 1 = transparent.
  const int mask_rows = image.monochrome ? 2 * kIconSide : kIconSide;
  BitmapObject mask = MakeDdb(kIconSide, mask_rows, 1);
  for (int y = 0; y < mask_rows; ++y) {
    std::byte* row = mask.row(y);
    const std::uint8_t* bits = image.mask.data() + static_cast<std::size_t>(y) * kIconSide;
    for (int byte = 0; byte < kIconSide / 8; ++byte) {
      unsigned packed = 0;
      // Any nonzero mask entry counts as 1, and the first pixel ends up in the high bit: entries
      // 1,0,0,0,0,0,0,1 pack to 0x81.
      for (int k = 0; k < 8; ++k) packed = packed << 1 | (bits[8 * byte + k] != 0 ? 1u : 0u);
      row[byte] = std::byte(packed);
    }
  }
  std::optional<BitmapObject> colour;
  if (!image.monochrome) {
    colour = MakeDdb(kIconSide, kIconSide, 32);
    // A straight copy is enough because rows at 32 bpp have no padding: one storage word is one
    // pixel.
    std::copy(image.colour.begin(), image.colour.end(), colour->storage.begin());
  }
  // Both bitmaps are made before either is inserted: `image` lives in the table.
  const Handle colour_handle = colour ? NewBitmap(std::move(*colour)) : 0;
  const Handle mask_handle = NewBitmap(std::move(mask));

  info->fIcon = 1;
  info->xHotspot = kIconSide / 2;
  info->yHotspot = kIconSide / 2;
  info->hbmMask = mask_handle;
  info->hbmColor = colour_handle;
  return 1;
}

std::int32_t PortableCalls::GetObjectA(Handle object, std::int32_t size, BITMAP* record) {
  const BitmapObject* bitmap = table_.Find<BitmapObject>(object);
  if (!bitmap) return 0;
  // Answered before the size is looked at, so a caller asking for the record's size may pass any
  // value there.
  if (!record) return static_cast<std::int32_t>(sizeof(BITMAP));
  if (size < kWindowsBitmapRecordSize) return 0;
  record->bmType = 0;
  record->bmWidth = bitmap->width;
  record->bmHeight = bitmap->height;
  record->bmWidthBytes = bitmap->row_bytes;
  record->bmPlanes = 1;
  record->bmBitsPixel = static_cast<std::uint16_t>(bitmap->bits);
  // Only a DIB section shows its pixel address; other bitmaps are read through GetBitmapBits.
  record->bmBits = bitmap->dib_section ? const_cast<std::byte*>(bitmap->pixels()) : nullptr;
  return static_cast<std::int32_t>(sizeof(BITMAP));
}

Handle PortableCalls::CreateCompatibleDC(Handle dc) {
  // The given DC is only checked for being live; nothing is taken over from it.
  if (dc != 0 && !table_.Find<DeviceContextObject>(dc)) return 0;
  return table_.Insert(DeviceContextObject{stock_bitmap_});
}

Handle PortableCalls::CreateDIBSection(Handle /*dc*/, const BITMAPINFO* info, std::uint32_t usage, void** bits,
                                       Handle section, std::uint32_t /*offset*/) {
  // Cleared before any check, so each refusal below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section != 0) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int depth = header.biBitCount;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biCompression != BI_RGB)
    return 0;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return 0;
  // The smallest 32-bit height is refused because its positive counterpart does not fit the int
  // that holds the bitmap's height.
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == std::numeric_limits<std::int32_t>::min())
    return 0;
  // The sign gives the row order and the magnitude the row count: -32 means 32 rows, top row
  // first.
  const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  const std::int64_t row_bytes = DibRowBytes(header.biWidth, depth);
  if (row_bytes * height > kMaxDibBytes) return 0;

  BitmapObject dib;
  dib.dib_section = true;
  dib.width = header.biWidth;
  dib.height = static_cast<int>(height);
  dib.bits = depth;
  dib.row_bytes = static_cast<std::int32_t>(row_bytes);
  dib.top_down = header.biHeight < 0;
  if (depth <= 8) {
    const std::size_t entries = std::size_t{1} << depth;
    // A count of 0 means a full table, and a larger count is cut to what the depth can index. At 8
    // bpp, 16 used colours fill the first 16 of 256 entries and the rest stay zero; at 4 bpp, a
    // count of 100 reads 16.
    const std::size_t used = header.biClrUsed == 0 ? entries : std::min<std::size_t>(header.biClrUsed, entries);
    dib.colours.assign(entries, RGBQUAD{});
    std::copy_n(info->bmiColors, used, dib.colours.begin());
  }
  dib.storage.assign((dib.byte_size() + 3) / 4, 0);
  const Handle handle = NewBitmap(std::move(dib));
  // The address is taken from the table's entry, since the local bitmap has been moved from.
  if (handle != 0 && bits) *bits = table_.Find<BitmapObject>(handle)->pixels();
  return handle;
}

Handle PortableCalls::SelectObject(Handle dc, Handle object) {
  DeviceContextObject* context = table_.Find<DeviceContextObject>(dc);
  BitmapObject* bitmap = table_.Find<BitmapObject>(object);
  if (!context || !bitmap) return 0;
  const Handle previous = context->bitmap;
  // Selecting the bitmap the DC already holds must end here: the test below would refuse it as
  // being in use.
  if (previous == object) return previous;
  if (!bitmap->stock) {
    // A bitmap belongs to one DC at a time. This refusal comes before any change, so the DC keeps
    // what it had.
    if (bitmap->selected_into != 0) return 0;
    bitmap->selected_into = dc;
  }
  context->bitmap = object;
  // This may free the previous bitmap if its deletion was pending; the handle returned then no
  // longer names an object.
  Deselect(previous);
  return previous;
}

std::int32_t PortableCalls::GetBitmapBits(Handle bitmap, std::int32_t count, void* bits) {
  BitmapObject* found = table_.Find<BitmapObject>(bitmap);
  if (!found) return 0;
  // The bits in the layout of a device-dependent bitmap: top row first, rows
  // padded to 16-bit words.
  const auto ddb_row = static_cast<std::size_t>(DdbRowBytes(found->width, found->bits));
  const std::size_t total = ddb_row * static_cast<std::size_t>(found->height);
  if (!bits) return static_cast<std::int32_t>(total);
  const std::size_t wanted = count < 0 ? total : std::min(total, static_cast<std::size_t>(count));
  auto* out = static_cast<std::byte*>(bits);
  // The bytes of a row that hold pixels, without padding: 20 pixels at 1 bpp take 3 bytes of a
  // 4-byte row. Only these are copied from the source, and the rest of the row is written as
  // zeros.
  const std::size_t pixel_bytes = (static_cast<std::size_t>(found->width) * found->bits + 7) / 8;
  for (std::size_t done = 0, y = 0; done < wanted; ++y) {
    const std::byte* source = found->row(static_cast<int>(y));
    const std::size_t take = std::min(ddb_row, wanted - done);
    const std::size_t from_source = std::min(take, pixel_bytes);
    std::memcpy(out + done, source, from_source);
    std::memset(out + done + from_source, 0, take - from_source);
    // A last byte that holds pixels only in part keeps its padding bits 0.
    if (from_source == pixel_bytes && found->width * found->bits % 8 != 0) {
      // Reached only when the row's last pixel byte was copied, so a count that ends earlier in
      // the row is not touched. With 20 pixels at 1 bpp, 4 bits are used and the mask is 0xF0.
      const int used_bits = found->width * found->bits % 8;
      out[done + pixel_bytes - 1] &= std::byte(0xFFu << (8 - used_bits));
    }
    done += take;
  }
  return static_cast<std::int32_t>(wanted);
}

std::int32_t PortableCalls::DeleteObject(Handle object) {
  BitmapObject* bitmap = table_.Find<BitmapObject>(object);
  if (!bitmap) return 0;
  if (bitmap->stock) return 1;
  // The DC still refers to this bitmap, so it is only marked; Deselect does the freeing.
  if (bitmap->selected_into != 0) {
    bitmap->delete_pending = true;
    return 1;
  }
  table_.Erase(object);
  return 1;
}

std::int32_t PortableCalls::DeleteDC(Handle dc) {
  const DeviceContextObject* context = table_.Find<DeviceContextObject>(dc);
  if (!context) return 0;
  // The handle is copied out first because the context goes away with the erase. Deselect then
  // frees the bitmap or makes it available to another DC.
  const Handle selected = context->bitmap;
  table_.Erase(dc);
  Deselect(selected);
  return 1;
}

Handle PortableCalls::CreateSurfaceDC(int width, int height) {
  if (width < 1 || height < 1) return 0;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // Negative for top row first, which SurfacePixels insists on.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  const Handle surface = CreateDIBSection(0, &info, DIB_RGB_COLORS, nullptr, 0, 0);
  if (surface == 0) return 0;
  const Handle dc = CreateCompatibleDC(0);
  if (dc == 0) {
    // The surface is not selected anywhere yet, so this frees it at once.
    DeleteObject(surface);
    return 0;
  }
  SelectObject(dc, surface);
  table_.Find<BitmapObject>(surface)->delete_pending = true;  // freed with the DC
  return dc;
}

std::span<std::uint32_t> PortableCalls::SurfacePixels(Handle dc) {
  const DeviceContextObject* context = table_.Find<DeviceContextObject>(dc);
  if (!context) return {};
  BitmapObject* bitmap = table_.Find<BitmapObject>(context->bitmap);
  // The stock bitmap fails the depth test, so a DC with nothing selected gives an empty span. A
  // bottom-up bitmap is turned away because the span exposes the storage in its own order.
  if (!bitmap || bitmap->bits != 32 || !bitmap->top_down) return {};
  return {bitmap->storage.data(), static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height)};
}

Handle PortableCalls::NewBitmap(BitmapObject bitmap) { return table_.Insert(std::move(bitmap)); }

// Called after the DC has let go of the handle, by SelectObject and DeleteDC. The stock bitmap is
// skipped because it may sit in many DCs at once and carries no owner.
void PortableCalls::Deselect(Handle handle) {
  BitmapObject* bitmap = table_.Find<BitmapObject>(handle);
  if (!bitmap || bitmap->stock) return;
  bitmap->selected_into = 0;
  if (bitmap->delete_pending) table_.Erase(handle);
}

}  // namespace nemivar::portable
