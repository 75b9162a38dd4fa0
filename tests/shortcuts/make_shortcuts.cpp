// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Shortcuts made and read by the real shell (run under Wine by the tests):
//   make-shortcuts make LNK TARGET [ICON INDEX]  saves a shortcut through
//       IShellLinkW and IPersistFile (Wine keeps an ICON with %VAR% in it as
//       written; it adds no environment blocks)
//   make-shortcuts shell LNK  prints, UTF-8, separated by "|": the icon the
//       shell shows for it as SHGetFileInfoW's icon location (PATH, INDEX;
//       "none" where it gives none), then the shortcut as IShellLinkW reads
//       it back (GetPath, GetIconLocation's PATH and INDEX)

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

void PrintUtf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  std::fputs(out.c_str(), stdout);
}

int Make(int argc, wchar_t** argv) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    std::fputs("make-shortcuts: no IShellLinkW\n", stderr);
    return 1;
  }
  int status = 0;
  // A target that is not there is kept as given (the shell answers S_FALSE).
  if (FAILED(link->SetPath(argv[3]))) status = 1;
  if (argc >= 6 && FAILED(link->SetIconLocation(argv[4], _wtoi(argv[5])))) status = 1;
  IPersistFile* file = nullptr;
  if (status == 0 && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (FAILED(file->Save(argv[2], TRUE))) status = 1;
    file->Release();
  } else {
    status = 1;
  }
  link->Release();
  if (status != 0) std::fputs("make-shortcuts: the shortcut could not be made\n", stderr);
  return status;
}

int ShellReport(wchar_t** argv) {
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(argv[2], 0, &info, sizeof info, SHGFI_ICONLOCATION) || info.szDisplayName[0] == 0) {
    std::fputs("none|none", stdout);
  } else {
    PrintUtf8(info.szDisplayName);
    std::printf("|%d", info.iIcon);
  }
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  wchar_t path[MAX_PATH] = L"", icon[MAX_PATH] = L"";
  int index = 0;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return 1;
  int status = 1;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(argv[2], STGM_READ)) && SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetIconLocation(icon, MAX_PATH, &index)))
      status = 0;
    file->Release();
  }
  link->Release();
  std::fputs("|", stdout);
  PrintUtf8(path);
  std::fputs("|", stdout);
  PrintUtf8(icon);
  std::printf("|%d\n", index);
  return status;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) {
    std::fputs("usage: make-shortcuts make LNK TARGET [ICON INDEX] | shell LNK\n", stderr);
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 1;
  int status = 2;
  if (std::wcscmp(argv[1], L"make") == 0 && argc >= 4) status = Make(argc, argv);
  if (std::wcscmp(argv[1], L"shell") == 0) status = ShellReport(argv);
  std::fflush(stdout);
  CoUninitialize();
  LocalFree(argv);
  return status;
}
