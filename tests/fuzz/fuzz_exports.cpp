// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes as a file opened by the engine, and every
// export the batch program makes of its first groups: the group as an icon
// file, as a cursor file, PNG files of the largest image, of a side, of
// each stored image, and the 16-colour save. What is made must read back:
// an icon or cursor file made of a group holds that group's images, a PNG
// file decodes to the pixels it was encoded from (the exports' own, and the
// encoder's at a scaled size and either effort), and the PNG with pixels is
// the PNG without them.

#include <cstdio>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "engine/engine_file.h"
#include "resource/byte_source.h"
#include "resource/group_export.h"
#include "resource/group_file.h"
#include "resource/icon_group.h"
#include "resource/icon_png.h"
#include "resource/png_image.h"
#include "resource/resource_file.h"

namespace {

using namespace nemivar;
using resource::GroupKind;
using resource::PngRequest;

constexpr std::size_t kMostGroups = 3;
constexpr std::size_t kMostImages = 4;

// A check that must hold: the line of the one that fails is said first.
void Require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: a check failed\n", __FILE__, line);
  std::abort();
}

// The PNG file decodes to exactly these pixels (RGBA bytes in, BGRA words
// out of the decoder).
void RequireDecodesTo(const std::vector<std::byte>& png, const resource::RgbaImage& image) {
  const auto decoded = resource::DecodePng(png);
  Require(decoded.ok());
  Require(decoded->width == image.width && decoded->height == image.height);
  Require(decoded->pixels.size() * 4 == image.rgba.size());
  for (std::size_t i = 0; i < decoded->pixels.size(); ++i) {
    const std::uint32_t p = decoded->pixels[i];
    const std::uint8_t* q = image.rgba.data() + 4 * i;
    Require((p >> 16 & 0xFF) == q[0] && (p >> 8 & 0xFF) == q[1] && (p & 0xFF) == q[2] && (p >> 24) == q[3]);
  }
}

// The group written as a file and read back: the same images, in order.
void RequireReadsBack(const std::vector<std::byte>& file_bytes, GroupKind kind, const resource::IconGroup& group) {
  const resource::ResourceFile file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(file_bytes));
  const auto count = file.GroupCount(kind);
  Require(count.ok() && *count == 1);
  const auto again = resource::ReadIconGroup(file, kind, 0);
  Require(again.ok() && again->images.size() == group.images.size());
  for (std::size_t k = 0; k < group.images.size(); ++k) Require(again->images[k].bytes == group.images[k].bytes);
}

// Every PNG request, through the file (the batch program's way) and through
// the pure export with pixels (the window's), which must agree.
void ExportPngs(engine::EngineFile& file, GroupKind kind, std::size_t index, const resource::IconGroup& group,
                int side) {
  std::vector<PngRequest> requests = {{PngRequest::Kind::Largest, 0, 0},
                                      {PngRequest::Kind::Side, side, 0},
                                      {PngRequest::Kind::Fit, side, 0}};
  for (std::size_t k = 0; k < group.images.size() && k < kMostImages; ++k)
    requests.push_back({PngRequest::Kind::Image, 0, k});
  for (const PngRequest& request : requests) {
    const auto plan = resource::PlanPng(group, request);
    const auto with_pixels = resource::IconImageAsPng(group, request);
    resource::IconPngFile made;
    try {
      made = file.Png(kind, index, request);
    } catch (const engine::EngineError& error) {
      Require(!with_pixels.ok() && !error.description().empty());
      continue;
    }
    Require(with_pixels.ok() && plan.ok());
    Require(made.plan == with_pixels->plan && made.bytes == with_pixels->bytes);
    Require(made.plan.image < group.images.size());
    // Without a fall-back the plan holds.
    if (made.plan.image == plan->image) Require(made.plan == *plan);
    if (request.kind == PngRequest::Kind::Side) Require(made.plan.width == side && made.plan.height == side);
    if (request.kind == PngRequest::Kind::Fit)
      Require(made.plan.width >= 1 && made.plan.width <= side && made.plan.height >= 1 && made.plan.height <= side);
    RequireDecodesTo(made.bytes, with_pixels->image);
  }
}

// A stored PNG is checked before it is handed on as stored: the check takes
// exactly what the decoder decodes, and refuses the rest with its reason.
void CheckAgreesWithDecoding(const resource::IconGroup& group) {
  for (const resource::StoredImage& image : group.images) {
    if (!resource::HasPngSignature(image.bytes)) continue;
    const auto checked = resource::CheckPng(image.bytes);
    const auto decoded = resource::DecodePng(image.bytes);
    Require(checked.ok() == decoded.ok());
    if (!decoded.ok()) Require(checked.error().reason == decoded.error().reason);
  }
}

// The encoder on its own: the largest image scaled to a size the input
// chooses, encoded whole and by rows at either effort, decodes to its pixels.
void EncodeScaled(const resource::IconGroup& group, int width, int height) {
  const auto largest = resource::IconImage(group, {PngRequest::Kind::Largest, 0, 0});
  if (!largest.ok()) return;
  const resource::RgbaImage& image = largest->second;
  const resource::RgbaImage scaled = resource::ScaleDown(image, std::min(width, image.width), std::min(height, image.height));
  for (const resource::PngEffort effort : {resource::PngEffort::Smallest, resource::PngEffort::Fastest}) {
    const auto whole = resource::EncodePng(scaled, effort);
    Require(whole.ok());
    RequireDecodesTo(*whole, scaled);
    const auto rows = resource::EncodePng(
        scaled.width, scaled.height,
        [&](int y, std::span<std::uint8_t> row) {
          const std::size_t stride = static_cast<std::size_t>(scaled.width) * 4;
          Require(row.size() == stride);
          std::copy_n(scaled.rgba.data() + static_cast<std::size_t>(y) * stride, stride, row.data());
        },
        effort);
    Require(rows.ok() && *rows == *whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* begin = reinterpret_cast<const std::byte*>(data);
  // Sides from the input's last bytes: any from 1 to 64, and no more work
  // per input than that.
  const int side = size > 0 ? 1 + data[size - 1] % 64 : 16;
  const int width = size > 1 ? 1 + data[size - 2] % 64 : 7;
  engine::EngineFile file = engine::EngineFile::OpenBytes(std::vector<std::byte>(begin, begin + size));
  for (const GroupKind kind : {GroupKind::Icon, GroupKind::Cursor}) {
    const std::size_t count = file.Count(kind);
    for (std::size_t index = 0; index < count && index < kMostGroups; ++index) {
      std::shared_ptr<const resource::IconGroup> group;
      try {
        group = file.Group(kind, index);
      } catch (const engine::EngineError& error) {
        Require(!error.description().empty());
        continue;
      }
      Require(group != nullptr && group->kind == kind);
      // The group's own file, as stored, and a cursor file of it.
      try {
        const std::vector<std::byte> stored = file.GroupFile(kind, index);
        if (kind == GroupKind::Icon) Require(stored == resource::IconFileOfGroup(*group));
      } catch (const engine::EngineError& error) {
        Require(kind == GroupKind::Cursor && !error.description().empty());
      }
      if (group->reserved == 0 && group->type == 1 && !group->images.empty())
        RequireReadsBack(resource::IconFileOfGroup(*group), GroupKind::Icon, *group);
      const auto cursor = resource::CursorFileOfGroup(*group);
      if (cursor.ok() && kind == GroupKind::Cursor && !group->images.empty()) {
        const resource::ResourceFile again = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(*cursor));
        Require(again.kind() == resource::FileKind::CursorFile);
      }
      ExportPngs(file, kind, index, *group, side);
      CheckAgreesWithDecoding(*group);
      if (index == 0) EncodeScaled(*group, width, side);
      if (kind == GroupKind::Icon) {
        try {
          Require(file.Ico16(index).size() == 766);
        } catch (const engine::EngineError& error) {
          Require(!error.description().empty());
        }
      }
    }
  }
  return 0;
}
