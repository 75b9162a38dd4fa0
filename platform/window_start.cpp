// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/window_start.h"

#include <stdexcept>
#include <utility>

#include "platform/open_path.h"

namespace nemivar {

// Brings the window up in guarded steps, each leaving its result in a member that later steps
// test. In the start steps a call out of order or a second StartBrowsing or SetControls throws
// std::logic_error, while OpenPath just returns when the handlers, controls or lists are absent.
// Run wraps the event loop between Start and Stop, which set and clear `events_`.
BrowsingModel& WindowStart::StartBrowsing(const std::u16string& start_folder) {
  if (browsing_) throw std::logic_error("the lists have started already");
  browsing_ = std::make_unique<BrowsingModel>(file_system_, start_folder);
  return *browsing_;
}

void WindowStart::SetControls(const Controls& controls) {
  if (controls_) throw std::logic_error("the window `main` exists already");
  controls_.emplace(controls);
}

const Controls& WindowStart::controls() const {
  if (!controls_) throw std::logic_error("the window `main` has not been made");
  return *controls_;
}

void WindowStart::OpenAtStart(const std::u16string& path) {
  if (!controls_) throw std::logic_error("no window to open a path in");
  start_path_ = path.empty() ? path : file_system_.FullFolderPath(path);
}

int WindowStart::Run(WindowEvents& events) {
  Start(events);
  const int code = view_.EventLoop();
  Stop();
  return code;
}

void WindowStart::Start(WindowEvents& events) {
  if (!controls_) throw std::logic_error("no window to start");
  events_ = &events;
  view_.ConnectEvents(&events);
  view_.RunUserAction(u"", [&events] { events.Form_Load(); });
  view_.ShowWindow();
  // The exchange empties `start_path_` before the path opens, so another Start does not open it
  // again.
  if (!start_path_.empty()) OpenPath(std::exchange(start_path_, std::u16string()));
}

void WindowStart::Stop() {
  events_ = nullptr;
  view_.ConnectEvents(nullptr);
}

void WindowStart::OpenPath(const std::u16string& path) {
  if (events_ == nullptr || !controls_ || !browsing_) return;
  // Taken once here, so the action keeps its handlers even if Stop clears `events_` while it runs.
  WindowEvents& events = *events_;
  view_.RunUserAction(OpenPathFailedText(path),
                      [&] { nemivar::OpenPath(file_system_, *controls_, events, path); });
  if (browsing_->SelectDriveOfFolder()) view_.ShowSelectedDrive();
}

}  // namespace nemivar
