// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/failure_policy.h"

#include <exception>

#include "platform/text.h"

namespace nemivar {

// Words the failure box and runs event handlers so that a failure ends in that box. Both entry
// points of the trap raise one shared depth count for the length of a run; Run reads it to choose
// between trapping and passing on, while RunFromDispatch traps at any depth.
std::u16string FailureBoxText(std::u16string_view what, std::int32_t number, std::u16string_view description) {
  std::u16string text(what.empty() ? kActionFailed : what);
  text += u"\r\n";
  if (number > 0) text += u"エラー番号 " + DecimalText(number) + u" ";
  text += description;
  return text;
}

std::u16string FailureBoxText(std::u16string_view what, const Failure& failure) {
  return FailureBoxText(what, failure.number(), failure.description());
}

void ReportFailure(Services& services, std::u16string_view what, const Failure& failure) {
  services.ShowMessage(FailureBoxText(what, failure), kStyleExclamation, u"");
}

namespace {
// The destructor lowers the count also when the action throws; otherwise later outermost runs
// would pass for nested ones.
struct Depth {
  int& depth;
  explicit Depth(int& d) : depth(d) { ++depth; }
  ~Depth() { --depth; }
};
}  // namespace

bool EventTrap::Run(std::u16string_view what, const std::function<void()>& action) {
  const Depth depth(depth_);
  // The count already includes this run, so 1 means outermost.
  if (depth_ > 1) {
    action();
    return true;
  }
  return Trapped(what, action);
}

bool EventTrap::RunFromDispatch(std::u16string_view what, const std::function<void()>& action) {
  const Depth depth(depth_);
  // Counted too, so that a Run inside it sees a depth of 2 and passes its failure here.
  return Trapped(what, action);
}

bool EventTrap::Trapped(std::u16string_view what, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const Failure& failure) {
    Report(what, failure.number(), failure.description());
  } catch (const std::exception& error) {
    // Number 0 leaves the error number out of the box.
    Report(what, 0, Utf8ToUtf16(error.what()));
  } catch (...) {
    Report(what, 0, u"?");
  }
  return false;
}

void EventTrap::Report(std::u16string_view what, std::int32_t number, std::u16string_view description) {
  try {
    services_.ShowMessage(FailureBoxText(what, number, description), kStyleExclamation, u"");
  } catch (...) {
    // Nothing more can be reported; the window goes on.
  }
}

}  // namespace nemivar
