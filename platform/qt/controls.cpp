// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/qt/controls.h"

#include <QApplication>
#include <QIcon>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

#include <algorithm>

#include "platform/join_path.h"
#include "platform/qt/keys.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/text.h"

namespace nemivar::qt {

namespace {

// Implements the window's widgets on top of Qt and turns what the user does into calls of the
// window's event handlers. The drive, folder and file lists take their contents from a
// BrowsingModel: a choice goes to the model, the list is filled again from it, and EventSink then
// runs the handler. The lists never call one another, so passing a new folder on is left to the
// handlers. The main window and the picture box each hold a drawing surface from PortableCalls and
// delete it in their destructors. Rows must stay in step with the model, since row numbers serve
// as indexes into it.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 10;

// Indents each folder by its depth below the root, as a folder tree shows it.
class FolderDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves: a folder at level 3 starts 30 pixels further in and ends where the
    // others do.
    indented.rect.setLeft(option.rect.left() + kIndentPixels * index.data(kLevelRole).toInt());
    QStyledItemDelegate::paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the indent that paint takes from the left, so a deep folder's name still has its full
    // width.
    size.rwidth() += kIndentPixels * index.data(kLevelRole).toInt();
    return size;
  }
};

// The folder list's small folder, the same on both platforms: a tab on top
// of a body, lighter for the folders on the way to the current one. It is
// drawn, not taken from the icon theme: looking a theme icon up searches the
// theme's folders, which took longer than the rest of the window's start.
QIcon FolderIcon(bool open) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(128, 96, 0));
  painter.setBrush(open ? QColor(255, 224, 128) : QColor(240, 200, 96));
  // Outlines one pixel wide, filled inside: the tab 5 x 3, the body 13 x 8.
  painter.drawRect(1, 3, 4, 2);
  // A one-pixel pen makes the outline one pixel wider and higher than the numbers given. The
  // body's top row, 5, is also the tab's bottom row (3 + 2), so the two share that line.
  painter.drawRect(1, 5, 12, 7);
  return QIcon(pixmap);
}

QIcon IconOf(const PictureRef& picture) {
  const QImage image = ImageOfPicture(picture.get());
  // An empty icon takes away whatever icon the widget had.
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

// ---------------------------------------------------------------------------

bool EventSink::Raise(Handler handler) {
  // Without a receiver no handler runs, and the caller gets true.
  if (!events_) return true;
  return Run(u"", [&] { (events_->*handler)(); });
}

// The handler gets the key code by reference and may set it to 0 to swallow the key;
// FileListWidget::keyPressEvent looks at it afterwards.
void EventSink::RaiseKeyDown(std::int16_t& key_code, std::int16_t shift) {
  if (!events_) return;
  Run(u"", [&] { events_->File1_KeyDown(key_code, shift); });
}

// ---------------------------------------------------------------------------

MainWidget::MainWidget(portable::PortableCalls& calls, int width, int height)
    : calls_(calls), dc_(calls.CreateSurfaceDC(width, height)) {
  setAcceptDrops(true);
}

MainWidget::~MainWidget() {
  if (dc_ != 0) calls_.DeleteDC(dc_);
}

void MainWidget::SetIcon(PictureRef picture) { setWindowIcon(IconOf(picture)); }

std::u16string MainWidget::LocalPathOf(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // Decoded to bytes, not to a QString, so that a name that is not valid UTF-8 survives: "%FF"
  // becomes the byte 0xFF. The fully encoded path is plain ASCII, so toLatin1 loses nothing.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return Utf8ToUtf16(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void MainWidget::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Judges only the first URL, the one dropEvent will take; a drag that starts with a web address
  // is not accepted.
  if (on_drop_ && !urls.isEmpty() && !LocalPathOf(urls.front()).empty()) event->acceptProposedAction();
}

void MainWidget::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  const std::u16string path = urls.isEmpty() ? std::u16string() : LocalPathOf(urls.front());
  if (path.empty() || !on_drop_) return;
  event->acceptProposedAction();
  on_drop_(path);  // the first of several
}

// ---------------------------------------------------------------------------

DriveListWidget::DriveListWidget(QWidget* parent, EventSink& sink, BrowsingModel& model)
    : QComboBox(parent), sink_(sink), model_(model) {
  // Comes before the connection, so the first filling raises no event.
  Fill();
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    // quiet_ marks changes made by the program itself; the index is -1 when nothing is selected.
    if (quiet_ || index < 0) return;
    // The model receives both the change event and the redisplay as callbacks. ShowSelection puts
    // the box back in line with the drive the model holds.
    model_.StepDrive(
        static_cast<std::size_t>(index), [this] { return sink_.Raise(&WindowEvents::Drive1_Change); },
        [this] { ShowSelection(); });
  });
}

void DriveListWidget::ShowSelection() {
  // Without the flag, setCurrentIndex would signal a change and start another drive step from
  // inside the first.
  quiet_ = true;
  setCurrentIndex(static_cast<int>(model_.selected_drive()));
  quiet_ = false;
}

void DriveListWidget::Fill() {
  // Set before clear(), because emptying the box and adding its first item both change the current
  // index.
  quiet_ = true;
  clear();
  for (const BrowsingDrive& drive : model_.drives()) addItem(QString::fromStdU16String(drive.text));
  setCurrentIndex(static_cast<int>(model_.selected_drive()));
  quiet_ = false;
}

void DriveListWidget::showPopup() {
  // Reads the drives anew at each opening, and before the base class shows the popup, so that the
  // popup holds the fresh items.
  model_.ReadDrives();
  Fill();
  QComboBox::showPopup();
}

std::u16string DriveListWidget::Drive() const {
  const std::u16string text = model_.DriveText();
  return text.empty() ? u"/" : text;
}

// ---------------------------------------------------------------------------

FolderListWidget::FolderListWidget(QWidget* parent, EventSink& sink, BrowsingModel& model)
    : QListWidget(parent), sink_(sink), model_(model) {
  setItemDelegate(new FolderDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  Show();
  // Double-click and Enter.
  connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // Copied out first: opening the folder refills the list, and clear() deletes this item.
    const QString path = item->data(kPathRole).toString();
    Open(path);
  });
}

void FolderListWidget::Open(const QString& path) {
  // Activating the folder that is already current neither reads it again nor raises an event.
  if (path.toStdU16String() == model_.folder()) return;
  // The sink gets the text to use if the folder cannot be opened, since SetPath itself handles no
  // failure.
  sink_.Run(FolderOpenFailedText(path.toStdU16String()), [&] { SetPath(path.toStdU16String()); });
}

// The list is refilled even when the folder is the same, but the event comes only on a change, and
// after Show, so the handler finds the new rows in place.
void FolderListWidget::SetPath(const std::u16string& path) {
  const bool changed = model_.SetFolder(path);
  Show();
  if (changed) sink_.Raise(&WindowEvents::Dir1_Change);
}

// Raises no Dir1_Change, unlike SetPath.
void FolderListWidget::Refresh() {
  model_.RefreshFolder();
  Show();
}

void FolderListWidget::Show() {
  // Drawn once, at the first filling, and shared by all rows from then on.
  if (open_icon_.isNull()) {
    open_icon_ = FolderIcon(true);
    closed_icon_ = FolderIcon(false);
  }
  clear();
  const FolderRows rows = model_.Rows();
  for (const FolderRow& row : rows.rows) {
    // Given the list as its parent, the item adds itself to the end, and the list owns it.
    auto* item = new QListWidgetItem(row.open ? open_icon_ : closed_icon_, QString::fromStdU16String(row.text), this);
    item->setData(kPathRole, QString::fromStdU16String(row.path));
    item->setData(kLevelRole, row.level);
  }
  // An index past the end means that there is no current row, and none is selected.
  if (rows.current >= rows.rows.size()) return;
  const int current = static_cast<int>(rows.current);
  setCurrentRow(current);
  // With the current folder at the top, the rows after it get the room below.
  scrollToItem(item(current), QAbstractItemView::PositionAtTop);
}

// ---------------------------------------------------------------------------

FileListWidget::FileListWidget(QWidget* parent, EventSink& sink, BrowsingModel& model,
                               const std::u16string& pattern)
    : QListWidget(parent), sink_(sink), model_(model) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Must come before Show, which lists the files the model has chosen by this pattern.
  model_.SetFilePattern(pattern);
  Show();
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { sink_.Raise(&WindowEvents::File1_DblClick); });
}

void FileListWidget::SetPath(const std::u16string& path) {
  model_.SetFileFolder(path);
  Show();
}

// Row n is files()[n]; SelectFile and FileName rely on that. Clearing also drops the selection, so
// ListIndex is -1 afterwards.
void FileListWidget::Show() {
  clear();
  for (const std::u16string& name : model_.files()) addItem(QString::fromStdU16String(name));
}

bool FileListWidget::SelectFile(const std::u16string& name) {
  const std::size_t index = model_.FindFile(name);
  // Checked against both the model and the rows shown, since the model may have read its files
  // again after the last Show.
  if (index >= model_.files().size() || index >= static_cast<std::size_t>(count())) return false;
  setCurrentRow(static_cast<int>(index));
  scrollToItem(item(static_cast<int>(index)));
  return true;
}

std::int16_t FileListWidget::ListIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return -1;
  // Capped to what 16 bits hold: row 40000 is reported as 32767. FileName goes by the row itself
  // and still finds the right name.
  return static_cast<std::int16_t>(std::min(row(selected.front()), 32767));
}

std::u16string FileListWidget::FileName() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return {};
  const auto index = static_cast<std::size_t>(row(selected.front()));
  return index < model_.files().size() ? model_.files()[index] : std::u16string();
}

void FileListWidget::keyPressEvent(QKeyEvent* event) {
  std::int16_t code = VirtualKeyCode(event->key(), event->modifiers());
  // Keys without a code skip the event. When the handler has set the code to 0, the key ends here
  // and the list never sees it.
  if (code != 0) {
    sink_.RaiseKeyDown(code, ShiftState(event->modifiers()));
    if (code == 0) {
      event->accept();
      return;
    }
  }
  // Shift and the keypad still count as typing; with Ctrl, Alt or Meta the key goes to the base
  // class as a shortcut.
  const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
  if (plain && event->text().size() == 1 && event->text().front().isLetterOrNumber() &&
      MoveToNextStartingWith(event->text())) {
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

bool FileListWidget::MoveToNextStartingWith(const QString& text) {
  const int rows = count();
  if (rows == 0) return false;
  const int from = currentRow();
  for (int step = 1; step <= rows; ++step) {
    // With 5 rows and row 3 current the order is 4, 0, 1, 2, 3: the current row comes last, so
    // repeated presses go round all matches and a sole match stays selected. With no current row
    // the search begins at 0.
    const int row = ((from < 0 ? -1 : from) + step) % rows;
    if (item(row)->text().startsWith(text, Qt::CaseInsensitive)) {
      setCurrentRow(row);
      scrollToItem(item(row));
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------

ButtonWidget::ButtonWidget(QWidget* parent, EventSink& sink, EventSink::Handler on_click)
    : QPushButton(parent), sink_(sink), click_(on_click) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { sink_.Raise(click_); });
}

// Raises the event directly, past the clicked signal, so it works on a disabled button too.
void ButtonWidget::Press() { sink_.Raise(click_); }

void ButtonWidget::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is left out so that holding Enter down runs the handler once.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    click();  // the clicked signal runs the handler, as a mouse click does
    return;
  }
  QPushButton::keyPressEvent(event);
}

void ButtonWidget::SetPicture(PictureRef picture) { setIcon(IconOf(picture)); }

// ---------------------------------------------------------------------------

namespace {

// The style's focus frame around `rect` of `painter`'s device, in the state
// of `widget` (the styles draw it once the keyboard has moved the focus).
void DrawFocusFrame(QWidget& widget, QPainter& painter, const QRect& rect, QPalette::ColorRole background) {
  QStyleOptionFocusRect frame;
  frame.initFrom(&widget);
  frame.rect = rect;
  frame.backgroundColor = widget.palette().color(background);
  widget.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, &widget);
}

}  // namespace

void FileListWidget::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  // With a current row the base class draws the focus on that row; this frame is for a focused
  // list that has none, where the focus would otherwise be invisible.
  if (!hasFocus() || currentItem() != nullptr) return;
  QPainter painter(viewport());
  // The frame is as high as the first row, or about one line of text when the list is empty.
  const int row_height = count() > 0 ? visualItemRect(item(0)).height() : fontMetrics().height() + 2;
  DrawFocusFrame(*this, painter, QRect(0, 0, viewport()->width(), row_height), QPalette::Base);
}

void ScrollBarWidget::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  // The style decides where the thumb lies, so it is asked for the place; the frame is then drawn
  // two pixels inside the thumb.
  const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  QPainter painter(this);
  DrawFocusFrame(*this, painter, thumb.adjusted(2, 2, -2, -2), QPalette::Button);
}

// ---------------------------------------------------------------------------

ScrollBarWidget::ScrollBarWidget(QWidget* parent, EventSink& sink)
    : QScrollBar(Qt::Horizontal, parent), sink_(sink), settled_(value()) {
  setTracking(true);
  // Tracking: value() follows the thumb while it is dragged, so the scroll
  // event's handler reads the position under the thumb. sliderMoved comes
  // before the value moves and is therefore not used.
  connect(this, &QScrollBar::valueChanged, this, [this](int) {
    // Dragging from 10 to 14 raises a scroll event at each value on the way; the change event
    // waits for the release.
    if (isSliderDown())
      sink_.Raise(&WindowEvents::HScroll1_Scroll);
    else
      Settle();
  });
  // Letting go changes no value and so gives no valueChanged; without this a drag would end with
  // no change event.
  connect(this, &QScrollBar::sliderReleased, this, [this] { Settle(); });
}

void ScrollBarWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      // triggerAction moves the value, and valueChanged then raises the event. At the end of the
      // range nothing moves and nothing is raised.
      triggerAction(SliderSingleStepSub);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      triggerAction(SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      triggerAction(SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      triggerAction(SliderPageStepAdd);
      break;
    case Qt::Key_Home:
      triggerAction(SliderToMinimum);
      break;
    case Qt::Key_End:
      triggerAction(SliderToMaximum);
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  event->accept();
}

// Raises one change event for each new value at rest, however many paths lead here. settled_ is
// updated before the event, so a handler that sets another value gets one event for that value and
// the chain ends.
void ScrollBarWidget::Settle() {
  if (value() == settled_) return;
  settled_ = value();
  sink_.Raise(&WindowEvents::HScroll1_Change);
}

void ScrollBarWidget::SetMax(std::int16_t maximum) {
  // The minimum stays: a maximum below it is taken as the minimum.
  setMaximum(std::max<int>(maximum, minimum()));
  Settle();  // a value pulled down to the new maximum
}

void ScrollBarWidget::SetValue(std::int16_t value) {
  setValue(value);
  Settle();  // raised here when valueChanged came while the thumb was held
}

// ---------------------------------------------------------------------------

PictureBoxWidget::PictureBoxWidget(QWidget* parent, portable::PortableCalls& calls, int width,
                                   int height, int border)
    : QWidget(parent),
      calls_(calls),
      border_(border),
      inner_width_(std::max(width - 2 * border, 1)),
      inner_height_(std::max(height - 2 * border, 1)),
      dc_(calls.CreateSurfaceDC(inner_width_, inner_height_)) {
  // The surface takes on the button colour before anything is drawn on it.
  Clear();
}

PictureBoxWidget::~PictureBoxWidget() {
  if (dc_ != 0) calls_.DeleteDC(dc_);
}

// The image wraps the surface's memory without copying it, so it is valid only while the surface
// lives and shows later drawing too. Where the pixel count does not match the inner size, as with
// no surface, it is a null image.
QImage PictureBoxWidget::View() const {
  const std::span<std::uint32_t> pixels = calls_.SurfacePixels(dc_);
  if (pixels.size() != static_cast<std::size_t>(inner_width_) * static_cast<std::size_t>(inner_height_))
    return {};
  // Each pixel is blue | green << 8 | red << 16, as QImage's RGB32 keeps it.
  return QImage(reinterpret_cast<const uchar*>(pixels.data()), inner_width_, inner_height_,
                inner_width_ * 4, QImage::Format_RGB32);
}

void PictureBoxWidget::Clear() {
  const std::span<std::uint32_t> pixels = calls_.SurfacePixels(dc_);
  // The mask drops the alpha byte, leaving 0x00RRGGBB as the surface keeps its pixels.
  const QRgb background = palette().color(QPalette::Button).rgb() & 0x00FFFFFFu;
  std::fill(pixels.begin(), pixels.end(), background);
}

// The copy cuts the picture loose from the surface: it outlives the box and is not altered by
// later drawing.
PictureRef PictureBoxWidget::Image() const { return std::make_shared<QtPicture>(View().copy()); }

void PictureBoxWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/true);
  const QImage image = View();
  // Drawn inside the border, so the sunken frame stays visible; a null image leaves the panel
  // alone.
  if (!image.isNull()) painter.drawImage(border_, border_, image);
}

// ---------------------------------------------------------------------------

LabelWidget::LabelWidget(QWidget* parent) : QLabel(parent) {
  // Otherwise Qt would guess the format and could read a text such as "<b>x</b>" as markup instead
  // of showing it.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

}  // namespace nemivar::qt
