// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The trivial Qt 6 window that the window's start is measured against: an
// empty widget of the window's client size (490 x 305), shown at once.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("trivial"));
  window.resize(490, 305);
  window.show();
  return application.exec();
}
