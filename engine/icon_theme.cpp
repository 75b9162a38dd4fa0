// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/icon_theme.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "resource/group_export.h"
#include "resource/png_image.h"
#include "resource/rgba_image.h"
#include "platform/text.h"

namespace nemivar::engine {

namespace {

// Plans which sides an icon theme gets, makes the PNG of each, and builds the folder, file and
// icon names. PlanTheme works from the image headers alone; ThemePng decodes later and takes only
// the side and the source from the plan. ThemeIconName repairs a name with the same character test
// by which ThemeNameProblem refuses one, so a repaired name passes that check.
bool IsUnsafe(char16_t c) {
  return c < 0x20 || c == 0x7F || c == u' ' || std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos;
}

// Each pixel of the result takes the source pixel under its centre:
// x -> (2x + 1) * source / (2 * side), so 32 -> 48 repeats every other
// source pixel twice.
resource::RgbaImage Enlarge(const resource::RgbaImage& image, int side) {
  resource::RgbaImage out;
  out.width = out.height = side;
  out.rgba.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
  const auto source_of = [side](int d, int source) {
    // From 32 to 48, results 0, 1, 2, 3 take sources 0, 1, 1, 2. The last, 47, gives 95 * 32 / 96
    // = 31, so the index stays below source. The long long keeps the product from overflowing.
    return static_cast<int>((2LL * d + 1) * source / (2LL * side));
  };
  for (int y = 0; y < side; ++y) {
    const int sy = source_of(y, image.height);
    for (int x = 0; x < side; ++x) {
      const int sx = source_of(x, image.width);
      const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                                static_cast<std::size_t>(sx)) * 4;
      const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                              static_cast<std::size_t>(x)) * 4;
      std::copy_n(image.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  out.rgba.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  return out;
}

}  // namespace

std::vector<ThemeSize> PlanTheme(const resource::IconGroup& group) {
  const resource::ImageShapes shapes = resource::ShapesOfStoredImages(group);
  const std::optional<std::size_t> largest = resource::LargestImage(shapes);
  if (!largest) return {};
  // The set sorts the sides and merges doubles, so a stored 48 and the launcher's 48 make one
  // file.
  std::set<int> sides;
  for (const auto& shape : shapes)
    if (shape && shape->width == shape->height) sides.insert(shape->width);
  for (int side : kLauncherSides) sides.insert(side);
  std::vector<ThemeSize> plan;
  for (int side : sides) {
    // A group with only a 48 x 48 image gets 16, 24 and 32 scaled down, 48 stored, and 64, 128 and
    // 256 enlarged.
    if (const auto choice = resource::ChooseImageOfSize(shapes, side)) {
      plan.push_back({side, choice->exact ? ThemeSize::Source::Stored : ThemeSize::Source::ScaledDown, choice->index});
    } else {
      plan.push_back({side, ThemeSize::Source::Enlarged, *largest});
    }
  }
  return plan;
}

resource::Result<resource::IconPngFile> ThemePng(const resource::IconGroup& group, const ThemeSize& size) {
  if (size.source != ThemeSize::Source::Enlarged)
    return resource::IconImageAsPngFile(group, resource::PngRequest{resource::PngRequest::Kind::Side, size.side, 0});
  auto image = resource::IconImage(group, resource::PngRequest{resource::PngRequest::Kind::Largest, 0, 0});
  if (!image) return image.error();
  auto [plan, pixels] = std::move(image).value();
  auto bytes = resource::EncodePng(Enlarge(pixels, size.side));
  if (!bytes) return bytes.error();
  // The plan still describes the source image, so its size is set to that of the file made.
  plan.width = plan.height = size.side;
  plan.scaled = true;
  return resource::IconPngFile{plan, std::move(bytes).value()};
}

std::u16string ThemeFolderName(int side, char16_t separator) {
  std::u16string folder = DecimalText(side) + u"x" + DecimalText(side);
  folder += separator;
  return folder + u"apps";
}

std::u16string ThemeFileName(int side, std::u16string_view name, char16_t separator) {
  std::u16string path = ThemeFolderName(side, separator);
  path += separator;
  path += name;
  return path + u".png";
}

std::u16string ThemeIconName(std::u16string_view file_name) {
  const auto dot = file_name.find_last_of(u'.');
  // A dot at the very start is no extension: ".ico" keeps its text and becomes "_ico" below, while
  // "a.tar.gz" becomes "a.tar".
  std::u16string name(dot == std::u16string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot));
  for (char16_t& c : name)
    if (IsUnsafe(c)) c = u'_';
  if (!name.empty() && name.front() == u'.') name.front() = u'_';
  return name.empty() ? u"icon" : name;
}

std::optional<std::u16string> ThemeNameProblem(std::u16string_view name) {
  if (name.empty()) return u"an icon name cannot be empty";
  // front() needs at least one character, so the test for an empty name must come first.
  if (name.front() == u'.') return u"an icon name cannot start with \".\"";
  if (std::any_of(name.begin(), name.end(), IsUnsafe))
    return u"an icon name has no spaces, control characters or / \\ : * ? \" < > |";
  return std::nullopt;
}

}  // namespace nemivar::engine
