// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The pictures of the Win32 toolkit: a bitmap it owns, the copy of a picture
// box's persistent image. (Pictures loaded from icon files are
// Win32IconPicture, of the services.)

// First: windows_calls.h names constants (BI_RGB) that <windows.h> defines as macros.
#include "platform/windows_calls.h"

#include <windows.h>

#include "platform/toolkit.h"

namespace nemivar::win32 {

class Win32BitmapPicture final : public Picture {
 public:
  explicit Win32BitmapPicture(HBITMAP bitmap) : bitmap_(bitmap) {}
  ~Win32BitmapPicture() override {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
  }
  Win32BitmapPicture(const Win32BitmapPicture&) = delete;
  Win32BitmapPicture& operator=(const Win32BitmapPicture&) = delete;
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HBITMAP bitmap_;
};

}  // namespace nemivar::win32
