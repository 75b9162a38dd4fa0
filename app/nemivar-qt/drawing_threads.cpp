// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/nemivar-qt/drawing_threads.h"

#include <QThreadPool>

namespace nemivar::qt {

void DrawWithOnePoolThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

}  // namespace nemivar::qt
