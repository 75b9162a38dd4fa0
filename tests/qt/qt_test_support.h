// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Shared pieces of the Qt window tests: the application object, services
// that record message boxes instead of showing them, a folder of fixture
// files, and the window put together as the program does it.

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/portable/portable_calls.h"
#include "platform/qt/qt_toolkit.h"
#include "tests/support/scratch_folder.h"
#include "window/main_window.h"

namespace nemivar::test {

inline const std::filesystem::path& kWineDlls = test::kWineSystemFolder;

// One QApplication for the whole test program, on the platform given.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  explicit QtApplicationEnvironment(const char* platform) : platform_(platform) {}
  void SetUp() override;
  void TearDown() override;

 private:
  const char* platform_;
  int argc_ = 1;
  char name_[16] = "nemivar-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

struct ShownMessage {
  std::u16string text;
  std::int32_t style;
  std::u16string title;
};

// Message boxes are recorded, not shown; the program folder is ours to set.
class TestServices final : public qt::QtServices {
 public:
  TestServices() : QtServices(u"Nemivar") {}
  void ShowMessage(const std::u16string& text, std::int32_t style,
                   const std::u16string& title) override {
    messages.push_back({text, style, title});
  }
  std::u16string ProgramFolder() override { return program_folder; }

  std::vector<ShownMessage> messages;
  std::u16string program_folder;
};

// The Qt toolkit started without its event loop: the tests deliver the
// events themselves, and stop the delivery when their handlers go away.
class TestToolkit final : public qt::QtToolkit {
 public:
  using QtToolkit::QtToolkit;
  using QtToolkit::Start;
  using QtToolkit::Stop;
};

// A fresh folder under the system's temporary folder, removed at the end.
struct TempFolder : test::ScratchFolder {
  TempFolder() : ScratchFolder("qt") {}
};

// The window `main` on the Qt toolkit, as the program builds it, started
// (load event raised, shown) without the event loop, as if the program had
// been started from `start_folder` (the program folder when none is given).
// Restores the current directory, which the load event changes, when it ends.
class Window {
 public:
  // `open`: the path the program is given to open, if any.
  explicit Window(const std::filesystem::path& program_folder, std::filesystem::path start_folder = {},
                  const std::u16string& open = {});
  ~Window();

  QWidget* widget() const { return toolkit.Window(); }
  template <class Widget>
  Widget* control(const char* name) const {
    return widget()->findChild<Widget*>(QString::fromLatin1(name));
  }

  std::filesystem::path saved_directory;
  portable::PortableCalls calls;
  TestServices services;
  TestToolkit toolkit;
  std::optional<Controls> controls;
  std::unique_ptr<main> events;
};

QString ToQString(const std::filesystem::path& path);
std::u16string ToU16(const std::filesystem::path& path);

// The window's own icon as the build made it, read back by Qt's icon reader.
QImage GeneratedWindowIcon();

}  // namespace nemivar::test
