// The window program on Linux: the window `main` on the Qt toolkit, with our
// own implementation of the Windows icon and drawing calls.

#include <QApplication>

#include <string>

#include "app/icon/window_icon.h"
#include "platform/portable/portable_calls.h"
#include "platform/qt/qt_toolkit.h"
#include "window/layout.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromStdU16String(std::u16string(nemivar::ApplicationTitle)));
  QGuiApplication::setDesktopFileName(QStringLiteral(NEMIVAR_APP_ID));

  nemivar::portable::PortableCalls calls;
  nemivar::qt::QtServices services{std::u16string(nemivar::ApplicationTitle)};
  nemivar::qt::QtToolkit toolkit(calls, services, nemivar::WindowIconFile());
  nemivar::main window(toolkit.CreateMainWindow(nemivar::MainWindowLayout()), services, calls);
  return toolkit.Run(window);
}
