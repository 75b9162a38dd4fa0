// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The start of the window `main`, written once for every toolkit: what
// happens from the program's start to the window's load event and its event
// loop, and the opening of a path the user hands the program directly. Each
// toolkit is a view that gives the few steps that differ (WindowStartView).
//
//   1. CreateMainWindow: the browsing model starts both lists on the current
//      directory (StartBrowsing); the toolkit makes the hidden window and one
//      control per entry of the layout, and binds them by name (SetControls).
//   2. OpenAtStart, when the program was handed a path: the path is made full
//      at once, against the current directory as it is then (the load event
//      may make another folder current).
//   3. Run: the window's handlers are connected; the load event is raised as
//      a user action (a failure in it is shown as the failure policy says,
//      and the start goes on); the window is shown, with the focus on the
//      first control of the tab order that takes it; the path handed at the
//      start is opened as a drop opens it; the event loop delivers events
//      until the window is closed; after it no more events are delivered.
//
// OpenPath, for a drop and for the path handed at the start: the path opens
// as platform/open_path.h says, as a user action whose failure is shown in
// the failure policy's box (OpenPathFailedText); the drive list then shows
// the drive of the folder list's folder, without a change event.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/browsing.h"
#include "platform/toolkit.h"

namespace nemivar {

// What differs between the toolkits in the start.
class WindowStartView {
 public:
  virtual ~WindowStartView() = default;
  // From now on the controls deliver their events to `events` (nullptr: to
  // none).
  virtual void ConnectEvents(WindowEvents* events) = 0;
  // Runs `action` as the toolkit runs a user action: a failure is trapped
  // and shown as the failure policy says, with `what` (empty: the policy's
  // own text) as what could not be done.
  virtual void RunUserAction(std::u16string_view what, const std::function<void()>& action) = 0;
  // Shows the window and gives the focus to the first control of the tab
  // order that takes it.
  virtual void ShowWindow() = 0;
  // Shows the browsing model's selected drive in the drive list again,
  // without a change event.
  virtual void ShowSelectedDrive() = 0;
  // Delivers events until the window is closed; the exit code.
  virtual int EventLoop() = 0;
};

class WindowStart {
 public:
  WindowStart(WindowStartView& view, BrowsingFileSystem& file_system) : view_(view), file_system_(file_system) {}

  // Step 1: the model that the lists show, with both on `start_folder`: the
  // current directory, where the program was started from. Once.
  BrowsingModel& StartBrowsing(const std::u16string& start_folder = u".");
  // Step 1: the controls, bound by name.
  void SetControls(const Controls& controls);
  const Controls& controls() const;

  // Step 2. After SetControls, before Start.
  void OpenAtStart(const std::u16string& path);
  // Step 3: Start(), the event loop, Stop().
  int Run(WindowEvents& events);
  // Step 3 without the loop: connects the handlers, raises the load event,
  // shows the window and opens the path handed at the start.
  void Start(WindowEvents& events);
  // Delivers no more events.
  void Stop();

  // Nothing happens before the start or after the stop.
  void OpenPath(const std::u16string& path);

  // The handlers, while connected.
  WindowEvents* events() const { return events_; }

 private:
  WindowStartView& view_;
  BrowsingFileSystem& file_system_;
  std::unique_ptr<BrowsingModel> browsing_;
  std::optional<Controls> controls_;
  std::u16string start_path_;
  WindowEvents* events_ = nullptr;
};

}  // namespace nemivar
