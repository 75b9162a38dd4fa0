// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The window `main` of the Win32 toolkit (private to platform/windows): a
// fixed single border, a persistent image it is repainted from, and the
// notifications it passes on to its controls.

// First: windows_calls.h names constants (BI_RGB) that <windows.h> defines as macros.
#include "platform/windows_calls.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit.h"
#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_surface.h"

namespace nemivar::win32 {

// What the window asks of the toolkit that made it.
struct FormEvents {
  std::function<Control*(HWND)> control_of;  // the control of a child window, or nullptr
  std::function<void()> destroyed;           // the user closed the window
  std::function<void(const std::u16string&)> dropped;  // a file or folder dropped onto it
  // WM_CONTEXTMENU for a child window, at a point on the screen (x and y
  // -1: asked for from the keyboard); false when the child has no menu.
  std::function<bool(HWND, POINT)> context_menu;
  // WM_COMMAND of a menu entry (an id from kFirstMenuId on).
  std::function<void(WORD)> menu_command;
};

class FormWindow final : public Form {
 public:
  FormWindow(HINSTANCE instance, const WindowSpec& layout, FormEvents events);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  Handle DeviceContext() override;
  void SetIcon(PictureRef picture) override;
  void SetIcons(HICON big, HICON small);

  // Gives the focus back to the control that had it while the window was
  // inactive, else to the first control that takes it.
  void RestoreFocus();

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Dispatch(UINT message, WPARAM wparam, LPARAM lparam);
  Control* ControlOf(HWND child) const;

  FormEvents events_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<Surface> surface_;
  PictureRef icon_;
  HWND focus_ = nullptr;
};

}  // namespace nemivar::win32
