#include "platform/windows/win32_toolkit.h"

#include <commctrl.h>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/browsing.h"
#include "platform/control_binding.h"
#include "platform/failure.h"
#include "platform/open_path.h"
#include "platform/text.h"
#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_form.h"
#include "platform/windows/win32_text.h"

namespace nemivar::win32 {

namespace {

constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which IsDialogMessage sends

// The font of the layout at the screen's resolution: points are 1/72 inch.
OwnedFont CreateLayoutFont(const FontSpec& font, int dots_per_inch) {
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
  HWND owner = toolkit_ != nullptr ? toolkit_->MainWindow() : nullptr;
  MessageBoxW(owner, Wide(text), Wide(shown), static_cast<UINT>(style) | MB_OK);
}

Handle Win32WindowServices::MainWindowDeviceContext() {
  return toolkit_ != nullptr ? toolkit_->WindowDeviceContext() : 0;
}

// ---------------------------------------------------------------------------

Win32Toolkit::Win32Toolkit(HINSTANCE instance, Services& services)
    : instance_(instance), services_(services), trap_(services) {
  INITCOMMONCONTROLSEX common{};
  common.dwSize = sizeof common;
  common.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  InitCommonControlsEx(&common);
}

Win32Toolkit::~Win32Toolkit() {
  events_ = nullptr;
  // The window goes first (with its child windows), then the objects that
  // stood behind them, then the fonts and icons they used. A window closed
  // here posts no quit message: only the user's closing ends the loop.
  if (form_ != nullptr && IsWindow(form_->hwnd())) {
    closed_ = true;
    HWND hwnd = form_->hwnd();
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  controls_.clear();
  form_.reset();
}

Controls Win32Toolkit::CreateMainWindow(const WindowSpec& layout) {
  if (form_ != nullptr) throw std::logic_error("the main window exists already");
  HDC screen = GetDC(nullptr);
  const int dots_per_inch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  // Both lists start on the current directory.
  browsing_ = std::make_unique<BrowsingModel>(file_system_, u".");
  form_ = std::make_unique<FormWindow>(
      instance_, layout,
      FormEvents{[this](HWND child) { return ControlOf(child); }, [this] { closed_ = true; },
                 [this](const std::u16string& path) { OpenPath(path); }});
  fonts_.push_back(CreateLayoutFont(layout.font, dots_per_inch));
  HFONT window_font = fonts_.back().get();
  SendMessageW(form_->hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(window_font), FALSE);

  // Creation order is tab order: the layout lists the controls by tab index.
  std::vector<MadeControl> made;
  for (const ControlSpec& control : layout.controls) {
    HFONT font = nullptr;
    if (control.font_use == FontUse::Window) {
      font = window_font;
    } else if (control.font_use == FontUse::Own) {
      fonts_.push_back(CreateLayoutFont(control.font, dots_per_inch));
      font = fonts_.back().get();
    }
    const ControlContext context{*this, *browsing_, form_->hwnd(), kFirstControlId + control.tab_index, font};
    controls_.push_back(CreateControl(context, control));
    made.push_back(controls_.back()->Interface());
  }
  SetStartIcons();
  bound_.emplace(BindControls(*form_, made));
  return *bound_;
}

void Win32Toolkit::OpenAtStart(const std::u16string& path) {
  if (form_ == nullptr) throw std::logic_error("OpenAtStart before CreateMainWindow");
  start_path_ = path.empty() ? path : file_system_.FullFolderPath(path);
}

void Win32Toolkit::OpenPath(const std::u16string& path) {
  if (events_ == nullptr || !bound_) return;
  Deliver(OpenPathFailedText(path), [&](WindowEvents& events) { nemivar::OpenPath(file_system_, *bound_, events, path); });
  if (browsing_->SelectDriveOfFolder())
    for (const auto& control : controls_) control->ShowModel();
}

void Win32Toolkit::SetStartIcons() {
  // Resource 1 of the program, each size loaded on its own: with LR_SHARED
  // the size loaded first would be handed back for the other one as well.
  const auto load = [this](int size) {
    return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
  };
  big_icon_ = OwnedIcon(load(GetSystemMetrics(SM_CXICON)));
  small_icon_ = OwnedIcon(load(GetSystemMetrics(SM_CXSMICON)));
  // Else the system's own, which is shared and never destroyed.
  const auto system = [](int size) {
    return static_cast<HICON>(
        LoadImageW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION), IMAGE_ICON, size, size, LR_SHARED));
  };
  form_->SetIcons(big_icon_.get() != nullptr ? big_icon_.get() : system(GetSystemMetrics(SM_CXICON)),
                  small_icon_.get() != nullptr ? small_icon_.get() : system(GetSystemMetrics(SM_CXSMICON)));
}

Control* Win32Toolkit::ControlOf(HWND child) const {
  for (const auto& control : controls_)
    if (control->hwnd() == child) return control.get();
  return nullptr;
}

int Win32Toolkit::Run(WindowEvents& events) {
  Start(events);
  return MessageLoop();
}

void Win32Toolkit::Start(WindowEvents& events) {
  if (form_ == nullptr) throw std::logic_error("Start before CreateMainWindow");
  events_ = &events;
  Deliver([](WindowEvents& e) { e.Form_Load(); });
  ShowWindow(form_->hwnd(), SW_SHOW);
  UpdateWindow(form_->hwnd());
  form_->RestoreFocus();
  if (!start_path_.empty()) OpenPath(std::exchange(start_path_, std::u16string()));
}

int Win32Toolkit::MessageLoop() {
  MSG msg{};
  while (!closed_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      exit_code_ = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    HWND window = MainWindow();
    if (window != nullptr && IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return exit_code_;
}

bool Win32Toolkit::PumpPending() {
  MSG msg{};
  while (!closed_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      exit_code_ = static_cast<int>(msg.wParam);
      closed_ = true;
      break;
    }
    HWND window = MainWindow();
    if (window != nullptr && IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return !closed_;
}

HWND Win32Toolkit::MainWindow() const { return form_ != nullptr ? form_->hwnd() : nullptr; }

HWND Win32Toolkit::ControlWindow(std::u16string_view name) const {
  for (const auto& control : controls_)
    if (control->layout().name == name) return control->hwnd();
  return nullptr;
}

Handle Win32Toolkit::WindowDeviceContext() const { return form_ != nullptr ? form_->DeviceContext() : 0; }

bool Win32Toolkit::Deliver(std::u16string_view what, const std::function<void(WindowEvents&)>& handler) {
  if (events_ == nullptr) return true;
  return trap_.RunFromDispatch(what, [&] { handler(*events_); });
}

void Win32Toolkit::Raise(const std::function<void(WindowEvents&)>& handler) {
  if (events_ != nullptr) handler(*events_);
}

}  // namespace nemivar::win32
