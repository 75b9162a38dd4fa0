#include "platform/qt/qt_toolkit.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "platform/portable/icon_extract.h"
#include "platform/qt/controls.h"

namespace nemivar::qt {

namespace {

// The Japanese fonts a Linux system may have, in the order they stand in for
// the layout's "ＭＳ Ｐゴシック" (fonts-ipafont-gothic provides the first).
const QStringList& JapaneseFonts() {
  static const QStringList fonts = {
      QStringLiteral("IPAPGothic"),       QStringLiteral("IPA Pゴシック"),
      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
      QStringLiteral("VL PGothic"),       QStringLiteral("TakaoPGothic"),
      QStringLiteral("IPAGothic"),        QStringLiteral("Droid Sans Fallback")};
  return fonts;
}

QFont FontOf(const FontSpec& layout) {
  const QString face = QString::fromStdU16String(std::u16string(layout.face));
  QFont font;
  font.setFamilies(QStringList{face} + JapaneseFonts());
  // Points at 96 dots per inch, the resolution the layout's pixels are for.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(layout.points * 96.0 / 72.0))));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(layout.weight, 100, 900)));
  return font;
}

QRect PixelsOf(const ControlSpec& control) {
  return {control.left / kTwipsPerPixel, control.top / kTwipsPerPixel,
          control.width / kTwipsPerPixel, control.height / kTwipsPerPixel};
}

QString TextOf(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

QImage ImageOfIcon(const portable::DecodedIcon& icon) {
  const int width = icon.width;
  const int height = icon.height;
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width < 1 || height < 1) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  if (icon.monochrome) {
    // AND mask on top, XOR bits below it.
    if (icon.mask.size() < 2 * pixels) return {};
    for (int y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) {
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
      const std::uint32_t alpha = has_alpha ? colour >> 24 : (icon.mask[at] != 0 ? 0u : 255u);
      line[x] = (colour & 0x00FFFFFFu) | (alpha << 24);
    }
  }
  return image;
}

}  // namespace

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
  QMessageBox box(style == kStyleExclamation ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                  lines, QMessageBox::Ok, dialog_parent_);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

// ---------------------------------------------------------------------------

struct MainWindowParts {
  explicit MainWindowParts(Services& services) : sink(services) {}
  EventSink sink;
  std::unique_ptr<MainWidget> window;  // owns every control
  std::map<std::u16string_view, QWidget*> by_name;
  DriveListWidget* drive_list = nullptr;
  QWidget* first_focus = nullptr;  // first in the tab order that takes the focus
};

namespace {

template <class Widget>
Widget& Named(const MainWindowParts& parts, std::u16string_view name) {
  const auto found = parts.by_name.find(name);
  auto* widget = found == parts.by_name.end() ? nullptr : dynamic_cast<Widget*>(found->second);
  if (!widget) throw std::logic_error("the window's layout lacks " + QString::fromStdU16String(std::u16string(name)).toStdString());
  return *widget;
}


}  // namespace

QtToolkit::QtToolkit(portable::PortableCalls& calls, QtServices& services,
                     std::span<const std::byte> window_icon_file)
    : calls_(calls), services_(services), window_icon_file_(window_icon_file) {
  static const bool substituted = [] {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), JapaneseFonts());
    return true;
  }();
  (void)substituted;
}

QtToolkit::~QtToolkit() {
  Stop();
  services_.SetDialogParent(nullptr);
  services_.SetMainWindowDeviceContext(0);
}

Services& QtToolkit::services() { return services_; }

QWidget* QtToolkit::Window() const { return parts_ ? parts_->window.get() : nullptr; }

Controls QtToolkit::CreateMainWindow(const WindowSpec& layout) {
  if (parts_) throw std::logic_error("the window `main` exists already");
  auto parts = std::make_unique<MainWindowParts>(services_);
  const int width = layout.client_width / kTwipsPerPixel;
  const int height = layout.client_height / kTwipsPerPixel;
  parts->window = std::make_unique<MainWidget>(calls_, width, height);
  MainWidget& window = *parts->window;
  window.setObjectName(TextOf(layout.name));
  // Fixed single border: a title bar with system menu, minimise and close.
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint);
  window.setWindowTitle(TextOf(layout.caption));
  window.setGeometry(layout.left / kTwipsPerPixel, layout.top / kTwipsPerPixel, width, height);
  window.setFixedSize(width, height);
  const QFont window_font = FontOf(layout.font);
  window.setFont(window_font);

  const std::optional<portable::DecodedIcon> icon = portable::ExtractIcon(window_icon_file_, 0);
  if (icon) window.setWindowIcon(QIcon(QPixmap::fromImage(ImageOfIcon(*icon))));

  std::vector<const ControlSpec*> in_tab_order;
  for (const ControlSpec& control : layout.controls) in_tab_order.push_back(&control);
  std::stable_sort(in_tab_order.begin(), in_tab_order.end(),
                   [](const ControlSpec* a, const ControlSpec* b) { return a->tab_index < b->tab_index; });

  // The drive list comes first, so that the folder list can read its drives.
  std::stable_partition(in_tab_order.begin(), in_tab_order.end(),
                        [](const ControlSpec* c) { return c->kind == ControlKind::DriveList; });
  QWidget* previous_focus = nullptr;
  std::vector<std::pair<int, QWidget*>> focus_chain;
  for (const ControlSpec* control : in_tab_order) {
    QWidget* widget = nullptr;
    switch (control->kind) {
      case ControlKind::DriveList:
        parts->drive_list = new DriveListWidget(&window, parts->sink);
        widget = parts->drive_list;
        break;
      case ControlKind::FolderList:
        if (!parts->drive_list) throw std::logic_error("a folder list needs a drive list");
        widget = new FolderListWidget(&window, parts->sink, *parts->drive_list);
        break;
      case ControlKind::FileList:
        widget = new FileListWidget(&window, parts->sink, TextOf(control->pattern));
        break;
      case ControlKind::Button:
      case ControlKind::PictureButton: {
        auto* button = new ButtonWidget(&window, parts->sink, control->click);
        if (control->kind == ControlKind::PictureButton) {
          button->setIconSize(QSize(32, 32));
        } else {
          button->setText(TextOf(control->caption));
        }
        widget = button;
        break;
      }
      case ControlKind::ScrollBar: {
        auto* bar = new ScrollBarWidget(&window, parts->sink);
        bar->setRange(control->minimum, std::max(control->minimum, control->maximum));
        bar->setValue(control->value);
        bar->setPageStep(control->large_change);
        bar->setSingleStep(control->small_change);
        bar->setFocusPolicy(Qt::StrongFocus);
        widget = bar;
        break;
      }
      case ControlKind::PictureBox:
        widget = new PictureBoxWidget(&window, calls_, control->width / kTwipsPerPixel,
                                      control->height / kTwipsPerPixel, control->border_pixels);
        break;
      case ControlKind::Label: {
        auto* label = new LabelWidget(&window);
        label->setText(TextOf(control->caption));
        label->setAlignment(control->alignment == Alignment::Centre ? Qt::AlignHCenter | Qt::AlignTop
                                                                    : Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
    }
    widget->setObjectName(TextOf(control->name));
    widget->setGeometry(PixelsOf(*control));
    if (control->font_use == FontUse::Own) widget->setFont(FontOf(control->font));
    widget->setEnabled(control->enabled);
    if (!control->visible) widget->setHidden(true);
    parts->by_name[control->name] = widget;
    if (widget->focusPolicy() != Qt::NoFocus) focus_chain.emplace_back(control->tab_index, widget);
  }
  std::stable_sort(focus_chain.begin(), focus_chain.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [tab, widget] : focus_chain) {
    if (previous_focus) QWidget::setTabOrder(previous_focus, widget);
    previous_focus = widget;
  }
  if (!focus_chain.empty()) parts->first_focus = focus_chain.front().second;

  services_.SetDialogParent(&window);
  services_.SetMainWindowDeviceContext(window.DeviceContext());

  const MainWindowParts& p = *parts;
  Controls controls{
      window,
      Named<DriveListWidget>(p, u"Drive1"),
      Named<FolderListWidget>(p, u"Dir1"),
      Named<FileListWidget>(p, u"File1"),
      Named<ButtonWidget>(p, u"Command1"),
      Named<ScrollBarWidget>(p, u"HScroll1"),
      Named<PictureBoxWidget>(p, u"Picture1"),
      Named<LabelWidget>(p, u"Label1"),
      Named<LabelWidget>(p, u"Label2"),
      Named<ButtonWidget>(p, u"Command2"),
      Named<ButtonWidget>(p, u"Command3"),
      Named<ButtonWidget>(p, u"Command4"),
      Named<ButtonWidget>(p, u"Command5"),
      Named<PictureBoxWidget>(p, u"Picture2"),
  };
  parts_ = std::move(parts);
  return controls;
}

void QtToolkit::Start(WindowEvents& events) {
  if (!parts_) throw std::logic_error("no window to start");
  parts_->sink.Connect(&events);
  parts_->sink.Raise(&WindowEvents::Form_Load);
  parts_->window->show();
  if (parts_->first_focus) parts_->first_focus->setFocus(Qt::OtherFocusReason);
}

void QtToolkit::Stop() {
  if (parts_) parts_->sink.Connect(nullptr);
}

int QtToolkit::Run(WindowEvents& events) {
  Start(events);
  const int result = QApplication::exec();
  Stop();
  return result;
}

}  // namespace nemivar::qt
