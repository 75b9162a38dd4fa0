// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// ExtractIconA over a file's bytes in memory, as the portable calls answer
// it: a count (0 when there are none) and an icon or none. The reasons stay
// in resource/icon_extract.h; the call has no way to give them.

#include <cstdint>
#include <optional>
#include <span>

#include "resource/decoded_icon.h"
#include "resource/icon_extract.h"

namespace nemivar::portable {

using resource::DecodedIcon;

inline std::int32_t CountIcons(std::span<const std::byte> file) {
  const auto count = resource::CountIcons(file);
  return count ? *count : 0;
}

inline std::optional<DecodedIcon> ExtractIcon(std::span<const std::byte> file, std::int32_t index) {
  auto icon = resource::DecodeIcon(file, index);
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace nemivar::portable
