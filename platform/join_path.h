// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A folder and a name joined into one path.

#include <string>
#include <string_view>

namespace nemivar {

// The folder, the first of `separators` unless the folder already ends in one
// of them, then the name: ("/tmp", "a.exe", "/") gives "/tmp/a.exe", ("/",
// "a.exe", "/") gives "/a.exe", ("c:\", "*", "\\/") gives "c:\*". An empty
// folder gives the separator and the name.
inline std::u16string JoinPath(std::u16string_view folder, std::u16string_view name,
                               std::u16string_view separators) {
  std::u16string path(folder);
  if (path.empty() || separators.find(path.back()) == std::u16string_view::npos) path += separators.front();
  path += name;
  return path;
}

}  // namespace nemivar
