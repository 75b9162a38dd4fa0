// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-cli for Windows: wide arguments (wmain), the real calls, the Win32
// file system, console output that shows Japanese (WriteConsoleW on a
// console, UTF-8 otherwise). The work runs in a child process
// (app/cli/windows_worker.h).
// Our headers first: <windows.h> defines BI_RGB and friends as macros.
#include "app/cli/cli.h"
#include "app/cli/windows_worker.h"
#include "platform/text.h"
#include "platform/windows/win32_calls.h"
#include "platform/windows/win32_file_system.h"
#include "platform/windows/win32_services.h"
#include "platform/windows/win32_text.h"

#include <windows.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace nemivar;

using win32::Wide;

class WindowsPlatform final : public cli::Platform {
 public:
  explicit WindowsPlatform(cli::WorkerLink* link = nullptr) : link_(link), services_(u"nemivar-cli") {}

  WindowsCalls& calls() override { return calls_; }
  std::unique_ptr<WindowsCalls> NewCalls() override { return std::make_unique<Win32Calls>(); }
  // One thread: a fault inside the system's reader must be pinned to the file
  // being read, so that the parent can report it and go on after it.
  unsigned Processors() override { return 1; }
  unsigned MostThreads() override { return 1; }
  Services& services() override { return services_; }
  FileSystem& files() override { return files_; }

  // The icon reader takes paths of fewer than MAX_PATH characters. A longer
  // one goes through its short form, which the file system may offer. A file
  // the reader faulted on before is not handed to it again.
  std::optional<std::u16string> ReaderPath(const std::u16string& full_path, std::u16string* problem) override {
    if (link_ != nullptr) {
      if (auto left_out = link_->LeftOut()) {
        *problem = *left_out;
        return std::nullopt;
      }
    }
    if (full_path.size() < MAX_PATH) return full_path;
    const std::u16string prefixed = win32::LongPathPrefix(full_path);
    const DWORD size = GetShortPathNameW(Wide(prefixed), nullptr, 0);
    std::u16string short_path(size, u'\0');
    const DWORD length = size == 0 ? 0 : GetShortPathNameW(Wide(prefixed), Wide(short_path), size);
    if (length != 0 && length < size) {
      short_path.resize(length);
      short_path = win32::WithoutLongPathPrefix(short_path);
      if (short_path.size() < MAX_PATH) return short_path;
    }
    *problem = u"path too long for the system's icon reader (" +
               DecimalText(static_cast<long long>(full_path.size())) + u" characters, at most " +
               DecimalText(MAX_PATH - 1) + u"; it has no short form that fits)";
    return std::nullopt;
  }

  void FileStarted(std::size_t file_number, const std::u16string& file) override {
    if (link_ != nullptr) link_->FileStarted(file_number, file);
  }
  void NameWritten(const std::string& key, std::size_t file_number, std::int32_t icon) override {
    if (link_ != nullptr) link_->NameWritten(key, file_number, icon);
  }

  bool WriteOut(std::u16string_view text) override {
    if (Write(STD_OUTPUT_HANDLE, text)) return true;
    write_error_ = GetLastError();
    return false;
  }
  bool WriteOutBytes(std::span<const std::byte> bytes) override {
    // WriteFile on the handle: no text conversion, no console code page.
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD done = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size())
      return true;
    write_error_ = GetLastError();
    return false;
  }
  bool FlushOut() override { return true; }  // nothing is buffered
  std::u16string LastWriteProblem() override { return win32::SystemMessage(write_error_); }
  void WriteErr(std::u16string_view text) override { Write(STD_ERROR_HANDLE, text); }
  bool ErrIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  }
  std::size_t ErrColumns() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 80;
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
    return WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr) && done == utf8.size();
  }

  cli::WorkerLink* link_;
  DWORD write_error_ = 0;
  Win32Calls calls_;
  Win32Services services_;
  win32::Win32FileSystem files_;
};

int RunProgram(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  if (arguments.empty() || arguments[0] != cli::kWorkerFlag) {
    WindowsPlatform platform;  // for the parent's own messages
    return cli::RunParent(std::move(arguments), platform);
  }
  cli::EndOnFault();
  cli::WorkerLink link;
  if (!link.Take(arguments)) return cli::kExitBadUsage;
  WindowsPlatform platform(&link);
  return cli::Run(link.arguments(), platform, link.resume());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The output file being written is gone with the stack that held it.
  const auto out_of_memory = [] {
    static constexpr char kOutOfMemory[] = "nemivar-cli: out of memory\n";
    DWORD done = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
      WriteFile(err, kOutOfMemory, sizeof kOutOfMemory - 1, &done, nullptr);
    return cli::kExitSomethingFailed;
  };
  try {
    return RunProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  } catch (const std::length_error&) {
    // A buffer larger than a 32-bit program can hold at all (a file that
    // claims an image of 2.4 GB): memory ran out as surely. Uncaught, it
    // would end the work as a fault of the system's reader.
    return out_of_memory();
  }
}
