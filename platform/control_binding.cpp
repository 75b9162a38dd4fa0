// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/control_binding.h"

#include <stdexcept>
#include <string>

#include "platform/text.h"

namespace nemivar {

namespace {

// Looks up the controls a toolkit made by their layout names and gathers them into one Controls
// value. The first entry with a matching name decides; a later one of the same name is not looked
// at. A null pointer is reported just like a control of another interface.
template <class Interface>
Interface& Find(std::span<const MadeControl> made, std::u16string_view name) {
  for (const MadeControl& control : made) {
    if (control.name != name) continue;
    if (Interface* const* found = std::get_if<Interface*>(&control.control); found != nullptr && *found != nullptr)
      return **found;
    throw std::logic_error("the stored layout gives " + Utf16ToUtf8(name) + " a kind of the wrong interface");
  }
  throw std::logic_error("the stored layout lacks the control " + Utf16ToUtf8(name));
}

}  // namespace

Controls BindControls(Form& window, std::span<const MadeControl> made) {
  // The lookups run in the order written, and the first that fails throws, so the caller gets
  // either a complete Controls or none.
  return Controls{
      .Window = window,
      .Drive1 = Find<DriveList>(made, u"Drive1"),
      .Dir1 = Find<FolderList>(made, u"Dir1"),
      .File1 = Find<FileList>(made, u"File1"),
      .Command1 = Find<Button>(made, u"Command1"),
      .HScroll1 = Find<ScrollBar>(made, u"HScroll1"),
      .Picture1 = Find<PictureBox>(made, u"Picture1"),
      .Label1 = Find<Label>(made, u"Label1"),
      .Label2 = Find<Label>(made, u"Label2"),
      .Command2 = Find<Button>(made, u"Command2"),
      .Command3 = Find<Button>(made, u"Command3"),
      .Command4 = Find<Button>(made, u"Command4"),
      .Command5 = Find<Button>(made, u"Command5"),
      .Picture2 = Find<PictureBox>(made, u"Picture2"),
  };
}

}  // namespace nemivar
