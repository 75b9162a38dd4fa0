// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The start that every toolkit shares (platform/window_start.h) and the drive
// step, on the headless toolkit over real folders, with an event table that
// records what it is given and fails where a test asks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "headless_toolkit.h"
#include "platform/failure.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/text.h"
#include "tests/support/scratch_folder.h"
#include "window/layout.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;
using headless::DriveSpec;
using headless::FolderText;
using headless::HeadlessToolkit;

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

// The window's handlers as a log: the folder list's change takes the file
// list along, as the window's own handler does.
class RecordingEvents final : public WindowEvents {
 public:
  void Form_Load() override {
    log.push_back("Form_Load");
    if (on_load) on_load();
  }
  void Drive1_Change() override {
    log.push_back("Drive1_Change " + Utf8(controls->Drive1.Drive()));
    if (fail_drive_change) throw Failure(FailureKind::DeviceUnavailable, controls->Drive1.Drive());
  }
  void Dir1_Change() override {
    log.push_back("Dir1_Change " + Utf8(controls->Dir1.Path()));
    controls->File1.SetPath(controls->Dir1.Path());
  }
  void File1_DblClick() override { log.push_back("File1_DblClick " + Utf8(controls->File1.FileName())); }
  void File1_KeyDown(std::int16_t& /*KeyCode*/, std::int16_t /*Shift*/) override {}
  void Command1_Click() override {}
  void Command2_Click() override {}
  void HScroll1_Change() override {}
  void HScroll1_Scroll() override {}
  void Command3_Click() override {}
  void Command4_Click() override {}
  void Command5_Click() override {}

  const Controls* controls = nullptr;
  std::function<void()> on_load;
  bool fail_drive_change = false;
  std::vector<std::string> log;
};

// Two drives, "a" and "b", each a folder; b holds sub/x.exe.
class WindowStartTest : public ::testing::Test {
 protected:
  WindowStartTest() : saved_cwd_(fs::current_path()) {
    for (const fs::path& folder : {a_, b_ / "sub"}) fs::create_directories(folder);
    std::ofstream(b_ / "sub" / "x.exe") << "x";
  }
  ~WindowStartTest() override { fs::current_path(saved_cwd_); }

  // The window on the headless toolkit, its lists on drive a.
  void MakeWindow() {
    toolkit_.emplace(calls_, services_, std::vector<DriveSpec>{{u"a", a_}, {u"b", b_}}, a_);
    controls_.emplace(toolkit_->CreateMainWindow(MainWindowLayout()));
    events_.controls = &*controls_;
  }

  fs::path saved_cwd_;
  test::ScratchFolder root_{"window-start"};
  fs::path a_ = root_.path() / "a";
  fs::path b_ = root_.path() / "b";
  portable::PortableCalls calls_;
  portable::PortableServices services_;
  std::optional<HeadlessToolkit> toolkit_;
  std::optional<Controls> controls_;
  RecordingEvents events_;
};

// The path handed at the start is taken from the current directory of the
// program's start, opened after the load event (which makes another folder
// current), as a double-click opens it; the drive list follows its folder
// without a change event.
TEST_F(WindowStartTest, ThePathHandedAtTheStartOpensAfterTheLoadEvent) {
  fs::current_path(b_);
  MakeWindow();
  toolkit_->OpenAtStart(u"sub/x.exe");
  events_.on_load = [this] {
    EXPECT_EQ(controls_->Dir1.Path(), FolderText(a_));  // nothing opened yet
    fs::current_path(a_);
  };
  EXPECT_EQ(toolkit_->Run(events_), 0);
  EXPECT_EQ(events_.log, (std::vector<std::string>{"Form_Load", "Dir1_Change " + (b_ / "sub").string(),
                                                    "File1_DblClick x.exe"}));
  EXPECT_EQ(controls_->Drive1.Drive(), u"b");
  EXPECT_EQ(controls_->File1.Path(), FolderText(b_ / "sub"));
}

// Before the start nothing opens; after it, a path where nothing is fails
// and leaves the lists and the drive as they were.
TEST_F(WindowStartTest, APathOpensOnlyOnceStartedAndOnlyWhereSomethingIs) {
  MakeWindow();
  toolkit_->OpenPath(Utf8ToUtf16((b_ / "sub").string()));
  EXPECT_EQ(controls_->Dir1.Path(), FolderText(a_));
  EXPECT_TRUE(events_.log.empty());

  toolkit_->Run(events_);
  try {
    toolkit_->OpenPath(Utf8ToUtf16((b_ / "none.exe").string()));
    ADD_FAILURE() << "a missing path opened";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), static_cast<std::int32_t>(FailureKind::FileNotFound));
  }
  EXPECT_EQ(events_.log, std::vector<std::string>{"Form_Load"});
  EXPECT_EQ(controls_->Dir1.Path(), FolderText(a_));
  EXPECT_EQ(controls_->Drive1.Drive(), u"a");
}

// The drive step: a change whose handler fails puts the drive in use back
// (the failure passes on: the headless toolkit traps none); one that runs
// keeps the new drive.
TEST_F(WindowStartTest, AFailedDriveChangePutsTheDriveInUseBack) {
  MakeWindow();
  toolkit_->Run(events_);
  events_.fail_drive_change = true;
  EXPECT_THROW(toolkit_->Drive1().Select(u"b"), Failure);
  EXPECT_EQ(controls_->Drive1.Drive(), u"a");
  events_.fail_drive_change = false;
  toolkit_->Drive1().Select(u"b");
  EXPECT_EQ(controls_->Drive1.Drive(), u"b");
  toolkit_->Drive1().Select(u"b");  // the drive in use: no change
  EXPECT_EQ(events_.log, (std::vector<std::string>{"Form_Load", "Drive1_Change b", "Drive1_Change b"}));
}

}  // namespace
}  // namespace nemivar
