// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows/win32_toolkit.h"

#include <commctrl.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/browsing.h"
#include "platform/control_binding.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_form.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

namespace {

constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which IsDialogMessage sends

// The font of the layout at the screen's resolution: points are 1/72 inch.
OwnedFont CreateLayoutFont(const FontSpec& font, int dots_per_inch) {
  // A negative height asks for the height of the characters without the internal leading, which is
  // what a point size means. 10 points at 96 dots per inch are 13.33 pixels, rounded and passed as
  // -13.
  const int height = -static_cast<int>(std::lround(font.points * dots_per_inch / 72.0));
  const std::u16string face(font.face);
  return OwnedFont(CreateFontW(height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE, static_cast<DWORD>(font.charset),
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, Wide(face)));
}

}  // namespace

// ---------------------------------------------------------------------------

void Win32WindowServices::ShowMessage(const std::u16string& text, std::int32_t style,
                                      const std::u16string& title) {
  const std::u16string& shown = title.empty() ? application_title() : title;
  // Without an attached toolkit, or before its window exists, the owner is null and the box
  // belongs to no window.
  HWND owner = toolkit_ != nullptr ? toolkit_->MainWindow() : nullptr;
  MessageBoxW(owner, Wide(text), Wide(shown), static_cast<UINT>(style) | MB_OK);
}

Handle Win32WindowServices::MainWindowDeviceContext() {
  return toolkit_ != nullptr ? toolkit_->WindowDeviceContext() : 0;
}

namespace {

// Global memory for the clipboard, freed unless the clipboard took it.
class ClipboardMemory {
 public:
  // SetClipboardData takes memory allocated as movable, so the block has to be locked to get an
  // address to write to.
  explicit ClipboardMemory(std::size_t size) : memory_(GlobalAlloc(GMEM_MOVEABLE, size)) {
    if (memory_ == nullptr) throw Failure(FailureKind::DeviceUnavailable, u"GlobalAlloc");
  }
  ~ClipboardMemory() {
    if (memory_ != nullptr) GlobalFree(memory_);
  }
  ClipboardMemory(const ClipboardMemory&) = delete;
  ClipboardMemory& operator=(const ClipboardMemory&) = delete;
  std::byte* Lock() { return static_cast<std::byte*>(GlobalLock(memory_)); }
  void Unlock() { GlobalUnlock(memory_); }
  // Hands the memory to the clipboard, which owns it from then on.
  void Put(UINT format) {
    // On failure memory_ keeps its value and the destructor frees the block. On success it is set
    // to null, since freeing it would take away memory the system now owns.
    if (SetClipboardData(format, memory_) == nullptr)
      throw Failure(FailureKind::DeviceUnavailable, u"SetClipboardData");
    memory_ = nullptr;
  }

 private:
  HGLOBAL memory_;
};

// Keeps the clipboard open for one scope and closes it on every way out, a thrown Failure
// included, so that other programs are not locked out of it.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    if (!OpenClipboard(owner)) throw Failure(FailureKind::DeviceUnavailable, u"OpenClipboard");
  }
  ~OpenedClipboard() { CloseClipboard(); }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

}  // namespace

void Win32WindowServices::CopyImageToClipboard(const ClipboardImage& image) {
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  // A negative size has become a huge number in the conversions above, but the first two tests
  // reject it before the product is looked at. The last test ensures that the copy loop below
  // stays inside the pixel data.
  if (image.width < 1 || image.height < 1 || image.rgba.size() != 4 * width * height)
    throw Failure(FailureKind::BadPicture, u"clipboard");

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  header.bV5Height = image.height;  // positive: the bottom row first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5SizeImage = static_cast<DWORD>(4 * width * height);
  // The masks describe a pixel as one 32-bit number with alpha in the top byte. In little-endian
  // memory that is the byte order blue, green, red, alpha, which the loop below writes.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  header.bV5CSType = 0x73524742;  // LCS_sRGB ('sRGB', which <wingdi.h> spells as a multi-character constant)
  header.bV5Intent = LCS_GM_IMAGES;
  // One block holds the header and, directly after it, the pixels. A 2 x 2 image takes 124 bytes
  // of header and 16 bytes of pixels, 140 in all.
  ClipboardMemory dib(sizeof header + header.bV5SizeImage);
  std::byte* out = dib.Lock();
  if (out == nullptr) throw Failure(FailureKind::DeviceUnavailable, u"GlobalLock");
  std::memcpy(out, &header, sizeof header);
  std::byte* pixels = out + sizeof header;
  for (std::size_t y = 0; y < height; ++y) {
    // The source has its top row first and the bitmap its bottom row first, so the rows are read
    // backwards: with a height of 3, y = 0, 1, 2 reads rows 2, 1, 0.
    const std::uint8_t* row = image.rgba.data() + 4 * width * (height - 1 - y);
    for (std::size_t x = 0; x < width; ++x, pixels += 4) {
      pixels[0] = static_cast<std::byte>(row[4 * x + 2]);  // blue
      pixels[1] = static_cast<std::byte>(row[4 * x + 1]);  // green
      pixels[2] = static_cast<std::byte>(row[4 * x + 0]);  // red
      pixels[3] = static_cast<std::byte>(row[4 * x + 3]);  // alpha
    }
  }
  dib.Unlock();

  ClipboardMemory png(image.png.size());
  std::byte* png_bytes = png.Lock();
  if (png_bytes == nullptr) throw Failure(FailureKind::DeviceUnavailable, u"GlobalLock");
  std::memcpy(png_bytes, image.png.data(), image.png.size());
  png.Unlock();
  const UINT png_format = RegisterClipboardFormatW(L"PNG");
  if (png_format == 0) throw Failure(FailureKind::DeviceUnavailable, u"RegisterClipboardFormatW");

  // Both blocks are filled before the clipboard is opened and emptied. A failure up to here leaves
  // the clipboard's earlier contents in place, and the clipboard is held open only briefly.
  const OpenedClipboard clipboard(toolkit_ != nullptr ? toolkit_->MainWindow() : nullptr);
  // Emptying also makes the window that opened the clipboard its owner, so it comes before data is
  // put there.
  if (!EmptyClipboard()) throw Failure(FailureKind::DeviceUnavailable, u"EmptyClipboard");
  dib.Put(CF_DIBV5);
  png.Put(png_format);
}

// ---------------------------------------------------------------------------

Win32Toolkit::Win32Toolkit(HINSTANCE instance, Services& services)
    : instance_(instance), services_(services), trap_(services), start_(*this, file_system_) {
  // The common control classes are registered here, ahead of CreateMainWindow, which makes the
  // windows that may use them.
  INITCOMMONCONTROLSEX common{};
  common.dwSize = sizeof common;
  common.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  InitCommonControlsEx(&common);
}

Win32Toolkit::~Win32Toolkit() {
  start_.Stop();
  // The window goes first (with its child windows), then the objects that
  // stood behind them, then the fonts and icons they used. A window closed
  // here posts no quit message: only the user's closing ends the loop.
  if (form_ != nullptr && IsWindow(form_->hwnd())) {
    // The window may be gone already if the user closed it, hence the IsWindow test. Clearing the
    // user data first means that messages sent during DestroyWindow find no object pointer there.
    closed_ = true;
    HWND hwnd = form_->hwnd();
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  // The fonts and icons need no call here: as members they are destroyed after this body has run,
  // when no window uses them any longer.
  controls_.clear();
  form_.reset();
}

Controls Win32Toolkit::CreateMainWindow(const WindowSpec& layout) {
  if (form_ != nullptr) throw std::logic_error("the main window exists already");
  HDC screen = GetDC(nullptr);
  const int dots_per_inch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  // The browsing model comes before the controls, because each control's context is given a
  // reference to it.
  BrowsingModel& browsing = start_.StartBrowsing();
  // The callbacks look things up when they are called, not now, so the form can be made while
  // controls_ is still empty. They capture this toolkit, whose destructor releases the form before
  // the toolkit's members go.
  form_ = std::make_unique<FormWindow>(
      instance_, layout,
      FormEvents{[this](HWND child) { return ControlOf(child); }, [this] { closed_ = true; },
                 [this](const std::u16string& path) { start_.OpenPath(path); },
                 [this](HWND child, POINT at) { return ShowContextMenu(child, at); },
                 [this](WORD id) { RunMenuEntry(id); }});
  fonts_.push_back(CreateLayoutFont(layout.font, dots_per_inch));
  // Kept as a plain handle and not as a reference into fonts_: the loop below may add fonts and
  // make the vector move its elements, while the handle stays the same.
  HFONT window_font = fonts_.back().get();
  SendMessageW(form_->hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(window_font), FALSE);

  // Creation order is tab order: the layout lists the controls by tab index.
  std::vector<MadeControl> made;
  for (const ControlSpec& control : layout.controls) {
    // Stays null for a control that uses neither the window's font nor one of its own.
    HFONT font = nullptr;
    if (control.font_use == FontUse::Window) {
      font = window_font;
    } else if (control.font_use == FontUse::Own) {
      fonts_.push_back(CreateLayoutFont(control.font, dots_per_inch));
      font = fonts_.back().get();
    }
    // The control's id follows from its tab index: index 3 gets id 103.
    const ControlContext context{*this, browsing, form_->hwnd(), kFirstControlId + control.tab_index, font};
    controls_.push_back(CreateControl(context, control));
    // The interfaces are collected in the order of the layout's entries, and BindControls receives
    // them in that order.
    made.push_back(controls_.back()->Interface());
  }
  SetStartIcons();
  const Controls bound = BindControls(*form_, made);
  start_.SetControls(bound);
  return bound;
}

void Win32Toolkit::OpenAtStart(const std::u16string& path) { start_.OpenAtStart(path); }

void Win32Toolkit::SetStartIcons() {
  // Resource 1 of the program, each size loaded on its own: with LR_SHARED
  // the size loaded first would be handed back for the other one as well.
  const auto load = [this](int size) {
    // Loaded without LR_SHARED, the icon belongs to the toolkit, and OwnedIcon may destroy it.
    return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
  };
  big_icon_ = OwnedIcon(load(GetSystemMetrics(SM_CXICON)));
  small_icon_ = OwnedIcon(load(GetSystemMetrics(SM_CXSMICON)));
  // Else the system's own, which is shared and never destroyed.
  const auto system = [](int size) {
    return static_cast<HICON>(
        LoadImageW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION), IMAGE_ICON, size, size, LR_SHARED));
  };
  // The system's icons are passed as bare handles and never put into an OwnedIcon, which would
  // destroy a shared icon.
  form_->SetIcons(big_icon_.get() != nullptr ? big_icon_.get() : system(GetSystemMetrics(SM_CXICON)),
                  small_icon_.get() != nullptr ? small_icon_.get() : system(GetSystemMetrics(SM_CXSMICON)));
}

// Matches only the controls' own windows. For the main window itself, or a window inside a
// control, the answer is nullptr.
Control* Win32Toolkit::ControlOf(HWND child) const {
  for (const auto& control : controls_)
    if (control->hwnd() == child) return control.get();
  return nullptr;
}

int Win32Toolkit::Run(WindowEvents& events) { return start_.Run(events); }

// Wraps the action as an event handler so that it runs under the same trap as the window's events.
// While no event table is connected, Deliver returns without running the action.
void Win32Toolkit::RunUserAction(std::u16string_view what, const std::function<void()>& action) {
  Deliver(what, [&](WindowEvents&) { action(); });
}

// The member hides the system function of the same name, so the call below needs its leading
// colons. UpdateWindow then paints at once, without waiting for the event loop.
void Win32Toolkit::ShowWindow() {
  ::ShowWindow(form_->hwnd(), SW_SHOW);
  UpdateWindow(form_->hwnd());
  form_->RestoreFocus();
}

void Win32Toolkit::ShowSelectedDrive() {
  for (const auto& control : controls_) control->ShowModel();
}

int Win32Toolkit::EventLoop() {
  MSG msg{};
  // Closing the window sets closed_ while a message is being delivered, and the test before the
  // next GetMessageW ends the loop. No quit message is needed for that; one that does arrive ends
  // it with its own exit code.
  while (!closed_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      exit_code_ = static_cast<int>(msg.wParam);
      break;
    }
    // GetMessageW returns -1 on an error, and msg then holds no new message to deliver. The loop
    // ends with the exit code as it stands.
    if (got == -1) break;
    DeliverMessage(msg);
  }
  return exit_code_;
}

void Win32Toolkit::DeliverMessage(MSG& msg) {
  if (WindowShortcut(msg)) return;
  HWND window = MainWindow();
  // A true result means that the message has been dealt with; translating or dispatching it again
  // would handle it twice.
  if (window != nullptr && IsDialogMessageW(window, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool Win32Toolkit::ShowContextMenu(HWND child, POINT at) {
  const Control* control = ControlOf(child);
  if (control == nullptr || events_ == nullptr) return false;
  std::vector<MenuEntry> entries;
  // The entries are copied out of the handler. If it fails, the list stays empty and the request
  // is answered as if the control had no menu.
  Deliver([&](WindowEvents& events) { entries = events.ContextMenu(control->layout().name); });
  if (entries.empty()) return false;
  // A keyboard request has no mouse position. For a control reaching from x 100 to 300 and y 50 to
  // 90 the menu opens at (200, 70).
  if (at.x == -1 && at.y == -1) {
    RECT rect{};
    GetWindowRect(child, &rect);
    at = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry without a handler is greyed even when it is marked enabled, and RunMenuEntry makes
    // the same test again.
    const UINT flags = MF_STRING | (entries[i].enabled && entries[i].click != nullptr ? MF_ENABLED : MF_GRAYED);
    AppendMenuW(menu, flags, kFirstMenuId + i, Wide(entries[i].caption));
  }
  // The entries are stored before the menu is shown, since the choice arrives as a separate
  // WM_COMMAND, which may be dispatched after TrackMenu has returned and the menu is destroyed.
  // They stay until the next menu replaces them.
  menu_entries_ = std::move(entries);
  TrackMenu(menu, at);
  DestroyMenu(menu);
  return true;
}

void Win32Toolkit::TrackMenu(HMENU menu, POINT at) {
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, form_->hwnd(), nullptr);
}

void Win32Toolkit::RunMenuEntry(WORD id) {
  // The id is the place plus kFirstMenuId. A smaller id gives a negative difference, which becomes
  // a huge number here and fails the range test below.
  const std::size_t place = static_cast<std::size_t>(id - kFirstMenuId);
  if (place >= menu_entries_.size()) return;
  // A copy, because the handler may run a message loop in which another context menu replaces
  // menu_entries_.
  const MenuEntry entry = menu_entries_[place];
  if (!entry.enabled || entry.click == nullptr) return;
  Deliver([&](WindowEvents& events) { (events.*entry.click)(); });
}

bool Win32Toolkit::WindowShortcut(const MSG& msg) {
  if (events_ == nullptr) return false;
  HWND window = MainWindow();
  // The queue also carries messages for other windows of the thread; only those for the main
  // window and its descendants can be shortcuts.
  if (window == nullptr || (msg.hwnd != window && !IsChild(window, msg.hwnd))) return false;
  // The menu key's release asks for the context menu of the control with
  // the focus; not every control's own procedure hands it on to the system
  // (the common controls' button keeps its key messages).
  if (msg.message == WM_KEYUP && msg.wParam == VK_APPS) return ShowContextMenu(msg.hwnd, POINT{-1, -1});
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  const std::int16_t shift = ShiftState();
  // Bit 2 is Ctrl and bit 4 is Alt. Shift alone (1) is not enough, while Ctrl+Shift (3) passes.
  if ((shift & (2 | 4)) == 0) return false;
  // Stays false when the handler fails before it answers, so the key then goes on to its normal
  // handling.
  bool taken = false;
  Deliver([&](WindowEvents& events) { taken = events.Form_Shortcut(static_cast<std::int16_t>(msg.wParam), shift); });
  return taken;
}

HWND Win32Toolkit::MainWindow() const { return form_ != nullptr ? form_->hwnd() : nullptr; }

HWND Win32Toolkit::ControlWindow(std::u16string_view name) const {
  for (const auto& control : controls_)
    if (control->layout().name == name) return control->hwnd();
  return nullptr;
}

Handle Win32Toolkit::WindowDeviceContext() const { return form_ != nullptr ? form_->DeviceContext() : 0; }

bool Win32Toolkit::Deliver(std::u16string_view what, const std::function<void(WindowEvents&)>& handler) {
  // Without an event table nothing runs, and the result is true, as for an event that met no
  // failure.
  if (events_ == nullptr) return true;
  return trap_.RunFromDispatch(what, [&] { handler(*events_); });
}

// Calls the handler directly, without the trap that Deliver uses, so a failure goes up to the code
// that caused the event.
void Win32Toolkit::Raise(const std::function<void(WindowEvents&)>& handler) {
  if (events_ != nullptr) handler(*events_);
}

}  // namespace nemivar::win32
