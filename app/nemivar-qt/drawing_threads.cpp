// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/nemivar-qt/drawing_threads.h"

#include <QThreadPool>

namespace nemivar::qt {

void DrawWithOnePoolThread() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);
  // The thread starts now, beside the window's making; the first frame's
  // first hand-over would otherwise wait for it to be made and scheduled.
  pool->start([] {});
}

}  // namespace nemivar::qt
