// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/nemivar-qt/start_ahead.h"

#include <QDBusConnection>
#include <QThread>
#include <QThreadPool>

namespace nemivar::qt {

std::jthread ConnectSessionBusAhead() {
  // Qt takes the first thread that uses it for the program's main thread:
  // it must be this one, which makes the QApplication, not the one below.
  (void)QThread::currentThread();
  // The connection is Qt's shared session bus connection, the one the
  // bridge asks for; without a bus it is not connected, as it would not be.
  return std::jthread([] { (void)QDBusConnection::sessionBus(); });
}

void DrawWithOnePoolThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

}  // namespace nemivar::qt
