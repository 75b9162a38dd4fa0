// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Binding the controls a toolkit made from the stored layout to the window's
// names for them, once for every toolkit: each toolkit makes one control per
// entry of the layout, by the entry's kind, and hands them here.

#include <span>
#include <string_view>
#include <variant>

#include "platform/toolkit.h"

namespace nemivar {

// What a toolkit made for one entry of the layout: the entry's name and the
// control's interface, which follows from the entry's kind.
struct MadeControl {
  std::u16string_view name;
  std::variant<DriveList*, FolderList*, FileList*, Button*, ScrollBar*, PictureBox*, Label*> control;
};

// The window's controls by name. Throws std::logic_error when the layout
// lacks one of the thirteen or gives it a kind of the wrong interface.
Controls BindControls(Form& window, std::span<const MadeControl> made);

}  // namespace nemivar
