// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows/win32_controls.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/windows/win32_gdi.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

// Turns layout entries into child windows and holds the helpers that control classes share.
// CreateControl picks the maker by kind, with both button kinds going to one, and returns null for
// a value outside the enumeration. CreateChild makes the window itself; the other functions
// measure a font, read a window's text and read the modifier keys.
std::unique_ptr<Control> CreateControl(const ControlContext& context, const ControlSpec& layout) {
  switch (layout.kind) {
    case ControlKind::DriveList: return CreateDriveList(context, layout);
    case ControlKind::FolderList: return CreateFolderList(context, layout);
    case ControlKind::FileList: return CreateFileList(context, layout);
    case ControlKind::Button:
    case ControlKind::PictureButton: return CreateButton(context, layout);
    case ControlKind::ScrollBar: return CreateScrollBar(context, layout);
    case ControlKind::PictureBox: return CreatePictureBox(context, layout);
    case ControlKind::Label: return CreateLabel(context, layout);
  }
  return nullptr;
}

HWND CreateChild(const wchar_t* window_class, const std::u16string& text, DWORD style, DWORD ex_style,
                 const ControlSpec& layout, int height, const ControlContext& context) {
  if (layout.visible) style |= WS_VISIBLE;
  if (!layout.enabled) style |= WS_DISABLED;
  // For a child window the menu argument carries the control's id, which comes back in its
  // notifications to the parent.
  HWND hwnd = CreateWindowExW(ex_style, window_class, Wide(text), WS_CHILD | style, PixelsOf(layout.left),
                              PixelsOf(layout.top), PixelsOf(layout.width), height, context.parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(context.id)),
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(context.parent, GWLP_HINSTANCE)),
                              nullptr);
  // Thrown before a handle is returned, so callers never have to test for null.
  if (hwnd == nullptr) throw Failure(FailureKind::DeviceUnavailable, u"CreateWindowExW");
  if (context.font != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(context.font), FALSE);
  return hwnd;
}

int TextHeight(HWND hwnd, HFONT font) {
  HDC dc = GetDC(hwnd);
  TEXTMETRICW metrics{};
  {
    // The inner block ends `selected` while the device context is still held; ReleaseDC must come
    // after it.
    const Selection selected(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    GetTextMetricsW(dc, &metrics);
  }
  ReleaseDC(hwnd, dc);
  return metrics.tmHeight;
}

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // One more for the terminating null: "abc" needs 4 places, and the resize below cuts it to the 3
  // copied.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int copied = GetWindowTextW(hwnd, Wide(text), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

// A negative key state means the key is down; Shift and Alt together give 1 + 4 = 5.
std::int16_t ShiftState() {
  std::int16_t shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
  if (GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

}  // namespace nemivar::win32
