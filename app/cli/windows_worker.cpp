// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Our headers first: <windows.h> defines BI_RGB and friends as macros.
#include "app/cli/windows_worker.h"

#include "platform/text.h"
#include "platform/windows/win32_services.h"
#include "platform/windows/win32_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace nemivar::cli {

namespace {

using win32::FromWide;
using win32::Wide;

std::u16string HexCode(DWORD code) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return FromWide(text);
}

std::u16string FaultReason(DWORD code) {
  return u"the system's icon reader failed on this file (fault " + HexCode(code) + u"); the file is skipped";
}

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

std::u16string TemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"nmv", 0, name) == 0) return {};
  return FromWide(name);
}

void WriteWholeFile(const std::u16string& path, const std::string& bytes) {
  if (FILE* out = _wfopen(Wide(path), L"wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

LONG WINAPI EndOnFaultFilter(EXCEPTION_POINTERS* fault) {
  TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A job that ends its processes when its last handle closes: the parent holds
// the only one, so the children end with the parent. Null where the system
// offers no such job.
HANDLE ChildrenEndWithUs() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// What a child reported before it ended.
struct ChildReport {
  long long current = -1;  // the number of the file it was on
  std::u16string current_file;
};

}  // namespace

// ---------------------------------------------------------------------------
// The child.

bool WorkerLink::Take(const std::vector<std::u16string>& all) {
  if (all.size() < 5 || all[0] != kWorkerFlag) return false;
  pipe_ = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(Wide(all[1]), nullptr, 10)));
  resume_.first_file = static_cast<std::size_t>(std::wcstoull(Wide(all[2]), nullptr, 10));
  fault_ = static_cast<std::uint32_t>(std::wcstoul(Wide(all[3]), nullptr, 10));
  if (all[4] != u"-") {
    // One "W FILE ICON KEY" line per name written, as the parent collected them.
    if (FILE* in = _wfopen(Wide(all[4]), L"rb")) {
      char line[4096];
      while (std::fgets(line, sizeof line, in)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        unsigned long long file = 0;
        long icon = 0;
        int used = 0;
        if (std::sscanf(text.c_str(), "W %llu %ld %n", &file, &icon, &used) >= 2 && used > 0)
          resume_.written.push_back({text.substr(static_cast<std::size_t>(used)), static_cast<std::size_t>(file),
                                     static_cast<std::int32_t>(icon)});
      }
      std::fclose(in);
    }
  }
  arguments_.assign(all.begin() + 5, all.end());
  return true;
}

void WorkerLink::FileStarted(std::size_t file_number, const std::u16string& file) {
  on_faulted_file_ = fault_ != 0 && file_number == resume_.first_file;
  Journal("F " + std::to_string(file_number) + " " + Utf16ToUtf8(file) + "\n");
}

void WorkerLink::NameWritten(const std::string& key, std::size_t file_number, std::int32_t icon) {
  Journal("W " + std::to_string(file_number) + " " + std::to_string(icon) + " " + key + "\n");
}

std::optional<std::u16string> WorkerLink::LeftOut() const {
  if (!on_faulted_file_) return std::nullopt;
  return FaultReason(fault_);
}

void WorkerLink::Journal(const std::string& line) {
  if (pipe_ == nullptr) return;
  DWORD done = 0;
  WriteFile(pipe_, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
}

void EndOnFault() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndOnFaultFilter);
}

// ---------------------------------------------------------------------------
// The parent.

namespace {

class Parent {
 public:
  explicit Parent(Platform& platform) : platform_(platform), job_(ChildrenEndWithUs()) {}
  ~Parent() {
    for (const std::u16string* path : {&stdin_copy_, &written_file_})
      if (!path->empty()) DeleteFileW(Wide(*path));
    if (job_ != nullptr) CloseHandle(job_);
  }
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;

  int Run(std::vector<std::u16string> arguments) {
    CopyStandardInputList(arguments);
    std::u16string tail;
    for (const auto& argument : arguments) {
      tail += u' ';
      tail += QuoteArgument(argument);
    }
    std::size_t first = 0;
    DWORD fault = 0;  // the fault that ended the last child on file `first`
    for (;;) {
      ChildReport report;
      DWORD status = 0;
      if (!RunChild(first, fault, tail, report, status)) return kExitSomethingFailed;
      if (status == kExitAllWritten || status == kExitSomethingFailed || status == kExitBadUsage)
        return static_cast<int>(status);
      // The child died on a file.
      if (report.current < 0) {
        platform_.WriteErr(u"nemivar-cli: the work ended with fault " + HexCode(status) + u"\n");
        return kExitSomethingFailed;
      }
      if (fault != 0 && static_cast<std::size_t>(report.current) == first) {
        // It died again on the file it was to leave out: the parent says so
        // and the next child starts after it.
        platform_.WriteErr(u"nemivar-cli: " + report.current_file + u": " + FaultReason(status) + u"\n");
        anything_left_out_ = true;
        first = static_cast<std::size_t>(report.current) + 1;
        fault = 0;
      } else {
        // The next child reports the file and goes on after it.
        first = static_cast<std::size_t>(report.current);
        fault = status;
      }
      if (written_file_.empty()) written_file_ = TemporaryFile();
      if (!written_file_.empty()) WriteWholeFile(written_file_, written_);
    }
  }

 private:
  // A list on standard input can be read once only: the parent reads it into
  // a file that every child reads again.
  void CopyStandardInputList(std::vector<std::u16string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (arguments[i] == u"--") break;
      const bool separate = arguments[i] == u"--files-from" && i + 1 < arguments.size() && arguments[i + 1] == u"-";
      if (!separate && arguments[i] != u"--files-from=-") continue;
      if (stdin_copy_.empty()) {
        std::string bytes;
        std::u16string problem;
        stdin_copy_ = TemporaryFile();
        if (stdin_copy_.empty() || !platform_.files().ReadList(u"-", &bytes, &problem)) break;
        WriteWholeFile(stdin_copy_, bytes);
      }
      if (separate) {
        arguments[++i] = stdin_copy_;
      } else {
        arguments[i] = u"--files-from=" + stdin_copy_;
      }
    }
  }

  // Runs one child to its end: false, said on standard error, when it cannot
  // be started.
  bool RunChild(std::size_t first, DWORD fault, const std::u16string& tail, ChildReport& report, DWORD& status) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
      platform_.WriteErr(u"nemivar-cli: cannot start the work: no pipe\n");
      return false;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const std::u16string program = win32::ProgramPath();
    std::u16string command = QuoteArgument(program) + u" " + std::u16string(kWorkerFlag) + u" " +
                             DecimalText(static_cast<long long>(reinterpret_cast<std::uintptr_t>(write_end))) +
                             u" " + DecimalText(static_cast<long long>(first)) + u" " +
                             DecimalText(static_cast<long long>(fault)) + u" " +
                             (written_file_.empty() ? u"-" : QuoteArgument(written_file_)) + tail;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
      if (standard != nullptr && standard != INVALID_HANDLE_VALUE)
        SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // Suspended until it is in the job: it writes nothing before it is tied
    // to the parent.
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(Wide(program), Wide(command), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                        nullptr, nullptr, &startup, &child);
    CloseHandle(write_end);
    if (!started) {
      CloseHandle(read_end);
      platform_.WriteErr(u"nemivar-cli: cannot start the work in a child process\n");
      return false;
    }
    // A parent that is itself in a job that takes no nested job cannot tie
    // the child: the work is done all the same.
    if (job_ != nullptr) AssignProcessToJobObject(job_, child.hProcess);
    ResumeThread(child.hThread);
    ReadReport(read_end, report);
    CloseHandle(read_end);
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    // A run whose children all ended well still failed if the parent left a
    // file out itself.
    if (status == kExitAllWritten && anything_left_out_) status = kExitSomethingFailed;
    return true;
  }

  // What a child reports, until it ends: the file it is on ("F NUMBER
  // FILE") and each name it wrote ("W FILE ICON KEY").
  void ReadReport(HANDLE read_end, ChildReport& report) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      pending.append(buffer, got);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        if (line.rfind("F ", 0) == 0) {
          report.current = std::atoll(line.c_str() + 2);
          const std::size_t blank = line.find(' ', 2);
          report.current_file = blank == std::string::npos ? u"" : Utf8ToUtf16(line.substr(blank + 1));
        }
        if (line.rfind("W ", 0) == 0) written_ += line + "\n";
      }
    }
  }

  Platform& platform_;
  HANDLE job_;
  std::u16string stdin_copy_;
  std::u16string written_file_;  // the names written so far, for the next child
  std::string written_;          // the same, in memory
  bool anything_left_out_ = false;
};

}  // namespace

int RunParent(std::vector<std::u16string> arguments, Platform& platform) {
  return Parent(platform).Run(std::move(arguments));
}

}  // namespace nemivar::cli
