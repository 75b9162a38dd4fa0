// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The real Windows icon and drawing calls behind the WindowsCalls interface.

#include "platform/windows_calls.h"

namespace nemivar {

class Win32Calls final : public WindowsCalls {
 public:
  Handle ExtractIconA(Handle instance, const std::u16string& path, std::int32_t index) override;
  std::int32_t DestroyIcon(Handle icon) override;
  std::int32_t DrawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) override;
  std::int32_t GetIconInfo(Handle icon, ICONINFO* info) override;
  std::int32_t GetObjectA(Handle object, std::int32_t size, BITMAP* record) override;
  Handle CreateCompatibleDC(Handle dc) override;
  Handle CreateDIBSection(Handle dc, const BITMAPINFO* info, std::uint32_t usage, void** bits,
                          Handle section, std::uint32_t offset) override;
  Handle SelectObject(Handle dc, Handle object) override;
  std::int32_t GetBitmapBits(Handle bitmap, std::int32_t count, void* bits) override;
  std::int32_t DeleteObject(Handle object) override;
  std::int32_t DeleteDC(Handle dc) override;
};

// The path as the ANSI code page holds it, or nothing when that code page
// cannot hold every character of it.
bool PathFitsAnsiCodePage(const std::u16string& path, std::string* ansi);

}  // namespace nemivar
