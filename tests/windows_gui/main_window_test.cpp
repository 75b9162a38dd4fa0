// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The window `main` on the Win32 toolkit with the real calls, driven the way
// a user drives it: list selections, double-clicks, keys, scroll bar moves and
// button clicks, each sent as the window message it comes as.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <optional>
#include <string>

#include "gui_fixture.h"
#include "iconfile/save_icon_file.h"
#include "platform/browsing.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "platform/windows/win32_calls.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/win32_toolkit.h"
#include "window/layout.h"
#include "window/main_window.h"
#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"
#include "resource/resource_file.h"

#include <windows.h>
#include <shlobj.h>

namespace nemivar::test {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest()
      : toolkit(GetModuleHandleW(nullptr), services), window(CreateControls(), services, calls) {
    toolkit.Start(window);
    toolkit.PumpPending();
  }
  ~MainWindowTest() override { services.Attach(nullptr); }

  Controls CreateControls() {
    services.program_folder = program.path();
    services.Attach(&toolkit);
    return toolkit.CreateMainWindow(MainWindowLayout());
  }

  HWND Control(const char16_t* name) const { return toolkit.ControlWindow(name); }

  void Scroll(WORD code, int position = 0) {
    SendMessageW(toolkit.MainWindow(), WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(Control(u"HScroll1")));
  }

  // The user's way to the system folder: the drive list to c:, then the
  // folder list down through "windows" (double-click) and "system32" (Enter).
  void BrowseToSystemFolder() {
    HWND drives = Control(u"Drive1");
    const LRESULT c = SendMessageW(drives, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(L"c:"));
    ASSERT_GE(c, 0);
    SendMessageW(drives, CB_SETCURSEL, static_cast<WPARAM>(c), 0);
    SendMessageW(toolkit.MainWindow(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(drives), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(drives));
    HWND folders = Control(u"Dir1");
    // c:'s current folder may lie anywhere: start from the root entry.
    DoubleClickListEntry(folders, 0);
    const int windows = FindListEntry(folders, u"windows");
    ASSERT_GE(windows, 0);
    DoubleClickListEntry(folders, windows);
    const int system32 = FindListEntry(folders, u"system32");
    ASSERT_GE(system32, 0);
    SendMessageW(folders, LB_SETCURSEL, static_cast<WPARAM>(system32), 0);
    PostKey(toolkit, folders, VK_RETURN);
  }

  // Browses to the system folder and selects shell32.dll in the file list.
  int SelectShell32() {
    BrowseToSystemFolder();
    const int index = FindListEntry(Control(u"File1"), u"shell32.dll");
    if (index >= 0) SendMessageW(Control(u"File1"), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return index;
  }

  std::u16string Counter() const {
    return DecimalText(window.icon_count());
  }

  ScratchFolder program;
  RecordingServices services;
  Win32Calls calls;
  TestToolkit toolkit;
  main window;
};

TEST_F(MainWindowTest, LoadMakesTheProgramFolderCurrentAndNothingIsShownYet) {
  // The program folder's drive now has it as its current folder; the
  // current drive stays what it was.
  const std::u16string drive = program.path().substr(0, 2);
  EXPECT_EQ(lstrcmpiW(Wide(FullFolderPath(drive)), Wide(program.path())), 0)
      << Utf16ToUtf8(FullFolderPath(drive));
  EXPECT_EQ(Text(Control(u"Label1")), u"0 / 0");
  EXPECT_EQ(Text(Control(u"Label2")), u"ファイル名－");
  EXPECT_FALSE(IsWindowEnabled(Control(u"Command3")));
  EXPECT_FALSE(IsWindowVisible(Control(u"Picture2")));
  EXPECT_EQ(window.icon_count(), 0);
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(MainWindowTest, BrowsingReachesTheSystemFolderAndItsFiles) {
  BrowseToSystemFolder();
  EXPECT_EQ(lstrcmpiW(Wide(Text(Control(u"Drive1")).substr(0, 2)), L"c:"), 0);
  const std::vector<std::u16string> folders = ListTexts(Control(u"Dir1"));
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(lstrcmpiW(Wide(folders[2]), L"system32"), 0);
  EXPECT_NE(FindListEntry(Control(u"File1"), u"shell32.dll"), -1);
  EXPECT_EQ(FindListEntry(Control(u"File1"), u"drivers"), -1);  // a folder
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(MainWindowTest, DoubleClickOnAFileExtractsItsIcons) {
  const int shell32 = SelectShell32();
  ASSERT_GE(shell32, 0);
  DoubleClickListEntry(Control(u"File1"), shell32);
  ASSERT_GT(window.icon_count(), 1);
  EXPECT_EQ(window.source_file_name(), u"shell32.dll");
  EXPECT_EQ(Text(Control(u"Label1")), u"1 / " + Counter());
  EXPECT_EQ(Text(Control(u"Label2")), std::u16string(kOutputNamePrefix) + window.output_file_name());
  EXPECT_TRUE(IsWindowEnabled(Control(u"HScroll1")));
  EXPECT_TRUE(IsWindowEnabled(Control(u"Command2")));
  EXPECT_TRUE(IsWindowEnabled(Control(u"Command3")));
  SCROLLINFO range{};
  range.cbSize = sizeof range;
  range.fMask = SIF_RANGE;
  GetScrollInfo(Control(u"HScroll1"), SB_CTL, &range);
  EXPECT_EQ(range.nMax, window.icon_count());
  // The icon is on show, and the picture button shows it too.
  EXPECT_NE(SendMessageW(Control(u"Command5"), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
}

TEST_F(MainWindowTest, EnterInTheFileListExtractsAndOtherKeysDoNot) {
  ASSERT_GE(SelectShell32(), 0);
  HWND files = Control(u"File1");
  PostKey(toolkit, files, VK_UP);
  PostKey(toolkit, files, VK_DOWN);
  EXPECT_EQ(window.icon_count(), 0);
  EXPECT_EQ(Text(Control(u"Label1")), u"0 / 0");
  PostKey(toolkit, files, VK_RETURN);
  EXPECT_GT(window.icon_count(), 1);
  EXPECT_EQ(window.source_file_name(), u"shell32.dll");
}

TEST_F(MainWindowTest, TheScrollBarPagesThroughTheIcons) {
  const int shell32 = SelectShell32();
  ASSERT_GE(shell32, 0);
  DoubleClickListEntry(Control(u"File1"), shell32);
  ASSERT_GT(window.icon_count(), 4);
  const std::u16string first_name = window.output_file_name();

  Scroll(SB_LINERIGHT);
  Scroll(SB_ENDSCROLL);
  EXPECT_EQ(Text(Control(u"Label1")), u"2 / " + Counter());
  EXPECT_NE(window.output_file_name(), first_name);

  Scroll(SB_THUMBTRACK, 4);  // dragging: the labels follow at once
  EXPECT_EQ(Text(Control(u"Label1")), u"4 / " + Counter());
  Scroll(SB_THUMBPOSITION, 4);
  Scroll(SB_ENDSCROLL);
  EXPECT_EQ(Text(Control(u"Label1")), u"4 / " + Counter());
  EXPECT_EQ(Text(Control(u"Label2")), std::u16string(kOutputNamePrefix) + window.output_file_name());
  EXPECT_EQ(GetScrollPos(Control(u"HScroll1"), SB_CTL), 4);
}

TEST_F(MainWindowTest, SaveWritesTheIconFileIntoTheProgramFolder) {
  const int shell32 = SelectShell32();
  ASSERT_GE(shell32, 0);
  DoubleClickListEntry(Control(u"File1"), shell32);
  ASSERT_GT(window.icon_count(), 0);
  Click(Control(u"Command3"));
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(FileSize(program.Child(window.output_file_name())), 766);
}

TEST_F(MainWindowTest, PictureButtonMakesTheIconTheWindowsIcon) {
  HWND main_window = toolkit.MainWindow();
  const LRESULT start_icon = SendMessageW(main_window, WM_GETICON, ICON_BIG, 0);
  EXPECT_NE(start_icon, 0);
  Click(Control(u"Command5"));  // nothing on show yet: nothing changes
  EXPECT_EQ(SendMessageW(main_window, WM_GETICON, ICON_BIG, 0), start_icon);

  const int shell32 = SelectShell32();
  ASSERT_GE(shell32, 0);
  DoubleClickListEntry(Control(u"File1"), shell32);
  Click(Control(u"Command5"));
  EXPECT_TRUE(services.messages.empty());
  const LRESULT big = SendMessageW(main_window, WM_GETICON, ICON_BIG, 0);
  EXPECT_NE(big, 0);
  EXPECT_NE(big, start_icon);
  EXPECT_EQ(SendMessageW(main_window, WM_GETICON, ICON_SMALL, 0), big);
  ::ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(reinterpret_cast<HICON>(big), &info));
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  // The file made for the icon is gone again.
  EXPECT_FALSE(FileExists(program.Child(window.output_file_name())));
}

// A hidden or system file of the icon file's name was there before the
// click: the command takes its icon from it (or says it cannot) and neither
// writes over it nor deletes it.
TEST_F(MainWindowTest, PictureButtonLeavesAHiddenFileOfTheNameAlone) {
  const int shell32 = SelectShell32();
  ASSERT_GE(shell32, 0);
  DoubleClickListEntry(Control(u"File1"), shell32);
  ASSERT_GT(window.icon_count(), 0);
  for (const DWORD attribute : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}}) {
    SCOPED_TRACE(attribute);
    services.messages.clear();
    const std::u16string path = program.Child(window.output_file_name());
    WriteFile(path, "not an icon");
    ASSERT_TRUE(SetFileAttributesW(Wide(path), attribute));
    Click(Control(u"Command5"));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].text.find(u" を読み込めませんでした。"), std::u16string::npos)
        << Utf16ToUtf8(services.messages[0].text);
    EXPECT_EQ(FileSize(path), 11);
    EXPECT_EQ(GetFileAttributesW(Wide(path)) & attribute, attribute);
    SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Wide(path));
  }
}

TEST_F(MainWindowTest, SaveIntoAMissingFolderShowsTheErrorBox) {
  const int shell32 = SelectShell32();
  ASSERT_GE(shell32, 0);
  DoubleClickListEntry(Control(u"File1"), shell32);
  services.program_folder = program.Child(u"missing");
  Click(Control(u"Command3"));
  ASSERT_EQ(services.messages.size(), 1u);
  const ShownMessage& box = services.messages[0];
  EXPECT_EQ(box.title, kSaveFailureTitle);
  EXPECT_EQ(box.style, kStyleExclamation);
  const int number = static_cast<int>(FailureKind::PathNotFound);
  EXPECT_EQ(box.text.rfind(SaveFailureText(number, FailureText(FailureKind::PathNotFound)), 0), 0u)
      << Utf16ToUtf8(box.text);
}

// The context menu as the toolkit builds it, read back through the menu
// calls; the system's menu loop, which waits for a hand, is left out.
struct SeenMenu {
  std::vector<std::u16string> texts;
  std::vector<bool> enabled;
  POINT at{};
  int shown = 0;
};

std::vector<std::byte> ReadAll(const std::u16string& path) {
  std::vector<std::byte> bytes;
  HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    for (DWORD i = 0; i < got; ++i) bytes.push_back(static_cast<std::byte>(buffer[i]));
  CloseHandle(file);
  return bytes;
}

class IconMenuTest : public MainWindowTest {
 protected:
  IconMenuTest() {
    toolkit.SetMenuObserver([this](HMENU menu, POINT at) {
      seen = {};
      seen.at = at;
      seen.shown = 1;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        seen.texts.push_back(FromWideText(text));
        seen.enabled.push_back((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) == 0);
      }
    });
  }
  static std::u16string FromWideText(const wchar_t* text) {
    std::u16string out;
    for (; *text != 0; ++text) out += static_cast<char16_t>(*text);
    return out;
  }
  // As the control's own window procedure gets it from the system.
  void AskForMenu(const char16_t* control, LPARAM at = -1) {
    seen = {};
    SendMessageW(Control(control), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Control(control)), at);
  }
  void Choose(int place) {
    SendMessageW(toolkit.MainWindow(), WM_COMMAND, MAKEWPARAM(win32::kFirstMenuId + place, 0), 0);
  }
  // Icon 1 of shell32.dll as the file stores it.
  resource::IconGroup Shell32Group() {
    auto file = resource::ResourceFile::OpenPath(std::wstring(Wide(SystemFolder() + u"\\shell32.dll")));
    if (!file) throw std::runtime_error(file.error().reason);
    auto group = resource::ReadIconGroup(*file, resource::GroupKind::Icon, 0);
    if (!group) throw std::runtime_error(group.error().reason);
    return std::move(group).value();
  }
  void ExtractShell32() {
    const int shell32 = SelectShell32();
    ASSERT_GE(shell32, 0);
    DoubleClickListEntry(Control(u"File1"), shell32);
    ASSERT_GT(window.icon_count(), 0);
  }

  SeenMenu seen;
};

const std::vector<std::u16string> kIconMenu = {std::u16string(kMenuSaveGroup), std::u16string(kMenuSavePng),
                                               std::u16string(kMenuCopy)};

TEST_F(IconMenuTest, PictureAndPictureButtonOfferTheMenuDisabledUntilAnIconIsShown) {
  for (const char16_t* control : {u"Picture1", u"Command5"}) {
    AskForMenu(control);
    ASSERT_EQ(seen.shown, 1) << Utf16ToUtf8(control);
    EXPECT_EQ(seen.texts, kIconMenu);
    EXPECT_EQ(seen.enabled, std::vector<bool>(3, false));
    // From the keyboard: at the control's centre.
    RECT rect{};
    GetWindowRect(Control(control), &rect);
    EXPECT_EQ(seen.at.x, (rect.left + rect.right) / 2);
    EXPECT_EQ(seen.at.y, (rect.top + rect.bottom) / 2);
  }
  // The keys, as the system turns them into the request on the control
  // with the focus: the menu key, and Shift+F10.
  SetFocus(Control(u"Command5"));
  seen = {};
  PostKey(toolkit, Control(u"Command5"), VK_APPS);
  EXPECT_EQ(seen.shown, 1) << "the menu key";
  seen = {};
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  PostMessageW(Control(u"Command5"), WM_SYSKEYDOWN, VK_F10, 1);
  PostMessageW(Control(u"Command5"), WM_SYSKEYUP, VK_F10, static_cast<LPARAM>(0xC0000001u));
  toolkit.PumpPending();
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(seen.shown, 1) << "Shift+F10";
  EXPECT_EQ(seen.texts, kIconMenu);
  // A disabled entry takes no choice.
  Choose(0);
  AskForMenu(u"Label1");
  EXPECT_EQ(seen.shown, 0);
  // The menu is no control of the window: it still has the layout's 13.
  int children = 0;
  for (HWND child = GetWindow(toolkit.MainWindow(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    ++children;
  EXPECT_EQ(children, 13);
  EXPECT_EQ(MainWindowLayout().controls.size(), 13u);

  ExtractShell32();
  AskForMenu(u"Picture1", MAKELPARAM(300, 200));  // a right click at a point of the screen
  ASSERT_EQ(seen.shown, 1);
  EXPECT_EQ(seen.enabled, std::vector<bool>(3, true));
  EXPECT_EQ(seen.at.x, 300);
  EXPECT_EQ(seen.at.y, 200);
  EXPECT_EQ(window.output_file_name(), u"shell31.ico");
  EXPECT_TRUE(services.messages.empty());
  EXPECT_FALSE(FileExists(program.Child(u"shell31.group.ico")));
}

TEST_F(IconMenuTest, TheEntriesWriteTheGroupAndThePngAndFillTheClipboard) {
  ExtractShell32();
  const resource::IconGroup group = Shell32Group();
  auto largest = resource::LargestImage(group);
  ASSERT_TRUE(largest.ok());
  auto image = resource::DecodeStoredImage(group, *largest);
  ASSERT_TRUE(image.ok());
  // A stored PNG that is plain (IsPlainPng) is written as it is stored, any
  // other image encoded from its pixels.
  const std::vector<std::byte>& stored = group.images[*largest].bytes;
  auto png = resource::IsPlainPng(stored) ? resource::Result<std::vector<std::byte>>(stored)
                                              : resource::EncodePng(*image);
  ASSERT_TRUE(png.ok());

  AskForMenu(u"Command5");
  Choose(0);
  EXPECT_EQ(ReadAll(program.Child(u"shell31.group.ico")), resource::IconFileOfGroup(group));
  AskForMenu(u"Picture1");
  Choose(1);
  const std::u16string png_name = u"shell31." + DecimalText(image->width) + u".png";
  EXPECT_EQ(ReadAll(program.Child(png_name)), *png);

  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  // Ctrl+C in the file list, with Ctrl held as the keyboard holds it.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  PostKey(toolkit, Control(u"File1"), 'C');
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_TRUE(services.messages.empty());

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE dib = GetClipboardData(CF_DIBV5);
  HANDLE png_data = GetClipboardData(RegisterClipboardFormatW(L"PNG"));
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(png_data, nullptr);
  const auto* header = static_cast<const BITMAPV5HEADER*>(GlobalLock(dib));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->bV5Width, image->width);
  EXPECT_EQ(header->bV5Height, image->height);
  EXPECT_EQ(header->bV5BitCount, 32);
  EXPECT_EQ(header->bV5AlphaMask, 0xFF000000u);
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(header) + header->bV5Size;
  // Bottom row first, blue, green, red, alpha.
  bool same = true;
  const auto width = static_cast<std::size_t>(image->width), height = static_cast<std::size_t>(image->height);
  for (std::size_t y = 0; y < height && same; ++y)
    for (std::size_t x = 0; x < width && same; ++x) {
      const std::uint8_t* want = image->rgba.data() + 4 * (y * width + x);
      const std::uint8_t* got = pixels + 4 * ((height - 1 - y) * width + x);
      same = got[0] == want[2] && got[1] == want[1] && got[2] == want[0] && got[3] == want[3];
    }
  EXPECT_TRUE(same);
  GlobalUnlock(dib);
  const auto* png_bytes = static_cast<const std::byte*>(GlobalLock(png_data));
  ASSERT_NE(png_bytes, nullptr);
  ASSERT_GE(GlobalSize(png_data), png->size());
  EXPECT_EQ(std::vector<std::byte>(png_bytes, png_bytes + png->size()), *png);
  GlobalUnlock(png_data);
  CloseClipboard();
}

HWND menu_owner = nullptr;

void CALLBACK PressDownAndEnter(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  for (const WPARAM key : {static_cast<WPARAM>(VK_DOWN), static_cast<WPARAM>(VK_RETURN)}) {
    PostMessageW(menu_owner, WM_KEYDOWN, key, 1);
    PostMessageW(menu_owner, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  }
}

void CALLBACK EndTheMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EndMenu();
}

// The system's own menu loop, driven by keys the way a hand would: Down
// picks the first entry, Enter chooses it.
TEST_F(IconMenuTest, TheSystemsMenuBringsTheChoiceBackToTheWindow) {
  ExtractShell32();
  toolkit.SetMenuObserver(nullptr);
  menu_owner = toolkit.MainWindow();
  const UINT_PTR timer = SetTimer(nullptr, 0, 300, &PressDownAndEnter);
  ASSERT_NE(timer, 0u);
  // A second timer ends a menu that took no key, so that a failure cannot hang.
  const UINT_PTR guard = SetTimer(nullptr, 0, 5000, &EndTheMenu);
  AskForMenu(u"Picture1");
  toolkit.PumpPending();
  KillTimer(nullptr, guard);
  EXPECT_EQ(ReadAll(program.Child(u"shell31.group.ico")), resource::IconFileOfGroup(Shell32Group()));
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(IconMenuTest, AFolderOfTheExportsNameIsReportedInTheErrorBox) {
  ExtractShell32();
  MakeFolder(program.Child(u"shell31.group.ico"));
  AskForMenu(u"Picture1");
  Choose(0);
  ASSERT_EQ(services.messages.size(), 1u);
  const ShownMessage& box = services.messages[0];
  EXPECT_EQ(box.style, kStyleExclamation);
  EXPECT_EQ(box.text.rfind(u"ファイル " + program.Child(u"shell31.group.ico") + u" を保存できませんでした。\r\nエラー番号 ", 0), 0u)
      << Utf16ToUtf8(box.text);
  EXPECT_EQ(GetFileAttributesW(Wide(program.Child(u"shell31.group.ico"))) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(MainWindowTest, VersionButtonShowsTheVersionBox) {
  Click(Control(u"Command4"));
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, kVersionText);
  EXPECT_EQ(services.messages[0].style, kStylePlain);
  EXPECT_EQ(services.messages[0].title, kVersionTitle);
}

// ---------------------------------------------------------------------------
// A path handed to the program: `nemivar.exe FILE` and a drop onto the window.

// A file list of WM_DROPFILES as the shell hands it over: DROPFILES, then the
// paths, each ending in a 0, and one more 0.
HGLOBAL DropOf(const std::u16string& path) {
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES));
  std::copy(path.begin(), path.end(), names);
  GlobalUnlock(memory);
  return memory;
}

class OpenPathTest : public ::testing::Test {
 protected:
  void Start(const std::u16string& open) {
    services.program_folder = program.path();
    services.Attach(&toolkit);
    window.emplace(toolkit.CreateMainWindow(MainWindowLayout()), services, calls);
    if (!open.empty()) toolkit.OpenAtStart(open);
    toolkit.Start(*window);
    toolkit.PumpPending();
  }
  ~OpenPathTest() override { services.Attach(nullptr); }
  HWND Control(const char16_t* name) const { return toolkit.ControlWindow(name); }
  std::u16string Counter() const { return u"1 / " + DecimalText(window->icon_count()); }

  ScratchFolder program;
  RecordingServices services;
  Win32Calls calls;
  TestToolkit toolkit{GetModuleHandleW(nullptr), services};
  std::optional<main> window;
};

TEST_F(OpenPathTest, AFileGivenAtStartIsShownInItsFolderAndExtracted) {
  const std::u16string system = SystemFolder();
  Start(system + u"\\shell32.dll");
  EXPECT_EQ(lstrcmpiW(Wide(FullFolderPath(program.path().substr(0, 2))), Wide(program.path())), 0);  // loaded
  // The drive list shows the file's drive.
  EXPECT_EQ(lstrcmpiW(Wide(Text(Control(u"Drive1"))), L"c:"), 0);
  const std::vector<std::u16string> chain = FolderChain(system, u'\\');
  EXPECT_GE(ListTexts(Control(u"Dir1")).size(), chain.size());
  EXPECT_EQ(SendMessageW(Control(u"Dir1"), LB_GETCURSEL, 0, 0), static_cast<LRESULT>(chain.size() - 1));
  const LRESULT selected = SendMessageW(Control(u"File1"), LB_GETCURSEL, 0, 0);
  EXPECT_EQ(selected, FindListEntry(Control(u"File1"), u"shell32.dll"));
  ASSERT_GT(window->icon_count(), 1);
  EXPECT_EQ(window->source_file_name(), u"shell32.dll");
  EXPECT_EQ(Text(Control(u"Label1")), Counter());
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(OpenPathTest, AFileDroppedOntoTheWindowIsExtractedAndAFolderOpened) {
  Start(u"");
  EXPECT_EQ(Text(Control(u"Label1")), u"0 / 0");  // without a path: the start as always
  MakeFolder(program.Child(u"inside"));
  SendMessageW(toolkit.MainWindow(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(program.Child(u"inside"))), 0);
  EXPECT_EQ(lstrcmpiW(Wide(Text(Control(u"Label1"))), L"0 / 0"), 0);
  EXPECT_EQ(ListTexts(Control(u"Dir1")).back(), u"inside");
  EXPECT_EQ(SendMessageW(Control(u"File1"), LB_GETCOUNT, 0, 0), 0);

  SendMessageW(toolkit.MainWindow(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(DropOf(SystemFolder() + u"\\shell32.dll")), 0);
  ASSERT_GT(window->icon_count(), 1);
  EXPECT_EQ(window->source_file_name(), u"shell32.dll");
  EXPECT_EQ(Text(Control(u"Label1")), Counter());
  EXPECT_TRUE(services.messages.empty());

  // Nothing there: the box of the failure policy.
  const std::u16string none = program.Child(u"none.exe");
  SendMessageW(toolkit.MainWindow(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(none)), 0);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text,
            u"ファイル " + none + u" を開けませんでした。\r\nエラー番号 53 ファイルが見つかりません。 (" + none + u")");
}

// An icon file, which the file list (*.exe;*.dll) does not offer, given at
// the start or dropped: extracted all the same by the real ExtractIconA; a
// file of no kind the calls read gives the box that says why.
TEST_F(OpenPathTest, AnIconFileGivenOrDroppedIsExtractedWhateverThePattern) {
  auto shell32 = nemivar::resource::ResourceFile::OpenPath(NativePath(SystemFolder() + u"\\shell32.dll"));
  ASSERT_TRUE(shell32);
  const auto group = nemivar::resource::ReadIconGroup(*shell32, nemivar::resource::GroupKind::Icon, 0);
  ASSERT_TRUE(group) << group.error().reason;
  const std::vector<std::byte> ico = nemivar::resource::IconFileOfGroup(*group);
  const std::u16string note = program.Child(u"note.ico");
  WriteFile(note, std::string(reinterpret_cast<const char*>(ico.data()), ico.size()));
  const std::u16string text = program.Child(u"note.txt");
  WriteFile(text, "not an icon");

  Start(note);
  EXPECT_EQ(window->icon_count(), 1);
  EXPECT_EQ(window->source_file_name(), u"note.ico");
  EXPECT_EQ(Text(Control(u"Label1")), u"1 / 1");
  EXPECT_EQ(SendMessageW(Control(u"File1"), LB_GETCOUNT, 0, 0), 0);  // the list keeps its pattern
  EXPECT_TRUE(services.messages.empty());

  SendMessageW(toolkit.MainWindow(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(text)), 0);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text.rfind(u"ファイル " + text + u" を開けませんでした。\r\nエラー番号 481 ", 0), 0u);
  EXPECT_NE(services.messages[0].text.find(u"not a PE, NE, icon or cursor file"), std::u16string::npos);

  SendMessageW(toolkit.MainWindow(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(note)), 0);
  EXPECT_EQ(window->source_file_name(), u"note.ico");
  EXPECT_EQ(Text(Control(u"Label1")), u"1 / 1");
  EXPECT_EQ(services.messages.size(), 1u);
}

// An icon-less library in a folder laid out like a Windows installation,
// its icons in SystemResources/<name>.mun: the real calls show those.
TEST_F(OpenPathTest, AnIconlessSystemFileShowsItsMunFilesIcons) {
  MakeFolder(program.Child(u"Windows"));
  MakeFolder(program.Child(u"Windows\\System32"));
  MakeFolder(program.Child(u"Windows\\SystemResources"));
  const std::u16string dll = program.Child(u"Windows\\System32\\x.dll");
  const std::u16string mun = program.Child(u"Windows\\SystemResources\\x.dll.mun");
  ASSERT_TRUE(CopyFileW(Wide(SystemFolder() + u"\\kernel32.dll"), Wide(dll), FALSE));
  ASSERT_TRUE(CopyFileW(Wide(SystemFolder() + u"\\comdlg32.dll"), Wide(mun), FALSE));
  const auto expected = static_cast<std::int32_t>(calls.ExtractIconA(0, mun, -1));
  ASSERT_GT(expected, 3);
  ASSERT_EQ(calls.ExtractIconA(0, dll, -1), 0u);
  Start(dll);
  EXPECT_EQ(window->icon_count(), expected);
  EXPECT_EQ(window->source_file_name(), u"x.dll");
  EXPECT_EQ(Text(Control(u"Label1")), Counter());
  EXPECT_TRUE(services.messages.empty());
}

TEST(PathArgumentTest, IsTheFirstArgumentAsTheSystemSplitsTheCommandLine) {
  EXPECT_EQ(win32::PathArgument(L"nemivar.exe \"c:\\a b\\x.exe\" more"), u"c:\\a b\\x.exe");
  EXPECT_EQ(win32::PathArgument(L"\"c:\\program files\\nemivar.exe\" d:\\y.dll"), u"d:\\y.dll");
  EXPECT_EQ(win32::PathArgument(L"nemivar.exe"), u"");
}

// The window `main` of a process.
struct WindowSearch {
  DWORD process;
  HWND window;
};
BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (owner != search->process || lstrcmpW(name, L"main") != 0) return TRUE;
  search->window = hwnd;
  return FALSE;
}

// nemivar.exe itself, started with a file as Explorer's "open with" starts
// it: its window shows the file's first icon.
TEST(ProgramTest, NemivarExeStartsOnTheFileItIsGiven) {
  // The program as Wine sees the build folder: through drive z:, the root.
  std::u16string program = u"z:" + Utf8ToUtf16(NEMIVAR_EXE);
  std::replace(program.begin(), program.end(), u'/', u'\\');
  std::u16string command = u"\"" + program + u"\" \"" + SystemFolder() + u"\\shell32.dll\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, Wide(command), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << GetLastError();
  WindowSearch search{process.dwProcessId, nullptr};
  std::u16string counter;
  for (int i = 0; i < 200 && counter.rfind(u"1 / ", 0) != 0; ++i) {
    Sleep(50);
    EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&search));
    // Label1: the controls' identifiers are 100 + their tab index.
    if (search.window != nullptr) counter = Text(GetDlgItem(search.window, 106));
  }
  EXPECT_NE(search.window, nullptr);
  EXPECT_EQ(counter.rfind(u"1 / ", 0), 0u) << Utf16ToUtf8(counter);
  EXPECT_NE(counter, u"1 / 1");  // shell32.dll has many
  if (search.window != nullptr) PostMessageW(search.window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// `nemivar.exe --help` and `--version`, started as from a command prompt
// whose output goes to a pipe: the answer is written there, the program ends
// with status 0, and no window is opened.
TEST(ProgramTest, NemivarExeAnswersHelpAndVersionOnItsOutput) {
  std::u16string program = u"z:" + Utf8ToUtf16(NEMIVAR_EXE);
  std::replace(program.begin(), program.end(), u'/', u'\\');
  struct Case {
    std::u16string option;
    std::string starts;
  };
  const Case cases[] = {
      {u"--help", "Usage: nemivar.exe [FILE]\n"},
      {u"--version", "nemivar " NEMIVAR_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.option));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::u16string command = u"\"" + program + u"\" " + c.option;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, Wide(command), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(write_end);
    ASSERT_TRUE(started) << GetLastError();
    std::string out;
    char buffer[512];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    CloseHandle(read_end);
    const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    WindowSearch search{process.dwProcessId, nullptr};
    EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&search));
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(ended);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(search.window, nullptr);
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << out;
    if (c.option == u"--version") {
      EXPECT_EQ(out, c.starts);
    }
  }
}

}  // namespace
}  // namespace nemivar::test
