// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes as the file a file manager hands to the
// thumbnailer (files are thumbnailed as soon as a folder is shown). The
// first icon group, the image chosen for a size, its decoding (DIB or PNG)
// and its scaling must end cleanly, and a thumbnail must fit its size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "app/thumbnailer/thumbnail.h"
#include "resource/icon_group.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nemivar;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  const resource::ResourceFile file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(bytes));
  const auto group = resource::ReadIconGroup(file, resource::GroupKind::Icon, 0);
  if (!group) return 0;
  for (const int side : {1, 16, 48, 256}) {
    const auto planned = resource::IconImage(*group, thumbnailer::ThumbnailRequest(side));
    if (!planned) continue;
    const resource::RgbaImage* image = &planned->second;
    if (image->width < 1 || image->height < 1 || image->width > side || image->height > side ||
        image->rgba.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4) {
      std::abort();
    }
  }
  return 0;
}
