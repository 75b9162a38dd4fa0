// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Owners of icon handles taken with ExtractIconA: each handle is destroyed
// with DestroyIcon exactly once, by its owner, also when a failure unwinds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows_calls.h"

namespace nemivar {

// Icon numbers are 16-bit (the window's scroll bar, the output names), so no
// icon past this one is ever taken from a file.
inline constexpr std::int32_t kLastIconNumber = 32767;

// One icon handle (0 for none).
class OwnedIcon {
 public:
  OwnedIcon(WindowsCalls& calls, Handle icon) : calls_(&calls), icon_(icon) {}
  ~OwnedIcon() { Reset(); }
  OwnedIcon(OwnedIcon&& other) noexcept : calls_(other.calls_), icon_(other.icon_) { other.icon_ = 0; }
  OwnedIcon& operator=(OwnedIcon&& other) noexcept;
  OwnedIcon(const OwnedIcon&) = delete;
  OwnedIcon& operator=(const OwnedIcon&) = delete;

  Handle get() const { return icon_; }
  void Reset();

 private:
  WindowsCalls* calls_;
  Handle icon_;
};

// The icons of one file, in file order; a handle of 0 stands where the call
// gave none.
class ExtractedIcons {
 public:
  explicit ExtractedIcons(WindowsCalls& calls) : calls_(calls) {}
  ~ExtractedIcons() { Clear(); }
  ExtractedIcons(const ExtractedIcons&) = delete;
  ExtractedIcons& operator=(const ExtractedIcons&) = delete;

  // Destroys the icons held, then takes icons 0 .. count - 1 of the file at
  // `path` (count at most kLastIconNumber).
  void Take(Handle instance, const std::u16string& path, std::int32_t count);
  // Destroys every icon held, first to last.
  void Clear();

  bool empty() const { return handles_.empty(); }
  std::size_t size() const { return handles_.size(); }
  Handle operator[](std::size_t index) const { return handles_[index]; }
  const std::vector<Handle>& handles() const { return handles_; }

 private:
  WindowsCalls& calls_;
  std::vector<Handle> handles_;
};

}  // namespace nemivar
