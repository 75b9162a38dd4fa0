// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The loop the calls benchmark times, written against WindowsCalls so that
// the Windows build (real calls) and the Linux build (our own) run the same
// code: count the icons of a file, take them all, draw each onto a new
// 16-colour DIB section in a memory DC as the icon writer does, release all.

#include <cstdint>
#include <string>

#include "platform/windows_calls.h"

namespace nemivar::bench {

// Returns the number of icons drawn.
std::int32_t ExtractAndDrawAll(WindowsCalls& calls, const std::u16string& path);

}  // namespace nemivar::bench
