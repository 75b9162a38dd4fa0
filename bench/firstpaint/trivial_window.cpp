// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The trivial Qt 6 window that the window's start is measured against: a
// widget of the window's client size (490 x 305) with one label in the
// application's default font, shown at once. The label makes it a fair peer:
// like the window, it reads the font configuration, loads a font and lays
// out and draws text before its first frame.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("trivial"));
  window.resize(490, 305);
  QLabel label(QStringLiteral("trivial window"), &window);
  label.move(16, 16);
  window.show();
  return application.exec();
}
