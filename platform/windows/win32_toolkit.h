#pragma once
// The window toolkit on plain Win32: the window `main` and its controls built
// from the stored layout with wide-character calls, and the event loop that
// hands each user action to one handler of the window's event table.
//
// The window has a fixed single border and a persistent image (a memory
// bitmap it is repainted from); picture boxes keep theirs the same way. The
// loop runs IsDialogMessage, so Tab, Shift+Tab and the arrow keys move
// through the controls in creation order, which is the tab order. The lists
// are views of one browsing model (platform/browsing.h).

// Our headers come before <windows.h>: windows_calls.h names constants
// (BI_RGB) that <windows.h> defines as macros.
#include "platform/failure_policy.h"
#include "platform/toolkit.h"
#include "platform/windows/win32_services.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows/win32_events.h"
#include "platform/windows/win32_file_system.h"
#include "platform/windows/win32_gdi.h"
#include "platform/windows/win32_pictures.h"

namespace nemivar {
class BrowsingModel;
}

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

class Win32Toolkit final : public WindowToolkit, public EventDelivery {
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
  // Start(), then MessageLoop().
  int Run(WindowEvents& events) override;

  // Connects the event table, raises the load event, shows the window and
  // gives the focus to the first control that takes it.
  void Start(WindowEvents& events);
  // Opens `path` (platform/open_path.h) once the load event has run, as if
  // the user had; a relative path is taken from the current directory as it
  // is now. After CreateMainWindow, before Start.
  void OpenAtStart(const std::u16string& path);
  // Opens a path as a user action does (a drop onto the window): a failure
  // is shown in the box of the failure policy.
  void OpenPath(const std::u16string& path);

  // Delivers messages until the window is closed; returns the exit code.
  int MessageLoop();
  // Delivers the messages already queued; false once the window has closed.
  bool PumpPending();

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
  bool started() const { return events_ != nullptr; }

  // The context menu of a control at a point on the screen (x and y -1: at
  // the control's centre, as the keyboard asks for it): a popup menu that
  // TrackPopupMenu shows, whose choice comes back as WM_COMMAND with the
  // entry's id (kFirstMenuId + its place). False when the control has none.
  bool ShowContextMenu(HWND control, POINT at);
  // For tests, which cannot move the system's menu loop: called with the
  // menu and its point in place of TrackPopupMenu; the menu is destroyed
  // after it returns.
  void SetMenuObserver(std::function<void(HMENU, POINT)> observer) { menu_observer_ = std::move(observer); }

 private:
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
  std::unique_ptr<BrowsingModel> browsing_;
  std::vector<OwnedFont> fonts_;
  OwnedIcon big_icon_, small_icon_;
  std::unique_ptr<FormWindow> form_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::optional<Controls> bound_;
  std::u16string start_path_;
  std::vector<MenuEntry> menu_entries_;  // of the last context menu shown
  std::function<void(HMENU, POINT)> menu_observer_;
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
