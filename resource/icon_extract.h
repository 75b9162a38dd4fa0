// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// ExtractIconA over an open resource file: the number of icons, and icon n
// (the n-th icon group, the image chosen for 32 x 32, decoded to the icon
// the platform holds). Every failure says why.

#include <cstdint>
#include <span>

#include "resource/decoded_icon.h"
#include "resource/resource_file.h"

namespace nemivar::resource {

// The number of icons ExtractIconA(..., -1) reports for the file, or why it
// reports 0 ("not a PE, NE, icon or cursor file", "pe: no icon groups", ...).
Result<std::int32_t> CountIcons(const ResourceFile& file);

// Icon `index` (0-based) of the file, or why ExtractIconA gives none
// ("icon group 3: icon image 7 is missing").
Result<DecodedIcon> DecodeIcon(const ResourceFile& file, std::int32_t index);

// The same over a file's bytes in memory.
Result<std::int32_t> CountIcons(std::span<const std::byte> file);
Result<DecodedIcon> DecodeIcon(std::span<const std::byte> file, std::int32_t index);

}  // namespace nemivar::resource
