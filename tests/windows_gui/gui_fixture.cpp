// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "gui_fixture.h"

#include <stdexcept>

namespace nemivar::test {

namespace {

// Deletes depth first, because RemoveDirectoryW takes only an empty folder. Failures are ignored,
// so a folder that does not exist is simply passed over.
void RemoveTree(const std::u16string& folder) {
  WIN32_FIND_DATAW data{};
  const std::u16string query = folder + u"\\*";
  HANDLE search = FindFirstFileW(Wide(query), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name(reinterpret_cast<const char16_t*>(data.cFileName));
      // Following these two entries would recurse into the same folder without end or climb into
      // its parent.
      if (name == u"." || name == u"..") continue;
      const std::u16string child = folder + u"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileW refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesW(Wide(child), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(Wide(child));
      }
    } while (FindNextFileW(search, &data));
    // An open search keeps the folder in use, so it ends before the folder is removed.
    FindClose(search);
  }
  RemoveDirectoryW(Wide(folder));
}

}  // namespace

// Delivers what is already queued and never waits for more. The state is checked again before each
// message because delivering one may close the window. PeekMessageW takes WM_QUIT off the queue,
// so quit_ remembers it and later calls return false at once.
bool TestToolkit::PumpPending() {
  MSG msg{};
  while (!closed() && !quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      break;
    }
    DeliverMessage(msg);
  }
  return !closed() && !quit_;
}

// The real menu runs its own modal loop until it is dismissed; an observer receives the menu and
// its position instead, so the call returns without user input.
void TestToolkit::TrackMenu(HMENU menu, POINT at) {
  if (menu_observer_)
    menu_observer_(menu, at);
  else
    Win32Toolkit::TrackMenu(menu, at);
}

ScratchFolder::ScratchFolder() {
  static int counter = 0;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  std::u16string base(reinterpret_cast<const char16_t*>(temp));
  if (!base.empty() && base.back() == u'\\') base.pop_back();
  // The process id separates concurrent runs and the counter separates folders within one: the
  // first folder of process 1234 ends in "1234-1".
  const std::string suffix = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  path_ = base + u"\\nemivar-gui-" + std::u16string(suffix.begin(), suffix.end());
  // Process ids are reused, so an earlier run may have left this name behind, and MakeFolder
  // throws on a folder that exists.
  RemoveTree(path_);
  MakeFolder(path_);
}

ScratchFolder::~ScratchFolder() {
  // The program folder was the current directory: leave it first.
  SetCurrentDirectoryW(L"C:\\");
  RemoveTree(path_);
}

// Text beyond 511 characters is cut off, as the buffer also holds the terminating null.
std::u16string Text(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

bool FileExists(const std::u16string& path) {
  return GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

// Returns -1 if the attributes cannot be read. The high half counts units of 4 GiB: high 1 and low
// 5 give 4294967301.
std::int64_t FileSize(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void MakeFolder(const std::u16string& path) {
  if (!CreateDirectoryW(Wide(path), nullptr)) throw std::runtime_error("CreateDirectoryW failed");
}

void WriteFile(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW failed");
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::u16string SystemFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  GetSystemDirectoryW(buffer, MAX_PATH + 1);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

RECT RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // The rectangle is converted from screen coordinates as two points, its top left and bottom
  // right corners.
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT ClientRect(HWND hwnd) {
  RECT rect{};
  GetClientRect(hwnd, &rect);
  return rect;
}

std::vector<std::u16string> ListTexts(HWND list) {
  std::vector<std::u16string> texts;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // LB_GETTEXT also writes a terminating null that the length leaves out: "abc" needs four
    // units, then is cut back to three.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    texts.push_back(text);
  }
  return texts;
}

// Ignores case and returns the first match, or -1 if there is none.
int FindListEntry(HWND list, const std::u16string& text) {
  const std::vector<std::u16string> texts = ListTexts(list);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (lstrcmpiW(Wide(texts[i]), Wide(text)) == 0) return static_cast<int>(i);
  return -1;
}

void DoubleClickListEntry(HWND list, int index) {
  // Scrolls the entry into view, so that the point computed below lies inside the visible list.
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
}

void PostKey(TestToolkit& toolkit, HWND target, WORD key) {
  // Keys go to the focused control, and only the active window's controls
  // can take the focus: make the window active, and let the focus settle
  // before the key arrives. Under Wine activation goes through the X server,
  // whose answer can arrive later and move the focus again: wait (at most
  // three seconds) until the window is the foreground and active one and the
  // control has had the focus for five rounds (100 ms) in a row.
  const HWND root = GetAncestor(target, GA_ROOT);
  SetForegroundWindow(root);
  SetActiveWindow(root);
  SetFocus(target);
  int settled = 0;
  for (int round = 0; round < 150 && settled < 5; ++round) {
    toolkit.PumpPending();
    if (GetForegroundWindow() == root && GetActiveWindow() == root && GetFocus() == target) {
      ++settled;
    } else {
      // One round without the focus starts the count again, so only an unbroken run of five ends
      // the wait early.
      settled = 0;
      SetForegroundWindow(root);
      SetActiveWindow(root);
      SetFocus(target);
    }
    Sleep(20);
  }
  toolkit.PumpPending();
  // Posted rather than sent, so that the key passes through the toolkit's DeliverMessage in the
  // pump below.
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  toolkit.PumpPending();
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

}  // namespace nemivar::test
