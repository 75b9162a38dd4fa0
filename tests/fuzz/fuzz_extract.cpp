// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes as a file handed to ExtractIconA. Counting and
// extracting must end cleanly, and every icon must have its fixed shape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/portable/icon_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
  const std::int32_t count = nemivar::portable::CountIcons(file);
  if (count < 0) std::abort();
  const std::int32_t last = count < 8 ? count : 8;
  for (std::int32_t i = 0; i <= last; ++i) {
    const auto icon = nemivar::portable::ExtractIcon(file, i);
    if (!icon) continue;
    if (i == count) std::abort();  // past the last group there is no icon
    const std::size_t mask = icon->monochrome ? 32u * 64u : 32u * 32u;
    const std::size_t colour = icon->monochrome ? 0u : 32u * 32u;
    if (icon->mask.size() != mask || icon->colour.size() != colour) std::abort();
  }
  return 0;
}
