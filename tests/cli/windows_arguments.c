// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// How a Windows program receives the arguments of a command line.
//   windows_arguments.exe LINES   starts itself once for each line of the
//                                 UTF-8 file LINES, with the line as its
//                                 command line after its own quoted path;
//   a started copy prints each argument it received, UTF-8, each followed
//   by a 0x01 byte, then a new line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void PrintArguments(int count, wchar_t** arguments) {
  for (int k = 1; k < count; ++k) {
    char text[4096];
    int size = WideCharToMultiByte(CP_UTF8, 0, arguments[k], -1, text, sizeof text, NULL, NULL);
    if (size > 0) fwrite(text, 1, (size_t)size - 1, stdout);
    fputc(1, stdout);
  }
  fputc('\n', stdout);
  fflush(stdout);
}

int wmain(int count, wchar_t** arguments) {
  if (count != 3 || wcscmp(arguments[1], L"--lines") != 0) {
    PrintArguments(count, arguments);
    return 0;
  }
  FILE* lines = _wfopen(arguments[2], L"rb");
  if (!lines) return 2;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(NULL, self, MAX_PATH);
  char line[4096];
  while (fgets(line, sizeof line, lines)) {
    line[strcspn(line, "\n")] = 0;
    wchar_t wide[4096];
    if (!MultiByteToWideChar(CP_UTF8, 0, line, -1, wide, 4096)) return 3;
    wchar_t command[8192];
    _snwprintf(command, 8192, L"\"%ls\" %ls", self, wide);
    command[8191] = 0;
    STARTUPINFOW start = {sizeof start};
    PROCESS_INFORMATION process;
    if (!CreateProcessW(self, command, NULL, NULL, TRUE, 0, NULL, NULL, &start, &process)) return 4;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  fclose(lines);
  return 0;
}
