// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The system's font configuration, read ahead of need.

#include <thread>

namespace nemivar::qt {

// Starts reading the font configuration (fontconfig's files and caches) on a
// thread of its own and returns that thread; Qt later finds it read. Reading
// it takes several milliseconds, as long as Qt's own start, so a program that
// starts this before constructing its application and joins the thread
// before its first widget has its fonts ready without waiting for them.
std::jthread ReadFontConfigurationAhead();

}  // namespace nemivar::qt
