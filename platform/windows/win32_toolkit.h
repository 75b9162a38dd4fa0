// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The window toolkit on plain Win32: the window `main` and its controls built
// from the stored layout with wide-character calls, and the event loop that
// hands each user action to one handler of the window's event table.
//
// The window has a fixed single border and a persistent image (a memory
// bitmap it is repainted from); picture boxes keep theirs the same way. The
// loop runs IsDialogMessage, so Tab, Shift+Tab and the arrow keys move
// through the controls in creation order, which is the tab order. The lists
// are views of one browsing model (platform/browsing.h); the start, from the
// toolkit's making to the event loop, is platform/window_start.h, of which
// this toolkit is a view.

// Our headers come before <windows.h>: windows_calls.h names constants
// (BI_RGB) that <windows.h> defines as macros.
#include "platform/failure_policy.h"
#include "platform/toolkit.h"
#include "platform/window_start.h"
#include "platform/windows/win32_services.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows/win32_events.h"
#include "platform/windows/win32_file_system.h"
#include "platform/windows/win32_gdi.h"
#include "platform/windows/win32_pictures.h"

namespace nemivar::win32 {

class Control;
class FormWindow;

// An icon the toolkit loaded and owns.
class OwnedIcon {
 public:
  OwnedIcon() = default;
  explicit OwnedIcon(HICON icon) : icon_(icon) {}
  ~OwnedIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
  }
  OwnedIcon(const OwnedIcon&) = delete;
  OwnedIcon& operator=(const OwnedIcon&) = delete;
  OwnedIcon& operator=(OwnedIcon&& other) noexcept {
    std::swap(icon_, other.icon_);
    return *this;
  }
  HICON get() const { return icon_; }

 private:
  HICON icon_ = nullptr;
};

class Win32Toolkit : public WindowToolkit, public EventDelivery, private WindowStartView {
 public:
  // The services stay the caller's; they must outlive the toolkit.
  Win32Toolkit(HINSTANCE instance, Services& services);
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  // Creates the window (hidden) and its controls, one per entry of the
  // layout by its kind. The window takes the icon resource 1 of the instance
  // when it has one (its 32 x 32 image as the big icon, loaded on its own),
  // else the system's application icon. Files and folders can be dropped
  // onto it. Called once.
  Controls CreateMainWindow(const WindowSpec& layout) override;
  Services& services() override { return services_; }
  // The start of platform/window_start.h, with the message loop below.
  int Run(WindowEvents& events) override;

  // Opens `path` (platform/open_path.h) once the load event has run, as if
  // the user had; a relative path is taken from the current directory as it
  // is now. After CreateMainWindow, before Run.
  void OpenAtStart(const std::u16string& path);

  HWND MainWindow() const;
  HWND ControlWindow(std::u16string_view name) const;  // nullptr for an unknown name
  // The window's own device context: drawing through it goes to its
  // persistent image. 0 before the window exists.
  Handle WindowDeviceContext() const;

  // A failure is not passed on into the system's message dispatch: it is
  // shown in an exclamation-mark box and the window stays usable.
  bool Deliver(std::u16string_view what, const std::function<void(WindowEvents&)>& handler) override;
  using EventDelivery::Deliver;
  void Raise(const std::function<void(WindowEvents&)>& handler) override;

 protected:
  // The start without the message loop (for a loop of one's own).
  void Start(WindowEvents& events) { start_.Start(events); }
  // Hands one message of the queue on as the message loop does: to the
  // window's shortcuts and the menu key first, then to IsDialogMessage (Tab,
  // the arrow keys), else to the window procedure.
  void DeliverMessage(MSG& msg);
  // Whether the user has closed the window.
  bool closed() const { return closed_; }
  // Shows a context menu at a point on the screen and runs the system's
  // menu loop (TrackPopupMenu); the choice comes back as WM_COMMAND.
  virtual void TrackMenu(HMENU menu, POINT at);

 private:
  // WindowStartView.
  void ConnectEvents(WindowEvents* events) override { events_ = events; }
  void RunUserAction(std::u16string_view what, const std::function<void()>& action) override;
  void ShowWindow() override;
  void ShowSelectedDrive() override;
  // Delivers messages until the window is closed; returns the exit code.
  int EventLoop() override;

  // The context menu of a control at a point on the screen (x and y -1: at
  // the control's centre, as the keyboard asks for it): a popup menu whose
  // choice comes back as WM_COMMAND with the entry's id (kFirstMenuId + its
  // place). False when the control has none.
  bool ShowContextMenu(HWND control, POINT at);
  void RunMenuEntry(WORD id);
  // A key with Ctrl or Alt for the window's shortcuts, or the menu key for
  // a context menu; true when taken.
  bool WindowShortcut(const MSG& msg);
  Control* ControlOf(HWND child) const;
  void SetStartIcons();

  HINSTANCE instance_;
  Services& services_;
  WindowEvents* events_ = nullptr;
  EventTrap trap_;
  Win32BrowsingFileSystem file_system_;
  WindowStart start_;
  std::vector<OwnedFont> fonts_;
  OwnedIcon big_icon_, small_icon_;
  std::unique_ptr<FormWindow> form_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<MenuEntry> menu_entries_;  // of the last context menu shown
  bool closed_ = false;
  int exit_code_ = 0;
};

// The services of the window program: those of Win32Services, with message
// boxes owned by the main window (modal to it) and the window's own device
// context, once a toolkit is attached.
class Win32WindowServices : public Win32Services {
 public:
  using Win32Services::Win32Services;
  void Attach(const Win32Toolkit* toolkit) { toolkit_ = toolkit; }

  void ShowMessage(const std::u16string& text, std::int32_t style,
                   const std::u16string& title) override;
  Handle MainWindowDeviceContext() override;
  // CF_DIBV5 (32 bits, BI_BITFIELDS, straight alpha, bottom row first) and
  // the registered format "PNG" holding the PNG file's bytes.
  void CopyImageToClipboard(const ClipboardImage& image) override;

 private:
  const Win32Toolkit* toolkit_ = nullptr;
};

}  // namespace nemivar::win32
