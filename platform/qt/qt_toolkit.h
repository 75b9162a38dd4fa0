// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The window toolkit of the Linux program, on Qt 6 Widgets. It builds the
// window `main` from its stored layout (window/layout.h) and delivers the
// events of its controls to the window's handlers.
//
// - Positions and sizes are the layout's twips / 15, in pixels; fonts are
//   sized in pixels as the layout's points give them at 96 dots per inch
//   (9 pt: 12 px), so that text fits the fixed layout on every screen.
// - "ＭＳ Ｐゴシック" is substituted by the Japanese fonts Linux has
//   (IPA P Gothic first).
// - Picture boxes draw into memory device contexts of the portable Windows
//   calls; what DrawIcon draws there is what the box shows.
// - The controls are made by the kinds the layout gives them and bound by
//   name in one place (platform/control_binding.h); the three lists are
//   views of one browsing model (platform/browsing.h).
// - The start, from the toolkit's making to the event loop, is
//   platform/window_start.h; this toolkit is a view of it.
// - A failure that reaches the toolkit from a handler is trapped and shown
//   as the failure policy says (platform/failure_policy.h); the window stays.
// - A file or folder dropped onto the window, or handed to the program at
//   start, is opened as platform/open_path.h says.
// - A control's context menu (WindowEvents::ContextMenu) opens on a right
//   click, or on the menu key or Shift+F10 while the control has the focus,
//   as a QMenu named "ContextMenu" that does not block; keys with Ctrl or Alt
//   go to the window's shortcuts (WindowEvents::Form_Shortcut) before the
//   control with the focus sees them.

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/qt/controls.h"
#include "platform/qt/file_system.h"
#include "platform/toolkit.h"
#include "platform/window_start.h"

class QWidget;

namespace nemivar::qt {

// A picture held by the Qt toolkit: an image (a picture box's persistent
// image, or the window's own icon).
class QtPicture final : public Picture {
 public:
  explicit QtPicture(QImage image) : image_(std::move(image)) {}
  const QImage& image() const { return image_; }

 private:
  QImage image_;
};

// The image of any picture the toolkit can be handed: a QtPicture, or an
// icon loaded from an icon file (transparent where the mask says so). A null
// image for no picture.
QImage ImageOfPicture(const Picture* picture);

// The services of the Linux program, with message boxes as Qt dialogs.
class QtServices : public portable::PortableServices {
 public:
  // The title of a box that is given none.
  explicit QtServices(std::u16string application_title)
      : application_title_(std::move(application_title)) {}

  // Modal QMessageBox over the window; CR LF breaks a line; style 48 shows a
  // warning icon, 0 none; an empty title shows the application title.
  void ShowMessage(const std::u16string& text, std::int32_t style,
                   const std::u16string& title) override;
  // QClipboard: a QMimeData with the image (as Qt offers it: image/png and
  // the other image types) and the PNG bytes as "image/png" themselves.
  void CopyImageToClipboard(const ClipboardImage& image) override;
  void SetDialogParent(QWidget* parent) { dialog_parent_ = parent; }

 private:
  std::u16string application_title_;
  QWidget* dialog_parent_ = nullptr;
};

struct MainWindowParts;

class QtToolkit : public WindowToolkit, private WindowStartView {
 public:
  // A QApplication must exist. `window_icon_file` is the icon file of the
  // window's own icon (app/icon/window_icon.h); it must outlive the toolkit.
  QtToolkit(portable::PortableCalls& calls, QtServices& services,
            std::span<const std::byte> window_icon_file);
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  // Once only.
  Controls CreateMainWindow(const WindowSpec& layout) override;
  Services& services() override;
  // The start of platform/window_start.h, with QApplication's event loop.
  int Run(WindowEvents& events) override;

  // Opens `path` (platform/open_path.h) once the load event has run, as if
  // the user had; a relative path is taken from the current directory as it
  // is now. After CreateMainWindow, before Run.
  void OpenAtStart(const std::u16string& path);

  // The top-level window; every control is a child whose objectName is its
  // name in the layout ("Drive1", "HScroll1", ...). Null before CreateMainWindow.
  QWidget* Window() const;

 protected:
  // The start without the event loop, and the end of the delivery of events
  // that Run() has when the loop ends (for a loop of one's own).
  void Start(WindowEvents& events) { start_.Start(events); }
  void Stop() { start_.Stop(); }

 private:
  class KeyFilter;
  // WindowStartView.
  void ConnectEvents(WindowEvents* events) override;
  void RunUserAction(std::u16string_view what, const std::function<void()>& action) override;
  void ShowWindow() override;
  void ShowSelectedDrive() override;
  int EventLoop() override;

  // Opens the context menu of a control of the window at a point of its own
  // (the centre when none is given), as a right click there does; false
  // when the control has none.
  bool ShowContextMenu(QWidget* control, std::optional<QPoint> at = std::nullopt);

  portable::PortableCalls& calls_;
  QtServices& services_;
  std::span<const std::byte> window_icon_file_;
  EventSink sink_;
  QtFileSystem file_system_;
  WindowStart start_;
  std::unique_ptr<MainWindowParts> parts_;
};

}  // namespace nemivar::qt
