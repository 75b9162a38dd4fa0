// nemivar-cli for Windows: wide arguments (wmain), the real calls, console
// output that shows Japanese (WriteConsoleW on a console, UTF-8 otherwise).
// Our headers first: <windows.h> defines BI_RGB and friends as macros.
#include "app/cli/cli.h"
#include "platform/text.h"
#include "platform/windows/win32_calls.h"
#include "platform/windows/win32_services.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace nemivar;

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

class WindowsPlatform final : public cli::Platform {
 public:
  WindowsPlatform() : services_(u"nemivar-cli") {}

  WindowsCalls& calls() override { return calls_; }
  Services& services() override { return services_; }

  cli::FileState Probe(const std::u16string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      return error == ERROR_ACCESS_DENIED ? cli::FileState::Unreadable : cli::FileState::Missing;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return cli::FileState::NotAFile;
    HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return cli::FileState::Unreadable;
    CloseHandle(file);
    return cli::FileState::Readable;
  }

  bool IsFolder(const std::u16string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  std::u16string FullPath(const std::u16string& path) override {
    const DWORD size = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::u16string full(size, u'\0');
    const DWORD length =
        GetFullPathNameW(Wide(path), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
  }

  // NTFS and FAT ignore case.
  std::u16string PathKey(const std::u16string& name) override {
    std::u16string key = name;
    if (!key.empty())
      CharUpperBuffW(reinterpret_cast<wchar_t*>(key.data()), static_cast<DWORD>(key.size()));
    for (char16_t& c : key)
      if (c == u'/') c = u'\\';
    return key;
  }
  std::u16string_view FolderSeparators() const override { return u"\\/:"; }

  bool WriteOut(std::u16string_view text) override {
    if (Write(STD_OUTPUT_HANDLE, text)) return true;
    write_error_ = GetLastError();
    return false;
  }
  bool FlushOut() override { return true; }  // nothing is buffered
  std::u16string LastWriteProblem() override { return SystemMessage(write_error_); }
  void WriteErr(std::u16string_view text) override { Write(STD_ERROR_HANDLE, text); }
  bool ErrIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  }

 private:
  // False when the text did not all arrive. No standard handle at all (a
  // program started without one) is not a failure: nothing was asked to see it.
  static bool Write(DWORD which, std::u16string_view text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return true;
    DWORD mode = 0;
    DWORD done = 0;
    if (GetConsoleMode(handle, &mode)) {
      // A console shows the characters themselves, whatever its code page.
      return WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
             done == text.size();
    }
    const std::string utf8 = Utf16ToUtf8(text);
    return WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr) &&
           done == utf8.size();
  }

  static std::u16string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message;
    if (length != 0 && text != nullptr) message.assign(reinterpret_cast<const char16_t*>(text), length);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
      message.pop_back();
    return message.empty() ? u"error " + DecimalText(static_cast<long long>(error)) : message;
  }

  DWORD write_error_ = 0;

  Win32Calls calls_;
  Win32Services services_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  WindowsPlatform platform;
  return cli::Run(arguments, platform);
}
