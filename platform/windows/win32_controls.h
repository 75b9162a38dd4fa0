// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The controls of the Win32 toolkit (private to platform/windows), one file
// per family: the lists (win32_list_controls.cpp), buttons and labels
// (win32_button_controls.cpp), the scroll bar (win32_scroll_bar.cpp) and the
// picture box (win32_picture_box.cpp). They reach the window's handlers only
// through EventDelivery, and the lists show the browsing model.

// First: windows_calls.h names constants (BI_RGB) that <windows.h> defines as macros.
#include "platform/windows_calls.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/browsing.h"
#include "platform/control_binding.h"
#include "platform/toolkit.h"
#include "platform/windows/win32_events.h"

namespace nemivar::win32 {

// What every control is to the toolkit: a child window made from its stored
// settings, and the notifications the window passes on to it.
class Control {
 public:
  Control(EventDelivery& events, const ControlSpec& layout) : events_(events), layout_(layout) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND hwnd() const { return hwnd_; }
  const ControlSpec& layout() const { return layout_; }
  // The control's interface for the window `main`.
  virtual MadeControl Interface() = 0;

  // Shows the browsing model again (the lists), without events.
  virtual void ShowModel() {}

  virtual void OnCommand(WORD /*code*/) {}
  virtual void OnScroll(WORD /*code*/, std::int16_t /*position*/) {}
  virtual bool OnDrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }

 protected:
  EventDelivery& events_;
  ControlSpec layout_;
  HWND hwnd_ = nullptr;
};

// What a control is made with: the parent window, its identifier, its font
// (nullptr: the system font) and the browsing model the lists show.
struct ControlContext {
  EventDelivery& events;
  BrowsingModel& browsing;
  HWND parent;
  int id;
  HFONT font;
};

// Creates the control of the layout entry's kind.
std::unique_ptr<Control> CreateControl(const ControlContext& context, const ControlSpec& layout);

std::unique_ptr<Control> CreateDriveList(const ControlContext& context, const ControlSpec& layout);
std::unique_ptr<Control> CreateFolderList(const ControlContext& context, const ControlSpec& layout);
std::unique_ptr<Control> CreateFileList(const ControlContext& context, const ControlSpec& layout);
std::unique_ptr<Control> CreateButton(const ControlContext& context, const ControlSpec& layout);
std::unique_ptr<Control> CreateLabel(const ControlContext& context, const ControlSpec& layout);
std::unique_ptr<Control> CreateScrollBar(const ControlContext& context, const ControlSpec& layout);
std::unique_ptr<Control> CreatePictureBox(const ControlContext& context, const ControlSpec& layout);

// ---------------------------------------------------------------------------
// Shared by the control families.

constexpr int PixelsOf(int twips) { return twips / kTwipsPerPixel; }

// The child window of a control at the layout's place, `height` pixels tall.
HWND CreateChild(const wchar_t* window_class, const std::u16string& text, DWORD style, DWORD ex_style,
                 const ControlSpec& layout, int height, const ControlContext& context);

// The height of a line of text in the font.
int TextHeight(HWND hwnd, HFONT font);

std::u16string WindowText(HWND hwnd);

// Keys held with a key press, as a KeyDown event gives them: 1 Shift, 2 Ctrl, 4 Alt.
std::int16_t ShiftState();

}  // namespace nemivar::win32
