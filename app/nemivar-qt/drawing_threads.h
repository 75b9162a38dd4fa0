// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// How many threads help Qt draw the window.

namespace nemivar::qt {

// Qt's raster engine hands a drawing call with many spans (a line or frame
// of a translucent colour hundreds of pixels long, as the style's scroll bar
// draws several) to the threads of Qt's global thread pool, in up to four
// parts, and waits until they are done. The window's drawings are small: on
// a busy machine the hand-over costs more than the drawing, each time waiting
// for up to four threads to be scheduled (the first frame's scroll bar alone
// hands 18 parts over). With one thread in the pool each hand-over waits for
// one, which is started here, before it is needed. What is drawn is the
// same. Call once the QApplication exists, before the first frame.
void DrawWithOnePoolThread();

}  // namespace nemivar::qt
