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
  std::u16string PathKey(const std::u16string& full_path) override {
    std::u16string key = full_path;
    if (!key.empty())
      CharUpperBuffW(reinterpret_cast<wchar_t*>(key.data()), static_cast<DWORD>(key.size()));
    for (char16_t& c : key)
      if (c == u'/') c = u'\\';
    return key;
  }
  std::u16string_view FolderSeparators() const override { return u"\\/:"; }

  void WriteOut(std::u16string_view text) override { Write(STD_OUTPUT_HANDLE, text); }
  void WriteErr(std::u16string_view text) override { Write(STD_ERROR_HANDLE, text); }
  bool ErrIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  }

 private:
  static void Write(DWORD which, std::u16string_view text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0;
    DWORD done = 0;
    if (GetConsoleMode(handle, &mode)) {
      // A console shows the characters themselves, whatever its code page.
      WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
      return;
    }
    const std::string utf8 = Utf16ToUtf8(text);
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
  }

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
