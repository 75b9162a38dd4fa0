// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// SaveIconFile: one icon of the platform written as a 16-colour icon file.
//
// The icon is drawn onto a 4-bit drawing surface whose colour table is
// IconPalette, so every icon comes out in those 16 colours whatever its own;
// its mask is read from the platform and turned bottom row first; the file is
// laid out by LayOutIconFile and written through the services. Every drawing
// object made here is released again, after a failure too.
//
// Three layers: CapturedIcon owns what the drawing makes; WriteIconFile (and
// IconFileBytes) lay out and write the file and throw the Failure;
// SaveIconFile is the trap around them that shows the error box.

#include <cstdint>
#include <string>
#include <vector>

#include "iconfile/icon_layout.h"
#include "platform/toolkit.h"
#include "platform/windows_calls.h"

namespace nemivar {

// The icon drawn onto the 16-colour surface, with the icon's two bitmaps:
// the icon information's bitmaps, the memory device context and the drawing
// surface, all owned. The destructor releases them in this order: colour
// bitmap, mask bitmap, memory device context, and then the surface, which by
// then is selected nowhere and so is freed. A handle never made is passed as 0.
//
// An icon without a colour bitmap (a monochrome icon: its mask bitmap holds
// the AND mask above the XOR mask, at twice the height) gets a surface of the
// mask bitmap's width, half its height and its planes; its mask rows are the
// AND half.
class CapturedIcon {
 public:
  // GetIconInfo, GetObjectA of the colour and of the mask bitmap,
  // CreateCompatibleDC with `window_dc`, CreateDIBSection, SelectObject,
  // GetObjectA of the surface, the surface zeroed, DrawIcon. Throws Failure
  // (Overflow) only for a surface size outside the 32-bit range.
  CapturedIcon(WindowsCalls& calls, Handle window_dc, Handle icon);
  ~CapturedIcon();
  CapturedIcon(const CapturedIcon&) = delete;
  CapturedIcon& operator=(const CapturedIcon&) = delete;

  // W, H, P and Sx of the surface; Sm of the mask bitmap and the number of
  // mask rows that go into the file.
  IconImageSize Size() const;
  // The surface's rows, bottom row first as it holds them. Bounds when there
  // is no surface to read (no icon, no colour, no pixels) or when its record
  // claims more than was asked for.
  std::vector<std::byte> ColourRows() const;
  // GetBitmapBits of the mask bitmap, the mask rows turned bottom row first.
  // Bounds when the mask bitmap has no rows.
  std::vector<std::byte> MaskRows() const;

 private:
  void Capture(Handle window_dc, Handle icon);
  void Release();
  bool Monochrome() const { return icon_info_.hbmColor == 0; }

  WindowsCalls& calls_;
  ICONINFO icon_info_{};
  BITMAP surface_record_{};
  BITMAP mask_record_{};
  BITMAP colour_record_{};
  Handle memory_dc_ = 0;
  Handle surface_ = 0;
  void* pixels_ = nullptr;
  std::int64_t requested_bytes_ = 0;  // the surface's size as asked for
};

// The icon's file, in memory. Throws Failure: Overflow for a side outside
// 0..255 or a size outside 32 bits, Bounds for an icon that cannot be drawn
// or read. Everything the capture made is released before it returns.
std::vector<std::byte> IconFileBytes(WindowsCalls& calls, Handle window_dc, Handle icon);

// The icon's file, written at `path` through the services. Throws the Failure
// of IconFileBytes, or the services' file failure; what the capture made is
// released after the write, in both outcomes. This is what the batch program
// calls: it formats the failure itself.
void WriteIconFile(WindowsCalls& calls, Services& services, Handle icon, const std::u16string& path);

// The trap: WriteIconFile, and on a Failure the error box (style 48, title
// "エラー発生！"). 0 when the file was written; otherwise the positive number
// of the failure, after the box has been shown. Other exceptions pass on.
std::int32_t SaveIconFile(WindowsCalls& calls, Services& services, Handle icon,
                          const std::u16string& path);

// The text of the error box for a failure's number and description.
std::u16string SaveFailureText(std::int32_t number, const std::u16string& description);

inline constexpr std::u16string_view kSaveFailureTitle = u"エラー発生！";

}  // namespace nemivar
