// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Buttons (with a caption or a picture) and labels.

#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_pictures.h"
#include "platform/windows/win32_services.h"
#include "platform/windows/win32_text.h"

#include <commctrl.h>
#include <oleacc.h>

namespace nemivar::win32 {

namespace {

// The system's accessible object of a control with another name: the
// picture button shows only an image, and its window text, which screen
// readers would read, must stay empty (a bitmap button without a bitmap
// draws its text). Everything but the control's own name is the system's.
class NamedAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference on `system` without an AddRef; the destructor gives it back.
  // The name is kept as a bare pointer, so its text must outlive the object.
  NamedAccessible(IAccessible* system, const wchar_t* name) : system_(system), name_(name) {}
  // A copy would release `system_` a second time.
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // These three must be answered by this object: passed on, they would hand out the system's
    // object, and the reader would get the window's empty text as the name.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      // The caller owns a reference of its own to the pointer it gets and ends it with Release.
      AddRef();
      return S_OK;
    }
    return system_->QueryInterface(iid, out);  // IOleWindow, IEnumVARIANT: the system's
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because no member may be read once `delete this` has run.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return system_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return system_->GetTypeInfo(index, locale, info);
  }
  // The ids come from the system's object, so Invoke has to go to that same object for them to
  // mean the same thing.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return system_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* wrong) override {
    return system_->Invoke(id, iid, locale, flags, parameters, result, exception, wrong);
  }

  // The one property answered here. Only a VT_I4 child equal to CHILDID_SELF means the button
  // itself; other children, and other variant types, go to the system's object.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) return system_->get_accName(child, name);
    if (name == nullptr) return E_POINTER;
    *name = SysAllocString(name_);
    // The string is a new allocation that the caller frees; a null one means that memory ran out.
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return system_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return system_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return system_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return system_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return system_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return system_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return system_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return system_->get_accHelp(child, help); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return system_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return system_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return system_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return system_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return system_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return system_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    return system_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return system_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return system_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return system_->accDoDefaultAction(child); }
  // Passed on like the rest, so it leaves `name_` alone and get_accName goes on giving the fixed
  // name.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return system_->put_accName(child, name); }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return system_->put_accValue(child, value);
  }

 private:
  // Private, so the object can end only through Release, and cannot be made on the stack or
  // deleted from outside.
  ~NamedAccessible() { system_->Release(); }

  IAccessible* system_;  // owned
  const wchar_t* name_;
  // Starts at 1 for the creator, which must call Release once when it is done.
  LONG references_ = 1;
};

// Answers WM_GETOBJECT for the control's own object with a NamedAccessible
// of the name in `data`.
LRESULT CALLBACK NamedControlProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                       DWORD_PTR data) {
  // OBJID_CLIENT is the negative 32-bit value -4, so `lparam` is cut to a LONG before they are
  // compared. Requests for other parts of the window, such as OBJID_WINDOW, take the default path
  // below.
  if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT) {
    // The object is handed over through COM, which the window thread starts
    // only now, when a screen reader first asks (and leaves running, for the
    // reader's connection).
    static const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    (void)com;
    IAccessible* system = nullptr;
    // If the system's object cannot be made, control falls through to DefSubclassProc, and the
    // reader gets the standard answer without the special name.
    if (SUCCEEDED(CreateStdAccessibleObject(hwnd, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&system)))) {
      // From here `named` owns `system`, so there is no separate Release for it.
      auto* named = new NamedAccessible(system, reinterpret_cast<const wchar_t*>(data));
      // The value must be returned from the message as it is: it stands for the object on its way
      // to the reader.
      const LRESULT result = LresultFromObject(IID_IAccessible, wparam, named);
      // Gives up the creator's reference. LresultFromObject has taken what it needs, so the object
      // lives on for the reader; had it failed, the count would go from 1 to 0 here and free both
      // objects.
      named->Release();
      return result;
    }
  }
  // WM_NCDESTROY is the last message a window gets, so the subclass comes off here; the message
  // still goes on to the procedures below.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &NamedControlProcedure, id);
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// What screen readers call the picture button: what it does.
constexpr wchar_t kPictureButtonAccessibleName[] = L"表示中のアイコンをウィンドウのアイコンにする";

// Serves both button kinds. A picture button differs in its bitmap style and in the subclass that
// gives it an accessible name; clicks and enabling work alike.
class ButtonControl final : public Control, public Button {
 public:
  ButtonControl(const ControlContext& context, const ControlSpec& layout)
      : Control(context.events, layout), click_(layout.click) {
    DWORD style = WS_TABSTOP | BS_PUSHBUTTON;
    if (layout.kind == ControlKind::PictureButton) style |= BS_BITMAP;
    // CreateChild converts the position and width itself but takes the height in pixels, so that
    // is converted here.
    hwnd_ = CreateChild(L"BUTTON", std::u16string(layout.caption), style, 0, layout, PixelsOf(layout.height),
                        context);
    if (layout.kind == ControlKind::PictureButton) {
      // The procedure and the id 1 together identify the subclass; the same pair removes it at
      // WM_NCDESTROY. The name travels as a pointer to a static array, which outlives every
      // window.
      SetWindowSubclass(hwnd_, &NamedControlProcedure, 1,
                        reinterpret_cast<DWORD_PTR>(static_cast<const wchar_t*>(kPictureButtonAccessibleName)));
    }
  }

  MadeControl Interface() override { return {layout_.name, static_cast<Button*>(this)}; }
  bool Enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }

  // A press made by the program rather than by a window notification: it goes through Raise, where
  // OnCommand uses Deliver. Without a click handler nothing happens.
  void Press() override {
    if (click_ == nullptr) return;
    events_.Raise([this](WindowEvents& events) { (events.*click_)(); });
  }

  // The picture's run-time type chooses the route. Whatever is not an icon, a null picture
  // included, takes the bitmap route, where a null bitmap clears the image.
  void SetPicture(PictureRef picture) override {
    // The button draws the bitmap or icon but does not own it: the picture
    // stays alive here for as long as the button shows it.
    const auto* bitmap = dynamic_cast<const Win32BitmapPicture*>(picture.get());
    const auto* icon = dynamic_cast<const Win32IconPicture*>(picture.get());
    // Both type bits go before one is set, or a change of type would leave the two on together:
    // from a bitmap (0x80) to an icon (0x40) the style would hold 0xC0.
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_BITMAP | BS_ICON);
    if (icon != nullptr) {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, style | BS_ICON);
      SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_ICON, static_cast<LPARAM>(static_cast<std::uintptr_t>(icon->icon())));
    } else {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, style | BS_BITMAP);
      SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(bitmap != nullptr ? bitmap->bitmap() : nullptr));
    }
    // Replaced only after BM_SETIMAGE: the old picture may be freed here, and by now the button no
    // longer draws it.
    picture_ = std::move(picture);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  void OnCommand(WORD code) override {
    // A disabled button takes no clicks, whatever sent the notification.
    if (code != BN_CLICKED || click_ == nullptr || !IsWindowEnabled(hwnd_)) return;
    events_.Deliver([this](WindowEvents& events) { (events.*click_)(); });
  }

 private:
  // Null when the layout names no click handler; Press and OnCommand both test for it before the
  // call.
  void (WindowEvents::*click_)();
  PictureRef picture_;
};

// Keeps no copy of its text: the window holds the caption, and Caption reads it back from there.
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
    // Paints at once instead of waiting for the message loop, so a caption set in the middle of a
    // long handler is seen before the handler ends.
    UpdateWindow(hwnd_);
  }
};

}  // namespace

// The control classes are local to this source file, so CreateControl reaches them through these
// two functions. The button's constructor tells the plain and the picture kind apart by
// `layout.kind`.
std::unique_ptr<Control> CreateButton(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<ButtonControl>(context, layout);
}
std::unique_ptr<Control> CreateLabel(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<LabelControl>(context, layout);
}

}  // namespace nemivar::win32
