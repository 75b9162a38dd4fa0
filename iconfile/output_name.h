// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The name of the icon file for one icon: the first six characters of the
// source file's name (in front of any comma), the icon number, ".ico".
// notepad.exe, 10 -> notepa10.ico; calc.exe, 1 -> calc.e1.ico.
//
// The exports of an icon's stored group are named after its 16-colour file,
// with its ".ico" replaced. A 16-colour file's name always has a digit in
// front of ".ico", and these never do, so an export can never take the
// name of a 16-colour file:
//   notepa1.ico          the 16-colour save
//   notepa1.group.ico    the icon's group as the file stores it
//   notepa1.256.png      one image (256 x 256) as a PNG
//   notepa1.48x32.png    the same for an image that is not square
//   notepa1.32.8bpp.png  one image of several of a size, by its depth
//   user321.cur          cursor group 1 as a cursor file
//   user321.cur.32.png   an image of that cursor group as a PNG
// The icon's context menu (window/main_window.cpp) and the batch program
// name their group and PNG files so.

#include <cstdint>
#include <string>

namespace nemivar {

// The part of the text in front of its first comma (all of it without one).
std::u16string CutAtComma(std::u16string text);

// Characters are counted as the user sees them: a surrogate pair is one
// character and is never split.
std::u16string MakeOutputFileName(const std::u16string& source_file_name, std::int16_t icon_number);

// The names of the exports of icon n, from the name its 16-colour file has.
// None can be the name of a 16-colour file, which ends in a digit and ".ico":
//   notepa1.ico          the 16-colour save
//   notepa1.group.ico    the icon's group as the file stores it
//   notepa1.256.png      an image of 256 x 256 as a PNG
//   notepa1.48x32.png    the same for an image that is not square
//   user321.cur          cursor group n as a cursor file
std::u16string GroupFileName(const std::u16string& output_file_name);
std::u16string PngFileName(const std::u16string& output_file_name, int width, int height);
std::u16string CursorFileName(const std::u16string& output_file_name);

}  // namespace nemivar
