// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows/win32_calls.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

namespace nemivar {

namespace {
// Passes icon and drawing calls on to the Windows functions of the same names, turning integer
// handles into Windows pointers and back through To and From. The program has its own ICONINFO,
// BITMAP and BITMAPINFO, so these are copied into the system's types before a call, and results
// are copied back where there are any. ExtractIconA alone chooses between two functions, by asking
// PathFitsAnsiCodePage. Failures are not turned into exceptions: the return value of Windows goes
// to the caller.
static_assert(sizeof(void*) == 4, "the Windows build is 32-bit: handles are 32-bit values");

// Goes through uintptr_t so that the integer has a pointer's width before the cast; a handle of 0
// becomes a null pointer.
template <typename T>
T To(Handle h) {
  return reinterpret_cast<T>(static_cast<std::uintptr_t>(h));
}
Handle From(const void* h) { return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(h)); }
}  // namespace

// Converts twice: first without a buffer, to learn the size and whether a character is lost, then
// into `ansi`. On false `ansi` holds nothing to rely on.
bool PathFitsAnsiCodePage(const std::u16string& path, std::string* ansi) {
  const auto* wide = reinterpret_cast<const wchar_t*>(path.c_str());
  const int length = static_cast<int>(path.size());
  // Handled apart because WideCharToMultiByte treats a length of 0 as an error.
  if (length == 0) {
    ansi->clear();
    return true;
  }
  BOOL lossy = FALSE;
  // Without best-fit mapping a character that has only a lookalike counts as lost, rather than
  // quietly naming another file.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                       nullptr, &lossy);
  if (size <= 0 || lossy) return false;
  ansi->assign(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, ansi->data(), size, nullptr,
                      &lossy);
  return !lossy;
}

Handle Win32Calls::ExtractIconA(Handle instance, const std::u16string& path, std::int32_t index) {
  // The path goes in the ANSI code page. A name that code page cannot hold
  // (a Chinese name on a Japanese system) would turn into '?' and name no
  // file; such a path goes through the wide variant instead.
  std::string ansi;
  // An index of -1 becomes 0xFFFFFFFF, for which Windows returns the number of icons instead of a
  // handle.
  const auto nindex = static_cast<UINT>(index);
  if (PathFitsAnsiCodePage(path, &ansi))
    return From(::ExtractIconA(To<HINSTANCE>(instance), ansi.c_str(), nindex));
  return From(::ExtractIconW(To<HINSTANCE>(instance), reinterpret_cast<const wchar_t*>(path.c_str()),
                             nindex));
}

std::int32_t Win32Calls::DestroyIcon(Handle icon) { return ::DestroyIcon(To<HICON>(icon)); }

std::int32_t Win32Calls::DrawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) {
  return ::DrawIcon(To<HDC>(dc), x, y, To<HICON>(icon));
}

std::int32_t Win32Calls::GetIconInfo(Handle icon, ICONINFO* info) {
  ::ICONINFO real{};
  // The fields are copied in as well as out, so a failed call gives the caller its own values
  // back. On success the two bitmaps are new, and the caller must delete them.
  if (info) {
    real.fIcon = info->fIcon;
    real.xHotspot = info->xHotspot;
    real.yHotspot = info->yHotspot;
    real.hbmMask = To<HBITMAP>(info->hbmMask);
    real.hbmColor = To<HBITMAP>(info->hbmColor);
  }
  const BOOL ok = ::GetIconInfo(To<HICON>(icon), info ? &real : nullptr);
  if (info) {
    info->fIcon = real.fIcon;
    info->xHotspot = real.xHotspot;
    info->yHotspot = real.yHotspot;
    info->hbmMask = From(real.hbmMask);
    info->hbmColor = From(real.hbmColor);
  }
  return ok;
}

std::int32_t Win32Calls::GetObjectA(Handle object, std::int32_t size, BITMAP* record) {
  static_assert(sizeof(::BITMAP) == sizeof(BITMAP) && sizeof(BITMAP) == 24);
  // With no record Windows only reports the size needed.
  if (record == nullptr) return ::GetObjectA(To<HGDIOBJ>(object), 0, nullptr);
  ::BITMAP real{record->bmType, record->bmWidth, record->bmHeight, record->bmWidthBytes,
                record->bmPlanes, record->bmBitsPixel, record->bmBits};
  // `real` has room for 24 bytes, so `size` must not be larger.
  const int filled = ::GetObjectA(To<HGDIOBJ>(object), size, &real);
  *record = {real.bmType, real.bmWidth, real.bmHeight, real.bmWidthBytes, real.bmPlanes,
             real.bmBitsPixel, real.bmBits};
  return filled;
}

Handle Win32Calls::CreateCompatibleDC(Handle dc) { return From(::CreateCompatibleDC(To<HDC>(dc))); }

Handle Win32Calls::CreateDIBSection(Handle dc, const BITMAPINFO* info, std::uint32_t usage, void** bits,
                                    Handle section, std::uint32_t offset) {
  static_assert(sizeof(::BITMAPINFOHEADER) == sizeof(BITMAPINFOHEADER));
  static_assert(sizeof(::RGBQUAD) == sizeof(RGBQUAD));
  // The same bytes: a header followed by the colour table.
  struct {
    ::BITMAPINFOHEADER header;
    ::RGBQUAD colours[256];
  } real{};
  // Copies 40 + 256 * 4 = 1064 bytes whatever the colour count, so `info` must point to a header
  // with a full table of 256 entries.
  if (info) std::memcpy(&real, info, sizeof real);
  return From(::CreateDIBSection(To<HDC>(dc), info ? reinterpret_cast<::BITMAPINFO*>(&real) : nullptr,
                                 usage, bits, To<HANDLE>(section), offset));
}

// Returns the object selected before, which the caller needs to put back before deleting its own.
Handle Win32Calls::SelectObject(Handle dc, Handle object) {
  return From(::SelectObject(To<HDC>(dc), To<HGDIOBJ>(object)));
}

std::int32_t Win32Calls::GetBitmapBits(Handle bitmap, std::int32_t count, void* bits) {
  return ::GetBitmapBits(To<HBITMAP>(bitmap), count, bits);
}

std::int32_t Win32Calls::DeleteObject(Handle object) { return ::DeleteObject(To<HGDIOBJ>(object)); }

std::int32_t Win32Calls::DeleteDC(Handle dc) { return ::DeleteDC(To<HDC>(dc)); }

}  // namespace nemivar
