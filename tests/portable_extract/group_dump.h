// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A text dump of every icon and cursor group of a file: each group's icon or
// cursor file and each image's RGBA pixels as a hash, or the reason there is
// none. The Windows build writes it under Wine and the native test compares
// it with its own, line for line.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"
#include "resource/png_image.h"

namespace nemivar::test {

// FNV-1a, 64 bits.
inline std::uint64_t Hash(std::span<const std::byte> bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::byte b : bytes) h = (h ^ std::to_integer<std::uint64_t>(b)) * 0x100000001b3u;
  return h;
}

inline void DumpGroups(const resource::ResourceFile& file, std::ostream& out) {
  using namespace resource;
  for (const GroupKind kind : {GroupKind::Icon, GroupKind::Cursor}) {
    const char* noun = kind == GroupKind::Icon ? "icon" : "cursor";
    const auto count = file.GroupCount(kind);
    out << noun << " groups " << (count ? *count : 0u) << '\n';
    for (std::uint32_t i = 0; count && i < *count; ++i) {
      const auto group = ReadIconGroup(file, kind, i);
      if (!group) {
        out << noun << ' ' << i << ": " << group.error().reason << '\n';
        continue;
      }
      auto bytes = kind == GroupKind::Icon ? Result<std::vector<std::byte>>(IconFileOfGroup(*group))
                                           : CursorFileOfGroup(*group);
      out << noun << ' ' << i << ": " << group->images.size() << " images, file "
          << (bytes ? std::to_string(Hash(*bytes)) : bytes.error().reason) << '\n';
      for (std::size_t k = 0; k < group->images.size(); ++k) {
        const auto image = DecodeStoredImage(*group, k);
        out << "  image " << k << ": ";
        if (image) {
          out << image->width << 'x' << image->height << ' '
              << Hash(std::as_bytes(std::span<const std::uint8_t>(image->rgba)));
          // Its PNG file, read back: the same pixels on both platforms.
          const auto png = EncodePng(*image);
          const auto back = png ? DecodePng(*png) : Result<PngPixels>(png.error());
          out << ", png " << (back ? std::to_string(Hash(std::as_bytes(std::span(back->pixels)))) : back.error().reason)
              << '\n';
        } else {
          out << image.error().reason << '\n';
        }
      }
    }
  }
}

}  // namespace nemivar::test
