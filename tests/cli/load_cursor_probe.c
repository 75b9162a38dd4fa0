// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Windows' own cursor loader as a reader of cursor files: for each
// argument triple PATH WIDTH HEIGHT, LoadImageW(IMAGE_CURSOR,
// LR_LOADFROMFILE) at that size, then GetIconInfo; one line each:
// "PATH WIDTH HEIGHT HOTX HOTY" of the cursor it made, or "PATH failed".
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(void) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == NULL) return 2;
  for (int i = 1; i + 2 < count; i += 3) {
    const int width = _wtoi(args[i + 1]);
    const int height = _wtoi(args[i + 2]);
    HANDLE cursor = LoadImageW(NULL, args[i], IMAGE_CURSOR, width, height, LR_LOADFROMFILE);
    ICONINFO info;
    BITMAP mask;
    if (cursor == NULL || !GetIconInfo((HICON)cursor, &info)) {
      printf("%ls failed\n", args[i]);
      continue;
    }
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    // A monochrome cursor has one mask of twice the height: AND, then XOR.
    const long shown_height = info.hbmColor != NULL ? mask.bmHeight : mask.bmHeight / 2;
    printf("%ls %ld %ld %lu %lu\n", args[i], mask.bmWidth, shown_height, info.xHotspot, info.yHotspot);
    if (info.hbmColor != NULL) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyCursor((HCURSOR)cursor);
  }
  LocalFree(args);
  fflush(stdout);
  return 0;
}
