// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The window's own icon as an icon file (766 bytes: one 32 x 32 image in 16
// colours), made at build time from app/icon/nemivar_icon.txt.

#include <cstddef>
#include <span>

namespace nemivar {

std::span<const std::byte> WindowIconFile();

}  // namespace nemivar
