// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows/win32_form.h"

#include <shellapi.h>

#include <stdexcept>
#include <utility>

#include "platform/failure.h"
#include "platform/windows/win32_services.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

namespace {
// Makes the main window from its WindowSpec and turns its messages into calls on the controls and
// the FormEvents callbacks. CreateWindowExW carries the object's address to Procedure, which
// stores it with the window at WM_NCCREATE and from then on passes messages to Dispatch. Dispatch
// finds the control a message is about through ControlOf and leaves the rest to DefWindowProcW.
// The window is painted from surface_, which is made after the window, so messages during creation
// have to cope without it. focus_ remembers the focused child between losing and regaining
// activation.
constexpr wchar_t kFallbackClass[] = L"main";
// Without a sizing frame or maximise box the client area keeps its size, on which surface_ relies:
// it is made once and not resized. WS_CLIPCHILDREN keeps painting the image from covering the
// controls. There is no WS_VISIBLE, so the window starts hidden.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
}  // namespace

FormWindow::FormWindow(HINSTANCE instance, const WindowSpec& layout, FormEvents events)
    : events_(std::move(events)) {
  const std::u16string class_name = layout.name.empty() ? FromWide(kFallbackClass) : std::u16string(layout.name);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // The class outlives the window, so a second window of the same name finds it registered and
  // reuses it.
  if (!GetClassInfoExW(instance, Wide(class_name), &info)) {
    info = WNDCLASSEXW{};
    info.cbSize = sizeof info;
    info.style = CS_DBLCLKS;
    info.lpfnWndProc = &FormWindow::Procedure;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = Wide(class_name);
    if (!RegisterClassExW(&info)) throw std::runtime_error("RegisterClassExW failed");
  }
  const int width = layout.client_width / kTwipsPerPixel;
  const int height = layout.client_height / kTwipsPerPixel;
  RECT frame{layout.left / kTwipsPerPixel, layout.top / kTwipsPerPixel, 0, 0};
  frame.right = frame.left + width;
  frame.bottom = frame.top + height;
  // The rectangle starts as the client area and grows outwards by the frame. With a client area at
  // x 100, 400 wide, and a 3-pixel border, the window goes to 97 and is 406 wide, so the layout's
  // position is that of the client area.
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  const std::u16string caption(layout.caption);
  hwnd_ = CreateWindowExW(kWindowExStyle, Wide(class_name), Wide(caption), kWindowStyle, frame.left,
                          frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                          nullptr, instance, this);
  if (hwnd_ == nullptr) throw std::runtime_error("CreateWindowExW failed for the main window");
  surface_ = std::make_unique<Surface>(width, height, GetSysColor(COLOR_BTNFACE));
  if (events_.dropped) DragAcceptFiles(hwnd_, TRUE);
}

FormWindow::~FormWindow() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    // Detaches the object first: the WM_DESTROY that DestroyWindow sends then goes to the default
    // handling, so neither `destroyed` nor PostQuitMessage runs when the program itself ends the
    // window. If the user closed it before, IsWindow skips both steps.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

Handle FormWindow::DeviceContext() { return surface_ ? HandleOf(surface_->dc()) : 0; }

void FormWindow::SetIcon(PictureRef picture) {
  const auto* icon = dynamic_cast<const Win32IconPicture*>(picture.get());
  if (icon == nullptr) throw Failure(FailureKind::BadPicture);
  HICON handle = SystemHandleOf<HICON>(icon->icon());
  // Done before icon_ is assigned, because the assignment may release the former picture while the
  // window still uses its icon.
  SetIcons(handle, handle);
  icon_ = std::move(picture);  // the window does not own its icon: keep it alive
}

// The window keeps bare handles, so a caller that comes here directly has to keep the icons alive
// itself.
void FormWindow::SetIcons(HICON big, HICON small) {
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void FormWindow::RestoreFocus() {
  // The remembered child may have been destroyed, disabled or hidden since. The fallback is the
  // first enabled, visible tab stop; if there is none, the focus stays where it is.
  if (focus_ != nullptr && IsWindow(focus_) && IsWindowEnabled(focus_) && IsWindowVisible(focus_)) {
    SetFocus(focus_);
    return;
  }
  HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  if (first != nullptr) SetFocus(first);
}

Control* FormWindow::ControlOf(HWND child) const {
  return child != nullptr && events_.control_of ? events_.control_of(child) : nullptr;
}

LRESULT CALLBACK FormWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before WM_NCCREATE find no object and get the default handling. Setting
  // hwnd_ here lets Dispatch use it while CreateWindowExW is still running.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<FormWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->Dispatch(message, wparam, lparam);
}

LRESULT FormWindow::Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      if (lparam == 0 && LOWORD(wparam) == IDOK) {
        // Enter, as IsDialogMessage reports it outside a dialog: the window
        // has no default button, so Enter presses the focused button.
        Control* focused = ControlOf(GetFocus());
        if (focused != nullptr && (focused->layout().kind == ControlKind::Button ||
                                   focused->layout().kind == ControlKind::PictureButton))
          focused->OnCommand(BN_CLICKED);
        return 0;
      }
      // Menu choices have no window in lparam and a high word of 0, so they have to be told apart
      // by id before the control lookup below.
      if (lparam == 0 && HIWORD(wparam) == 0 && LOWORD(wparam) >= kFirstMenuId) {
        if (events_.menu_command) events_.menu_command(LOWORD(wparam));
        return 0;
      }
      if (Control* control = ControlOf(reinterpret_cast<HWND>(lparam))) control->OnCommand(HIWORD(wparam));
      return 0;
    }
    case WM_CONTEXTMENU: {
      // A right click, the menu key or Shift+F10 on a control: the control's
      // own window procedure hands the message on to its parent.
      const POINT at{static_cast<std::int16_t>(LOWORD(lparam)), static_cast<std::int16_t>(HIWORD(lparam))};
      HWND target = reinterpret_cast<HWND>(wparam);
      if (target != hwnd_ && events_.context_menu && events_.context_menu(target, at)) return 0;
      break;
    }
    case WM_HSCROLL:
      if (Control* control = ControlOf(reinterpret_cast<HWND>(lparam)))
        control->OnScroll(LOWORD(wparam), static_cast<std::int16_t>(HIWORD(wparam)));
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (Control* control = ControlOf(item->hwndItem))
        if (control->OnDrawItem(*item)) return TRUE;
      break;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, since WM_PAINT draws the image; erasing first would
      // flicker.
      if (surface_) return 1;
      break;
    case WM_PAINT:
      if (surface_) {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(hwnd_, &paint);
        surface_->PaintTo(dc);
        EndPaint(hwnd_, &paint);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        // Still the old focus at this moment; a window that is not a child is not remembered.
        // Returning 0 on activation keeps DefWindowProcW from giving the focus to the window
        // itself.
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
      } else if (HIWORD(wparam) == 0) {  // not while minimised
        RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_DROPFILES: {
      // The first of the files dropped.
      auto drop = reinterpret_cast<HDROP>(wparam);
      // The first call asks for the length without the NUL, the second copies. The path is copied
      // before DragFinish frees the drop, and the handler runs after it.
      const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
      std::u16string path(length + 1, u'\0');
      path.resize(DragQueryFileW(drop, 0, Wide(path), length + 1));
      DragFinish(drop);
      if (!path.empty() && events_.dropped) events_.dropped(path);
      return 0;
    }
    case WM_DESTROY:
      if (events_.destroyed) events_.destroyed();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace nemivar::win32
