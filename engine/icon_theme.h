// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// One icon group as the freedesktop icon theme (hicolor) wants it, for the
// batch program's --format hicolor and the library alike:
//
//   <N>x<N>/apps/<NAME>.png
//
// for each square side that the group stores (its deepest image of that
// side; a stored PNG image kept as stored where resource/icon_png.h keeps
// it), then each launcher side the group lacks (16 24 32 48 64 128 256):
// scaled down from the next larger image, or, where no image is as large,
// enlarged from the largest image by repeating its pixels (each pixel of the
// larger image takes the colour of the source pixel under its centre). The
// theme's index.theme is not written: the system's hicolor theme has one.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource/icon_group.h"
#include "resource/icon_png.h"
#include "resource/result.h"

namespace nemivar::engine {

inline constexpr std::array<int, 7> kLauncherSides = {16, 24, 32, 48, 64, 128, 256};

// One file of the theme: its side and where its pixels come from.
struct ThemeSize {
  enum class Source {
    Stored,      // an image of exactly this side
    ScaledDown,  // the next larger image, scaled down
    Enlarged,    // the largest image, enlarged
  };
  int side = 0;
  Source source = Source::Stored;
  std::size_t image = 0;  // the stored image (from 0) planned
  bool operator==(const ThemeSize&) const = default;
};

// The files of a group, smallest side first; none when no image's header
// can be read. No decoding.
std::vector<ThemeSize> PlanTheme(const resource::IconGroup& group);

// The PNG file of one size; the plan's image is the one taken (a damaged
// image gives way to the best of the others, as in resource/icon_png.h).
resource::Result<resource::IconPngFile> ThemePng(const resource::IconGroup& group, const ThemeSize& size);

// "48x48" + separator + "apps", and that folder, a separator and NAME.png.
std::u16string ThemeFolderName(int side, char16_t separator);
std::u16string ThemeFileName(int side, std::u16string_view name, char16_t separator);

// NAME for a file: its name without the last extension, each character
// that a file name or an Icon= key cannot carry well (controls, spaces,
// / \ : * ? " < > |, a leading '.') as '_'; "icon" for an empty name.
// MyGame.exe -> MyGame, "My Game.exe" -> My_Game.
std::u16string ThemeIconName(std::u16string_view file_name);
// Why a NAME given by the user is none (it holds such a character, or is
// empty), or nothing for a good one.
std::optional<std::u16string> ThemeNameProblem(std::u16string_view name);

}  // namespace nemivar::engine
