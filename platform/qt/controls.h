// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The controls of the Qt window. Each is a Qt widget that is at the same time
// the control interface of platform/toolkit.h, so the window `main` drives the
// very widget the user sees.

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QLabel>
#include <QScrollBar>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/browsing.h"
#include "platform/failure.h"
#include "platform/failure_policy.h"
#include "platform/portable/portable_calls.h"
#include "platform/toolkit.h"

namespace nemivar::qt {

// Hands the window's events to its handlers, trapping failures as the
// failure policy says (platform/failure_policy.h): a user action is the
// outermost run; runs nested inside a handler let failures pass on.
class EventSink {
 public:
  explicit EventSink(Services& services) : trap_(services) {}
  void Connect(WindowEvents* events) { events_ = events; }
  bool Connected() const { return events_ != nullptr; }
  WindowEvents* events() const { return events_; }

  using Handler = void (WindowEvents::*)();
  // False after a failure the trap showed.
  bool Raise(Handler handler);
  void RaiseKeyDown(std::int16_t& key_code, std::int16_t shift);

  // `what` says what failed, for the box ("フォルダ /root を開けませんでした。").
  // False after a failure the trap showed.
  bool Run(std::u16string_view what, const std::function<void()>& action) { return trap_.Run(what, action); }

 private:
  EventTrap trap_;
  WindowEvents* events_ = nullptr;
};

// The window itself. A file or folder dropped onto it goes to `on_drop`.
class MainWidget final : public QWidget, public Form {
 public:
  MainWidget(portable::PortableCalls& calls, int width, int height);
  ~MainWidget() override;
  Handle DeviceContext() override { return dc_; }
  void SetIcon(PictureRef picture) override;
  void OnDrop(std::function<void(const std::u16string&)> on_drop) { on_drop_ = std::move(on_drop); }

  // The path of a local file's address, byte for byte: the address carries
  // the name's bytes percent-encoded, and they go through the project's
  // reversible conversion, not Qt's local encoding. Empty for other addresses.
  static std::u16string LocalPathOf(const QUrl& url);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  portable::PortableCalls& calls_;
  Handle dc_;
  std::function<void(const std::u16string&)> on_drop_;
};

// The three lists are views of one browsing model (platform/browsing.h).
class DriveListWidget final : public QComboBox, public DriveList {
 public:
  DriveListWidget(QWidget* parent, EventSink& sink, BrowsingModel& model);
  std::u16string Drive() const override;
  // Shows the model's drives and selection again, without a change event.
  void Fill();

 protected:
  // The list is read again each time it opens, so that media mounted since
  // are offered; the selection stays on its drive.
  void showPopup() override;

 private:
  void ShowSelection();

  EventSink& sink_;
  BrowsingModel& model_;
  bool quiet_ = false;
};

class FolderListWidget final : public QListWidget, public FolderList {
 public:
  FolderListWidget(QWidget* parent, EventSink& sink, BrowsingModel& model);
  std::u16string Path() const override { return model_.folder(); }
  // A drive's text gives the folder last shown on that drive (its root the
  // first time).
  void SetPath(const std::u16string& path) override;
  void Refresh() override;  // reads its own path again

 private:
  void Show();
  void Open(const QString& path);

  EventSink& sink_;
  BrowsingModel& model_;
  QIcon open_icon_, closed_icon_;  // the folder icons, drawn once
};

class FileListWidget final : public QListWidget, public FileList {
 public:
  FileListWidget(QWidget* parent, EventSink& sink, BrowsingModel& model, const std::u16string& pattern);
  std::u16string Path() const override { return model_.file_folder(); }
  void SetPath(const std::u16string& path) override;
  std::u16string Pattern() const override { return model_.pattern(); }
  std::int16_t ListIndex() const override;
  std::u16string FileName() const override;
  bool SelectFile(const std::u16string& name) override;

 protected:
  // File1_KeyDown first, then the list's own keys (unless the handler set
  // the key code to 0). A letter or digit moves to the next entry that
  // starts with it, after the selected one and round to the top, as the
  // Windows list box does, however fast it is typed.
  void keyPressEvent(QKeyEvent* event) override;
  // With the focus and no current entry (an empty list), a focus frame on
  // the first row, as the Windows list box shows its caret there.
  void paintEvent(QPaintEvent* event) override;

 private:
  void Show();
  bool MoveToNextStartingWith(const QString& text);

  EventSink& sink_;
  BrowsingModel& model_;
};

// The name that screen readers give the picture button, which shows only an
// image: what it does.
inline constexpr char16_t kPictureButtonAccessibleName[] = u"表示中のアイコンをウィンドウのアイコンにする";

class ButtonWidget final : public QPushButton, public Button {
 public:
  ButtonWidget(QWidget* parent, EventSink& sink, EventSink::Handler on_click);
  bool Enabled() const override { return isEnabled(); }
  void SetEnabled(bool enabled) override { setEnabled(enabled); }
  void Press() override;
  void SetPicture(PictureRef picture) override;

 protected:
  // Enter presses the focused button, as Space does (and as on Windows).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  EventSink& sink_;
  EventSink::Handler click_;
};

// The change event follows every settled value: an arrow, a click on the
// track, a key, the end of a drag, and every value the program sets. While
// the thumb is dragged, the scroll event follows each position instead.
class ScrollBarWidget final : public QScrollBar, public ScrollBar {
 public:
  ScrollBarWidget(QWidget* parent, EventSink& sink);
  bool Enabled() const override { return isEnabled(); }
  void SetEnabled(bool enabled) override { setEnabled(enabled); }
  std::int16_t Max() const override { return static_cast<std::int16_t>(maximum()); }
  void SetMax(std::int16_t maximum) override;
  std::int16_t Value() const override { return static_cast<std::int16_t>(value()); }
  void SetValue(std::int16_t value) override;

 protected:
  // Left and Up step back, Right and Down forward, Home and End go to the
  // ends: QScrollBar inverts its key controls (for the wheel's sake), which
  // would turn the arrow keys of a horizontal bar around.
  void keyPressEvent(QKeyEvent* event) override;
  // With the focus, a focus frame on the thumb (the styles draw none on a
  // scroll bar; Windows marks the thumb of one that has the focus).
  void paintEvent(QPaintEvent* event) override;

 private:
  void Settle();

  EventSink& sink_;
  int settled_;
};

// A picture box: a sunken border and, inside it, a persistent 32 bpp image
// that is a memory device context of the portable calls.
class PictureBoxWidget final : public QWidget, public PictureBox {
 public:
  PictureBoxWidget(QWidget* parent, portable::PortableCalls& calls, int width, int height,
                   int border);
  ~PictureBoxWidget() override;
  void Clear() override;
  Handle DeviceContext() override { return dc_; }
  void Refresh() override { repaint(); }
  PictureRef Image() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage View() const;  // the persistent image, without a copy

  portable::PortableCalls& calls_;
  int border_;
  int inner_width_, inner_height_;  // the persistent image
  Handle dc_;
};

class LabelWidget final : public QLabel, public Label {
 public:
  explicit LabelWidget(QWidget* parent);
  std::u16string Caption() const override { return text().toStdU16String(); }
  void SetCaption(const std::u16string& caption) override { setText(QString::fromStdU16String(caption)); }
};

}  // namespace nemivar::qt
