// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Qt window on the offscreen platform: its start state, browsing real
// folders, extracting from Wine's own programs by mouse and keyboard, paging
// with the real scroll bar, saving, the window icon and the message boxes.

#include <unistd.h>

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/icon/window_icon.h"
#include "iconfile/icon_layout.h"
#include "platform/failure.h"
#include "platform/qt/application_arguments.h"
#include "platform/qt/controls.h"
#include "platform/qt/file_system.h"
#include "platform/text.h"
#include "tests/qt/qt_test_support.h"
#include "window/layout.h"
#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"
#include "resource/resource_file.h"
#include <QAction>
#include <QClipboard>
#include <QMenu>

namespace nemivar::test {
namespace {

namespace fs = std::filesystem;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment("offscreen"));

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text());
  return texts;
}

QListWidgetItem* Item(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.front();
}

void DoubleClick(QListWidget* list, QListWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  list->scrollToItem(item);
  QCoreApplication::processEvents();  // the view lays out its items
  // As a window system delivers it: press, release, double-click, release.
  const QPoint at = list->visualItemRect(item).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

QString Caption(const Window& window, const char* label) {
  return window.control<QLabel>(label)->text();
}

QImage IconImage(const QWidget* widget) {
  return widget->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage ButtonImage(const QPushButton* button) {
  return button->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32);
}

// A fixture folder laid out as
//   prog/                 the program folder
//   apps/NOTEPAD.EXE      Wine's notepad.exe, upper case: 1 icon
//   apps/COMDLG32.DLL     10 icons
//   apps/taskmgr.exe      3 icons
//   apps/lib2.dll, apps/Lib10.dll (no icons), apps/notes.txt, apps/.hidden.dll
//   apps/sub/             a folder
class QtWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kWineDlls / "notepad.exe")) GTEST_SKIP() << "Wine's DLLs are not installed";
    prog_ = temp_.path() / "prog";
    apps_ = temp_.path() / "apps";
    fs::create_directories(prog_);
    fs::create_directories(apps_ / "sub");
    fs::copy_file(kWineDlls / "notepad.exe", apps_ / "NOTEPAD.EXE");
    fs::copy_file(kWineDlls / "comdlg32.dll", apps_ / "COMDLG32.DLL");
    fs::copy_file(kWineDlls / "taskmgr.exe", apps_ / "taskmgr.exe");
    fs::copy_file(kWineDlls / "icmp.dll", apps_ / "lib2.dll");
    fs::copy_file(kWineDlls / "icmp.dll", apps_ / "Lib10.dll");
    fs::copy_file(kWineDlls / "icmp.dll", apps_ / ".hidden.dll");
    std::ofstream(apps_ / "notes.txt") << "not a program\n";
    window_ = std::make_unique<Window>(prog_);
  }

  QListWidget* Dir1() const { return window_->control<QListWidget>("Dir1"); }
  QListWidget* File1() const { return window_->control<QListWidget>("File1"); }
  QScrollBar* HScroll1() const { return window_->control<QScrollBar>("HScroll1"); }
  QPushButton* Button(const char* name) const { return window_->control<QPushButton>(name); }

  void OpenApps() {
    window_->controls->Dir1.SetPath(ToU16(apps_));
    ASSERT_EQ(File1()->count(), 5) << Texts(File1()).join(u' ').toStdString();
  }

  void Extract(const char* name) {
    OpenApps();
    DoubleClick(File1(), Item(File1(), QString::fromLatin1(name)));
  }

  TempFolder temp_;
  fs::path prog_, apps_;
  std::unique_ptr<Window> window_;
};

// ---------------------------------------------------------------------------
// Start state.

TEST_F(QtWindow, StartsWithTheLayoutsWindowAndControls) {
  QWidget* window = window_->widget();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("アイコン抽出＆保存ソフト Nemivar v1.0"));
  EXPECT_EQ(window->geometry(), QRect(62, 137, 490, 305));
  EXPECT_EQ(window->minimumSize(), QSize(490, 305));
  EXPECT_EQ(window->maximumSize(), QSize(490, 305));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));

  struct Expected {
    const char* name;
    QRect pixels;
    bool enabled;
    const char* caption;  // nullptr: not a captioned control
    int font_pixels;      // 0: no font of its own
  };
  const Expected controls[] = {
      {"Drive1", {8, 168, 209, 20}, true, nullptr, 12},
      {"Dir1", {8, 8, 209, 160}, true, nullptr, 12},
      {"File1", {224, 8, 145, 186}, true, nullptr, 12},
      {"Command1", {376, 8, 105, 33}, true, "抽出！", 16},
      {"HScroll1", {16, 280, 345, 17}, false, nullptr, 0},
      {"Picture1", {376, 224, 105, 73}, true, nullptr, 0},
      {"Label1", {32, 200, 305, 25}, true, "0 / 0", 16},
      {"Label2", {32, 224, 305, 25}, true, "ファイル名－", 16},
      {"Command2", {376, 48, 105, 33}, false, "再描画", 16},
      {"Command3", {376, 88, 105, 33}, false, "保存", 16},
      {"Command4", {376, 128, 105, 33}, true, "バージョン情報", 13},
      {"Command5", {416, 168, 41, 43}, true, "", 13},
      {"Picture2", {376, 176, 36, 36}, true, nullptr, 0},
  };
  for (const Expected& expected : controls) {
    SCOPED_TRACE(expected.name);
    auto* widget = window_->control<QWidget>(expected.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), expected.pixels);
    EXPECT_EQ(widget->isEnabled(), expected.enabled);
    if (expected.caption) {
      const QString caption = QString::fromUtf8(expected.caption);
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        EXPECT_EQ(label->text(), caption);
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
      } else {
        EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text(), caption);
      }
      // Every character of the caption has a glyph in the font it resolves to.
      const QFontMetrics metrics(widget->font());
      for (const QChar c : caption) EXPECT_TRUE(metrics.inFont(c)) << "U+" << std::hex << static_cast<int>(c.unicode());
    }
    if (expected.font_pixels) {
      EXPECT_EQ(widget->font().pixelSize(), expected.font_pixels);
      const QString family = QFontInfo(widget->font()).family();
      EXPECT_TRUE(family.contains(QStringLiteral("IPA")) || family.contains(QStringLiteral("CJK")) ||
                  family.contains(QStringLiteral("Gothic")))
          << family.toStdString();
    }
  }
  EXPECT_TRUE(window_->control<QWidget>("Picture2")->isHidden());
  EXPECT_FALSE(window_->control<QWidget>("Picture1")->isHidden());
  EXPECT_TRUE(Button("Command5")->icon().isNull());

  QScrollBar* bar = HScroll1();
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 1);
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(bar->pageStep(), 3);
  EXPECT_EQ(bar->singleStep(), 1);

  // The focus starts on the drive list and Tab walks the layout's order.
  EXPECT_EQ(window->focusWidget(), window_->control<QWidget>("Drive1"));
  QStringList order;
  QWidget* widget = window_->control<QWidget>("Drive1");
  for (int i = 0; i < 8; ++i, widget = widget->nextInFocusChain()) {
    while (widget->focusPolicy() == Qt::NoFocus) widget = widget->nextInFocusChain();
    order.push_back(widget->objectName());
  }
  EXPECT_EQ(order.join(u' '),
            QStringLiteral("Drive1 Dir1 File1 Command1 HScroll1 Command2 Command3 Command4"));

  // The load event made the program folder current; the window was started there.
  EXPECT_EQ(fs::current_path(), prog_);
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(prog_));
  ASSERT_GE(Dir1()->currentRow(), 0);
  EXPECT_EQ(Dir1()->currentItem()->text(), QStringLiteral("prog"));
}

TEST_F(QtWindow, BothListsStartOnTheFolderTheProgramWasStartedFrom) {
  // Started from apps, with the program in prog: the load event makes prog
  // current, and both lists stay on apps, the folder list showing it marked.
  window_.reset();
  window_ = std::make_unique<Window>(prog_, apps_);
  EXPECT_EQ(fs::current_path(), prog_);
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(apps_));
  EXPECT_EQ(window_->controls->File1.Path(), ToU16(apps_));
  ASSERT_NE(Dir1()->currentItem(), nullptr);
  EXPECT_EQ(Dir1()->currentItem()->text(), QStringLiteral("apps"));
  EXPECT_EQ(Texts(Dir1()).last(), QStringLiteral("sub"));
  // The folders on the way to apps are drawn open, its subfolders closed:
  // the small folder's body colour, the same as the Windows program's.
  const auto body = [](const QListWidgetItem* item) {
    return item->icon().pixmap(16, 16).toImage().pixelColor(6, 8);
  };
  EXPECT_EQ(body(Dir1()->currentItem()), QColor(255, 224, 128));
  EXPECT_EQ(body(Dir1()->item(0)), QColor(255, 224, 128));
  EXPECT_EQ(body(Item(Dir1(), QStringLiteral("sub"))), QColor(240, 200, 96));
  EXPECT_EQ(File1()->count(), 5);
  // Opening the marked folder is no change; its subfolder is.
  DoubleClick(Dir1(), Dir1()->currentItem());
  EXPECT_EQ(window_->controls->File1.Path(), ToU16(apps_));
  DoubleClick(Dir1(), Item(Dir1(), QStringLiteral("sub")));
  EXPECT_EQ(window_->controls->File1.Path(), ToU16(apps_ / "sub"));
  EXPECT_TRUE(window_->services.messages.empty());
}

// `nemivar FILE`: FILE's folder in both lists, FILE selected and extracted.
// A relative FILE is taken from the folder the program was started in,
// though the load event has made the program folder current.
TEST_F(QtWindow, StartsOnAFileItIsGivenAsIfItWereDoubleClicked) {
  window_.reset();
  window_ = std::make_unique<Window>(prog_, temp_.path(), u"apps/COMDLG32.DLL");
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(apps_));
  EXPECT_EQ(window_->controls->File1.Path(), ToU16(apps_));
  EXPECT_EQ(window_->controls->File1.FileName(), u"COMDLG32.DLL");
  ASSERT_NE(Dir1()->currentItem(), nullptr);
  EXPECT_EQ(Dir1()->currentItem()->text(), QStringLiteral("apps"));
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 10"));
  EXPECT_TRUE(Button("Command3")->isEnabled());
  EXPECT_TRUE(window_->services.messages.empty());

  // A path where nothing is: a box, and the window as it starts without one.
  window_.reset();
  window_ = std::make_unique<Window>(prog_, temp_.path(), u"apps/none.exe");
  ASSERT_EQ(window_->services.messages.size(), 1u);
  const std::u16string none = ToU16(apps_ / "none.exe");
  EXPECT_EQ(window_->services.messages[0].text, u"ファイル " + none +
                                                    u" を開けませんでした。\r\nエラー番号 53 ファイルが見つかりません。 (" +
                                                    none + u")");
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("0 / 0"));
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(temp_.path()));
}

// Dropping a file onto the window extracts it as a double-click would;
// dropping a folder opens it.
TEST_F(QtWindow, AFileDroppedOntoTheWindowIsExtractedAndAFolderOpened) {
  const auto drop = [&](const QUrl& url) {
    QMimeData data;
    data.setUrls({url});
    QWidget* window = window_->widget();
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
  };
  drop(QUrl::fromLocalFile(ToQString(apps_ / "taskmgr.exe")));
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(apps_));
  EXPECT_EQ(window_->controls->File1.FileName(), u"taskmgr.exe");
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 3"));

  drop(QUrl::fromLocalFile(ToQString(apps_ / "sub")));
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(apps_ / "sub"));
  EXPECT_EQ(window_->controls->File1.Path(), ToU16(apps_ / "sub"));
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 3"));  // nothing extracted

  // A name that is not UTF-8 comes as its bytes, percent-encoded.
  fs::copy_file(kWineDlls / "notepad.exe", apps_ / "sub" / "\x83\x81.exe");
  drop(QUrl(QString::fromStdString("file://" + (apps_ / "sub").string() + "/%83%81.exe")));
  EXPECT_EQ(window_->controls->File1.FileName(), u"\xDC83\xDC81.exe");
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 1"));
  EXPECT_TRUE(window_->services.messages.empty());
}

TEST_F(QtWindow, WindowStartsWithItsOwnIcon) {
  const QImage generated = GeneratedWindowIcon();
  ASSERT_EQ(generated.size(), QSize(32, 32));
  EXPECT_EQ(IconImage(window_->widget()), generated);

  // The icon file holds the picture of the text grid, colour for colour.
  std::ifstream grid_file(NEMIVAR_SOURCE_DIR "/app/icon/nemivar_icon.txt");
  std::vector<std::string> rows;
  for (std::string line; std::getline(grid_file, line);)
    if (!line.empty() && line.front() != '#') rows.push_back(line);
  ASSERT_EQ(rows.size(), 32u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      const QRgb pixel = generated.pixel(x, y);
      if (c == '.') {
        EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y;
        continue;
      }
      const RGBQUAD entry = IconPalette[static_cast<std::size_t>(std::stoi(std::string(1, c), nullptr, 16))];
      EXPECT_EQ(pixel, qRgba(entry.rgbRed, entry.rgbGreen, entry.rgbBlue, 255)) << x << "," << y;
    }
  }
  EXPECT_EQ(fs::file_size(NEMIVAR_BINARY_DIR "/generated/nemivar.ico"), 766u);
}

// ---------------------------------------------------------------------------
// Browsing.

TEST_F(QtWindow, BrowsingByDoubleClickListsTheMatchingFilesInOrder) {
  // From the program folder up to the fixture folder, then down into apps.
  DoubleClick(Dir1(), Item(Dir1(), ToQString(temp_.path().filename())));
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(temp_.path()));
  EXPECT_EQ(window_->controls->File1.Path(), ToU16(temp_.path()));
  EXPECT_EQ(File1()->count(), 0);

  DoubleClick(Dir1(), Item(Dir1(), QStringLiteral("apps")));
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(apps_));
  EXPECT_EQ(window_->controls->File1.Path(), ToU16(apps_));
  // Case does not matter to the pattern, digits sort by value, and neither
  // notes.txt nor the hidden file nor the folder is offered.
  EXPECT_EQ(Texts(File1()), (QStringList{"COMDLG32.DLL", "lib2.dll", "Lib10.dll", "NOTEPAD.EXE", "taskmgr.exe"}));
  EXPECT_EQ(window_->controls->File1.ListIndex(), -1);
  EXPECT_EQ(window_->controls->File1.FileName(), u"");

  // The folder list: the chain from the root down to apps, then its subfolder.
  const QStringList folders = Texts(Dir1());
  ASSERT_GE(folders.size(), 3);
  EXPECT_EQ(folders.front(), QStringLiteral("/"));
  EXPECT_EQ(folders.last(), QStringLiteral("sub"));
  EXPECT_EQ(Dir1()->currentItem()->text(), QStringLiteral("apps"));
  EXPECT_EQ(Dir1()->currentRow(), folders.size() - 2);

  // Enter on a folder opens it too.
  Dir1()->setFocus();
  Dir1()->setCurrentRow(static_cast<int>(folders.size()) - 1);
  QTest::keyClick(Dir1(), Qt::Key_Return);
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(apps_ / "sub"));
  EXPECT_EQ(File1()->count(), 0);

  // The drive's text brings back the folder last shown on that drive.
  const std::vector<BrowsingDrive> mounted = qt::MountedDrives();
  const BrowsingDrive* drive = nullptr;
  for (const BrowsingDrive& d : mounted)
    if (ToU16(apps_).starts_with(d.root) && (drive == nullptr || d.root.size() > drive->root.size())) drive = &d;
  ASSERT_NE(drive, nullptr);
  window_->controls->Dir1.SetPath(drive->text);
  EXPECT_EQ(window_->controls->Dir1.Path(), ToU16(apps_ / "sub"));
  window_->controls->Dir1.SetPath(u"/");
  EXPECT_EQ(window_->controls->Dir1.Path(), u"/");
  EXPECT_TRUE(window_->services.messages.empty());
}

TEST_F(QtWindow, FolderThatCannotBeListedKeepsTheListsAsTheyWere) {
  OpenApps();
  auto& dir1 = window_->controls->Dir1;
  const QStringList before = Texts(Dir1());
  struct Case {
    const char* label;
    fs::path path;
    FailureKind expected;
  };
  const Case cases[] = {
      {"missing folder", temp_.path() / "missing", FailureKind::PathNotFound},
      {"a file, not a folder", apps_ / "notes.txt", FailureKind::PathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      dir1.SetPath(ToU16(c.path));
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), static_cast<std::int32_t>(c.expected));
    }
    EXPECT_EQ(dir1.Path(), ToU16(apps_));
    EXPECT_EQ(Texts(Dir1()), before);
  }
  if (::geteuid() != 0) {  // root reads every folder
    fs::permissions(apps_ / "sub", fs::perms::none);
    EXPECT_THROW(window_->controls->File1.SetPath(ToU16(apps_ / "sub")), Failure);
    EXPECT_EQ(window_->controls->File1.Path(), ToU16(apps_));
    fs::permissions(apps_ / "sub", fs::perms::owner_all);
  }

  // A folder that went away since it was listed, opened by the user: one
  // exclamation-mark box, and both lists stay.
  fs::remove(apps_ / "sub");
  DoubleClick(Dir1(), Item(Dir1(), QStringLiteral("sub")));
  ASSERT_EQ(window_->services.messages.size(), 1u);
  EXPECT_EQ(window_->services.messages[0].style, kStyleExclamation);
  EXPECT_EQ(window_->services.messages[0].title, u"");
  // What could not be done, then the failure's number and description; the
  // Windows build lays the box out the same way.
  const std::u16string gone = ToU16(apps_ / "sub");
  EXPECT_EQ(window_->services.messages[0].text,
            u"フォルダ " + gone + u" を開けませんでした。\r\nエラー番号 76 パスが見つかりません。 (" + gone + u")");
  EXPECT_EQ(dir1.Path(), ToU16(apps_));
  EXPECT_EQ(File1()->count(), 5);
}

// ---------------------------------------------------------------------------
// Extraction, paging, save, window icon.

TEST_F(QtWindow, DoubleClickAndEnterExtract) {
  Extract("NOTEPAD.EXE");
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 1"));
  EXPECT_EQ(Caption(*window_, "Label2"), QStringLiteral("ファイル名－ NOTEPA1.ico"));
  EXPECT_TRUE(HScroll1()->isEnabled());
  EXPECT_TRUE(Button("Command2")->isEnabled());
  EXPECT_TRUE(Button("Command3")->isEnabled());
  // The picture button shows what the hidden picture box holds.
  const QImage hidden = qt::ImageOfPicture(window_->controls->Picture2.Image().get());
  ASSERT_EQ(hidden.size(), QSize(32, 32));
  EXPECT_EQ(ButtonImage(Button("Command5")), hidden.convertToFormat(QImage::Format_RGB32));
  // Something was drawn: not every pixel is the background.
  const QImage preview = qt::ImageOfPicture(window_->controls->Picture1.Image().get());
  ASSERT_EQ(preview.size(), QSize(101, 69));
  int drawn = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) drawn += preview.pixel(x, y) != preview.pixel(100, 68);
  EXPECT_GT(drawn, 100);

  // Enter with or without Shift, Ctrl or Alt extracts the selected file;
  // arrow keys only move the selection.
  File1()->setFocus();
  File1()->setCurrentItem(Item(File1(), QStringLiteral("lib2.dll")));
  QTest::keyClick(File1(), Qt::Key_Down);
  EXPECT_EQ(window_->controls->File1.FileName(), u"Lib10.dll");
  EXPECT_EQ(Caption(*window_, "Label2"), QStringLiteral("ファイル名－ NOTEPA1.ico"));
  for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier},
                                           Qt::KeyboardModifiers{Qt::ControlModifier},
                                           Qt::KeyboardModifiers{Qt::AltModifier}}) {
    SCOPED_TRACE(held.toInt());
    File1()->setCurrentItem(Item(File1(), QStringLiteral("taskmgr.exe")));
    QTest::keyClick(File1(), Qt::Key_Return, held);
    EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 3"));
    EXPECT_EQ(Caption(*window_, "Label2"), QStringLiteral("ファイル名－ taskmg1.ico"));
    File1()->setCurrentItem(Item(File1(), QStringLiteral("NOTEPAD.EXE")));
    QTest::keyClick(File1(), Qt::Key_Enter, held | Qt::KeypadModifier);
    EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 1"));
  }
  EXPECT_TRUE(window_->services.messages.empty());
}

TEST_F(QtWindow, PagingWithTheScrollBar) {
  Extract("COMDLG32.DLL");
  ASSERT_EQ(Caption(*window_, "Label1"), QStringLiteral("1 / 10"));
  QScrollBar* bar = HScroll1();
  EXPECT_EQ(bar->maximum(), 10);

  // The preview as the window draws icon n: the box's background, then the icon.
  const QRgb background = qt::ImageOfPicture(window_->controls->Picture1.Image().get()).pixel(100, 68);
  auto expected_preview = [&](int n) {
    portable::PortableCalls& calls = window_->calls;
    const Handle dc = calls.CreateSurfaceDC(101, 69);
    for (std::uint32_t& pixel : calls.SurfacePixels(dc)) pixel = background & 0x00FFFFFFu;
    calls.DrawIcon(dc, 0, 0, window_->events->icon_handles()[static_cast<std::size_t>(n - 1)]);
    const std::span<std::uint32_t> pixels = calls.SurfacePixels(dc);
    QImage image = QImage(reinterpret_cast<const uchar*>(pixels.data()), 101, 69, 101 * 4,
                          QImage::Format_RGB32).copy();
    calls.DeleteDC(dc);
    return image;
  };
  auto preview = [&] {
    return qt::ImageOfPicture(window_->controls->Picture1.Image().get()).convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_EQ(preview(), expected_preview(1));
  ASSERT_NE(expected_preview(1), expected_preview(2));

  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Right);  // an arrow
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("2 / 10"));
  EXPECT_EQ(Caption(*window_, "Label2"), QStringLiteral("ファイル名－ COMDLG2.ico"));
  EXPECT_EQ(preview(), expected_preview(2));
  QTest::keyClick(bar, Qt::Key_PageDown);  // the large step
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("5 / 10"));
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(Caption(*window_, "Label2"), QStringLiteral("ファイル名－ COMDLG10.ico"));
  EXPECT_EQ(preview(), expected_preview(10));
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(preview(), expected_preview(1));

  // Dragging the thumb: the texts follow it, the picture waits for the release.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
  ASSERT_TRUE(thumb.isValid());
  const int span = groove.width() - thumb.width();
  auto thumb_at = [&](int value) {  // where the thumb's centre is for that value
    return QPoint(thumb.center().x() + (value - 1) * span / 9, thumb.center().y());
  };
  QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
  ASSERT_TRUE(bar->isSliderDown());
  QTest::mouseMove(bar, thumb_at(3));
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("3 / 10"));
  EXPECT_EQ(Caption(*window_, "Label2"), QStringLiteral("ファイル名－ COMDLG3.ico"));
  EXPECT_EQ(preview(), expected_preview(1));
  QTest::mouseMove(bar, thumb_at(5));
  EXPECT_EQ(Caption(*window_, "Label1"), QStringLiteral("5 / 10"));
  EXPECT_EQ(preview(), expected_preview(1));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb_at(5));
  EXPECT_EQ(bar->value(), 5);
  EXPECT_EQ(preview(), expected_preview(5));
  EXPECT_EQ(ButtonImage(Button("Command5")),
            qt::ImageOfPicture(window_->controls->Picture2.Image().get()).convertToFormat(QImage::Format_RGB32));
}

TEST_F(QtWindow, SaveWritesTheIconFileIntoTheProgramFolder) {
  Extract("COMDLG32.DLL");
  HScroll1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const fs::path saved = prog_ / "COMDLG2.ico";
  QTest::mouseClick(Button("Command3"), Qt::LeftButton);
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(fs::file_size(saved), 766u);
  QImageReader reader(ToQString(saved), "ico");
  const QImage image = reader.read();
  EXPECT_EQ(image.size(), QSize(32, 32)) << reader.errorString().toStdString();
  // Again, over the same file, without a question.
  QTest::mouseClick(Button("Command3"), Qt::LeftButton);
  EXPECT_EQ(fs::file_size(saved), 766u);
  EXPECT_TRUE(window_->services.messages.empty());
  // The only file in the program folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(prog_), fs::directory_iterator()), 1);
}

// The context menu that is open, or nullptr; it is closed when `close`.
QMenu* OpenMenu() {
  QCoreApplication::processEvents();
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// A right click as the window system delivers it, through the window, which
// turns it into a context menu request.
void RightClick(QWidget* widget, QPoint at) {
  QWidget* window = widget->window();
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window, at));
}

struct MenuSeen {
  QStringList texts;
  std::vector<bool> enabled;
};

MenuSeen SeeAndClose(QMenu* menu) {
  MenuSeen seen;
  for (QAction* action : menu->actions()) {
    seen.texts.push_back(action->text());
    seen.enabled.push_back(action->isEnabled());
  }
  menu->close();
  QCoreApplication::processEvents();
  return seen;
}

const QStringList kIconMenuTexts = {QStringLiteral("元のアイコンを保存(&O)（すべてのサイズ）"),
                                    QStringLiteral("PNG で保存(&P)"),
                                    QStringLiteral("クリップボードにコピー(&C)\tCtrl+C")};

// The largest image of icon `index` of the file, decoded, and as a PNG.
struct LargestStored {
  resource::IconGroup group;
  resource::RgbaImage image;
  std::vector<std::byte> png;
};
LargestStored LargestOfIcon(const fs::path& file, std::uint32_t index) {
  auto opened = resource::ResourceFile::OpenPath(file);
  if (!opened) throw std::runtime_error(opened.error().reason);
  auto group = resource::ReadIconGroup(*opened, resource::GroupKind::Icon, index);
  if (!group) throw std::runtime_error(group.error().reason);
  auto largest = resource::LargestImage(*group);
  if (!largest) throw std::runtime_error(largest.error().reason);
  auto image = resource::DecodeStoredImage(*group, *largest);
  if (!image) throw std::runtime_error(image.error().reason);
  // The menu writes a stored PNG that is plain (IsPlainPng) as it is stored,
  // any other image encoded from its pixels.
  const std::vector<std::byte>& stored = group->images[*largest].bytes;
  auto png = resource::IsPlainPng(stored) ? resource::Result<std::vector<std::byte>>(stored)
                                              : resource::EncodePng(*image);
  if (!png) throw std::runtime_error(png.error().reason);
  return {std::move(group).value(), std::move(image).value(), std::move(png).value()};
}

TEST_F(QtWindow, TheIconMenuOpensOnThePreviewAndThePictureButtonByMouseAndKeys) {
  QWidget* picture = window_->control<QWidget>("Picture1");
  QPushButton* button = Button("Command5");
  // Each way of asking, on each control; before the first icon every entry
  // is disabled.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"right click on Picture1", [&] { RightClick(picture, QPoint(10, 10)); }},
      {"right click on Command5", [&] { RightClick(button, QPoint(10, 10)); }},
      {"Shift+F10 on Command5", [&] { button->setFocus(); QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier); }},
      {"the menu key on Command5", [&] { button->setFocus(); QTest::keyClick(button, Qt::Key_Menu); }},
  };
  for (const auto& [label, ask] : ways) {
    SCOPED_TRACE(label);
    ask();
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("ContextMenu"));
    const MenuSeen seen = SeeAndClose(menu);
    EXPECT_EQ(seen.texts, kIconMenuTexts);
    EXPECT_EQ(seen.enabled, std::vector<bool>(3, false));
  }
  // Other controls have no menu.
  RightClick(window_->control<QLabel>("Label1"), QPoint(5, 5));
  EXPECT_EQ(OpenMenu(), nullptr);
  // The menu is no control of the window: the window holds the layout's
  // thirteen, by name.
  QStringList controls;
  for (const QWidget* child : window_->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) controls.push_back(child->objectName());
  controls.sort();
  QStringList layout;
  for (const ControlSpec& control : MainWindowLayout().controls) layout.push_back(QString::fromStdU16String(std::u16string(control.name)));
  layout.sort();
  EXPECT_EQ(controls, layout);
  EXPECT_EQ(layout.size(), 13);

  Extract("taskmgr.exe");
  RightClick(picture, QPoint(10, 10));
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  menu->actions()[1]->trigger();  // PNG
  menu->close();
  const LargestStored largest = LargestOfIcon(apps_ / "taskmgr.exe", 0);
  const fs::path png = prog_ / ("taskmg1." + std::to_string(largest.image.width) + ".png");
  ASSERT_TRUE(fs::exists(png));
  QImageReader reader(ToQString(png), "png");
  const QImage read = reader.read().convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(read.size(), QSize(largest.image.width, largest.image.height));
  for (int y = 0; y < read.height(); ++y)
    ASSERT_EQ(0, std::memcmp(read.constScanLine(y), largest.image.rgba.data() + 4 * y * read.width(),
                             static_cast<std::size_t>(4 * read.width())))
        << "row " << y;
  EXPECT_TRUE(window_->services.messages.empty());
}

TEST_F(QtWindow, CtrlCPutsTheLargestImageOnTheClipboardWithItsAlpha) {
  Extract("taskmgr.exe");
  HScroll1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QGuiApplication::clipboard()->clear();
  // The file list has the focus and copies texts itself: the window's
  // shortcut comes first.
  File1()->setFocus();
  QTest::keyClick(File1(), Qt::Key_C, Qt::ControlModifier);
  const LargestStored largest = LargestOfIcon(apps_ / "taskmgr.exe", 1);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasImage());
  ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
  const QByteArray png = data->data(QStringLiteral("image/png"));
  EXPECT_EQ(std::vector<std::byte>(reinterpret_cast<const std::byte*>(png.constData()),
                                   reinterpret_cast<const std::byte*>(png.constData()) + png.size()),
            largest.png);
  const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(image.size(), QSize(largest.image.width, largest.image.height));
  bool some_translucent = false;
  for (int y = 0; y < image.height(); ++y) {
    ASSERT_EQ(0, std::memcmp(image.constScanLine(y), largest.image.rgba.data() + 4 * y * image.width(),
                             static_cast<std::size_t>(4 * image.width())))
        << "row " << y;
    for (int x = 0; x < image.width(); ++x) some_translucent |= qAlpha(image.pixel(x, y)) < 255;
  }
  EXPECT_TRUE(some_translucent);  // the alpha came along
  EXPECT_TRUE(window_->services.messages.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(prog_), fs::directory_iterator()), 0);
}

// Names from an old archive are bytes that are not UTF-8: each such byte is
// one code unit U+DC00 + byte inside the window, and goes back to the same
// byte whenever the name reaches the file system.
TEST_F(QtWindow, NamesThatAreNotUtf8AreListedExtractedAndSavedAsThemselves) {
  const fs::path odd = temp_.path() / "odd";
  fs::create_directories(odd);
  const std::string shift_jis = "\x83\x81\x83\x82\x92\xa0";  // メモ帳 in Shift-JIS
  fs::copy_file(kWineDlls / "notepad.exe", odd / (shift_jis + ".exe"));
  fs::copy_file(kWineDlls / "comdlg32.dll", odd / "\xff.dll");        // 10 icons
  fs::copy_file(kWineDlls / "taskmgr.exe", odd / "\xef\xbf\xbd.dll");  // U+FFFD.dll: 3 icons
  window_->controls->Dir1.SetPath(ToU16(odd));
  const std::u16string escaped = u"\xDC83\xDC81\xDC83\xDC82\xDC92\xDCA0.exe";
  std::vector<std::u16string> listed;
  for (const QString& text : Texts(File1())) listed.push_back(text.toStdU16String());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::u16string>{escaped, u"\xDCFF.dll", u"\uFFFD.dll"}));

  struct Case {
    std::u16string name;
    const char* label1;
  };
  for (const Case& c : {Case{u"\xDCFF.dll", "1 / 10"}, Case{u"\uFFFD.dll", "1 / 3"}, Case{escaped, "1 / 1"}}) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    DoubleClick(File1(), Item(File1(), QString::fromStdU16String(c.name)));
    EXPECT_EQ(Caption(*window_, "Label1"), QString::fromLatin1(c.label1));
  }
  QTest::mouseClick(Button("Command3"), Qt::LeftButton);
  const fs::path saved = prog_ / (shift_jis + "1.ico");
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(fs::file_size(saved), 766u);
  std::ifstream file(saved, std::ios::binary);
  char head[4] = {};
  file.read(head, 4);
  EXPECT_EQ(std::string(head, 4), std::string("\0\0\1\0", 4));  // an icon file
  EXPECT_TRUE(window_->services.messages.empty());
}

TEST_F(QtWindow, PictureButtonMakesTheIconOnShowTheWindowsIcon) {
  Extract("COMDLG32.DLL");
  HScroll1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const fs::path file = prog_ / "COMDLG2.ico";
  const QImage start_icon = IconImage(window_->widget());

  // The icon file of the icon on show, as Qt's own reader sees it.
  QTest::mouseClick(Button("Command3"), Qt::LeftButton);
  const QImage written = QImageReader(ToQString(file), "ico").read().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(written.size(), QSize(32, 32));
  ASSERT_NE(written, start_icon);
  fs::remove(file);

  // No file of that name: written, taken as the icon, deleted again.
  QTest::mouseClick(Button("Command5"), Qt::LeftButton);
  EXPECT_EQ(IconImage(window_->widget()), written);
  EXPECT_FALSE(fs::exists(file));

  // A file of that name already there is used as it is and stays.
  const std::vector<std::byte> own(WindowIconFile().begin(), WindowIconFile().end());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(own.data()),
                                              static_cast<std::streamsize>(own.size()));
  QTest::mouseClick(Button("Command5"), Qt::LeftButton);
  EXPECT_EQ(IconImage(window_->widget()), start_icon);
  EXPECT_EQ(fs::file_size(file), 766u);
  EXPECT_TRUE(window_->services.messages.empty());
}

TEST_F(QtWindow, SaveFailureShowsOneErrorBoxAndKeepsTheIcon) {
  Extract("NOTEPAD.EXE");
  const QImage start_icon = IconImage(window_->widget());
  window_->services.program_folder = ToU16(temp_.path() / "missing");
  QTest::mouseClick(Button("Command3"), Qt::LeftButton);
  ASSERT_EQ(window_->services.messages.size(), 1u);
  EXPECT_EQ(window_->services.messages[0].style, kStyleExclamation);
  QTest::mouseClick(Button("Command5"), Qt::LeftButton);
  ASSERT_EQ(window_->services.messages.size(), 2u);
  EXPECT_EQ(window_->services.messages[1].style, kStyleExclamation);
  EXPECT_EQ(IconImage(window_->widget()), start_icon);
}

// ---------------------------------------------------------------------------
// The events as the toolkit delivers them, recorded without the window's
// handlers.

class RecordingEvents final : public WindowEvents {
 public:
  explicit RecordingEvents(const Controls& controls) : controls_(controls) {}
  void Form_Load() override { log.push_back("Form_Load"); }
  void Drive1_Change() override { log.push_back("Drive1_Change"); }
  void Dir1_Change() override { log.push_back("Dir1_Change"); }
  void File1_DblClick() override { log.push_back("File1_DblClick " + Utf16ToUtf8(controls_.File1.FileName())); }
  void File1_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) override {
    log.push_back("File1_KeyDown " + std::to_string(KeyCode) + " " + std::to_string(Shift));
    if (swallow_keys) KeyCode = 0;
  }
  void Command1_Click() override { log.push_back("Command1_Click"); }
  void Command2_Click() override { log.push_back("Command2_Click"); }
  void HScroll1_Change() override { log.push_back("Change " + std::to_string(controls_.HScroll1.Value())); }
  void HScroll1_Scroll() override { log.push_back("Scroll " + std::to_string(controls_.HScroll1.Value())); }
  void Command3_Click() override { log.push_back("Command3_Click"); }
  void Command4_Click() override { log.push_back("Command4_Click"); }
  void Command5_Click() override { log.push_back("Command5_Click"); }

  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
  bool swallow_keys = false;

 private:
  const Controls& controls_;
};

class QtToolkitEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    controls_.emplace(toolkit_.CreateMainWindow(MainWindowLayout()));
    events_ = std::make_unique<RecordingEvents>(*controls_);
    toolkit_.Start(*events_);
    EXPECT_EQ(events_->Take(), std::vector<std::string>{"Form_Load"});
  }
  void TearDown() override { toolkit_.Stop(); }
  template <class Widget>
  Widget* Control(const char* name) {
    return toolkit_.Window()->findChild<Widget*>(QString::fromLatin1(name));
  }

  using Log = std::vector<std::string>;
  TempFolder temp_;
  portable::PortableCalls calls_;
  TestServices services_;
  TestToolkit toolkit_{calls_, services_, WindowIconFile()};
  std::optional<Controls> controls_;
  std::unique_ptr<RecordingEvents> events_;
};

TEST_F(QtToolkitEvents, ScrollBarRaisesChangeOnceForEachSettledValueAndScrollWhileDragged) {
  ScrollBar& scroll = controls_->HScroll1;
  QScrollBar* bar = Control<QScrollBar>("HScroll1");
  scroll.SetEnabled(true);
  scroll.SetMax(12);
  EXPECT_EQ(events_->Take(), Log{});  // the value stayed 1
  scroll.SetValue(5);
  scroll.SetValue(5);
  EXPECT_EQ(events_->Take(), Log{"Change 5"});
  scroll.SetMax(3);  // pulls the value down
  EXPECT_EQ(events_->Take(), Log{"Change 3"});
  EXPECT_EQ(scroll.Value(), 3);
  scroll.SetMax(12);
  scroll.SetValue(1);
  events_->Take();

  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Right);
  QTest::keyClick(bar, Qt::Key_PageDown);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  QTest::keyClick(bar, Qt::Key_Left);
  QTest::keyClick(bar, Qt::Key_Left);  // already at the minimum: nothing
  QTest::keyClick(bar, Qt::Key_End);
  QTest::keyClick(bar, Qt::Key_Home);
  EXPECT_EQ(events_->Take(), (Log{"Change 2", "Change 5", "Change 2", "Change 1", "Change 12", "Change 1"}));

  // A drag: scroll events with the value under the thumb, then one change.
  bar->setSliderDown(true);
  bar->setSliderPosition(4);
  bar->setSliderPosition(7);
  bar->setSliderDown(false);
  EXPECT_EQ(events_->Take(), (Log{"Scroll 4", "Scroll 7", "Change 7"}));
  // A drag that ends where it started changes nothing.
  bar->setSliderDown(true);
  bar->setSliderPosition(9);
  bar->setSliderPosition(7);
  bar->setSliderDown(false);
  EXPECT_EQ(events_->Take(), (Log{"Scroll 9", "Scroll 7"}));
}

TEST_F(QtToolkitEvents, FileListKeysCarryTheirVirtualKeyCodeAndShiftState) {
  fs::create_directories(temp_.path() / "apps");
  for (const char* name : {"a.exe", "b.exe", "c.exe"}) std::ofstream(temp_.path() / "apps" / name) << "x";
  controls_->File1.SetPath(ToU16(temp_.path() / "apps"));
  QListWidget* list = Control<QListWidget>("File1");
  list->setFocus();
  list->setCurrentRow(0);

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* expected;
  };
  const Case cases[] = {
      {Qt::Key_Return, {}, "File1_KeyDown 13 0"},
      {Qt::Key_Enter, Qt::KeypadModifier, "File1_KeyDown 13 0"},
      {Qt::Key_Return, Qt::ShiftModifier, "File1_KeyDown 13 1"},
      {Qt::Key_Return, Qt::ControlModifier, "File1_KeyDown 13 2"},
      {Qt::Key_Return, Qt::AltModifier, "File1_KeyDown 13 4"},
      {Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, "File1_KeyDown 13 7"},
      {Qt::Key_A, {}, "File1_KeyDown 65 0"},
      {Qt::Key_5, {}, "File1_KeyDown 53 0"},
      {Qt::Key_5, Qt::KeypadModifier, "File1_KeyDown 101 0"},
      {Qt::Key_F5, {}, "File1_KeyDown 116 0"},
      {Qt::Key_Escape, {}, "File1_KeyDown 27 0"},
      {Qt::Key_Home, {}, "File1_KeyDown 36 0"},
      {Qt::Key_Delete, {}, "File1_KeyDown 46 0"},
  };
  for (const Case& c : cases) {
    QTest::keyClick(list, c.key, c.modifiers);
    // The modifier keys are pressed first and raise their own key events.
    const Log log = events_->Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.expected);
  }
  QTest::keyClick(list, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(events_->Take(), (Log{"File1_KeyDown 16 1", "File1_KeyDown 17 3", "File1_KeyDown 65 3"}));

  // The arrows are raised and still move through the list.
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(events_->Take(), Log{"File1_KeyDown 40 0"});
  EXPECT_EQ(controls_->File1.FileName(), u"b.exe");
  EXPECT_EQ(controls_->File1.ListIndex(), 1);
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(events_->Take(), Log{"File1_KeyDown 38 0"});
  EXPECT_EQ(controls_->File1.ListIndex(), 0);
  // A key code set to 0 by the handler is not handled by the list.
  events_->swallow_keys = true;
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(events_->Take(), Log{"File1_KeyDown 40 0"});
  EXPECT_EQ(controls_->File1.ListIndex(), 0);
  events_->swallow_keys = false;

  // A double-click on an entry selects it first.
  DoubleClick(list, list->item(2));
  EXPECT_EQ(events_->Take(), Log{"File1_DblClick c.exe"});
}

TEST_F(QtToolkitEvents, ALetterMovesToTheNextFileStartingWithIt) {
  fs::create_directories(temp_.path() / "apps");
  for (const char* name : {"a1.exe", "A2.exe", "b.exe", "c.exe"}) std::ofstream(temp_.path() / "apps" / name) << "x";
  controls_->File1.SetPath(ToU16(temp_.path() / "apps"));
  QListWidget* list = Control<QListWidget>("File1");
  list->setFocus();
  list->setCurrentRow(0);
  // Typed slowly, one key at a time, and quickly: each press moves on.
  const int pause = QApplication::keyboardInputInterval() + 100;
  QTest::keyClick(list, Qt::Key_A);
  EXPECT_EQ(controls_->File1.FileName(), u"A2.exe");
  QTest::qWait(pause);
  QTest::keyClick(list, Qt::Key_A);
  EXPECT_EQ(controls_->File1.FileName(), u"a1.exe");  // round to the top
  QTest::qWait(pause);
  QTest::keyClick(list, Qt::Key_A);
  QTest::keyClick(list, Qt::Key_C);
  EXPECT_EQ(controls_->File1.FileName(), u"c.exe");
  QTest::keyClick(list, Qt::Key_Z);  // no entry: the selection stays
  EXPECT_EQ(controls_->File1.FileName(), u"c.exe");
  // The window's key event came first each time.
  EXPECT_EQ(events_->Take(), (Log{"File1_KeyDown 65 0", "File1_KeyDown 65 0", "File1_KeyDown 65 0",
                                  "File1_KeyDown 67 0", "File1_KeyDown 90 0"}));
}

TEST_F(QtToolkitEvents, FolderListRaisesItsChangeOnlyWhenThePathChanges) {
  fs::create_directories(temp_.path() / "one" / "two");
  FolderList& dir1 = controls_->Dir1;
  dir1.SetPath(ToU16(temp_.path() / "one"));
  dir1.SetPath(ToU16(temp_.path() / "one"));
  dir1.SetPath(ToU16(temp_.path() / "one" / "two" / ".."));  // the same folder
  dir1.Refresh();
  EXPECT_EQ(events_->Take(), Log{"Dir1_Change"});
  EXPECT_THROW(dir1.SetPath(ToU16(temp_.path() / "none")), Failure);
  EXPECT_EQ(events_->Take(), Log{});
  EXPECT_EQ(dir1.Path(), ToU16(temp_.path() / "one"));

  QListWidget* list = Control<QListWidget>("Dir1");
  DoubleClick(list, Item(list, QStringLiteral("two")));
  EXPECT_EQ(events_->Take(), Log{"Dir1_Change"});
  EXPECT_EQ(dir1.Path(), ToU16(temp_.path() / "one" / "two"));
  DoubleClick(list, Item(list, QStringLiteral("two")));  // the current folder
  EXPECT_EQ(events_->Take(), Log{});

  // Choosing a drive raises its change; choosing the selected one does not.
  auto* drives = Control<QComboBox>("Drive1");
  ASSERT_GE(drives->count(), 1);
  EXPECT_TRUE(drives->itemText(0).startsWith(QStringLiteral("/ (")));
  drives->setCurrentIndex(drives->currentIndex());
  EXPECT_EQ(events_->Take(), Log{});
  if (drives->count() > 1) {
    const int other = drives->currentIndex() == 0 ? 1 : 0;
    drives->setCurrentIndex(other);
    EXPECT_EQ(events_->Take(), Log{"Drive1_Change"});
    EXPECT_EQ(controls_->Drive1.Drive(), drives->itemText(other).toStdU16String());
  }
}

TEST_F(QtToolkitEvents, ButtonsRunTheirClickHandlers) {
  controls_->Command1.Press();
  EXPECT_EQ(events_->Take(), Log{"Command1_Click"});
  QTest::mouseClick(Control<QPushButton>("Command4"), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>("Command5"), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>("Command2"), Qt::LeftButton);  // disabled
  EXPECT_EQ(events_->Take(), (Log{"Command4_Click", "Command5_Click"}));
  controls_->Command3.SetEnabled(true);
  QTest::mouseClick(Control<QPushButton>("Command3"), Qt::LeftButton);
  EXPECT_EQ(events_->Take(), Log{"Command3_Click"});
  // The keyboard presses the focused button with Space and with Enter.
  QPushButton* command4 = Control<QPushButton>("Command4");
  command4->setFocus();
  QTest::keyClick(command4, Qt::Key_Space);
  QTest::keyClick(command4, Qt::Key_Return);
  QTest::keyClick(command4, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(events_->Take(), (Log{"Command4_Click", "Command4_Click", "Command4_Click"}));
}

// ---------------------------------------------------------------------------
// The real message box, closed by a timer from inside its modal loop.

TEST(QtMessageBox, ShowsTextIconAndTitleWithOneOkButton) {
  struct Case {
    std::int32_t style;
    std::u16string title;
    QMessageBox::Icon icon;
    const char* expected_title;
  };
  const Case cases[] = {
      {kStylePlain, u"バージョン情報なのだ", QMessageBox::NoIcon, "バージョン情報なのだ"},
      {kStyleExclamation, u"", QMessageBox::Warning, "Nemivar"},
  };
  for (const Case& c : cases) {
    qt::QtServices services(u"Nemivar");
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    bool modal = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      modal = box->isModal();
      box->button(QMessageBox::Ok)->click();
    });
    services.ShowMessage(u"一行目\r\n二行目\r\n", c.style, c.title);
    EXPECT_EQ(title, QString::fromUtf8(c.expected_title));
    EXPECT_EQ(text, QStringLiteral("一行目\n二行目\n"));
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
  }
}

// ---------------------------------------------------------------------------
// The pure rules behind the lists.

TEST(QtApplicationArguments, HoldTheProgramNameAlone) {
  qt::ApplicationArguments arguments("/usr/bin/nemivar");
  ASSERT_EQ(arguments.argc(), 1);
  EXPECT_STREQ(arguments.argv()[0], "/usr/bin/nemivar");
  EXPECT_EQ(arguments.argv()[1], nullptr);
  qt::ApplicationArguments unnamed(nullptr);
  EXPECT_STREQ(unnamed.argv()[0], "nemivar");

  // The path to open: the first argument, byte for byte.
  char program[] = "nemivar", file[] = "/tmp/\x83\x81.exe";
  char* argv[] = {program, file, nullptr};
  EXPECT_EQ(qt::PathArgument(2, argv), u"/tmp/\xDC83\xDC81.exe");
  EXPECT_EQ(qt::PathArgument(1, argv), u"");
}

TEST(QtFileSystem, PatternsMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"notepad.exe", true}, {"NOTEPAD.EXE", true}, {"Shell32.Dll", true}, {"a.exe.dll", true},
      {"notes.txt", false},  {"exe", false},        {"a.exe1", false},     {"a.dll.bak", false},
      {".exe", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qt::MatchesPattern(QString::fromLatin1(c.name), QStringLiteral("*.exe;*.dll")), c.matches) << c.name;
  EXPECT_TRUE(qt::MatchesPattern(QStringLiteral("ab1.bin"), QStringLiteral("a?1.*")));
  EXPECT_FALSE(qt::MatchesPattern(QStringLiteral("a1.bin"), QStringLiteral("a?1.*")));
}

// ---------------------------------------------------------------------------
// The drive step in the Qt list, over two drives of memory: a change whose
// handler fails is shown in the failure box, and the list goes back to the
// drive in use.

// Every path is an empty folder.
class EmptyFolders final : public FileSystem {
 public:
  FileState Probe(const std::u16string& /*path*/) override { return FileState::NotAFile; }
  PathKind KindOf(const std::u16string& /*path*/) override { return PathKind::Folder; }
  std::vector<FolderEntry> ReadFolder(const std::u16string& /*folder*/) override { return {}; }
  bool ReadList(const std::u16string& /*path*/, std::string* /*bytes*/, std::u16string* /*problem*/) override {
    return false;
  }
  std::u16string FullPath(const std::u16string& path) override { return path; }
  std::u16string PathKey(const std::u16string& name) const override { return name; }
  std::u16string_view FolderSeparators() const override { return u"/"; }
};

class TwoDrives final : public BrowsingFileSystem {
 public:
  FileSystem& files() override { return files_; }
  std::vector<BrowsingDrive> Drives() override { return {{u"/ (ext4)", u"/"}, {u"/media/stick [A]", u"/media/stick"}}; }
  std::u16string FullFolderPath(const std::u16string& path) override { return path; }
  std::u16string DriveStartFolder(const BrowsingDrive& drive) override { return drive.root; }
  FoldCaseFunction PatternFold() const override { return FoldAsciiCase; }
  bool NameBefore(const std::u16string& a, const std::u16string& b) const override { return a < b; }

 private:
  EmptyFolders files_;
};

class DriveChanges final : public WindowEvents {
 public:
  explicit DriveChanges(const DriveList& drives) : drives_(drives) {}
  void Form_Load() override {}
  void Drive1_Change() override {
    seen.push_back(drives_.Drive());
    if (fail) throw Failure(FailureKind::DeviceUnavailable, drives_.Drive());
  }
  void Dir1_Change() override {}
  void File1_DblClick() override {}
  void File1_KeyDown(std::int16_t& /*KeyCode*/, std::int16_t /*Shift*/) override {}
  void Command1_Click() override {}
  void Command2_Click() override {}
  void HScroll1_Change() override {}
  void HScroll1_Scroll() override {}
  void Command3_Click() override {}
  void Command4_Click() override {}
  void Command5_Click() override {}

  bool fail = true;
  std::vector<std::u16string> seen;

 private:
  const DriveList& drives_;
};

TEST(QtDriveList, AFailedDriveChangeIsShownAndTheDriveInUseComesBack) {
  TwoDrives file_system;
  BrowsingModel model(file_system, u"/");
  TestServices services;
  qt::EventSink sink(services);
  qt::DriveListWidget list(nullptr, sink, model);
  DriveChanges events(list);
  sink.Connect(&events);
  ASSERT_EQ(list.count(), 2);
  ASSERT_EQ(list.currentIndex(), 0);

  list.setCurrentIndex(1);  // as a choice in the open list makes it
  EXPECT_EQ(events.seen, std::vector<std::u16string>{u"/media/stick [A]"});
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].style, kStyleExclamation);
  EXPECT_EQ(list.currentIndex(), 0);
  EXPECT_EQ(list.currentText(), QStringLiteral("/ (ext4)"));
  EXPECT_EQ(list.Drive(), u"/ (ext4)");

  events.fail = false;
  list.setCurrentIndex(1);
  EXPECT_EQ(list.currentIndex(), 1);
  EXPECT_EQ(list.Drive(), u"/media/stick [A]");
  EXPECT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(events.seen.size(), 2u);
}

TEST(QtFileSystem, NamesSortAsAPersonExpects) {
  QStringList names{"lib10.dll", "Lib2.dll", "b.exe", "A.exe", "B.exe", "lib1.dll", "lib02a.dll", "x9y10", "x9y9"};
  qt::SortNames(names);
  EXPECT_EQ(names.join(u' ').toStdString(), "A.exe B.exe b.exe lib1.dll Lib2.dll lib02a.dll lib10.dll x9y9 x9y10");
}

TEST(QtFileSystem, DrivesAreTheRootTheHomeAndMountedMedia) {
  // A mount table as /proc/self/mountinfo gives it: what a user calls a drive
  // and what only programs use.
  const std::string table =
      "22 28 0:21 / /proc rw - proc proc rw\n"
      "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
      "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
      "29 28 0:26 / /mnt/sandboxing/env/python ro - tmpfs sandbox ro\n"
      "30 28 0:27 / /tmp rw - tmpfs tmpfs rw\n"
      "31 28 0:28 / /run/user/1000 rw - tmpfs tmpfs rw\n"
      "32 28 8:17 / /home rw - ext4 /dev/sdb1 rw\n"
      "33 28 8:33 / /media/stick rw - vfat /dev/sdc1 rw\n"
      "34 28 8:34 / /run/media/u/My\\040Disk rw - exfat /dev/sdc2 rw\n"
      "35 28 8:35 / /mnt/backup rw - ext4 /dev/sdd1 rw\n"
      "36 28 254:0 /srv /mnt/bound rw - ext4 /dev/vda rw\n"
      "37 28 254:0 /var/data /srv/data rw - ext4 /dev/vda rw\n"
      "38 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "39 28 0:40 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
      "40 28 0:41 / /media/iso ro shared:5 - iso9660 /dev/sr0 ro\n";
  std::vector<std::string> roots;
  for (const qt::MountedDrive& drive : qt::DrivesOfMounts(table, u"/home/u"))
    roots.push_back(Utf16ToUtf8(drive.root) + " " + drive.type);
  EXPECT_EQ(roots, (std::vector<std::string>{"/ ext4", "/home ext4", "/media/iso iso9660", "/media/stick vfat",
                                             "/mnt/backup ext4", "/run/media/u/My Disk exfat"}));
  // A home folder on the root file system adds no drive of its own.
  EXPECT_EQ(qt::DrivesOfMounts(table, u"/root").size(), 5u);

  // This machine: the root first, and no memory or pseudo file system.
  const std::vector<BrowsingDrive> mounted = qt::MountedDrives();
  ASSERT_FALSE(mounted.empty());
  EXPECT_EQ(mounted.front().root, u"/");
  for (const BrowsingDrive& drive : mounted) {
    const std::string text = Utf16ToUtf8(drive.text);
    EXPECT_EQ(text.find("(tmpfs)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(proc)"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nemivar::test

namespace nemivar::test {
namespace {

// Every Tab stop shows that it has the focus: each control that takes the
// focus looks different with it than without it, and the picture button,
// which shows only an image, has a name for screen readers.
TEST(QtWindowFocus, EveryTabStopShowsTheFocusAndThePictureButtonHasAName) {
  test::ScratchFolder scratch("qt-focus");
  Window window(scratch.path());
  QWidget* top = window.widget();
  top->show();
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  EXPECT_FALSE(window.control<QPushButton>("Command5")->accessibleName().isEmpty());
  for (QWidget* child : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->setEnabled(true);  // the scroll bar and two buttons start disabled
  // Round the Tab order twice with the Tab key (the styles show the focus
  // once the keyboard has moved it): each stop's picture with the focus, then
  // without it, once the focus has gone on.
  std::map<QWidget*, QImage> with;
  std::vector<QWidget*> stops;
  // The first stop had the focus from the start, not from the keyboard.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QCoreApplication::processEvents();
  for (int i = 0; i < 2 * 12; ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (!with.contains(focused)) {
      with[focused] = focused->grab().toImage();
      stops.push_back(focused);
    }
    QTest::keyClick(focused, Qt::Key_Tab);
    QCoreApplication::processEvents();
    if (QApplication::focusWidget() == focused) break;
  }
  EXPECT_GE(stops.size(), 9u);
  for (QWidget* stop : stops) {
    SCOPED_TRACE(stop->objectName().toStdString());
    if (stop->hasFocus()) continue;
    EXPECT_NE(stop->grab().toImage(), with[stop]) << "nothing shows that it has the focus";
  }
}

}  // namespace
}  // namespace nemivar::test
