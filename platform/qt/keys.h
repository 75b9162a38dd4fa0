// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Keys as the window's key events give them: Windows virtual-key codes and
// the Shift state (1 Shift, 2 Ctrl, 4 Alt).

#include <Qt>

#include <cstdint>

namespace nemivar::qt {

// The virtual-key code of a Qt key: Enter and Return 13, the arrows 37 to 40,
// letters and digits their upper-case ASCII code, F1 112, keypad digits 96 to
// 105, and so on; 0 for a key Windows has no code for.
std::int16_t VirtualKeyCode(int key, Qt::KeyboardModifiers modifiers);

std::int16_t ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace nemivar::qt
