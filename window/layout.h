// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The stored layout of the window `main`, read by every toolkit.

#include <string_view>

#include "platform/toolkit.h"

namespace nemivar {

inline constexpr std::u16string_view ApplicationTitle = u"Nemivar";

// The window and its thirteen controls in tab order.
const WindowSpec& MainWindowLayout();

// The control of that name, or nullptr.
const ControlSpec* FindControl(const WindowSpec& layout, std::u16string_view name);

}  // namespace nemivar
