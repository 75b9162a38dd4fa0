// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows/win32_surface.h"

#include "platform/failure.h"
#include "platform/windows/win32_gdi.h"

namespace nemivar::win32 {

Surface::Surface(int width, int height, COLORREF background)
    : width_(width), height_(height), background_(background) {
  // The screen's context is only the model for both objects. The bitmap is made from it and not
  // from dc_, because a new memory context starts with a monochrome bitmap and would give a
  // monochrome one.
  HDC screen = GetDC(nullptr);
  dc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (dc_ == nullptr || bitmap_ == nullptr) {
    // A constructor that throws gets no destructor call, so whichever of the two was made is
    // released here.
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
    throw Failure(FailureKind::Bounds, u"persistent image");
  }
  old_bitmap_ = SelectObject(dc_, bitmap_);
  Clear();
}

Surface::~Surface() {
  // A bitmap cannot be deleted while it is selected, so the context gets its first bitmap back
  // before the deletions.
  SelectObject(dc_, old_bitmap_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void Surface::Clear() {
  RECT all{0, 0, width_, height_};
  const OwnedBrush brush(CreateSolidBrush(background_));
  FillRect(dc_, &all, brush.get());
}

void Surface::PaintTo(HDC target) const {
  BitBlt(target, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
}

HBITMAP Surface::CopyBitmap() const {
  HDC screen = GetDC(nullptr);
  HBITMAP copy = CreateCompatibleBitmap(screen, width_, height_);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  {
    // The block ends the selection before the context is deleted.
    const Selection selected(dc, copy);
    BitBlt(dc, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
  }
  DeleteDC(dc);
  return copy;
}

}  // namespace nemivar::win32
