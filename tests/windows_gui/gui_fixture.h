// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// What the window tests share: services that record message boxes instead of
// showing them, a scratch folder, and the messages a user's hand would send.

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/win32_text.h"
#include "platform/windows/win32_toolkit.h"

#include <windows.h>

namespace nemivar::test {

using win32::FullFolderPath;
using win32::MatchesFilePattern;
using win32::Win32BitmapPicture;
using win32::Win32WindowServices;
using win32::Wide;

struct ShownMessage {
  std::u16string text;
  std::int32_t style;
  std::u16string title;
};

// Message boxes are recorded, never shown (a modal box would wait for a
// hand); the program folder is the test's own.
class RecordingServices final : public Win32WindowServices {
 public:
  RecordingServices() : Win32WindowServices(u"Nemivar") {}
  void ShowMessage(const std::u16string& text, std::int32_t style,
                   const std::u16string& title) override {
    messages.push_back({text, style, title});
  }
  std::u16string ProgramFolder() override { return program_folder; }

  std::vector<ShownMessage> messages;
  std::u16string program_folder;
};

// The Win32 toolkit as the tests drive it: started without the message
// loop, its queued messages delivered on demand, and a context menu handed
// to an observer, when there is one, in place of the system's menu loop
// (which a test cannot move).
class TestToolkit final : public win32::Win32Toolkit {
 public:
  using Win32Toolkit::Win32Toolkit;
  using Win32Toolkit::Start;
  // Delivers the messages already queued; false once the window has closed.
  bool PumpPending();
  // Called with the menu and its point on the screen; the menu is destroyed
  // after it returns. nullptr: the system's menu loop again.
  void SetMenuObserver(std::function<void(HMENU, POINT)> observer) { menu_observer_ = std::move(observer); }

 protected:
  void TrackMenu(HMENU menu, POINT at) override;

 private:
  std::function<void(HMENU, POINT)> menu_observer_;
  bool quit_ = false;
};

// A new empty folder under the temporary folder, removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::u16string& path() const { return path_; }
  std::u16string Child(const std::u16string& name) const { return path_ + u"\\" + name; }

 private:
  std::u16string path_;
};

std::u16string Text(HWND hwnd);
bool FileExists(const std::u16string& path);
std::int64_t FileSize(const std::u16string& path);  // -1 when missing
void MakeFolder(const std::u16string& path);
void WriteFile(const std::u16string& path, const std::string& bytes);
std::u16string SystemFolder();  // C:\windows\system32 in the Wine prefix

// The control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control);
RECT ClientRect(HWND hwnd);

std::vector<std::u16string> ListTexts(HWND list);
int FindListEntry(HWND list, const std::u16string& text);  // -1 when absent, ignoring case
// Selects the entry the way a click does and double-clicks it.
void DoubleClickListEntry(HWND list, int index);
// A key press as the keyboard queues it: through the loop's IsDialogMessage.
void PostKey(TestToolkit& toolkit, HWND target, WORD key);
// The button's click as the button itself reports it to the window.
void Click(HWND button);

}  // namespace nemivar::test
