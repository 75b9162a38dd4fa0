// Buttons (with a caption or a picture) and labels.

#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_pictures.h"
#include "platform/windows/win32_services.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

namespace {

class ButtonControl final : public Control, public Button {
 public:
  ButtonControl(const ControlContext& context, const ControlSpec& layout)
      : Control(context.events, layout), click_(layout.click) {
    DWORD style = WS_TABSTOP | BS_PUSHBUTTON;
    if (layout.kind == ControlKind::PictureButton) style |= BS_BITMAP;
    hwnd_ = CreateChild(L"BUTTON", std::u16string(layout.caption), style, 0, layout, PixelsOf(layout.height),
                        context);
  }

  MadeControl Interface() override { return {layout_.name, static_cast<Button*>(this)}; }
  bool Enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }

  void Press() override {
    if (click_ == nullptr) return;
    events_.Raise([this](WindowEvents& events) { (events.*click_)(); });
  }

  void SetPicture(PictureRef picture) override {
    // The button draws the bitmap or icon but does not own it: the picture
    // stays alive here for as long as the button shows it.
    const auto* bitmap = dynamic_cast<const Win32BitmapPicture*>(picture.get());
    const auto* icon = dynamic_cast<const Win32IconPicture*>(picture.get());
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_BITMAP | BS_ICON);
    if (icon != nullptr) {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, style | BS_ICON);
      SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_ICON, static_cast<LPARAM>(static_cast<std::uintptr_t>(icon->icon())));
    } else {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, style | BS_BITMAP);
      SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(bitmap != nullptr ? bitmap->bitmap() : nullptr));
    }
    picture_ = std::move(picture);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  void OnCommand(WORD code) override {
    // A disabled button takes no clicks, whatever sent the notification.
    if (code != BN_CLICKED || click_ == nullptr || !IsWindowEnabled(hwnd_)) return;
    events_.Deliver([this](WindowEvents& events) { (events.*click_)(); });
  }

 private:
  void (WindowEvents::*click_)();
  PictureRef picture_;
};

class LabelControl final : public Control, public Label {
 public:
  LabelControl(const ControlContext& context, const ControlSpec& layout) : Control(context.events, layout) {
    // No '&' prefixes: a label shows file names, which may hold one.
    const DWORD align = layout.alignment == Alignment::Centre ? SS_CENTER : SS_LEFT;
    hwnd_ = CreateChild(L"STATIC", std::u16string(layout.caption), align | SS_NOPREFIX, 0, layout,
                        PixelsOf(layout.height), context);
  }

  MadeControl Interface() override { return {layout_.name, static_cast<Label*>(this)}; }
  std::u16string Caption() const override { return WindowText(hwnd_); }
  void SetCaption(const std::u16string& caption) override {
    SetWindowTextW(hwnd_, Wide(caption));
    UpdateWindow(hwnd_);
  }
};

}  // namespace

std::unique_ptr<Control> CreateButton(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<ButtonControl>(context, layout);
}
std::unique_ptr<Control> CreateLabel(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<LabelControl>(context, layout);
}

}  // namespace nemivar::win32
