// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// How the Win32 controls hand events to the window's handlers (private to
// platform/windows). The toolkit implements it; the controls know only this.

#include <functional>
#include <string_view>

#include "platform/toolkit.h"

namespace nemivar::win32 {

// The ids of the entries of a context menu, as WM_COMMAND brings the choice:
// kFirstMenuId + the entry's place (clear of the controls' ids).
inline constexpr unsigned short kFirstMenuId = 0x7000;

class EventDelivery {
 public:
  virtual ~EventDelivery() = default;
  // Runs a handler that a window message started: a failure ends here, shown
  // as the failure policy says (platform/failure_policy.h) with `what` as
  // what could not be done; false after one.
  virtual bool Deliver(std::u16string_view what, const std::function<void(WindowEvents&)>& handler) = 0;
  bool Deliver(const std::function<void(WindowEvents&)>& handler) { return Deliver(u"", handler); }
  // Runs a handler that the program started (a value set, a button pressed):
  // failures go on to the caller. Nothing happens before the window started.
  virtual void Raise(const std::function<void(WindowEvents&)>& handler) = 0;
};

}  // namespace nemivar::win32
