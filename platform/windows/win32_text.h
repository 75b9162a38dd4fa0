// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Text and handles at the Win32 boundary, in one place for all Win32 code:
// char16_t and wchar_t are both UTF-16 code units on Windows, and the core's
// 32-bit handles are the system's handles as numbers.

#include <cstdint>
#include <string>

#include "platform/windows_calls.h"

namespace nemivar::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline wchar_t* Wide(std::u16string& text) { return reinterpret_cast<wchar_t*>(text.data()); }

inline std::u16string FromWide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// A system handle (HICON, HDC, ...) as the core's handle, and back.
inline Handle HandleOf(const void* handle) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}
template <class SystemHandle>
SystemHandle SystemHandleOf(Handle handle) {
  return reinterpret_cast<SystemHandle>(static_cast<std::uintptr_t>(handle));
}

}  // namespace nemivar::win32
