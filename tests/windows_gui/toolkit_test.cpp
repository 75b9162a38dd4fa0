// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Win32 toolkit on its own: the window built from the stored layout, and
// the events its controls raise, observed through a recording event table.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "platform/browsing.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "platform/windows/win32_toolkit.h"
#include "window/layout.h"

#include <windows.h>
#include <oleacc.h>

namespace nemivar::test {
namespace {

// Drives the toolkit from outside and checks that the native windows, the control objects and the
// recorded events agree. The fixture builds a new main window for each of its tests; a test then
// sends messages or calls the control objects, and RecordingEvents keeps what the handlers saw.
// The recorder needs its scroll bar pointer, and the services need the toolkit, before the toolkit
// is started. Files and folders are made in a scratch folder, and message boxes land in the
// recording services instead of on the screen. The last tests need no window and call the path
// functions directly.
struct KeyPress {
  std::int16_t key;
  std::int16_t shift;
  // The defaulted comparison lets a whole vector of key presses be checked in one EXPECT_EQ, order
  // included.
  bool operator==(const KeyPress&) const = default;
};

// Stands in for the program's own handlers. Most of them just count; the scroll bar's handlers
// note the value at the moment of the event, and two can be told to throw so that the toolkit's
// failure handling comes into play.
class RecordingEvents final : public WindowEvents {
 public:
  void Form_Load() override { ++loads; }
  void Drive1_Change() override {
    ++drive_changes;
    // Thrown after the count went up, so a test can see both that the handler ran and that it
    // failed.
    if (fail_on_drive_change) throw Failure(FailureKind::DeviceUnavailable);
  }
  void Dir1_Change() override { ++folder_changes; }
  void File1_DblClick() override { ++file_double_clicks; }
  // KeyCode comes by reference and is left as it is. The Down key in the file list test relies on
  // that: the list still moves its selection after the event.
  void File1_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) override { keys.push_back({KeyCode, Shift}); }
  void Command1_Click() override { ++clicks[0]; }
  void Command2_Click() override { ++clicks[1]; }
  // Reads the control inside the handler, so the recorded number shows that the new value was
  // already in place when the event was raised.
  void HScroll1_Change() override { change_values.push_back(scroll_bar->Value()); }
  void HScroll1_Scroll() override { scroll_values.push_back(scroll_bar->Value()); }
  void Command3_Click() override { ++clicks[2]; }
  void Command4_Click() override {
    ++clicks[3];
    if (fail_on_command4) throw Failure(FailureKind::PathNotFound);
  }
  void Command5_Click() override { ++clicks[4]; }

  // Not owned. It is null until the fixture's constructor sets it, and both scroll handlers use it
  // without a check, so it must be set before any scroll event can arrive.
  ScrollBar* scroll_bar = nullptr;
  int loads = 0, drive_changes = 0, folder_changes = 0, file_double_clicks = 0;
  // Indexed by the button's number less one: clicks[3] belongs to Command4.
  int clicks[5] = {};
  std::vector<KeyPress> keys;
  std::vector<std::int16_t> change_values, scroll_values;
  bool fail_on_command4 = false;
  bool fail_on_drive_change = false;
};

// Gives each test a started window whose first events have been handled, with the recorders and
// the scratch folder around it.
class ToolkitTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so services exists when toolkit
  // takes it, and toolkit exists when it makes controls. The body then sets the program folder,
  // attaches the toolkit and points the recorder at the scroll bar, all before Start hands over
  // the event table. Pumping the queue lets the window settle before the test body begins.
  ToolkitTest()
      : toolkit(GetModuleHandleW(nullptr), services),
        controls(toolkit.CreateMainWindow(MainWindowLayout())) {
    services.program_folder = scratch.path();
    services.Attach(&toolkit);
    events.scroll_bar = &controls.HScroll1;
    toolkit.Start(events);
    toolkit.PumpPending();
  }
  // The body of a destructor runs before the members go, so the services drop their pointer while
  // the toolkit still exists.
  ~ToolkitTest() override { services.Attach(nullptr); }

  HWND Window(const char16_t* name) const { return toolkit.ControlWindow(name); }
  // Plays the message a scroll bar sends to its parent: the code in the low word, the thumb
  // position in the high word, the bar's handle in LPARAM. SendMessageW returns after the message
  // was handled, so the events are recorded by then. The position matters to the two thumb codes
  // alone.
  void Scroll(WORD code, int position = 0) {
    SendMessageW(toolkit.MainWindow(), WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(Window(u"HScroll1")));
  }
  // CB_SETCURSEL makes the combo box send no notification, so the CBN_SELCHANGE that a user's
  // choice would cause is sent by hand. The index is the entry's place in the list, from 0.
  void SelectDrive(int index) {
    HWND drives = Window(u"Drive1");
    SendMessageW(drives, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(toolkit.MainWindow(), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(drives), CBN_SELCHANGE), reinterpret_cast<LPARAM>(drives));
  }

  // The order of these members matters: they are destroyed from the bottom up, so the events and
  // services outlive the toolkit that refers to them.
  ScratchFolder scratch;
  RecordingServices services;
  RecordingEvents events;
  TestToolkit toolkit;
  Controls controls;
};

// ---------------------------------------------------------------------------
// The window as the layout gives it.

TEST_F(ToolkitTest, WindowHasAFixedBorderAndTheLayoutsClientArea) {
  HWND window = toolkit.MainWindow();
  EXPECT_EQ(Text(window), u"アイコン抽出＆保存ソフト Nemivar v1.0");
  const RECT client = ClientRect(window);
  // A client rectangle starts at 0, 0, so right and bottom are its width and height without border
  // and title bar.
  EXPECT_EQ(client.right, 490);
  EXPECT_EQ(client.bottom, 305);
  // Maps the client area's corner to the screen: 62, 137 is where the contents begin, not where
  // the frame does.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, 62);
  EXPECT_EQ(origin.y, 137);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  // Without the maximize box and the thick frame the user can minimize and close the window but
  // not change its size.
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(events.loads, 1);
}

// The window's icons as WM_GETICON gives them: the program's icon resource,
// the big one its 32 x 32 image and the small one at the small icon size.
TEST_F(ToolkitTest, WindowStartsWithTheProgramsIconAtBothSizes) {
  struct Case {
    const char* label;
    WPARAM which;
    int size;
  };
  // The small size is asked from the system because it varies with the display settings; the big
  // one is fixed at 32.
  for (const Case& c : {Case{"big", ICON_BIG, 32}, Case{"small", ICON_SMALL, GetSystemMetrics(SM_CXSMICON)}}) {
    SCOPED_TRACE(c.label);
    auto icon = reinterpret_cast<HICON>(SendMessageW(toolkit.MainWindow(), WM_GETICON, c.which, 0));
    ASSERT_NE(icon, nullptr);
    ::ICONINFO info{};
    // GetIconInfo makes two new bitmaps that belong to the caller, which is why both are deleted
    // at the end of each round. The icon itself stays the window's.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    ::BITMAP colour{};
    ASSERT_NE(info.hbmColor, nullptr);
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, c.size);
    EXPECT_EQ(colour.bmHeight, c.size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST_F(ToolkitTest, ControlsStandWhereTheLayoutPutsThem) {
  struct Case {
    const char16_t* name;
    // Outer sizes, borders included: Picture2 is 36 wide here while its client area, checked
    // below, is 32.
    int left, top, width, height;
  };
  // Pixels of the layout's twips (15 to a pixel).
  const Case cases[] = {
      {u"Drive1", 8, 168, 209, 20},    {u"Dir1", 8, 8, 209, 160},
      {u"File1", 224, 8, 145, 186},    {u"Command1", 376, 8, 105, 33},
      {u"HScroll1", 16, 280, 345, 17}, {u"Picture1", 376, 224, 105, 73},
      {u"Label1", 32, 200, 305, 25},   {u"Label2", 32, 224, 305, 25},
      {u"Command2", 376, 48, 105, 33}, {u"Command3", 376, 88, 105, 33},
      {u"Command4", 376, 128, 105, 33}, {u"Command5", 416, 168, 41, 43},
      {u"Picture2", 376, 176, 36, 36},
  };
  for (const Case& c : cases) {
    // Narrows the name one unit at a time for the trace, which works because the control names are
    // plain ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    HWND control = Window(c.name);
    ASSERT_NE(control, nullptr);
    const RECT rect = RectInParent(control);
    EXPECT_EQ(rect.left, c.left);
    EXPECT_EQ(rect.top, c.top);
    EXPECT_EQ(rect.right - rect.left, c.width);
    EXPECT_EQ(rect.bottom - rect.top, c.height);
  }
  // The sunken border takes 2 pixels on each side: Picture2 holds one icon.
  EXPECT_EQ(ClientRect(Window(u"Picture2")).right, 32);
  EXPECT_EQ(ClientRect(Window(u"Picture2")).bottom, 32);
  // The same border on Picture1: 105 - 4 = 101 across and 73 - 4 = 69 down.
  EXPECT_EQ(ClientRect(Window(u"Picture1")).right, 101);
  EXPECT_EQ(ClientRect(Window(u"Picture1")).bottom, 69);
}

// Screen readers read a control's accessible name: a button's caption, and
// for the picture button, which shows only an image and keeps an empty
// window text, a name of its own; the rest of its object is the system's.
TEST_F(ToolkitTest, ThePictureButtonHasAnAccessibleName) {
  // Accessible objects are COM objects, so COM is started on this thread before one is asked for.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Case {
    const char16_t* control;
    std::u16string name;
  };
  const Case cases[] = {
      {u"Command5", u"表示中のアイコンをウィンドウのアイコンにする"},
      {u"Command1", u"抽出！"},
  };
  std::vector<long> roles;  // the system's, for both buttons alike
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.control));
    IAccessible* object = nullptr;
    // On success the caller holds a reference to the object, given back by Release at the end of
    // the round.
    ASSERT_EQ(AccessibleObjectFromWindow(Window(c.control), OBJID_CLIENT, IID_IAccessible,
                                         reinterpret_cast<void**>(&object)),
              S_OK);
    VARIANT self;
    VariantInit(&self);
    // CHILDID_SELF in a VT_I4 variant asks about the control itself and not about one of its
    // children.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(object->get_accName(self, &name), S_OK);
    // A null name is compared as empty text, so a missing name fails the check without being read
    // through.
    EXPECT_EQ(Utf16ToUtf8(name != nullptr ? reinterpret_cast<const char16_t*>(name) : u""), Utf16ToUtf8(c.name));
    SysFreeString(name);
    VARIANT role;
    VariantInit(&role);
    EXPECT_EQ(object->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    roles.push_back(role.lVal);
    object->Release();
  }
  // Equal roles show that giving the picture button a name left the kind of control it reports
  // unchanged.
  EXPECT_EQ(roles[0], roles[1]);
  EXPECT_EQ(Text(Window(u"Command5")), u"");
}

TEST_F(ToolkitTest, ControlsStartWithTheirCaptionsStatesAndFonts) {
  EXPECT_EQ(Text(Window(u"Command1")), u"抽出！");
  EXPECT_EQ(Text(Window(u"Command2")), u"再描画");
  EXPECT_EQ(Text(Window(u"Command3")), u"保存");
  EXPECT_EQ(Text(Window(u"Command4")), u"バージョン情報");
  EXPECT_EQ(Text(Window(u"Command5")), u"");
  EXPECT_EQ(Text(Window(u"Label1")), u"0 / 0");
  EXPECT_EQ(Text(Window(u"Label2")), u"ファイル名－");
  // These three stay disabled until something is there to redraw, save or scroll through; tests
  // that need them enable them first.
  EXPECT_FALSE(IsWindowEnabled(Window(u"Command2")));
  EXPECT_FALSE(IsWindowEnabled(Window(u"Command3")));
  EXPECT_FALSE(IsWindowEnabled(Window(u"HScroll1")));
  EXPECT_TRUE(IsWindowEnabled(Window(u"Command5")));
  EXPECT_FALSE(IsWindowVisible(Window(u"Picture2")));
  EXPECT_TRUE(IsWindowVisible(Window(u"Picture1")));
  // Without a window manager the display may take the activation away again
  // at any time: whenever the window is active, the first control has the focus.
  SetActiveWindow(toolkit.MainWindow());
  EXPECT_EQ(GetFocus(), Window(u"Drive1"));
  // Value and maximum both start at 1, the bar's minimum as well, so there is no room to move yet.
  EXPECT_EQ(controls.HScroll1.Value(), 1);
  EXPECT_EQ(controls.HScroll1.Max(), 1);

  struct FontCase {
    const char16_t* name;
    // Points times 96 / 72: 12 pt gives 16, 9 pt gives 12 and 9.75 pt gives 13. The minus sign
    // tells GDI that the height is that of the characters and not of the whole line cell.
    LONG height;  // 12 pt, 9 pt and 9.75 pt at 96 dots per inch
  };
  for (const FontCase& c : {FontCase{u"Command1", -16}, FontCase{u"Label1", -16},
                            FontCase{u"Drive1", -12}, FontCase{u"File1", -12},
                            FontCase{u"Command4", -13}}) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // The font belongs to the control, so the test reads it and does not delete it.
    auto font = reinterpret_cast<HFONT>(SendMessageW(Window(c.name), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logical{};
    ASSERT_TRUE(GetObjectW(font, sizeof logical, &logical));
    EXPECT_EQ(logical.lfHeight, c.height);
    EXPECT_EQ(logical.lfWeight, 400);
    EXPECT_EQ(logical.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(logical.lfFaceName)), u"ＭＳ Ｐゴシック");
  }
}

TEST_F(ToolkitTest, TabGoesThroughTheControlsInTabOrder) {
  HWND window = toolkit.MainWindow();
  // Disabled controls, labels and picture boxes take no focus.
  const char16_t* order[] = {u"Drive1", u"Dir1", u"File1", u"Command1", u"Command4", u"Command5"};
  // Each step starts from the control the last one found, so one control out of order makes the
  // later steps fail too.
  HWND at = Window(u"Drive1");
  for (std::size_t i = 1; i < std::size(order); ++i) {
    at = GetNextDlgTabItem(window, at, FALSE);
    EXPECT_EQ(at, Window(order[i])) << i;
  }
  // After the last control the order wraps round to the first.
  EXPECT_EQ(GetNextDlgTabItem(window, at, FALSE), Window(u"Drive1"));
  // And the loop moves the focus with the Tab key.
  PostKey(toolkit, Window(u"Drive1"), VK_TAB);
  EXPECT_EQ(GetFocus(), Window(u"Dir1"));
}

// ---------------------------------------------------------------------------
// The scroll bar.

TEST_F(ToolkitTest, ScrollMessagesRaiseScrollWhileDraggingAndChangeWhenTheValueMoved) {
  // One scroll message; position is left at 0 for codes that carry none.
  struct Step {
    WORD code;
    int position;
  };
  // What the bar should hold after all steps, and the values seen by the Change and Scroll
  // handlers in order. An empty list means that the event must not come.
  struct Case {
    const char* label;
    std::vector<Step> steps;
    std::int16_t value;
    std::vector<std::int16_t> changes, scrolls;
  };
  // Each case starts at 1 in a range of 1 to 10. A page right gives 4, so the large step is 3.
  // SB_RIGHT goes to 10, and the page after it has nowhere to go, so 10 is recorded once. While
  // dragging, each track message raises Scroll, and Change waits for the end: tracking to 3 and 5
  // gives scrolls 3, 5 and one change 5. Dragging to 4 and back to 1 gives two scrolls and no
  // change, because the value ends where it began. A thumb position of 40 is cut to 10.
  const std::vector<Case> cases = {
      {"line right", {{SB_LINERIGHT, 0}, {SB_ENDSCROLL, 0}}, 2, {2}, {}},
      {"page right takes the large step", {{SB_PAGERIGHT, 0}, {SB_ENDSCROLL, 0}}, 4, {4}, {}},
      {"line left at the minimum", {{SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}}, 1, {}, {}},
      {"right end, then a page further", {{SB_RIGHT, 0}, {SB_PAGERIGHT, 0}}, 10, {10}, {}},
      {"drag", {{SB_THUMBTRACK, 3}, {SB_THUMBTRACK, 5}, {SB_THUMBPOSITION, 5}, {SB_ENDSCROLL, 0}},
       5, {5}, {3, 5}},
      {"drag back to where it began",
       {{SB_THUMBTRACK, 4}, {SB_THUMBTRACK, 1}, {SB_THUMBPOSITION, 1}, {SB_ENDSCROLL, 0}}, 1, {}, {4, 1}},
      {"drag ended without a final position", {{SB_THUMBTRACK, 7}, {SB_ENDSCROLL, 0}}, 7, {7}, {7}},
      {"thumb past the maximum", {{SB_THUMBPOSITION, 40}}, 10, {10}, {}},
  };
  // At the starting maximum of 1 no step could move the value.
  controls.HScroll1.SetMax(10);
  controls.HScroll1.SetEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Putting the value back raises Change itself when the case before ended elsewhere, so the
    // recorders are cleared after this call and not before it.
    controls.HScroll1.SetValue(1);
    events.change_values.clear();
    events.scroll_values.clear();
    for (const Step& step : c.steps) Scroll(step.code, step.position);
    EXPECT_EQ(controls.HScroll1.Value(), c.value);
    // The native bar must show the same position as the control object, since the two could drift
    // apart.
    EXPECT_EQ(GetScrollPos(Window(u"HScroll1"), SB_CTL), c.value);
    EXPECT_EQ(events.change_values, c.changes);
    EXPECT_EQ(events.scroll_values, c.scrolls);
  }
}

TEST_F(ToolkitTest, ProgramSetValuesRaiseChangeOnlyWhenTheValueChanged) {
  controls.HScroll1.SetMax(5);  // the value 1 stays: no change
  EXPECT_TRUE(events.change_values.empty());
  controls.HScroll1.SetValue(1);
  EXPECT_TRUE(events.change_values.empty());
  controls.HScroll1.SetValue(4);
  // The second call with 4 changes nothing, so a single entry is expected.
  controls.HScroll1.SetValue(4);
  EXPECT_EQ(events.change_values, std::vector<std::int16_t>{4});
  controls.HScroll1.SetMax(2);  // pulls the value down, inside the change event already
  // The recorder reads Value during the event, so a 2 here means the value was already lowered
  // when Change came.
  EXPECT_EQ(events.change_values, (std::vector<std::int16_t>{4, 2}));
  EXPECT_EQ(controls.HScroll1.Value(), 2);
  // Reads the native bar's range as well: SetMax must reach it and leave the minimum at 1.
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(Window(u"HScroll1"), SB_CTL, &info);
  EXPECT_EQ(info.nMin, 1);
  EXPECT_EQ(info.nMax, 2);
  EXPECT_EQ(info.nPos, 2);
}

// ---------------------------------------------------------------------------
// The drive, folder and file lists.

TEST_F(ToolkitTest, FolderListShowsTheWayDownAndTheSubfoldersAndRaisesChangeOncePerNewPath) {
  const std::u16string system = SystemFolder();  // C:\windows\system32
  controls.Dir1.SetPath(system);
  EXPECT_EQ(events.folder_changes, 1);
  // Compared without regard to case, since the spelling of the Windows folders may differ between
  // the two sources.
  EXPECT_EQ(lstrcmpiW(Wide(controls.Dir1.Path()), Wide(system)), 0);
  const std::vector<std::u16string> texts = ListTexts(Window(u"Dir1"));
  // Three entries for the way down and at least one subfolder; the ASSERT keeps the indexing below
  // within the list.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], u"c:\\");
  EXPECT_EQ(lstrcmpiW(Wide(texts[1]), L"windows"), 0);
  EXPECT_EQ(lstrcmpiW(Wide(texts[2]), L"system32"), 0);
  EXPECT_NE(FindListEntry(Window(u"Dir1"), u"drivers"), -1);  // a subfolder of system32
  // The selection rests on the folder in use, the last entry of the way down: index 2 after the
  // root and windows.
  EXPECT_EQ(SendMessageW(Window(u"Dir1"), LB_GETCURSEL, 0, 0), 2);

  // A final separator does not make a new path, so the count stays at 1.
  controls.Dir1.SetPath(system + u"\\");  // the same folder
  EXPECT_EQ(events.folder_changes, 1);
  // A drive: the folder last shown on it, its current folder the first time.
  controls.Dir1.SetPath(u"z:");
  EXPECT_EQ(controls.Dir1.Path(), FullFolderPath(u"z:"));
  // Going back to c: brings back the system folder shown before, not the drive's root.
  controls.Dir1.SetPath(u"c:");
  EXPECT_EQ(lstrcmpiW(Wide(controls.Dir1.Path()), Wide(system)), 0);
}

TEST_F(ToolkitTest, FolderThatCannotBeListedFailsAndKeepsTheList) {
  controls.Dir1.SetPath(scratch.path());
  const std::vector<std::u16string> before = ListTexts(Window(u"Dir1"));
  // Taken after the first SetPath, which raised a change of its own.
  const int changes = events.folder_changes;
  try {
    controls.Dir1.SetPath(scratch.Child(u"missing"));
    FAIL() << "a missing folder was taken";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), static_cast<int>(FailureKind::PathNotFound));
  }
  // The failed call must leave no half-made state: path, entries and event count are all as
  // before.
  EXPECT_EQ(controls.Dir1.Path(), scratch.path());
  EXPECT_EQ(ListTexts(Window(u"Dir1")), before);
  EXPECT_EQ(events.folder_changes, changes);
  EXPECT_THROW(controls.File1.SetPath(scratch.Child(u"missing")), Failure);
}

TEST_F(ToolkitTest, FolderListOpensAnEntryOnDoubleClickAndOnEnter) {
  MakeFolder(scratch.Child(u"alpha"));
  MakeFolder(scratch.Child(u"beta"));
  MakeFolder(scratch.Child(u"gone"));
  controls.Dir1.SetPath(scratch.path());
  const int start = events.folder_changes;
  HWND list = Window(u"Dir1");

  // The entry is looked up by name because its index depends on how many folders lead down to the
  // scratch folder.
  DoubleClickListEntry(list, FindListEntry(list, u"beta"));
  EXPECT_EQ(controls.Dir1.Path(), scratch.Child(u"beta"));
  EXPECT_EQ(events.folder_changes, start + 1);

  // Enter on the parent's entry goes back up.
  const std::vector<std::u16string> chain = FolderChain(scratch.path(), u'\\');
  // With beta open, the list begins with the way down to beta, and the scratch folder is the last
  // entry of its own chain. For a path such as c:\\a\\b the chain has three entries, so the index
  // is 2. LB_SETCURSEL raises no event; Enter does the opening.
  SendMessageW(list, LB_SETCURSEL, chain.size() - 1, 0);
  PostKey(toolkit, list, VK_RETURN);
  EXPECT_EQ(controls.Dir1.Path(), scratch.path());
  EXPECT_EQ(events.folder_changes, start + 2);
  EXPECT_TRUE(services.messages.empty());

  // A folder gone since the list was read: reported, and nothing changes.
  RemoveDirectoryW(Wide(scratch.Child(u"gone")));
  // The list was read while the folder was still there, so its entry can be clicked although the
  // folder is gone.
  DoubleClickListEntry(list, FindListEntry(list, u"gone"));
  EXPECT_EQ(controls.Dir1.Path(), scratch.path());
  EXPECT_EQ(events.folder_changes, start + 2);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].style, kStyleExclamation);
  EXPECT_EQ(services.messages[0].title, u"");
  // What could not be done, then the failure's number and description; the
  // Linux build lays the box out the same way.
  const std::u16string gone = scratch.Child(u"gone");
  EXPECT_EQ(services.messages[0].text,
            u"フォルダ " + gone + u" を開けませんでした。\r\nエラー番号 76 パスが見つかりません。 (" + gone + u")");
}

TEST_F(ToolkitTest, FileListOffersOnlyNormalFilesMatchingThePattern) {
  // Two names must fail on the pattern alone: c.txt, and x.exe.bak, where .exe is not at the end.
  // The others mix upper case, lower case and a full-width letter.
  for (const char16_t* name : {u"b.DLL", u"a.exe", u"c.txt", u"d.exe", u"e.dll", u"x.exe.bak", u"Ｚ.Exe"})
    WriteFile(scratch.Child(name), "MZ");
  // This folder and the two files below match the pattern by name, so only their attributes can
  // keep them out of the list.
  MakeFolder(scratch.Child(u"f.exe"));
  SetFileAttributesW(Wide(scratch.Child(u"d.exe")), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(Wide(scratch.Child(u"e.dll")), FILE_ATTRIBUTE_SYSTEM);

  controls.File1.SetPath(scratch.path());
  EXPECT_EQ(ListTexts(Window(u"File1")), (std::vector<std::u16string>{u"a.exe", u"b.DLL", u"Ｚ.Exe"}));
  EXPECT_EQ(controls.File1.Pattern(), u"*.exe;*.dll");
  // Setting a path selects nothing, which shows as index -1 and an empty file name.
  EXPECT_EQ(controls.File1.ListIndex(), -1);
  EXPECT_EQ(controls.File1.FileName(), u"");

  controls.File1.SetPath(SystemFolder());
  const std::vector<std::u16string> system = ListTexts(Window(u"File1"));
  EXPECT_NE(FindListEntry(Window(u"File1"), u"shell32.dll"), -1);
  // The order is that of lstrcmpiW, which ignores case; a plain comparison of character codes
  // would put upper case first. The strict less-than also means that two names comparing equal do
  // not fail the check.
  EXPECT_TRUE(std::is_sorted(system.begin(), system.end(), [](const auto& a, const auto& b) {
    return lstrcmpiW(Wide(a), Wide(b)) < 0;
  }));
  for (const std::u16string& name : system) EXPECT_TRUE(MatchesFilePattern(name, u"*.exe;*.dll")) << name.size();
}

TEST_F(ToolkitTest, FileListRaisesKeyDownBeforeItsOwnKeysAndDoubleClick) {
  for (const char16_t* name : {u"a.exe", u"b.exe", u"c.exe"}) WriteFile(scratch.Child(name), "MZ");
  controls.File1.SetPath(scratch.path());
  HWND list = Window(u"File1");
  // Selects the first file so that Down has a known start and must end at index 1.
  SendMessageW(list, LB_SETCURSEL, 0, 0);

  PostKey(toolkit, list, VK_DOWN);  // keeps its normal meaning
  EXPECT_EQ(controls.File1.ListIndex(), 1);
  EXPECT_EQ(controls.File1.FileName(), u"b.exe");

  // The high bit, 0x80, marks a key as held in this thread's keyboard state. Shift is set there
  // before Enter is posted and cleared after it, so that later input does not see it held.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  PostKey(toolkit, list, VK_RETURN);  // not taken by the loop as the default command
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  // Down comes without Shift as 0, Enter with Shift held as 1. Enter reaching the list at all
  // shows that the message loop left it alone.
  EXPECT_EQ(events.keys, (std::vector<KeyPress>{{VK_DOWN, 0}, {VK_RETURN, 1}}));
  EXPECT_EQ(events.file_double_clicks, 0);

  DoubleClickListEntry(list, 2);
  EXPECT_EQ(events.file_double_clicks, 1);
  EXPECT_EQ(controls.File1.FileName(), u"c.exe");
}

TEST_F(ToolkitTest, DriveListRaisesChangeOnlyForAnotherDrive) {
  HWND drives = Window(u"Drive1");
  const LRESULT count = SendMessageW(drives, CB_GETCOUNT, 0, 0);
  ASSERT_GE(count, 2) << "Wine gives c: and z:";
  const LRESULT current = SendMessageW(drives, CB_GETCURSEL, 0, 0);
  const std::u16string before = controls.Drive1.Drive();
  EXPECT_EQ(before.size(), 2u);
  // Sends the notification for the drive already chosen; no event may follow, because the drive is
  // the same.
  SelectDrive(static_cast<int>(current));
  EXPECT_EQ(events.drive_changes, 0);
  // Any index but the current one will do: 0, or 1 when 0 is in use.
  const int other = current == 0 ? 1 : 0;
  SelectDrive(other);
  EXPECT_EQ(events.drive_changes, 1);
  EXPECT_NE(controls.Drive1.Drive(), before);
  EXPECT_EQ(controls.Drive1.Drive()[1], u':');
}

// The drive step: a change whose handler fails is shown in the failure box,
// and the list shows the drive in use again.
TEST_F(ToolkitTest, AFailedDriveChangeIsShownAndTheDriveInUseComesBack) {
  HWND drives = Window(u"Drive1");
  ASSERT_GE(SendMessageW(drives, CB_GETCOUNT, 0, 0), 2) << "Wine gives c: and z:";
  const LRESULT current = SendMessageW(drives, CB_GETCURSEL, 0, 0);
  const std::u16string before = controls.Drive1.Drive();
  events.fail_on_drive_change = true;
  SelectDrive(current == 0 ? 1 : 0);
  // A count of 1 also shows that putting the old drive back raised no second change.
  EXPECT_EQ(events.drive_changes, 1);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].style, kStyleExclamation);
  // Both sides are checked: the entry the combo box shows and the drive the control object
  // reports.
  EXPECT_EQ(SendMessageW(drives, CB_GETCURSEL, 0, 0), current);
  EXPECT_EQ(controls.Drive1.Drive(), before);
}

// ---------------------------------------------------------------------------
// Buttons, pictures, failures.

TEST_F(ToolkitTest, ButtonsRunTheirClickHandlers) {
  controls.Command1.Press();
  EXPECT_EQ(events.clicks[0], 1);  // before Press returned
  Click(Window(u"Command4"));
  EXPECT_EQ(events.clicks[3], 1);
  // The click on a disabled button must not reach its handler; once enabled below, the same click
  // counts.
  Click(Window(u"Command2"));  // disabled
  EXPECT_EQ(events.clicks[1], 0);
  controls.Command2.SetEnabled(true);
  EXPECT_TRUE(controls.Command2.Enabled());
  Click(Window(u"Command2"));
  EXPECT_EQ(events.clicks[1], 1);
  // The keyboard presses the focused button with Space and with Enter.
  PostKey(toolkit, Window(u"Command4"), VK_SPACE);
  EXPECT_EQ(events.clicks[3], 2);
  PostKey(toolkit, Window(u"Command4"), VK_RETURN);
  EXPECT_EQ(events.clicks[3], 3);
}

TEST_F(ToolkitTest, AFailureInAHandlerIsShownAndTheWindowGoesOn) {
  events.fail_on_command4 = true;
  Click(Window(u"Command4"));
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].style, kStyleExclamation);
  // The box holds more than the failure's description, so the text is searched for it and not
  // compared whole.
  EXPECT_NE(services.messages[0].text.find(FailureText(FailureKind::PathNotFound)), std::u16string::npos);
  EXPECT_TRUE(IsWindow(toolkit.MainWindow()));
  // A failure that a program-made press raises goes to the caller.
  EXPECT_THROW(controls.Command4.Press(), Failure);
}

// Reads a pixel through a memory device context of its own. A bitmap can be selected into just one
// context at a time, so it must not be in use elsewhere, and the old object is put back before the
// context is deleted.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF colour = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return colour;
}

TEST_F(ToolkitTest, PictureBoxKeepsWhatIsDrawnAndGivesCopiesOfIt) {
  // The context comes as an integer handle and belongs to the picture box, so the test draws
  // through it without releasing it.
  auto dc = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(controls.Picture2.DeviceContext()));
  const COLORREF face = GetPixel(dc, 0, 0);
  EXPECT_EQ(face, GetSysColor(COLOR_BTNFACE));
  // FillRect leaves out the right and bottom edges, so pixels 4 to 7 turn red: 5, 5 lies inside,
  // while 0, 0 keeps the background.
  RECT square{4, 4, 8, 8};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &square, red);
  DeleteObject(red);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));  // still there: the image persists

  PictureRef copy = controls.Picture2.Image();
  // The cast reaches the Win32 bitmap behind the general picture and gives null if the picture is
  // of another kind.
  const auto* bitmap = dynamic_cast<const Win32BitmapPicture*>(copy.get());
  ASSERT_NE(bitmap, nullptr);
  ::BITMAP info{};
  ASSERT_TRUE(GetObjectW(bitmap->bitmap(), sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 32);
  EXPECT_EQ(info.bmHeight, 32);

  // The copy was taken before the box is cleared. Red in the copy and background in the box, at
  // the same pixel, prove that they share no storage.
  controls.Picture2.Clear();
  EXPECT_EQ(GetPixel(dc, 5, 5), face);
  EXPECT_EQ(PixelOf(bitmap->bitmap(), 5, 5), RGB(255, 0, 0));  // the copy is its own
  EXPECT_EQ(PixelOf(bitmap->bitmap(), 0, 0), face);

  // The picture button shows the copy.
  controls.Command5.SetPicture(copy);
  // The handles are compared, not the pixels: the button shows this very bitmap.
  EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(Window(u"Command5"), BM_GETIMAGE, IMAGE_BITMAP, 0)),
            bitmap->bitmap());
}

TEST_F(ToolkitTest, WindowGivesItsPersistentDeviceContext) {
  const Handle dc = services.MainWindowDeviceContext();
  EXPECT_NE(dc, 0u);
  EXPECT_EQ(dc, controls.Window.DeviceContext());
  // A memory context draws to an off-screen image and not straight to the screen.
  EXPECT_EQ(GetObjectType(reinterpret_cast<HDC>(static_cast<std::uintptr_t>(dc))),
            static_cast<DWORD>(OBJ_MEMDC));
}

// ---------------------------------------------------------------------------
// Path rules.

TEST(FilePatternTest, MatchesEitherPatternWithoutRegardToCase) {
  struct Case {
    const char16_t* name;
    const char16_t* patterns;
    bool matches;
  };
  // A star may stand for nothing, as in .dll, while a question mark takes exactly one character.
  // Spaces around a pattern are ignored, full-width letters also match in either case, and an
  // empty pattern list matches no name.
  const Case cases[] = {
      {u"shell32.dll", u"*.exe;*.dll", true},  {u"SHELL32.DLL", u"*.exe;*.dll", true},
      {u"a.exe", u"*.exe;*.dll", true},        {u".dll", u"*.exe;*.dll", true},
      {u"a.ex", u"*.exe;*.dll", false},        {u"a.exe.txt", u"*.exe;*.dll", false},
      {u"a.dll2", u"*.exe;*.dll", false},      {u"dll", u"*.exe;*.dll", false},
      {u"ア.ＥＸＥ", u"*.ｅｘｅ", true},       {u"a.exe", u" *.txt ; *.exe ", true},
      {u"ab.exe", u"?.exe", false},            {u"a.exe", u"?.exe", true},
      {u"a.b.c.dll", u"*.*.dll", true},        {u"anything", u"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesFilePattern(c.name, c.patterns), c.matches)
        << std::char_traits<char16_t>::length(c.name) << " " << c.matches;
}

TEST(FolderPathTest, ChainRunsFromTheRootDown) {
  // A root keeps its separator and is a chain of one entry.
  EXPECT_EQ(FolderChain(u"c:\\", u'\\'), std::vector<std::u16string>{u"c:\\"});
  EXPECT_EQ(FolderChain(u"c:\\windows\\system32", u'\\'),
            (std::vector<std::u16string>{u"c:\\", u"c:\\windows", u"c:\\windows\\system32"}));
  // On a network path the server and share together are the root; the server alone is no entry.
  EXPECT_EQ(FolderChain(u"\\\\server\\share\\a", u'\\'),
            (std::vector<std::u16string>{u"\\\\server\\share", u"\\\\server\\share\\a"}));
}

TEST(FolderPathTest, FullPathsHaveNoFinalSeparatorButAtARoot) {
  EXPECT_EQ(FullFolderPath(u"c:\\windows\\"), u"c:\\windows");
  EXPECT_EQ(FullFolderPath(u"c:\\windows\\..\\windows"), u"c:\\windows");
  EXPECT_EQ(FullFolderPath(u"c:\\"), u"c:\\");
  // A bare drive stands for the current folder on it, which depends on the machine, so just the
  // first three characters are compared.
  const std::u16string drive = FullFolderPath(u"c:");
  EXPECT_EQ(lstrcmpiW(Wide(drive.substr(0, 3)), L"c:\\"), 0);
  // Text after the drive's colon, here a label in brackets, has no effect on the result.
  EXPECT_EQ(FullFolderPath(u"c: [SYSTEM]"), drive);
}

}  // namespace
}  // namespace nemivar::test
