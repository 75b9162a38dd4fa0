// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "tests/qt/qt_test_support.h"

#include <unistd.h>

#include <QImageReader>

#include <atomic>
#include <string>

#include "app/icon/window_icon.h"
#include "platform/text.h"
#include "window/layout.h"

// Under the leak checker: what the X and D-Bus client libraries keep until
// the process ends is theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
  // Each line is one LeakSanitizer pattern; a leak is dropped when a frame of its allocation stack
  // matches.
  return "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n"
         "leak:libxcb.so\n";
}

namespace nemivar::test {

void QtApplicationEnvironment::SetUp() {
  // Set before the QApplication exists, because its constructor picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", platform_);
  // QApplication keeps referring to argc and argv, so both are members that outlive it.
  application_ = std::make_unique<QApplication>(argc_, argv_);
}

void QtApplicationEnvironment::TearDown() { application_.reset(); }

QString ToQString(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::u16string ToU16(const std::filesystem::path& path) { return Utf8ToUtf16(path.string()); }

Window::Window(const std::filesystem::path& program_folder, std::filesystem::path start_folder,
               const std::u16string& open)
    : saved_directory(std::filesystem::current_path()),
      toolkit(calls, services, WindowIconFile()) {
  // The old directory is already in saved_directory, whose initializer ran before this body.
  std::filesystem::current_path(start_folder.empty() ? program_folder : start_folder);
  services.program_folder = ToU16(program_folder);
  controls.emplace(toolkit.CreateMainWindow(MainWindowLayout()));
  events = std::make_unique<main>(*controls, services, calls);
  // Handed over before Start, which raises the load event.
  if (!open.empty()) toolkit.OpenAtStart(open);
  toolkit.Start(*events);
}

Window::~Window() {
  // Delivery stops first, so that no event reaches the handlers once they are destroyed.
  toolkit.Stop();
  events.reset();
  // The error_code overload reports failure without throwing; an exception leaving a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::current_path(saved_directory, ignored);
}

QImage GeneratedWindowIcon() {
  QImageReader reader(QStringLiteral(NEMIVAR_BINARY_DIR "/generated/nemivar.ico"), "ico");
  // A failed read yields a null image, which stays null through the conversion.
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace nemivar::test
