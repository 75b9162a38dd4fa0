// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A persistent image (private to platform/windows): a bitmap compatible with
// the screen, selected into its own memory device context for as long as it
// lives. What is drawn through the context stays until it is cleared; the
// window and the picture boxes are repainted from it.

// First: windows_calls.h names constants (BI_RGB) that <windows.h> defines as macros.
#include "platform/windows_calls.h"

#include <windows.h>

namespace nemivar::win32 {

class Surface {
 public:
  Surface(int width, int height, COLORREF background);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void Clear();
  void PaintTo(HDC target) const;
  // A new bitmap (selected into no context) holding the image as it is now.
  HBITMAP CopyBitmap() const;

 private:
  int width_;
  int height_;
  COLORREF background_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
};

}  // namespace nemivar::win32
