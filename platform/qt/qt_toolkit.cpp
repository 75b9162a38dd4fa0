// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/qt/qt_toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <stdexcept>

#include "platform/portable/icon_extract.h"
#include "platform/control_binding.h"
#include "platform/qt/keys.h"

namespace nemivar::qt {

namespace {

// The Japanese fonts a Linux system may have, in the order they stand in for
// the layout's "ＭＳ Ｐゴシック" (fonts-ipafont-gothic provides the first).
const QStringList& JapaneseFonts() {
  // One list serves two places: FontOf puts it behind the layout's own face, and the QtToolkit
  // constructor registers it as the substitutes for that face.
  static const QStringList fonts = {
      QStringLiteral("IPAPGothic"),       QStringLiteral("IPA Pゴシック"),
      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
      QStringLiteral("VL PGothic"),       QStringLiteral("TakaoPGothic"),
      QStringLiteral("IPAGothic"),        QStringLiteral("Droid Sans Fallback")};
  return fonts;
}

// The layout's face stays first, so it is used where it is installed and the Japanese fonts step
// in after it. 9 points give 9 * 96 / 72 = 12 pixels; the lower bound of 1 is there because Qt
// refuses a pixel size of 0 or less.
QFont FontOf(const FontSpec& layout) {
  const QString face = QString::fromStdU16String(std::u16string(layout.face));
  QFont font;
  font.setFamilies(QStringList{face} + JapaneseFonts());
  // Points at 96 dots per inch, the resolution the layout's pixels are for.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(layout.points * 96.0 / 72.0))));
  // A weight outside the range goes to the nearer end: 0 becomes 100, 1000 becomes 900.
  font.setWeight(static_cast<QFont::Weight>(std::clamp(layout.weight, 100, 900)));
  return font;
}

// Each of the four numbers is divided on its own and loses its remainder, so the right edge is the
// cut left plus the cut width, not the cut sum.
QRect PixelsOf(const ControlSpec& control) {
  return {control.left / kTwipsPerPixel, control.top / kTwipsPerPixel,
          control.width / kTwipsPerPixel, control.height / kTwipsPerPixel};
}

QString TextOf(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

// Gives a null image when the icon has no area or its arrays are too short for its size, so
// callers must be ready for one.
QImage ImageOfIcon(const portable::DecodedIcon& icon) {
  const int width = icon.width;
  const int height = icon.height;
  // Formed before the size check but used after it; the casts make the product unsigned, so a
  // negative size wraps here and is then turned away.
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width < 1 || height < 1) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  if (icon.monochrome) {
    // AND mask on top, XOR bits below it.
    if (icon.mask.size() < 2 * pixels) return {};
    for (int y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) {
        // For a 32 x 32 icon, x = 1 and y = 2 give 2 * 32 + 1 = 65; the XOR bit of the same pixel
        // is 1024 further on, at 1089, which is why the mask must hold twice the pixel count.
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        const bool and_bit = icon.mask[at] != 0;
        const bool xor_bit = icon.mask[pixels + at] != 0;
        // A screen-inverting pixel has no colour of its own: shown black.
        line[x] = and_bit && !xor_bit ? qRgba(0, 0, 0, 0)
                  : !and_bit && xor_bit ? qRgb(255, 255, 255)
                                        : qRgb(0, 0, 0);
      }
    }
    return image;
  }
  if (icon.colour.size() < pixels || icon.mask.size() < pixels) return {};
  const bool has_alpha = icon.has_alpha;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const std::uint32_t colour = icon.colour[at];
      // With an alpha channel the colour's top byte counts and the mask is ignored: 0x80112233
      // stays as it is. Without one the mask decides: 0x00112233 becomes 0xFF112233 where the mask
      // is 0, and fully transparent where it is not.
      const std::uint32_t alpha = has_alpha ? colour >> 24 : (icon.mask[at] != 0 ? 0u : 255u);
      line[x] = (colour & 0x00FFFFFFu) | (alpha << 24);
    }
  }
  return image;
}

}  // namespace

// A dynamic_cast of a null pointer gives null, so no picture at all ends in the null image, as
// does a picture of any other kind.
QImage ImageOfPicture(const Picture* picture) {
  if (const auto* image = dynamic_cast<const QtPicture*>(picture)) return image->image();
  if (const auto* icon = dynamic_cast<const portable::IconPicture*>(picture)) return ImageOfIcon(icon->icon());
  return {};
}

// ---------------------------------------------------------------------------

void QtServices::ShowMessage(const std::u16string& text, std::int32_t style,
                             const std::u16string& title) {
  QString lines = QString::fromStdU16String(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QString caption = QString::fromStdU16String(title.empty() ? application_title_ : title);
  // The style is compared as a whole, not bit by bit: a value that combines kStyleExclamation with
  // other flags gets no icon.
  QMessageBox box(style == kStyleExclamation ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                  lines, QMessageBox::Ok, dialog_parent_);
  // Left to itself Qt guesses whether a text is rich text; a message that holds something like a
  // tag, from a file name for instance, must appear as written.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // Runs an event loop of its own and returns once the box is closed, so other events of the
  // program can be handled during this call.
  box.exec();
}

void QtServices::CopyImageToClipboard(const ClipboardImage& image) {
  const auto pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // The pixels must be 4 bytes each with no padding between rows; a 16 x 16 image needs exactly
  // 1024 bytes. The check comes first because the QImage below reads the buffer on trust of these
  // sizes.
  if (image.width < 1 || image.height < 1 || image.rgba.size() != 4 * pixels)
    throw Failure(FailureKind::BadPicture, u"clipboard");
  // This QImage merely borrows the caller's buffer. The copy() below makes one that owns its
  // pixels, since the clipboard keeps the data after this call has returned.
  QImage copy(reinterpret_cast<const uchar*>(image.rgba.data()), image.width, image.height, 4 * image.width,
              QImage::Format_RGBA8888);
  auto* data = new QMimeData;
  data->setImageData(copy.copy());
  data->setData(QStringLiteral("image/png"),
                QByteArray(reinterpret_cast<const char*>(image.png.data()), static_cast<qsizetype>(image.png.size())));
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) {
    // Nothing owns the data until setMimeData takes it, so it is freed here before the throw.
    delete data;
    throw Failure(FailureKind::DeviceUnavailable, u"clipboard");
  }
  clipboard->setMimeData(data);  // the clipboard owns it
}

// ---------------------------------------------------------------------------

struct MainWindowParts {
  // Members are destroyed in reverse order, so the key filter goes before the window. The plain
  // pointers below point into the window and are valid as long as it lives.
  std::unique_ptr<MainWidget> window;  // owns every control
  QWidget* first_focus = nullptr;      // first in the tab order that takes the focus
  DriveListWidget* drives = nullptr;
  std::unique_ptr<QObject> key_filter;
};

// Keys of the window before its controls see them: the window's shortcuts,
// and the menu key and Shift+F10 for the context menu of the control with
// the focus.
class QtToolkit::KeyFilter final : public QObject {
 public:
  explicit KeyFilter(QtToolkit& toolkit) : toolkit_(toolkit) {}

 protected:
  // Installed on the application, so it sees the events of all objects in the main thread. True
  // swallows the key; false lets it go on to its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    // Qt hands a key to the native window object before the widget; that object is no QWidget, so
    // the cast drops it and the key is not handled there. Message boxes and menus are windows of
    // their own and fail the test below.
    auto* widget = qobject_cast<QWidget*>(watched);
    MainWindowParts* parts = toolkit_.parts_.get();
    if (widget == nullptr || parts == nullptr || widget->window() != parts->window.get()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Without the keypad flag the Shift+F10 test can be exact: Ctrl+Shift+F10 does not open the
    // menu.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
      // The key goes to the control with the focus; one without a menu
      // gets the key as before.
      return widget != parts->window.get() && toolkit_.ShowContextMenu(widget);
    }
    EventSink& sink = toolkit_.sink_;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier)) || sink.events() == nullptr) return false;
    // Takes the modifiers with the keypad flag still in them, as keypad digits have codes of their
    // own (96 to 105).
    const std::int16_t code = VirtualKeyCode(key->key(), key->modifiers());
    if (code == 0) return false;
    // Stays false when the handler fails and the trap shows it, so the control then still gets the
    // key.
    bool taken = false;
    sink.Run(u"", [&] { taken = sink.events()->Form_Shortcut(code, ShiftState(key->modifiers())); });
    return taken;
  }

 private:
  QtToolkit& toolkit_;
};

namespace {

// The window `main` itself, as the layout gives it: fixed single border (a
// title bar with system menu, minimise and close), its place and font.
void SetUpForm(MainWidget& window, const WindowSpec& layout) {
  const int width = layout.client_width / kTwipsPerPixel;
  const int height = layout.client_height / kTwipsPerPixel;
  window.setObjectName(TextOf(layout.name));
  // CustomizeWindowHint switches off the default title bar buttons, leaving those named here;
  // maximise is not among them.
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint);
  window.setWindowTitle(TextOf(layout.caption));
  window.setGeometry(layout.left / kTwipsPerPixel, layout.top / kTwipsPerPixel, width, height);
  window.setFixedSize(width, height);
  // Controls inherit this font as children of the window, unless SetUpWidget gives them their own.
  window.setFont(FontOf(layout.font));
}

// The same object seen twice: as the Qt widget to place and set up, and as the named control that
// BindControls receives.
struct MadeWidget {
  QWidget* widget;
  MadeControl control;
};

// Takes the concrete class, because both views are made from it; a plain QWidget pointer would no
// longer convert to the control interface.
template <class Widget>
MadeWidget Made(Widget* widget, const ControlSpec& layout) {
  return {widget, {layout.name, widget}};
}

MadeWidget CreateScrollBar(QWidget& window, EventSink& sink, const ControlSpec& layout) {
  auto* bar = new ScrollBarWidget(&window, sink);
  // The range comes before the value, which Qt clamps to the range in force. A maximum below the
  // minimum is raised to it: 5 and 3 give a bar fixed at 5.
  bar->setRange(layout.minimum, std::max(layout.minimum, layout.maximum));
  bar->setValue(layout.value);
  bar->setPageStep(layout.large_change);
  bar->setSingleStep(layout.small_change);
  bar->setFocusPolicy(Qt::StrongFocus);
  return Made(bar, layout);
}

MadeWidget CreateButton(QWidget& window, EventSink& sink, const ControlSpec& layout) {
  auto* button = new ButtonWidget(&window, sink, layout.click);
  if (layout.kind == ControlKind::PictureButton) {
    button->setIconSize(QSize(32, 32));
    button->setAccessibleName(QString::fromUtf16(kPictureButtonAccessibleName));
  } else {
    button->setText(TextOf(layout.caption));
  }
  return Made(button, layout);
}

MadeWidget CreateLabel(QWidget& window, const ControlSpec& layout) {
  auto* label = new LabelWidget(&window);
  label->setText(TextOf(layout.caption));
  label->setAlignment(layout.alignment == Alignment::Centre ? Qt::AlignHCenter | Qt::AlignTop
                                                            : Qt::AlignLeft | Qt::AlignTop);
  return Made(label, layout);
}

// One widget for one entry of the layout, by the entry's kind.
MadeWidget CreateWidget(MainWidget& window, EventSink& sink, BrowsingModel& browsing,
                        portable::PortableCalls& calls, const ControlSpec& layout) {
  switch (layout.kind) {
    case ControlKind::DriveList: return Made(new DriveListWidget(&window, sink, browsing), layout);
    case ControlKind::FolderList: return Made(new FolderListWidget(&window, sink, browsing), layout);
    case ControlKind::FileList:
      return Made(new FileListWidget(&window, sink, browsing, std::u16string(layout.pattern)), layout);
    case ControlKind::Button:
    case ControlKind::PictureButton: return CreateButton(window, sink, layout);
    case ControlKind::ScrollBar: return CreateScrollBar(window, sink, layout);
    case ControlKind::PictureBox:
      return Made(new PictureBoxWidget(&window, calls, layout.width / kTwipsPerPixel,
                                       layout.height / kTwipsPerPixel, layout.border_pixels),
                  layout);
    case ControlKind::Label: return CreateLabel(window, layout);
  }
  // Reached when the kind matches no case; the switch has no default, so a compiler can warn about
  // an enumerator left out.
  throw std::logic_error("a control of an unknown kind");
}

void SetUpWidget(QWidget& widget, const ControlSpec& layout) {
  widget.setObjectName(TextOf(layout.name));
  widget.setGeometry(PixelsOf(layout));
  if (layout.font_use == FontUse::Own) widget.setFont(FontOf(layout.font));
  widget.setEnabled(layout.enabled);
  // An explicit hide is remembered, so showing the window later does not bring this control up
  // with the others.
  if (!layout.visible) widget.setHidden(true);
}

// Tab walks the controls that take the focus in the layout's tab order; the
// first of them is returned.
QWidget* SetTabOrder(std::vector<std::pair<int, QWidget*>> focus_chain) {
  // Stable, so controls with the same tab index keep their order in the layout.
  std::stable_sort(focus_chain.begin(), focus_chain.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QWidget* previous = nullptr;
  for (const auto& [tab, widget] : focus_chain) {
    // Links neighbours from front to back: for A, B, C the calls are (A, B), then (B, C). Another
    // order of calls could undo links already made.
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
  return focus_chain.empty() ? nullptr : focus_chain.front().second;
}

}  // namespace

QtToolkit::QtToolkit(portable::PortableCalls& calls, QtServices& services,
                     std::span<const std::byte> window_icon_file)
    : calls_(calls),
      services_(services),
      window_icon_file_(window_icon_file),
      sink_(services),
      start_(*this, file_system_) {
  static const bool substituted = [] {
    // Covers text that asks for the face by name without going through FontOf. The static makes it
    // happen once per process, however many toolkits are constructed.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), JapaneseFonts());
    return true;
  }();
  (void)substituted;
}

// The filter and the services refer to the window, so they let go of it here, before the members,
// and the window with them, are destroyed.
QtToolkit::~QtToolkit() {
  Stop();
  if (parts_ && parts_->key_filter) QApplication::instance()->removeEventFilter(parts_->key_filter.get());
  services_.SetDialogParent(nullptr);
  services_.SetMainWindowDeviceContext(0);
}

Services& QtToolkit::services() { return services_; }

QWidget* QtToolkit::Window() const { return parts_ ? parts_->window.get() : nullptr; }

// Everything is built in a local and moved into parts_ at the end. An exception on the way
// destroys the half-built window and leaves parts_ null, and until the move the key filter and
// ShowContextMenu see no window and do nothing.
Controls QtToolkit::CreateMainWindow(const WindowSpec& layout) {
  if (parts_) throw std::logic_error("the window `main` exists already");
  // Must come before the controls: the three lists take a reference to this model when they are
  // constructed.
  BrowsingModel& browsing = start_.StartBrowsing();
  auto parts = std::make_unique<MainWindowParts>();
  parts->window = std::make_unique<MainWidget>(calls_, layout.client_width / kTwipsPerPixel,
                                               layout.client_height / kTwipsPerPixel);
  SetUpForm(*parts->window, layout);
  const std::optional<portable::DecodedIcon> icon = portable::ExtractIcon(window_icon_file_, 0);
  if (icon) parts->window->setWindowIcon(QIcon(QPixmap::fromImage(ImageOfIcon(*icon))));

  std::vector<MadeControl> made;
  std::vector<std::pair<int, QWidget*>> focus_chain;
  for (const ControlSpec& control : layout.controls) {
    const MadeWidget widget = CreateWidget(*parts->window, sink_, browsing, calls_, control);
    SetUpWidget(*widget.widget, control);
    if (auto* drives = dynamic_cast<DriveListWidget*>(widget.widget)) parts->drives = drives;
    made.push_back(widget.control);
    // Labels and other controls that refuse the focus stay out of the tab chain.
    if (widget.widget->focusPolicy() != Qt::NoFocus) focus_chain.emplace_back(control.tab_index, widget.widget);
  }
  parts->first_focus = SetTabOrder(std::move(focus_chain));
  const Controls controls = BindControls(*parts->window, made);
  start_.SetControls(controls);
  parts->window->OnDrop([this](const std::u16string& path) { start_.OpenPath(path); });
  // Direct children are the layout's controls; the inner widgets of a list, such as its viewport,
  // are left alone. With the child as context object, the connection ends when the child is
  // destroyed.
  for (QWidget* child : parts->window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(child, &QWidget::customContextMenuRequested, child,
            [this, child](const QPoint& at) { ShowContextMenu(child, at); });
  }
  parts->key_filter = std::make_unique<KeyFilter>(*this);
  QApplication::instance()->installEventFilter(parts->key_filter.get());

  services_.SetDialogParent(parts->window.get());
  services_.SetMainWindowDeviceContext(parts->window->DeviceContext());
  parts_ = std::move(parts);
  return controls;
}

void QtToolkit::OpenAtStart(const std::u16string& path) { start_.OpenAtStart(path); }

int QtToolkit::Run(WindowEvents& events) { return start_.Run(events); }

// Null disconnects: shortcuts and context menus then do nothing.
void QtToolkit::ConnectEvents(WindowEvents* events) { sink_.Connect(events); }

void QtToolkit::RunUserAction(std::u16string_view what, const std::function<void()>& action) {
  sink_.Run(what, action);
}

// Needs CreateMainWindow to have run, as does ShowSelectedDrive.
void QtToolkit::ShowWindow() {
  parts_->window->show();
  if (parts_->first_focus) parts_->first_focus->setFocus(Qt::OtherFocusReason);
}

void QtToolkit::ShowSelectedDrive() {
  if (parts_->drives != nullptr) parts_->drives->Fill();
}

int QtToolkit::EventLoop() { return QApplication::exec(); }

// True means the request is dealt with, and KeyFilter then swallows the key; false leaves the key
// to the control. `at` is in the control's coordinates and is absent when the keyboard asks.
bool QtToolkit::ShowContextMenu(QWidget* control, std::optional<QPoint> at) {
  // One menu at a time: a window system that turns the menu key into a
  // context menu request of its own asks a second time.
  if (!parts_ || sink_.events() == nullptr || control == nullptr) return false;
  if (QApplication::activePopupWidget() != nullptr) return true;
  // The object name is the layout's name for the control, set by SetUpWidget, and tells the
  // handler whose menu is wanted.
  const std::u16string name = control->objectName().toStdU16String();
  std::vector<MenuEntry> entries;
  // If the handler fails, the list stays empty and no menu opens.
  sink_.Run(u"", [&] { entries = sink_.events()->ContextMenu(name); });
  if (entries.empty()) return false;
  // popup() below returns while the menu is still open, so the menu lives on the heap and deletes
  // itself when closed.
  auto* menu = new QMenu(parts_->window.get());
  menu->setObjectName(QStringLiteral("ContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const MenuEntry& entry : entries) {
    // QMenu shows the text after a tab as the shortcut, at the right.
    QAction* action = menu->addAction(TextOf(entry.caption));
    // An entry without a handler is shown greyed, so a null handler is never raised by choosing
    // it.
    action->setEnabled(entry.enabled && entry.click != nullptr);
    // The handler is captured by value, because `entries` is gone by the time the user chooses.
    QObject::connect(action, &QAction::triggered, menu, [this, click = entry.click] {
      if (parts_) sink_.Raise(click);
    });
  }
  // Without a position the menu opens at the control's centre: for one of 100 x 40 pixels that is
  // (49, 19), then turned into screen coordinates.
  menu->popup(control->mapToGlobal(at.value_or(control->rect().center())));
  return true;
}

}  // namespace nemivar::qt
