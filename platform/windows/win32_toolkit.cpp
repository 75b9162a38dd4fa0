#include "platform/windows/win32_toolkit.h"

#include <commctrl.h>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/failure.h"
#include "platform/file_pattern.h"
#include "platform/text.h"
#include "platform/windows/win32_toolkit_controls.h"

namespace nemivar {

using win32::FromWide;
using win32::HandleOf;
using win32::Wide;

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which IsDialogMessage sends

// The font of the layout at the screen's resolution: points are 1/72 inch.
HFONT CreateLayoutFont(const FontSpec& font, int dots_per_inch) {
  const int height = -static_cast<int>(std::lround(font.points * dots_per_inch / 72.0));
  const std::u16string face(font.face);
  return CreateFontW(height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE,
                     static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(face));
}

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  wchar_t one[2] = {static_cast<wchar_t>(c), L'\0'};
  CharUpperBuffW(one, 1);
  return static_cast<char16_t>(one[0]);
}

}  // namespace

// ---------------------------------------------------------------------------

Win32BitmapPicture::~Win32BitmapPicture() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns) {
  return nemivar::MatchesFilePattern(name, patterns, FoldCase);
}

std::u16string FullFolderPath(const std::u16string& path) {
  std::u16string asked = path;
  // A drive as the drive list gives it, "c: [label]", is that drive.
  if (asked.size() > 2 && asked[1] == u':' && asked[2] == u' ') asked.resize(2);
  std::u16string full(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetFullPathNameW(Wide(asked), static_cast<DWORD>(full.size()),
                                          reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (length == 0) throw Failure(FailureKind::PathNotFound, path);
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.assign(length + 1, u'\0');
  }
  if (full.size() > 3 && full.back() == u'\\') full.pop_back();
  if (full.size() == 2 && full[1] == u':') full += u'\\';
  return full;
}

std::vector<std::u16string> FolderChain(const std::u16string& folder) {
  std::vector<std::u16string> chain;
  std::size_t root_end;  // the root keeps its final '\'
  if (folder.size() >= 2 && folder[1] == u':') {
    root_end = folder.size() >= 3 && folder[2] == u'\\' ? 3 : 2;
  } else if (folder.rfind(u"\\\\", 0) == 0) {
    // \\server\share is the root of a network path.
    const std::size_t server_end = folder.find(u'\\', 2);
    const std::size_t share_end =
        server_end == std::u16string::npos ? std::u16string::npos : folder.find(u'\\', server_end + 1);
    root_end = share_end == std::u16string::npos ? folder.size() : share_end;
  } else {
    root_end = 0;
  }
  if (root_end > 0) chain.push_back(folder.substr(0, root_end));
  std::size_t start = root_end;
  while (start < folder.size()) {
    while (start < folder.size() && folder[start] == u'\\') ++start;
    if (start >= folder.size()) break;
    std::size_t end = folder.find(u'\\', start);
    if (end == std::u16string::npos) end = folder.size();
    chain.push_back(folder.substr(0, end));
    start = end;
  }
  return chain;
}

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

namespace win32 {

namespace {
constexpr wchar_t kFallbackClass[] = L"main";
}

FormWindow::FormWindow(Win32Toolkit& toolkit, HINSTANCE instance, const WindowSpec& layout)
    : toolkit_(toolkit) {
  const std::u16string class_name = layout.name.empty() ? FromWide(kFallbackClass) : std::u16string(layout.name);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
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
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  const std::u16string caption(layout.caption);
  hwnd_ = CreateWindowExW(kWindowExStyle, Wide(class_name), Wide(caption), kWindowStyle, frame.left,
                          frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                          nullptr, instance, this);
  if (hwnd_ == nullptr) throw std::runtime_error("CreateWindowExW failed for the main window");
  surface_ = std::make_unique<Surface>(width, height, GetSysColor(COLOR_BTNFACE));
}

FormWindow::~FormWindow() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

Handle FormWindow::DeviceContext() { return surface_ ? HandleOf(surface_->dc()) : 0; }

void FormWindow::SetIcon(PictureRef picture) {
  const auto* icon = dynamic_cast<const Win32IconPicture*>(picture.get());
  if (icon == nullptr) throw Failure(FailureKind::BadPicture);
  HICON handle = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(icon->icon()));
  SetIcons(handle, handle);
  icon_ = std::move(picture);  // the window does not own its icon: keep it alive
}

void FormWindow::SetIcons(HICON big, HICON small) {
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void FormWindow::RestoreFocus() {
  if (focus_ != nullptr && IsWindow(focus_) && IsWindowEnabled(focus_) && IsWindowVisible(focus_)) {
    SetFocus(focus_);
    return;
  }
  HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  if (first != nullptr) SetFocus(first);
}

Control* FormWindow::ControlOf(HWND child) const {
  if (child == nullptr) return nullptr;
  for (const auto& control : toolkit_.controls_)
    if (control->hwnd() == child) return control.get();
  return nullptr;
}

LRESULT CALLBACK FormWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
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
      if (Control* control = ControlOf(reinterpret_cast<HWND>(lparam))) control->OnCommand(HIWORD(wparam));
      return 0;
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
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
      } else if (HIWORD(wparam) == 0) {  // not while minimised
        RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_DESTROY:
      toolkit_.closed_ = true;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace win32

// ---------------------------------------------------------------------------

Win32Toolkit::Win32Toolkit(HINSTANCE instance, Services& services)
    : instance_(instance), services_(services) {
  INITCOMMONCONTROLSEX common{};
  common.dwSize = sizeof common;
  common.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  InitCommonControlsEx(&common);
}

Win32Toolkit::~Win32Toolkit() {
  events_ = nullptr;
  // The window goes first (with its child windows), then the objects that
  // stood behind them, then the fonts they used. A window closed here posts
  // no quit message: only the user's closing ends the loop.
  if (form_ != nullptr && IsWindow(form_->hwnd())) {
    closed_ = true;
    HWND hwnd = form_->hwnd();
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  controls_.clear();
  form_.reset();
  for (HFONT font : fonts_) DeleteObject(font);
}

Controls Win32Toolkit::CreateMainWindow(const WindowSpec& layout) {
  if (form_ != nullptr) throw std::logic_error("the main window exists already");
  HDC screen = GetDC(nullptr);
  const int dots_per_inch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  form_ = std::make_unique<win32::FormWindow>(*this, instance_, layout);
  HFONT window_font = CreateLayoutFont(layout.font, dots_per_inch);
  fonts_.push_back(window_font);
  SendMessageW(form_->hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(window_font), FALSE);

  // Creation order is tab order: the layout lists the controls by tab index.
  for (const ControlSpec& control : layout.controls) {
    HFONT font = nullptr;
    if (control.font_use == FontUse::Window) {
      font = window_font;
    } else if (control.font_use == FontUse::Own) {
      font = CreateLayoutFont(control.font, dots_per_inch);
      fonts_.push_back(font);
    }
    controls_.push_back(win32::CreateControl(*this, form_->hwnd(), control,
                                             kFirstControlId + control.tab_index, font));
  }

  // The start icon: resource 1 of the program, else the system's own.
  auto load = [this](int size) {
    HANDLE icon = LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED);
    if (icon == nullptr) icon = LoadImageW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION),
                                           IMAGE_ICON, size, size, LR_SHARED);
    return static_cast<HICON>(icon);
  };
  form_->SetIcons(load(GetSystemMetrics(SM_CXICON)), load(GetSystemMetrics(SM_CXSMICON)));

  auto find = [this](std::u16string_view name) -> win32::Control& {
    for (const auto& control : controls_)
      if (control->layout().name == name) return *control;
    throw std::logic_error("the stored layout lacks the control " + Utf16ToUtf8(name));
  };
  auto as = [&find]<typename T>(std::u16string_view name, T*) -> T& {
    auto* typed = dynamic_cast<T*>(&find(name));
    if (typed == nullptr) throw std::logic_error("a control of the wrong kind: " + Utf16ToUtf8(name));
    return *typed;
  };
  return Controls{
      .Window = *form_,
      .Drive1 = as(u"Drive1", static_cast<DriveList*>(nullptr)),
      .Dir1 = as(u"Dir1", static_cast<FolderList*>(nullptr)),
      .File1 = as(u"File1", static_cast<FileList*>(nullptr)),
      .Command1 = as(u"Command1", static_cast<Button*>(nullptr)),
      .HScroll1 = as(u"HScroll1", static_cast<ScrollBar*>(nullptr)),
      .Picture1 = as(u"Picture1", static_cast<PictureBox*>(nullptr)),
      .Label1 = as(u"Label1", static_cast<Label*>(nullptr)),
      .Label2 = as(u"Label2", static_cast<Label*>(nullptr)),
      .Command2 = as(u"Command2", static_cast<Button*>(nullptr)),
      .Command3 = as(u"Command3", static_cast<Button*>(nullptr)),
      .Command4 = as(u"Command4", static_cast<Button*>(nullptr)),
      .Command5 = as(u"Command5", static_cast<Button*>(nullptr)),
      .Picture2 = as(u"Picture2", static_cast<PictureBox*>(nullptr)),
  };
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

Handle Win32Toolkit::WindowDeviceContext() const {
  return form_ != nullptr ? form_->DeviceContext() : 0;
}

bool Win32Toolkit::Deliver(const std::function<void(WindowEvents&)>& handler) {
  if (events_ == nullptr) return true;
  std::u16string report;
  try {
    handler(*events_);
    return true;
  } catch (const Failure& failure) {
    report = u"エラー番号 " + DecimalText(failure.number()) + u"\r\n" + failure.description();
  } catch (const std::exception& error) {
    report = Utf8ToUtf16(error.what());
  } catch (...) {
    report = u"?";
  }
  try {
    services_.ShowMessage(report, kStyleExclamation, u"");
  } catch (...) {
    // Nothing more can be reported; the window goes on.
  }
  return false;
}

void Win32Toolkit::Raise(const std::function<void(WindowEvents&)>& handler) {
  if (events_ != nullptr) handler(*events_);
}

}  // namespace nemivar
