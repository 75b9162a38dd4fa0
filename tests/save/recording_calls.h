// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A recording fake of the Windows icon and drawing calls: it hands out
// handles, counts what is created and deleted, logs every call in order, and
// can be told to give back what a troublesome icon or platform gives.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "iconfile/icon_layout.h"
#include "platform/windows_calls.h"

namespace nemivar::test {

enum class FakeIcon {
  Colour32,    // 32 x 32 colour bitmap and 32 x 32 mask
  Monochrome,  // no colour bitmap; one 32 x 64 mask
  MonochromeOneRow,  // no colour bitmap; a 32 x 1 mask, which has no AND half
  NotAnIcon,   // GetIconInfo fails and fills nothing
  Side256,     // 256 x 256 colour bitmap and mask
};

class RecordingCalls final : public WindowsCalls {
 public:
  static constexpr Handle kIcon = 0x0500;

  FakeIcon icon_kind = FakeIcon::Colour32;
  // Applied to the record GetObjectA gives for the DIB section, to play a
  // platform that reports something else than it made.
  bool override_section_record = false;
  BITMAP section_record_override{};
  bool section_without_pixels = false;

  std::vector<std::string> log;
  int created = 0;
  int deleted = 0;
  std::set<Handle> live;  // created and not yet deleted
  Handle last_dc_argument = 0xFFFFFFFF;  // what CreateCompatibleDC was given
  BITMAPINFOHEADER last_dib_header{};
  std::vector<RGBQUAD> last_dib_colours;

  // Pixels the drawing leaves on the surface: byte i of the surface = f(i).
  static std::byte DrawnByte(std::size_t i) { return std::byte(static_cast<unsigned char>(i * 7 + 3)); }
  // Mask row y (top row first) holds bytes of value 0x80 | y.
  static std::byte MaskByte(std::size_t row) { return std::byte(static_cast<unsigned char>(0x80 | row)); }

  Handle ExtractIconA(Handle, const std::u16string&, std::int32_t) override { return 0; }
  std::int32_t DestroyIcon(Handle) override { return 1; }

  std::int32_t DrawIcon(Handle dc, std::int32_t, std::int32_t, Handle) override {
    log.push_back("DrawIcon");
    if (dc == dc_ && selected_ == section_ && section_ != 0)
      for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = DrawnByte(i);
    return 1;
  }

  std::int32_t GetIconInfo(Handle icon, ICONINFO* info) override {
    log.push_back("GetIconInfo");
    if (icon != kIcon || icon_kind == FakeIcon::NotAnIcon) return 0;
    info->fIcon = 1;
    const int side = icon_kind == FakeIcon::Side256 ? 256 : 32;
    const bool monochrome = icon_kind == FakeIcon::Monochrome || icon_kind == FakeIcon::MonochromeOneRow;
    const int mask_rows = icon_kind == FakeIcon::MonochromeOneRow ? 1 : monochrome ? 2 * side : side;
    info->hbmMask = MakeBitmap(side, mask_rows, 1);
    info->hbmColor = monochrome ? 0 : MakeBitmap(side, side, 32);
    return 1;
  }

  std::int32_t GetObjectA(Handle object, std::int32_t size, BITMAP* record) override {
    log.push_back("GetObjectA(" + Name(object) + ")");
    if (size < static_cast<std::int32_t>(sizeof(BITMAP))) return 0;
    if (object != 0 && object == section_) {
      BITMAP r{};
      r.bmWidth = section_width_;
      r.bmHeight = section_height_;
      r.bmWidthBytes = static_cast<std::int32_t>(ColourRowBytes(section_width_));
      r.bmPlanes = 1;
      r.bmBitsPixel = 4;
      r.bmBits = pixels_.data();
      *record = override_section_record ? section_record_override : r;
      return size;
    }
    const auto found = bitmaps_.find(object);
    if (found == bitmaps_.end() || !live.contains(object)) return 0;
    const Bitmap& b = found->second;
    record->bmType = 0;
    record->bmWidth = b.width;
    record->bmHeight = b.height;
    record->bmWidthBytes = ((b.width * b.bits + 15) >> 3) & ~1;
    record->bmPlanes = 1;
    record->bmBitsPixel = static_cast<std::uint16_t>(b.bits);
    record->bmBits = nullptr;
    return size;
  }

  Handle CreateCompatibleDC(Handle dc) override {
    log.push_back("CreateCompatibleDC");
    last_dc_argument = dc;
    dc_ = Make();
    names_[dc_] = "dc";
    return dc_;
  }

  Handle CreateDIBSection(Handle dc, const BITMAPINFO* info, std::uint32_t usage, void** bits,
                          Handle, std::uint32_t) override {
    log.push_back("CreateDIBSection");
    last_dib_header = info->bmiHeader;
    last_dib_colours.assign(info->bmiColors, info->bmiColors + 16);
    *bits = nullptr;
    const auto& h = info->bmiHeader;
    if (dc != dc_ || usage != DIB_RGB_COLORS || h.biWidth <= 0 || h.biHeight == 0 || h.biBitCount != 4)
      return 0;
    section_width_ = h.biWidth;
    section_height_ = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    pixels_.assign(static_cast<std::size_t>(ColourRowBytes(section_width_) * section_height_),
                   std::byte{0x5A});  // not zero: the caller must zero it
    section_ = Make();
    names_[section_] = "section";
    if (!section_without_pixels) *bits = pixels_.data();
    return section_;
  }

  Handle SelectObject(Handle dc, Handle object) override {
    log.push_back("SelectObject");
    if (dc != dc_ || dc == 0 || object == 0) return 0;
    selected_ = object;
    return 1;
  }

  std::int32_t GetBitmapBits(Handle bitmap, std::int32_t count, void* bits) override {
    log.push_back("GetBitmapBits(" + Name(bitmap) + ")");
    const auto found = bitmaps_.find(bitmap);
    if (found == bitmaps_.end() || !live.contains(bitmap)) return 0;
    const Bitmap& b = found->second;
    const int stride = ((b.width * b.bits + 15) >> 3) & ~1;
    const int total = stride * b.height;
    const int n = count < total ? count : total;
    auto* out = static_cast<std::byte*>(bits);
    for (int i = 0; i < n; ++i) out[i] = MaskByte(static_cast<std::size_t>(i / stride));
    return n;
  }

  std::int32_t DeleteObject(Handle object) override {
    log.push_back("DeleteObject(" + Name(object) + ")");
    return Delete(object);
  }

  std::int32_t DeleteDC(Handle dc) override {
    log.push_back("DeleteDC(" + Name(dc) + ")");
    if (dc == dc_) selected_ = 0;
    return Delete(dc);
  }

  // The surface's bytes as the drawing left them.
  const std::vector<std::byte>& surface_pixels() const { return pixels_; }

 private:
  struct Bitmap {
    int width, height, bits;
  };

  Handle Make() {
    const Handle h = next_++;
    ++created;
    live.insert(h);
    return h;
  }
  Handle MakeBitmap(int width, int height, int bits) {
    const Handle h = Make();
    bitmaps_[h] = Bitmap{width, height, bits};
    names_[h] = bits == 1 ? "mask" : "colour";
    return h;
  }
  std::int32_t Delete(Handle h) {
    if (h == 0 || !live.contains(h)) return 0;
    live.erase(h);
    ++deleted;
    return 1;
  }
  std::string Name(Handle h) const {
    if (h == 0) return "0";
    const auto found = names_.find(h);
    return found == names_.end() ? "?" : found->second;
  }

  Handle next_ = 0x1000;
  Handle dc_ = 0;
  Handle section_ = 0;
  Handle selected_ = 0;
  int section_width_ = 0;
  int section_height_ = 0;
  std::vector<std::byte> pixels_;
  std::map<Handle, Bitmap> bitmaps_;
  std::map<Handle, std::string> names_;
};

}  // namespace nemivar::test
