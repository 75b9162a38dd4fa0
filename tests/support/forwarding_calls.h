// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A WindowsCalls that hands every call on to another one; test fakes derive
// from it and override only the calls they watch or change.

#include "platform/windows_calls.h"

namespace nemivar::test {

// Passes the arguments of each call unchanged to the wrapped object and returns its answer,
// keeping no state but the reference. Handles therefore belong to the inner object: a fake that
// returns a handle of its own must also override the calls that later receive it, or the inner
// object gets a handle it never gave out.
class ForwardingCalls : public WindowsCalls {
 public:
  explicit ForwardingCalls(WindowsCalls& inner) : inner_(inner) {}

  Handle ExtractIconA(Handle instance, const std::u16string& path, std::int32_t index) override {
    return inner_.ExtractIconA(instance, path, index);
  }
  std::int32_t DestroyIcon(Handle icon) override { return inner_.DestroyIcon(icon); }
  std::int32_t DrawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) override {
    return inner_.DrawIcon(dc, x, y, icon);
  }
  std::int32_t GetIconInfo(Handle icon, ICONINFO* info) override { return inner_.GetIconInfo(icon, info); }
  std::int32_t GetObjectA(Handle object, std::int32_t size, BITMAP* record) override {
    return inner_.GetObjectA(object, size, record);
  }
  Handle CreateCompatibleDC(Handle dc) override { return inner_.CreateCompatibleDC(dc); }
  // The inner object writes through the caller's own bits pointer, so an override that needs the
  // address reads it after this call returns.
  Handle CreateDIBSection(Handle dc, const BITMAPINFO* info, std::uint32_t usage, void** bits,
                          Handle section, std::uint32_t offset) override {
    return inner_.CreateDIBSection(dc, info, usage, bits, section, offset);
  }
  Handle SelectObject(Handle dc, Handle object) override { return inner_.SelectObject(dc, object); }
  std::int32_t GetBitmapBits(Handle bitmap, std::int32_t count, void* bits) override {
    return inner_.GetBitmapBits(bitmap, count, bits);
  }
  std::int32_t DeleteObject(Handle object) override { return inner_.DeleteObject(object); }
  std::int32_t DeleteDC(Handle dc) override { return inner_.DeleteDC(dc); }

 private:
  // Not owned: the wrapped object must outlive this one.
  WindowsCalls& inner_;
};

}  // namespace nemivar::test
