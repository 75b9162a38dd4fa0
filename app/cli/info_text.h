// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// --info as plain text: the file, then one "Key: value" line each for its
// name, fixed versions, chosen language and that language's strings, then
// the strings of the other languages, each line under its language:
//
//   notepad.exe
//     Name: Notepad
//     File version: 6.1.7601.0
//     Product version: 6.1.7601.0
//     Language: 040904b0
//     FileDescription: Notepad
//     ...
//     041104b0 FileDescription: メモ帳
//
// A value's line breaks and other control characters are shown as spaces.

#include <string>

#include "engine/program_info.h"

namespace nemivar::cli {

std::u16string InfoText(const std::u16string& file, const engine::ProgramInfo& info);

}  // namespace nemivar::cli
