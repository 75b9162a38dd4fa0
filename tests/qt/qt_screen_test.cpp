// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Qt window on a real X display: a private Xvfb started for this test
// program, the window's pixels read back from the X server.
//
// With NEMIVAR_SCREENSHOT=<file.png> in the environment, the test also saves
// the window as the X server shows it after extracting Wine's shell32.dll.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/qt/private_display.h"
#include "tests/qt/qt_test_support.h"

namespace nemivar::test {
namespace {

// Starts a private Xvfb (black root window), then the QApplication on it;
// ends both at the end of the program.
class XvfbEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<PrivateDisplay>(std::vector<std::string>{"-br"});
    if (display_->display().empty()) return;
    ::setenv("DISPLAY", display_->display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    application_ = std::make_unique<QtApplicationEnvironment>("xcb");
    application_->SetUp();
  }

  void TearDown() override {
    if (application_) application_->TearDown();
    display_.reset();
  }

  static bool Ready() { return QGuiApplication::instance() != nullptr; }

 private:
  std::unique_ptr<PrivateDisplay> display_;
  std::unique_ptr<QtApplicationEnvironment> application_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

bool Dark(QRgb pixel) { return qRed(pixel) < 96 && qGreen(pixel) < 96 && qBlue(pixel) < 96; }

int DarkPixels(const QImage& image, const QRect& rect) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) count += Dark(image.pixel(x, y));
  return count;
}

TEST(QtScreen, WindowShowsAtItsPlaceWithRenderedTextAndIcon) {
  if (!XvfbEnvironment::Ready()) GTEST_SKIP() << "Xvfb could not be started";
  if (!std::filesystem::exists(kWineDlls / "shell32.dll")) GTEST_SKIP() << "Wine's DLLs are not installed";
  TempFolder temp;
  Window window(temp.path());
  QWidget* widget = window.widget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));

  window.controls->Dir1.SetPath(ToU16(kWineDlls));
  auto* files = window.control<QListWidget>("File1");
  const QList<QListWidgetItem*> found = files->findItems(QStringLiteral("shell32.dll"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  files->setFocus();
  files->setCurrentItem(found.front());
  files->scrollToItem(found.front());
  QTest::keyClick(files, Qt::Key_Return);
  ASSERT_EQ(window.control<QLabel>("Label2")->text(), QStringLiteral("ファイル名－ shell31.ico"));
  QTest::qWait(300);  // let the X server receive every repaint

  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), QSize(1024, 768));
  if (const char* out = std::getenv("NEMIVAR_SCREENSHOT"))
    screen.copy(QRect(52, 127, 510, 325)).save(QString::fromLocal8Bit(out));

  // The client area covers exactly 490 x 305 pixels at (62, 137) of the
  // black root window: its corners are window, their outer neighbours root.
  EXPECT_EQ(widget->geometry(), QRect(62, 137, 490, 305));
  const QRect client(62, 137, 490, 305);
  const QRgb root = qRgb(0, 0, 0);
  const QRgb face = widget->palette().color(QPalette::Window).rgb();
  for (const QPoint corner : {client.topLeft(), client.topRight(), client.bottomLeft(), client.bottomRight()})
    EXPECT_EQ(screen.pixel(corner), face) << corner.x() << "," << corner.y();
  for (const QPoint outside : {client.topLeft() - QPoint(1, 1), client.bottomRight() + QPoint(1, 1),
                               QPoint(client.right() + 1, client.top()), QPoint(client.left(), client.bottom() + 1)})
    EXPECT_EQ(screen.pixel(outside), root) << outside.x() << "," << outside.y();

  // Both labels show glyphs: pixels of the text colour inside their rectangles.
  for (const char* name : {"Label1", "Label2"}) {
    const QRect label = window.control<QLabel>(name)->geometry().translated(client.topLeft());
    EXPECT_GT(DarkPixels(screen, label), 40) << name;
  }

  // The preview on screen is the picture box's persistent image.
  const QImage preview = qt::ImageOfPicture(window.controls->Picture1.Image().get()).convertToFormat(QImage::Format_RGB32);
  const QPoint inner = window.control<QWidget>("Picture1")->geometry().topLeft() + client.topLeft() + QPoint(2, 2);
  EXPECT_EQ(screen.copy(QRect(inner, preview.size())), preview);
  int drawn = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) drawn += preview.pixel(x, y) != preview.pixel(100, 68);
  EXPECT_GT(drawn, 100);
}

}  // namespace
}  // namespace nemivar::test
