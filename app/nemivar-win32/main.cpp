// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar.exe: the window `main` on the Win32 toolkit. Its one argument, a
// file or folder to open (`nemivar.exe FILE`), is read here; nothing is
// stored, and closing the window ends the program. `--help` and `--version`
// answer on the command prompt instead (app/window_command_line.h).

#include <exception>
#include <new>
#include <string>

#include "app/window_command_line.h"
#include "platform/text.h"
#include "platform/windows/win32_calls.h"
#include "platform/windows/win32_file_system.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/win32_toolkit.h"
#include "window/layout.h"
#include "window/main_window.h"

#include <windows.h>

namespace {

// Writes the text where a console program's output goes: the standard output
// that the program was given (a pipe, a file), else the console of the
// command prompt that started it (a GUI program has none of its own), else a
// message box. 0 when it was written.
int Answer(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool attached = false;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) == FILE_TYPE_UNKNOWN) {
    out = INVALID_HANDLE_VALUE;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      attached = true;
      out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    }
  }
  const std::u16string wide = nemivar::Utf8ToUtf16(text);
  bool written = false;
  if (out != INVALID_HANDLE_VALUE) {
    DWORD mode = 0, done = 0;
    if (GetConsoleMode(out, &mode)) {
      // A console shows the Japanese of any code page as wide text; the
      // prompt is given a fresh line after the answer.
      std::u16string console_text = (attached ? u"\r\n" : u"") + wide;
      for (std::size_t i = 0; i < console_text.size(); ++i)
        if (console_text[i] == u'\n' && (i == 0 || console_text[i - 1] != u'\r')) console_text.insert(i++, 1, u'\r');
      written = WriteConsoleW(out, console_text.data(), static_cast<DWORD>(console_text.size()), &done, nullptr) &&
                done == console_text.size();
    } else {
      written = WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) && done == text.size();
    }
    if (attached) CloseHandle(out);
  }
  if (attached) FreeConsole();
  if (written) return 0;
  MessageBoxW(nullptr, nemivar::win32::Wide(wide), L"Nemivar", MB_OK | MB_ICONINFORMATION);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const std::u16string path = nemivar::win32::PathArgument(GetCommandLineW());
  if (const auto command = nemivar::app::CommandOf(path); command != nemivar::app::WindowCommand::kOpenWindow)
    return Answer(nemivar::app::CommandText(command, "nemivar.exe"));
  try {
    nemivar::Win32Calls calls;
    nemivar::win32::Win32WindowServices services{std::u16string(nemivar::ApplicationTitle)};
    nemivar::win32::Win32Toolkit toolkit(instance, services);
    services.Attach(&toolkit);
    nemivar::main window(toolkit.CreateMainWindow(nemivar::MainWindowLayout()), services, calls);
    // FILE opens as a double-click would; without it the start is the window's own.
    if (!path.empty()) toolkit.OpenAtStart(path);
    const int code = toolkit.Run(window);
    services.Attach(nullptr);
    return code;
  } catch (const std::bad_alloc&) {
    MessageBoxW(nullptr, L"Out of memory.", L"Nemivar", MB_OK | MB_ICONEXCLAMATION);
    return 1;
  } catch (const std::exception& error) {
    const std::u16string text = nemivar::Utf8ToUtf16(error.what());
    MessageBoxW(nullptr, nemivar::win32::Wide(text), L"Nemivar", MB_OK | MB_ICONEXCLAMATION);
    return 1;
  }
}
