// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// --best DIR: the one icon of a folder that a launcher would show (a game's
// folder holds its program beside setup programs, uninstallers, crash
// reporters and icon files). The candidates are the .ico files, the
// shortcuts (.lnk) and the executables (.exe) below DIR, each with the one
// icon the shell shows of it (an executable's first icon). They are ranked
// by, in turn:
//   1. setup programs, uninstallers, crash reporters and the like last (by
//      the file's name, and an executable's version information);
//   2. the largest image of the icon's group, its longer side, then its area;
//   3. that image's colour depth;
//   4. a shortcut's icon before an icon file's before an executable's;
//   5. the name closest to the folder's;
// and then by the order in which the walk finds them (names in order).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli.h"

namespace nemivar::cli {

struct Candidate {
  enum class Kind { Executable, IconFile, Shortcut };
  std::u16string file;
  std::int32_t icon = 1;  // from 1
  Kind kind = Kind::Executable;
  // The largest image of the icon's group, then the deepest of that size.
  int width = 0, height = 0, bits = 0;
  bool ranked_last = false;
  int name_closeness = 0;  // 0 to 1000: 1000 for the folder's own name
};

// Whether a program is one that nobody launches to play or work with (a
// setup program, an uninstaller, a crash reporter, an updater, a
// redistributable): by the file's name without its extension and by the
// texts of its version information (FileDescription, InternalName and
// OriginalFilename without its extension), where there are any. Case,
// spaces and punctuation do not count.
bool RankedLast(std::u16string_view file_stem, std::span<const std::u16string> version_texts = {});

// How close two names are: 1000 less the edit distance of the folded names
// (letters in lower case, no spaces or punctuation) per thousand of the
// longer one; 0 when either is empty. ("MyGame", "my game") gives 1000.
int NameCloseness(std::u16string_view a, std::u16string_view b);

// Whether `a` ranks before `b` (rules 1 to 5 above).
bool RanksBefore(const Candidate& a, const Candidate& b);

// Every candidate below `folder`, best first; those that cannot be read or
// have no icon are left out.
std::vector<Candidate> FindCandidates(const std::u16string& folder, Platform& platform);

}  // namespace nemivar::cli
