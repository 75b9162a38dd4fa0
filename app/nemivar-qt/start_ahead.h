// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Two things of Qt's own start that the window program prepares before its
// first frame, so that the frame waits for neither.

#include <thread>

namespace nemivar::qt {

// Starts the connection to the session bus on a thread of its own and
// returns that thread. Qt's screen reader bridge connects to the session bus
// at the window's first control and blocks until it is connected: over a
// millisecond with a bus, and several (libdbus tries to start one) without.
// Started before the QApplication is made, the connection is made while Qt
// connects to the display; the bridge then finds it ready. Call from the
// thread that makes the QApplication, before it is made; join the thread
// once it exists.
std::jthread ConnectSessionBusAhead();

// Qt's raster engine hands a run of 96 spans or more (a long line of a
// translucent colour, as the style's scroll bar draws) to the threads of
// Qt's global thread pool and waits for them. The window's drawings are
// small, and on a busy machine each hand-over waits for several threads to
// be scheduled; with one thread in the pool it waits for one. What is drawn
// is the same. Call before the first frame.
void DrawWithOnePoolThread();

}  // namespace nemivar::qt
