#pragma once
// The controls of the Win32 toolkit (private to platform/windows).

#include "platform/toolkit.h"
#include "platform/windows/win32_toolkit.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nemivar::win32 {

// A persistent image: a bitmap compatible with the screen, selected into its
// own memory device context for as long as it lives. What is drawn through
// the context stays until it is cleared; the window is repainted from it.
class Surface {
 public:
  Surface(int width, int height, COLORREF background);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void Clear();
  void PaintTo(HDC target) const;
  // A new bitmap (selected into no context) holding the image as it is now.
  HBITMAP CopyBitmap() const;

 private:
  int width_;
  int height_;
  COLORREF background_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
};

// What every control is to the toolkit: a child window made from its stored
// settings, and the notifications the window passes on to it.
class Control {
 public:
  Control(Win32Toolkit& toolkit, const ControlSpec& layout) : toolkit_(toolkit), layout_(layout) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND hwnd() const { return hwnd_; }
  const ControlSpec& layout() const { return layout_; }

  virtual void OnCommand(WORD /*code*/) {}
  virtual void OnScroll(WORD /*code*/, std::int16_t /*position*/) {}
  virtual bool OnDrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }

 protected:
  Win32Toolkit& toolkit_;
  ControlSpec layout_;
  HWND hwnd_ = nullptr;
};

// Creates the control's window as a child of `parent` with the given
// identifier and font (nullptr: the system font).
std::unique_ptr<Control> CreateControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout,
                                       int id, HFONT font);

// The window `main` itself.
class FormWindow final : public Form {
 public:
  FormWindow(Win32Toolkit& toolkit, HINSTANCE instance, const WindowSpec& layout);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  Handle DeviceContext() override;
  void SetIcon(PictureRef picture) override;
  void SetIcons(HICON big, HICON small);

  // Remembers the control that has the focus while the window is inactive.
  void RestoreFocus();

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Dispatch(UINT message, WPARAM wparam, LPARAM lparam);
  Control* ControlOf(HWND child) const;

  Win32Toolkit& toolkit_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<Surface> surface_;
  PictureRef icon_;
  HWND focus_ = nullptr;
};

// Text at the platform boundary: char16_t and wchar_t are both UTF-16 here.
inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline std::u16string FromWide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
inline Handle HandleOf(const void* handle) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}
std::u16string WindowText(HWND hwnd);

// Keys held with a key press, as a KeyDown event gives them: 1 Shift, 2 Ctrl, 4 Alt.
std::int16_t ShiftState();

}  // namespace nemivar::win32
