// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// save-folder-probe PROGRAM_FOLDER: the save folder that the Windows services
// choose for a program in PROGRAM_FOLDER, on the first line, and the
// Pictures known folder on the second. Run under Wine by save_folder_test.
#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "platform/text.h"
#include "platform/windows/win32_services.h"
// After the system's own declarations of the calls' records.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

class ServicesIn final : public nemivar::Win32Services {
 public:
  explicit ServicesIn(std::u16string folder) : Win32Services(u"Nemivar"), folder_(std::move(folder)) {}
  std::u16string ProgramFolder() override { return folder_; }

 private:
  std::u16string folder_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: save-folder-probe PROGRAM_FOLDER\n", stderr);
    return 2;
  }
  ServicesIn services(reinterpret_cast<const char16_t*>(argv[1]));
  std::string chosen;
  try {
    chosen = nemivar::Utf16ToUtf8(services.SaveFolder());
  } catch (const nemivar::Failure& failure) {
    chosen = std::string("failure ") + failure.what();
  }
  PWSTR pictures = nullptr;
  SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures);
  const std::string known = pictures ? nemivar::Utf16ToUtf8(reinterpret_cast<const char16_t*>(pictures)) : "";
  CoTaskMemFree(pictures);
  std::printf("%s\n%s\n", chosen.c_str(), known.c_str());
  return 0;
}
