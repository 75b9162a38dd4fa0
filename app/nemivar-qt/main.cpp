// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The window program on Linux: the window `main` on the Qt toolkit, with our
// own implementation of the Windows icon and drawing calls. Its one argument,
// a file or folder to open, is read here; Qt is handed none of them.

#include <QApplication>

#include <cstdio>
#include <new>
#include <string>

#include "app/icon/window_icon.h"
#include "app/nemivar-qt/drawing_threads.h"
#include "app/window_command_line.h"
#include "platform/portable/portable_calls.h"
#include "platform/qt/application_arguments.h"
#include "platform/qt/font_configuration.h"
#include "platform/qt/qt_toolkit.h"
#include "window/layout.h"
#include "window/main_window.h"

namespace {

int RunWindow(int argc, char** argv) {
  // --help and --version answer on standard output, with no display needed.
  const std::u16string first = nemivar::qt::PathArgument(argc, argv);
  if (const auto command = nemivar::app::CommandOf(first); command != nemivar::app::WindowCommand::kOpenWindow) {
    const std::string text = nemivar::app::CommandText(command, "nemivar");
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Qt is given the program name alone: the window reads no command line.
  nemivar::qt::ApplicationArguments arguments(argc > 0 ? argv[0] : nullptr);
  // The font configuration is read while Qt connects to the display, and is
  // ready when the first widget asks for its font.
  std::jthread fonts = nemivar::qt::ReadFontConfigurationAhead();
  QApplication application(arguments.argc(), arguments.argv());
  fonts.join();
  nemivar::qt::DrawWithOnePoolThread();
  QApplication::setApplicationName(QString::fromStdU16String(std::u16string(nemivar::ApplicationTitle)));
  QGuiApplication::setDesktopFileName(QStringLiteral(NEMIVAR_APP_ID));

  nemivar::portable::PortableCalls calls;
  nemivar::qt::QtServices services{std::u16string(nemivar::ApplicationTitle)};
  nemivar::qt::QtToolkit toolkit(calls, services, nemivar::WindowIconFile());
  nemivar::main window(toolkit.CreateMainWindow(nemivar::MainWindowLayout()), services, calls);
  // `nemivar FILE` opens FILE as a double-click would; without it the start
  // is the window's own.
  if (!first.empty()) toolkit.OpenAtStart(first);
  return toolkit.Run(window);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunWindow(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("nemivar: out of memory\n", stderr);
    return 1;
  }
}
