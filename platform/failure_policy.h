// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// One policy for failures inside the window's events, for every toolkit and
// for the window itself.
//
// Which code traps a Failure:
// - SaveIconFile traps every failure of the save procedure, shows its own
//   error box and returns the failure's number (iconfile/).
// - The window's handlers trap the failures they recover from: a program
//   folder that cannot be made current, a drive or folder that cannot be
//   listed, a window icon file that cannot be loaded or deleted. Each is
//   shown in the box below, with a line that says what could not be done.
// - The toolkit traps what is left at the outermost run of a handler, the
//   one a user action started (a click, a key, a choice in a list): the box
//   below, and the window goes on. A run nested inside a handler (a button
//   pressed by the program, a change event raised by setting a value) lets
//   the failure pass on to the handler that started it. A run that the
//   system's message dispatch started (Win32) always traps: no failure may
//   pass into the system's frames.
// - The batch programs format failures themselves.
//
// The box: style 48 (an exclamation mark), the application title, and the
// text "<what could not be done>" CR LF "エラー番号 <number> <description>".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/toolkit.h"

namespace nemivar {

// What could not be done, for an action that has no name of its own.
inline constexpr std::u16string_view kActionFailed = u"処理を続けられませんでした。";

// The text of the box; a number of 0 (a failure that is no Failure) shows
// the description alone on the second line.
std::u16string FailureBoxText(std::u16string_view what, std::int32_t number, std::u16string_view description);
std::u16string FailureBoxText(std::u16string_view what, const Failure& failure);

// Shows the box.
void ReportFailure(Services& services, std::u16string_view what, const Failure& failure);

// The toolkit's trap around the runs of the window's handlers.
class EventTrap {
 public:
  explicit EventTrap(Services& services) : services_(services) {}
  // Runs the action; the outermost run traps a failure and reports it with
  // `what` (empty: kActionFailed), a nested run lets it pass. False after a
  // trapped failure.
  bool Run(std::u16string_view what, const std::function<void()>& action);
  // The same for a run that the system's message dispatch started (a window
  // procedure): it always traps, since no failure may pass into the
  // system's own frames; runs nested inside it let failures pass to it.
  bool RunFromDispatch(std::u16string_view what, const std::function<void()>& action);

 private:
  bool Trapped(std::u16string_view what, const std::function<void()>& action);
  void Report(std::u16string_view what, std::int32_t number, std::u16string_view description);

  Services& services_;
  int depth_ = 0;
};

}  // namespace nemivar
