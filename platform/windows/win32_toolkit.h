#pragma once
// The window toolkit on plain Win32: the window `main` and its controls built
// from the stored layout with wide-character calls, and the event loop that
// hands each user action to one handler of the window's event table.
//
// The window has a fixed single border and a persistent image (a memory
// bitmap it is repainted from); picture boxes keep theirs the same way. The
// loop runs IsDialogMessage, so Tab, Shift+Tab and the arrow keys move
// through the controls in creation order, which is the tab order.

// Our headers come before <windows.h>: windows_calls.h names constants
// (BI_RGB) that <windows.h> defines as macros.
#include "platform/toolkit.h"
#include "platform/windows/win32_services.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nemivar {

namespace win32 {
class Control;
class FormWindow;
}  // namespace win32

// A bitmap owned by the toolkit: the copy of a picture box's persistent image.
class Win32BitmapPicture final : public Picture {
 public:
  explicit Win32BitmapPicture(HBITMAP bitmap) : bitmap_(bitmap) {}
  ~Win32BitmapPicture() override;
  Win32BitmapPicture(const Win32BitmapPicture&) = delete;
  Win32BitmapPicture& operator=(const Win32BitmapPicture&) = delete;
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HBITMAP bitmap_;
};

class Win32Toolkit final : public WindowToolkit {
 public:
  // The services stay the caller's; they must outlive the toolkit.
  Win32Toolkit(HINSTANCE instance, Services& services);
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  // Creates the window (hidden) and its controls. The window takes the icon
  // resource 1 of the instance when it has one, else the system's
  // application icon. Called once.
  Controls CreateMainWindow(const WindowSpec& layout) override;
  Services& services() override { return services_; }
  // Start(), then MessageLoop().
  int Run(WindowEvents& events) override;

  // Connects the event table, raises the load event, shows the window and
  // gives the focus to the first control that takes it.
  void Start(WindowEvents& events);
  // Delivers messages until the window is closed; returns the exit code.
  int MessageLoop();
  // Delivers the messages already queued; false once the window has closed.
  bool PumpPending();

  HWND MainWindow() const;
  HWND ControlWindow(std::u16string_view name) const;  // nullptr for an unknown name
  // The window's own device context: drawing through it goes to its
  // persistent image. 0 before the window exists.
  Handle WindowDeviceContext() const;

  // Runs an event handler that a window message started. A failure is not
  // passed on into the system's message dispatch: it is shown in an
  // exclamation-mark box and the window stays usable. False after a failure.
  bool Deliver(const std::function<void(WindowEvents&)>& handler);
  // Runs a handler that the program started (a value set, a button pressed):
  // failures go on to the caller. Nothing happens before Start().
  void Raise(const std::function<void(WindowEvents&)>& handler);
  bool started() const { return events_ != nullptr; }

 private:
  HINSTANCE instance_;
  Services& services_;
  WindowEvents* events_ = nullptr;
  std::vector<HFONT> fonts_;
  std::unique_ptr<win32::FormWindow> form_;
  std::vector<std::unique_ptr<win32::Control>> controls_;
  bool closed_ = false;
  int exit_code_ = 0;

  friend class win32::FormWindow;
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

 private:
  const Win32Toolkit* toolkit_ = nullptr;
};

// True when `name` matches one of the ';'-separated wildcard patterns ('*' any
// run of characters, '?' one character), without regard to case.
bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns);

// The full form of a path as the folder and file lists keep it: absolute, no
// final '\' except at a root ("c:\"). A bare drive ("d:", also "d: [label]")
// gives that drive's current folder.
std::u16string FullFolderPath(const std::u16string& path);

// The folders from the root down to `folder`: "c:\windows\system32" gives
// "c:\", "c:\windows", "c:\windows\system32".
std::vector<std::u16string> FolderChain(const std::u16string& folder);

}  // namespace nemivar
