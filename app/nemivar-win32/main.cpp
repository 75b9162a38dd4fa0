// nemivar.exe: the window `main` on the Win32 toolkit. Its one argument, a
// file or folder to open (`nemivar.exe FILE`), is read here; nothing is
// stored, and closing the window ends the program.

#include <exception>
#include <new>
#include <string>

#include "platform/text.h"
#include "platform/windows/win32_calls.h"
#include "platform/windows/win32_file_system.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/win32_toolkit.h"
#include "window/layout.h"
#include "window/main_window.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  try {
    nemivar::Win32Calls calls;
    nemivar::win32::Win32WindowServices services{std::u16string(nemivar::ApplicationTitle)};
    nemivar::win32::Win32Toolkit toolkit(instance, services);
    services.Attach(&toolkit);
    nemivar::main window(toolkit.CreateMainWindow(nemivar::MainWindowLayout()), services, calls);
    // FILE opens as a double-click would; without it the start is the window's own.
    const std::u16string path = nemivar::win32::PathArgument(GetCommandLineW());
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
