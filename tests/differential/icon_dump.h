// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A text dump of everything the system reads back from the icon and drawing
// calls for one file: written only against WindowsCalls, so the same code
// runs over the real calls (under Wine) and over our own. Two dumps of the
// same file are equal exactly when the two implementations agree.
//
//   file <path>
//   count <n>
//   icon <i> none                          ExtractIconA gave 0
//   icon <i>
//    info <fIcon> <x hot spot> <y hot spot> mask <0|1> colour <0|1>
//    mask-record <filled> <type> <width> <height> <row bytes> <planes> <bits> <pointer 0|1>
//    colour-record ...                      (the same fields)
//    mask-bits <returned> <hex>              GetBitmapBits of the mask
//    colour-bits <returned> <hex>            and of the colour bitmap (0 when none)
//    draw4 <DrawIcon result> <hex of the 512 bytes of a zeroed 16-colour surface>
//    draw32 <DrawIcon result> <hex of the 4096 bytes of a grey 32 bpp surface>
//    save <hex of the icon file>             the file SaveIconFile writes for it
//    save failure <number>                   or the failure it gives
//   past-end <0|1>                          ExtractIconA(count) gave a handle
//
// Every object made for the dump is released again.

#include <ostream>
#include <string>

#include "platform/windows_calls.h"

namespace nemivar::differential {

// `label` names the file in the dump; `path` is what ExtractIconA gets.
void DumpIcons(WindowsCalls& calls, const std::string& label, const std::u16string& path, std::ostream& out);

// The 32 bpp surface starts as this pixel: grey with a part alpha byte, so
// that the blending of the fourth byte shows too.
inline constexpr std::uint32_t kGreyPixel = 0x80808080;

}  // namespace nemivar::differential
