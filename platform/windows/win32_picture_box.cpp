// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The picture box: a persistent image shown inside a sunken border.

#include <algorithm>

#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_pictures.h"
#include "platform/windows/win32_surface.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

namespace {

constexpr wchar_t kPictureBoxClass[] = L"NemivarPictureBox";

// Drawing lands on surface_, and WM_PAINT copies it to the window, so the image survives being
// covered or uncovered. Procedure finds the object through the window's GWLP_USERDATA slot.
class PictureBoxControl final : public Control, public PictureBox {
 public:
  PictureBoxControl(const ControlContext& context, const ControlSpec& layout)
      : Control(context.events, layout) {
    RegisterClass(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(context.parent, GWLP_HINSTANCE)));
    hwnd_ = CreateChild(kPictureBoxClass, u"", 0, layout.border_pixels > 0 ? WS_EX_CLIENTEDGE : 0, layout,
                        PixelsOf(layout.height),
                        ControlContext{context.events, context.browsing, context.parent, context.id, nullptr});
    // Measured after creation because the client area leaves out the sunken border. A layout of
    // zero size still gets a surface of 1 x 1.
    RECT client{};
    GetClientRect(hwnd_, &client);
    surface_ = std::make_unique<Surface>(std::max<LONG>(client.right, 1),
                                         std::max<LONG>(client.bottom, 1),
                                         GetSysColor(COLOR_BTNFACE));
    // Stored last: until then Procedure sees null and leaves messages to the default handling, so
    // a non-null self has its surface_.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  MadeControl Interface() override { return {layout_.name, static_cast<PictureBox*>(this)}; }
  void Clear() override {
    surface_->Clear();
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  // Drawing through this handle changes the surface alone; Refresh brings it to the screen.
  Handle DeviceContext() override { return HandleOf(surface_->dc()); }
  void Refresh() override {
    InvalidateRect(hwnd_, nullptr, FALSE);
    // Sends WM_PAINT at once instead of waiting for the message queue to run empty.
    UpdateWindow(hwnd_);
  }
  PictureRef Image() const override {
    // The picture takes ownership of the copied bitmap and deletes it, so later drawing here
    // leaves it unchanged.
    return std::make_shared<Win32BitmapPicture>(surface_->CopyBitmap());
  }

 private:
  static void RegisterClass(HINSTANCE instance) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    // A window class is registered once per instance; a second picture box finds it here and
    // returns.
    if (GetClassInfoExW(instance, kPictureBoxClass, &info)) return;
    info = WNDCLASSEXW{};
    info.cbSize = sizeof info;
    info.lpfnWndProc = &PictureBoxControl::Procedure;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.lpszClassName = kPictureBoxClass;
    RegisterClassExW(&info);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<PictureBoxControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
      case WM_ERASEBKGND:
        // Claims the background as erased, which avoids a flash of blank colour before the surface
        // is painted.
        if (self != nullptr) return 1;
        break;
      case WM_PAINT:
        if (self != nullptr) {
          PAINTSTRUCT paint{};
          // BeginPaint also validates the window's update region; without it Windows would keep
          // sending WM_PAINT.
          HDC dc = BeginPaint(hwnd, &paint);
          self->surface_->PaintTo(dc);
          EndPaint(hwnd, &paint);
          return 0;
        }
        break;
      case WM_NCDESTROY:
        // The last message a window receives; the slot is emptied so that self cannot be used past
        // this point.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  std::unique_ptr<Surface> surface_;
};

}  // namespace

std::unique_ptr<Control> CreatePictureBox(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<PictureBoxControl>(context, layout);
}

}  // namespace nemivar::win32
