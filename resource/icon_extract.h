// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// ExtractIconA over an open resource file: the number of icons, and icon n
// (the n-th icon group, the image chosen for 32 x 32, decoded to the icon
// the platform holds). Every failure says why.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "resource/decoded_icon.h"
#include "resource/resource_file.h"

namespace nemivar::resource {

// The number of icons ExtractIconA(..., -1) reports for the file, or why it
// reports 0 ("not a PE, NE, icon or cursor file", "pe: no icon groups", ...).
Result<std::int32_t> CountIcons(const ResourceFile& file);

// Icon `index` (0-based) of the file, or why ExtractIconA gives none
// ("icon group 3: icon image 7 is missing").
Result<DecodedIcon> DecodeIcon(const ResourceFile& file, std::int32_t index);

// DecodeIcon in two steps, for a thread other than the one that reads the
// file: the stored image that icon `index` is decoded from, read from the
// file, and then its decoding; the failures are DecodeIcon's.
struct StoredIcon {
  std::vector<std::byte> image;
  std::string context;  // what a failure to decode it is said under ("icon group 3: icon image 7")
};
Result<StoredIcon> ReadStoredIcon(const ResourceFile& file, std::int32_t index);
Result<DecodedIcon> DecodeStoredIcon(const StoredIcon& stored);

// The same over a file's bytes in memory.
Result<std::int32_t> CountIcons(std::span<const std::byte> file);
Result<DecodedIcon> DecodeIcon(std::span<const std::byte> file, std::int32_t index);

}  // namespace nemivar::resource
