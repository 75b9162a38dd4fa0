// nemivar-cli for Windows: wide arguments (wmain), the real calls, console
// output that shows Japanese (WriteConsoleW on a console, UTF-8 otherwise).
//
// The system's icon reader can fault on a damaged file (Wine's reads past the
// end of some), which would end the whole run. So the work runs in a child
// process, this same program started with a hidden first argument; it tells
// the parent over a pipe which file it starts and which names it writes. When
// the child dies, the parent reports the file it was on and starts a new child
// on the files after it, with the names written so far.
// Our headers first: <windows.h> defines BI_RGB and friends as macros.
#include "app/cli/cli.h"
#include "platform/text.h"
#include "platform/windows/win32_calls.h"
#include "platform/windows/win32_services.h"
#include "platform/windows/win32_text.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nemivar;

using win32::FromWide;
using win32::Wide;

class WindowsPlatform final : public cli::Platform {
 public:
  WindowsPlatform() : services_(u"nemivar-cli") {}

  WindowsCalls& calls() override { return calls_; }
  std::unique_ptr<WindowsCalls> NewCalls() override { return std::make_unique<Win32Calls>(); }
  // One thread: a fault inside the system's reader must be pinned to the file
  // being read, so that the parent can report it and go on after it.
  unsigned Processors() override { return 1; }
  unsigned MostThreads() override { return 1; }
  Services& services() override { return services_; }

  cli::FileState Probe(const std::u16string& given) override {
    const std::u16string path = FullPath(given).size() < MAX_PATH ? given : LongPathPrefix(FullPath(given));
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

  std::vector<cli::FolderEntry> ListFolder(const std::u16string& folder) override {
    std::vector<cli::FolderEntry> entries;
    std::u16string pattern = folder;
    if (pattern.empty() || (pattern.back() != u'\\' && pattern.back() != u'/')) pattern += u'\\';
    pattern += u'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
      const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
      if (name == u"." || name == u"..") continue;
      cli::FolderEntry item{name, cli::FolderEntry::Kind::File};
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A junction or a link to a folder is not entered.
        item.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? cli::FolderEntry::Kind::Other
                                                                            : cli::FolderEntry::Kind::Folder;
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        item.kind = cli::FolderEntry::Kind::Other;
      }
      entries.push_back(std::move(item));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
  }

  bool ReadList(const std::u16string& path, std::string* bytes, std::u16string* problem) override {
    HANDLE file = path == u"-" ? GetStdHandle(STD_INPUT_HANDLE)
                               : CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
      *problem = SystemMessage(GetLastError());
      return false;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->append(buffer, got);
    if (path != u"-") CloseHandle(file);
    return true;
  }

  std::u16string FullPath(const std::u16string& path) override {
    const DWORD size = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::u16string full(size, u'\0');
    const DWORD length =
        GetFullPathNameW(Wide(path), size, Wide(full), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
  }

  // NTFS and FAT ignore case.
  std::u16string PathKey(const std::u16string& name) override {
    std::u16string key = name;
    if (!key.empty())
      CharUpperBuffW(Wide(key), static_cast<DWORD>(key.size()));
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
  std::u16string LastWriteProblem() override { return SystemMessage(write_error_); }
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

 public:
  // The icon reader takes paths of fewer than MAX_PATH characters. A longer
  // one goes through its short form, which the file system may offer.
  std::optional<std::u16string> ReaderPath(const std::u16string& full_path,
                                           std::u16string* problem) override {
    if (full_path.size() < MAX_PATH) return full_path;
    const std::u16string prefixed = LongPathPrefix(full_path);
    const DWORD size = GetShortPathNameW(Wide(prefixed), nullptr, 0);
    std::u16string short_path(size, u'\0');
    const DWORD length =
        size == 0 ? 0 : GetShortPathNameW(Wide(prefixed), Wide(short_path), size);
    if (length != 0 && length < size) {
      short_path.resize(length);
      short_path = WithoutLongPathPrefix(short_path);
      if (short_path.size() < MAX_PATH) return short_path;
    }
    *problem = u"path too long for the system's icon reader (" +
               DecimalText(static_cast<long long>(full_path.size())) + u" characters, at most " +
               DecimalText(MAX_PATH - 1) + u"; it has no short form that fits)";
    return std::nullopt;
  }

  static std::u16string LongPathPrefix(const std::u16string& full_path) {
    if (full_path.starts_with(u"\\\\?\\")) return full_path;
    if (full_path.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + full_path.substr(2);
    return u"\\\\?\\" + full_path;
  }
  static std::u16string WithoutLongPathPrefix(const std::u16string& path) {
    if (path.starts_with(u"\\\\?\\UNC\\")) return u"\\\\" + path.substr(8);
    if (path.starts_with(u"\\\\?\\")) return path.substr(4);
    return path;
  }

  // In a child: where the parent hears what the run does.
  void ReportTo(HANDLE pipe) { journal_ = pipe; }
  void FileStarted(std::size_t file_number, const std::u16string& file) override {
    Journal("F " + std::to_string(file_number) + " " + Utf16ToUtf8(file) + "\n");
  }
  void NameWritten(const std::string& key, std::size_t file_number, std::int32_t icon) override {
    Journal("W " + std::to_string(file_number) + " " + std::to_string(icon) + " " + key + "\n");
  }

 private:
  void Journal(const std::string& line) {
    if (journal_ == nullptr) return;
    DWORD done = 0;
    WriteFile(journal_, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
  }
  HANDLE journal_ = nullptr;
};


constexpr std::u16string_view kWorkerFlag = u"--nemivar-worker";

// One argument as the C runtime's parser reads it back (backslashes double
// only in front of a quote).
std::u16string QuoteArgument(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) return argument;
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  return out + u"\"";
}

// A fault anywhere in the child ends it at once, with the fault's code as its
// exit status: no error box, no debugger.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
  TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The child: "--nemivar-worker PIPE FIRST WRITTEN-FILE" in front of the
// user's arguments.
int RunChild(const std::vector<std::u16string>& all) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndOnFault);
  if (all.size() < 4) return cli::kExitBadUsage;
  const auto pipe = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(Wide(all[1]), nullptr, 10)));
  cli::Resume resume;
  resume.first_file = static_cast<std::size_t>(std::wcstoull(Wide(all[2]), nullptr, 10));
  if (all[3] != u"-") {
    // One "W FILE ICON KEY" line per name written, as the parent collected them.
    if (FILE* in = _wfopen(Wide(all[3]), L"rb")) {
      char line[4096];
      while (std::fgets(line, sizeof line, in)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        unsigned long long file = 0;
        long icon = 0;
        int used = 0;
        if (std::sscanf(text.c_str(), "W %llu %ld %n", &file, &icon, &used) >= 2 && used > 0)
          resume.written.push_back({text.substr(static_cast<std::size_t>(used)),
                                    static_cast<std::size_t>(file), static_cast<std::int32_t>(icon)});
      }
      std::fclose(in);
    }
  }
  WindowsPlatform platform;
  platform.ReportTo(pipe);
  const std::vector<std::u16string> arguments(all.begin() + 4, all.end());
  return cli::Run(arguments, platform, resume);
}

std::u16string HexCode(DWORD code) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return FromWide(text);
}

// The parent: starts children until one ends by itself.
std::u16string TemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"nmv", 0, name) == 0) return {};
  return FromWide(name);
}

int RunParent(std::vector<std::u16string> arguments) {
  WindowsPlatform platform;  // for its output only
  const std::u16string program = win32::ProgramPath();
  // A list on standard input can be read once only: the parent reads it into a
  // file that every child reads again.
  std::u16string stdin_copy;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == u"--") break;
    const bool separate = arguments[i] == u"--files-from" && i + 1 < arguments.size() && arguments[i + 1] == u"-";
    if (!separate && arguments[i] != u"--files-from=-") continue;
    if (stdin_copy.empty()) {
      std::string bytes;
      std::u16string problem;
      stdin_copy = TemporaryFile();
      if (stdin_copy.empty() || !platform.ReadList(u"-", &bytes, &problem)) break;
      if (FILE* out = _wfopen(Wide(stdin_copy), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
      }
    }
    if (separate) {
      arguments[++i] = stdin_copy;
    } else {
      arguments[i] = u"--files-from=" + stdin_copy;
    }
  }
  struct RemoveAtEnd {
    const std::u16string& path;
    ~RemoveAtEnd() {
      if (!path.empty()) DeleteFileW(Wide(path));
    }
  } remove_stdin_copy{stdin_copy};
  std::u16string tail;
  for (const auto& argument : arguments) tail += u" " + QuoteArgument(argument);

  std::u16string written_file;  // the names written so far, for the next child
  std::string written;          // the same, in memory
  std::size_t first = 0;
  bool anything_crashed = false;
  for (;;) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
      platform.WriteErr(u"nemivar-cli: cannot start the work: no pipe\n");
      return cli::kExitSomethingFailed;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::u16string command = QuoteArgument(program) + u" " + std::u16string(kWorkerFlag) + u" " +
                             DecimalText(static_cast<long long>(reinterpret_cast<std::uintptr_t>(write_end))) +
                             u" " + DecimalText(static_cast<long long>(first)) + u" " +
                             (written_file.empty() ? u"-" : QuoteArgument(written_file)) + tail;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
      if (standard != nullptr && standard != INVALID_HANDLE_VALUE)
        SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(Wide(program),
                                        Wide(command), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &child);
    CloseHandle(write_end);
    if (!started) {
      CloseHandle(read_end);
      platform.WriteErr(u"nemivar-cli: cannot start the work in a child process\n");
      return cli::kExitSomethingFailed;
    }
    // What the child reports, until it ends.
    std::string pending;
    long long current = -1;
    std::u16string current_file;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      pending.append(buffer, got);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        if (line.rfind("F ", 0) == 0) {
          current = std::atoll(line.c_str() + 2);
          const std::size_t blank = line.find(' ', 2);
          current_file = blank == std::string::npos ? u"" : Utf8ToUtf16(line.substr(blank + 1));
        }
        if (line.rfind("W ", 0) == 0) written += line + "\n";
      }
    }
    CloseHandle(read_end);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    if (status == cli::kExitAllWritten || status == cli::kExitSomethingFailed || status == cli::kExitBadUsage) {
      if (!written_file.empty()) DeleteFileW(Wide(written_file));
      if (status == cli::kExitAllWritten && anything_crashed) return cli::kExitSomethingFailed;
      return static_cast<int>(status);
    }
    // The child died. The file it was on is reported and left out.
    anything_crashed = true;
    if (current < 0) {
      platform.WriteErr(u"nemivar-cli: the work ended with fault " + HexCode(status) + u"\n");
      if (!written_file.empty()) DeleteFileW(Wide(written_file));
      return cli::kExitSomethingFailed;
    }
    first = static_cast<std::size_t>(current) + 1;
    if (written_file.empty()) written_file = TemporaryFile();
    if (!written_file.empty()) {
      if (FILE* out = _wfopen(Wide(written_file), L"wb")) {
        std::fwrite(written.data(), 1, written.size(), out);
        std::fclose(out);
      }
    }
    platform.WriteErr(u"nemivar-cli: " + current_file + u": the system's icon reader failed on this file (fault " +
                      HexCode(status) + u"); the file is skipped\n");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  if (!arguments.empty() && arguments[0] == kWorkerFlag) return RunChild(arguments);
  return RunParent(arguments);
}
