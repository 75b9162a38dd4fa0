// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/icon_handles.h"

#include <algorithm>

namespace nemivar {

// Releases icon handles so that none is destroyed twice: a moved-from or reset owner holds 0, and
// a cleared list is empty.
OwnedIcon& OwnedIcon::operator=(OwnedIcon&& other) noexcept {
  if (this != &other) {
    Reset();
    calls_ = other.calls_;
    icon_ = other.icon_;
    other.icon_ = 0;
  }
  return *this;
}

void OwnedIcon::Reset() {
  if (icon_ != 0) calls_->DestroyIcon(icon_);
  icon_ = 0;
}

void ExtractedIcons::Take(Handle instance, const std::u16string& path, std::int32_t count) {
  Clear();
  count = std::min(count, kLastIconNumber);
  // The floor of 0 keeps a negative count from becoming a huge size. With the room reserved,
  // push_back cannot throw and lose a handle just taken.
  handles_.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) handles_.push_back(calls_.ExtractIconA(instance, path, i));
}

void ExtractedIcons::Clear() {
  for (const Handle icon : handles_)
    if (icon != 0) calls_.DestroyIcon(icon);
  handles_.clear();
}

}  // namespace nemivar
