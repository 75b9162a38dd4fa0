// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The drive, folder and file lists: views of the browsing model.

#include <algorithm>
#include <utility>

#include "platform/failure.h"
#include "platform/join_path.h"
#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_gdi.h"
#include "platform/windows/win32_text.h"

#include <commctrl.h>

namespace nemivar::win32 {

namespace {

// Shows the browsing model in a drive combo box, a folder list and a file list. A user's action
// arrives through OnCommand, or for the two list boxes through the subclass procedure and OnKey;
// it goes to the model or to a window handler. Rows are added in the model's order without
// sorting, so a row's index is also its index in the model's data, on which the lookups here
// depend. Refilling a list box drops its selection. Events the user starts go through Deliver,
// while a folder set by SetPath uses Raise.
void FillListBox(HWND list, const std::vector<std::u16string>& texts) {
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::u16string& text : texts) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text)));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// A list box that takes Enter (IsDialogMessage would otherwise turn it into
// the window's default command) and passes its key presses to `on_key`
// before its own keyboard handling. `on_key` returns false to swallow a key.
class KeyedListBox {
 public:
  virtual ~KeyedListBox() = default;

 protected:
  // Call it once the window exists. The window keeps a bare pointer to this object, so the object
  // must stay in place for as long as the window handles messages.
  void Subclass(HWND hwnd) {
    SetWindowSubclass(hwnd, &KeyedListBox::Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  // `system` is true for WM_SYSKEYDOWN, such as a key pressed with Alt held.
  virtual bool OnKey(WORD key, bool system) = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<KeyedListBox*>(data);
    switch (message) {
      case WM_GETDLGCODE: {
        // The list box's own answer is kept and the flag added to it, so the arrow keys go on
        // working. lparam is null when the question is not about a particular message.
        LRESULT code = DefSubclassProc(hwnd, message, wparam, lparam);
        const auto* msg = reinterpret_cast<const MSG*>(lparam);
        if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_RETURN)
          code |= DLGC_WANTMESSAGE;
        return code;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Returning without DefSubclassProc is what keeps the key from the list box.
        if (!self->OnKey(LOWORD(wparam), message == WM_SYSKEYDOWN)) return 0;
        break;
      case WM_NCDESTROY:
        // The subclass has to come off before the window is gone; the message then still goes on
        // to the list box's own procedure.
        RemoveWindowSubclass(hwnd, &KeyedListBox::Procedure, id);
        break;
      default:
        break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }
};

// ---------------------------------------------------------------------------

class DriveListControl final : public Control, public DriveList {
 public:
  DriveListControl(const ControlContext& context, const ControlSpec& layout)
      : Control(context.events, layout), model_(context.browsing) {
    const int height = PixelsOf(layout.height);
    // A combo box's height includes its dropped list, hence the extra 200 pixels. For a layout 21
    // pixels tall the window is 221, and the closed field is set to 21 - 6 = 15 below.
    hwnd_ = CreateChild(L"COMBOBOX", u"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, layout, height + 200,
                        context);
    // The closed list is as tall as the layout says: its field plus the
    // 3-pixel frame above and below.
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(height - 6, 1));
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, TextHeight(hwnd_, context.font) + 2);
    for (const BrowsingDrive& drive : model_.drives())
      SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(drive.text)));
    ShowSelection();
  }

  MadeControl Interface() override { return {layout_.name, static_cast<DriveList*>(this)}; }
  std::u16string Drive() const override { return model_.DriveText(); }

  void OnCommand(WORD code) override {
    // CBN_SELCHANGE comes from the user's choice and not from CB_SETCURSEL, so ShowSelection does
    // not lead back here.
    if (code != CBN_SELCHANGE) return;
    const LRESULT index = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
    if (index < 0) return;
    // The model gets the chosen index and two callbacks. The first delivers Drive1_Change and
    // returns false if the handler failed; the second sets the combo box to the drive the model
    // holds as selected, which may differ from the one just clicked.
    model_.StepDrive(
        static_cast<std::size_t>(index),
        [this] { return events_.Deliver([](WindowEvents& events) { events.Drive1_Change(); }); },
        [this] { ShowSelection(); });
  }

 private:
  void ShowModel() override { ShowSelection(); }
  void ShowSelection() { SendMessageW(hwnd_, CB_SETCURSEL, model_.selected_drive(), 0); }

  BrowsingModel& model_;
};

// ---------------------------------------------------------------------------

class FolderListControl final : public Control, public FolderList, private KeyedListBox {
 public:
  FolderListControl(const ControlContext& context, const ControlSpec& layout)
      : Control(context.events, layout), model_(context.browsing) {
    // Owner drawing sends each row to OnDrawItem through the parent's WM_DRAWITEM.
    // LBS_NOINTEGRALHEIGHT keeps the layout's height instead of rounding it down to whole rows.
    hwnd_ = CreateChild(L"LISTBOX", u"",
                        WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                            LBS_NOINTEGRALHEIGHT,
                        WS_EX_CLIENTEDGE, layout, PixelsOf(layout.height), context);
    // Leaves room for the folder picture: a text height of 13 gives 15, which is raised to 16.
    SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, std::max(TextHeight(hwnd_, context.font) + 2, 16));
    Subclass(hwnd_);
    Show();
  }

  MadeControl Interface() override { return {layout_.name, static_cast<FolderList*>(this)}; }
  std::u16string Path() const override { return model_.folder(); }

  void SetPath(const std::u16string& path) override {
    // The model changes first, and if it throws, the list stays as it was. The rows are shown
    // before the event, so a Dir1_Change handler finds the list up to date; setting the same
    // folder refills the list without an event.
    const bool changed = model_.SetFolder(path);
    Show();
    if (changed) events_.Raise([](WindowEvents& events) { events.Dir1_Change(); });
  }

  // Reads the folder again without raising Dir1_Change.
  void Refresh() override {
    model_.RefreshFolder();
    Show();
  }

  void OnCommand(WORD code) override {
    if (code == LBN_DBLCLK) OpenSelected();
  }

  bool OnDrawItem(const DRAWITEMSTRUCT& item) override {
    // An empty list asks for row -1 to be drawn. Returning false leaves such a request to the
    // default handling.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= rows_.size()) return false;
    const FolderRow& row = rows_[item.itemID];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The indent is 8 pixels a level. At level 2 in a row starting at 0, the picture begins at 18
    // and is 13 wide, and the text begins at 34.
    const int left = item.rcItem.left + 2 + row.level * 8;
    const int middle = (item.rcItem.top + item.rcItem.bottom) / 2;
    // A small folder: a tab on top of a body, drawn open for the folders on
    // the way to the current one.
    {
      // The order of these four matters: they end in reverse, so the old brush and pen are
      // selected back before the new ones are deleted. GDI does not delete an object that is still
      // selected.
      const OwnedBrush body(CreateSolidBrush(row.open ? RGB(255, 224, 128) : RGB(240, 200, 96)));
      const OwnedPen edge(CreatePen(PS_SOLID, 1, RGB(128, 96, 0)));
      const Selection brush(dc, body.get());
      const Selection pen(dc, edge.get());
      Rectangle(dc, left, middle - 5, left + 5, middle - 2);
      Rectangle(dc, left, middle - 3, left + 13, middle + 5);
    }
    RECT text = item.rcItem;
    text.left = left + 16;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX shows an '&' in a folder's name as it is instead of underlining the next letter.
    DrawTextW(dc, Wide(row.text), static_cast<int>(row.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
    return true;
  }

 private:
  void Show() {
    const FolderRows rows = model_.Rows();
    // Stored before the list box is filled, because drawing a row looks it up here by its index.
    rows_ = rows.rows;
    std::vector<std::u16string> texts;
    for (const FolderRow& row : rows_) texts.push_back(row.text);
    FillListBox(hwnd_, texts);
    // An index past the end means there is no current row, and nothing is selected.
    if (rows.current < rows_.size()) SendMessageW(hwnd_, LB_SETCURSEL, rows.current, 0);
  }

  void OpenSelected() {
    const LRESULT index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return;
    // A copy, not a reference: SetPath calls Show, which replaces rows_ while the path is still in
    // use.
    const std::u16string target = rows_[static_cast<std::size_t>(index)].path;
    // SetPath lets failures through, including those of a Dir1_Change handler. Deliver ends them
    // here and shows them with the text about this folder.
    events_.Deliver(FolderOpenFailedText(target), [this, &target](WindowEvents&) { SetPath(target); });
  }

  bool OnKey(WORD key, bool /*system*/) override {
    // Enter opens the folder, as a double click does, and is swallowed; other keys keep their list
    // box meaning.
    if (key != VK_RETURN) return true;
    OpenSelected();
    return false;
  }

  BrowsingModel& model_;
  std::vector<FolderRow> rows_;
};

// ---------------------------------------------------------------------------

class FileListControl final : public Control, public FileList, private KeyedListBox {
 public:
  FileListControl(const ControlContext& context, const ControlSpec& layout)
      : Control(context.events, layout), model_(context.browsing) {
    hwnd_ = CreateChild(L"LISTBOX", u"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                        WS_EX_CLIENTEDGE, layout, PixelsOf(layout.height), context);
    Subclass(hwnd_);
    // Set before the first filling, so the list starts out with the layout's pattern applied.
    model_.SetFilePattern(std::u16string(layout.pattern));
    FillListBox(hwnd_, model_.files());
  }

  MadeControl Interface() override { return {layout_.name, static_cast<FileList*>(this)}; }
  std::u16string Path() const override { return model_.file_folder(); }

  // Refills the list without an event. The selection is gone afterwards, so ListIndex gives -1
  // until a file is selected again.
  void SetPath(const std::u16string& path) override {
    model_.SetFileFolder(path);
    FillListBox(hwnd_, model_.files());
  }

  std::u16string Pattern() const override { return model_.pattern(); }

  std::int16_t ListIndex() const override {
    const LRESULT index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    // LB_ERR is negative when nothing is selected. The upper check covers a model whose files have
    // changed since the list box was filled.
    if (index < 0 || static_cast<std::size_t>(index) >= model_.files().size()) return -1;
    // Held to what 16 bits can carry: row 40000 is reported as 32767. FileName asks the list box
    // itself and so still finds the right name there.
    return static_cast<std::int16_t>(std::min<LRESULT>(index, 32767));
  }

  std::u16string FileName() const override {
    const LRESULT index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= model_.files().size()) return {};
    return model_.files()[static_cast<std::size_t>(index)];
  }

  bool SelectFile(const std::u16string& name) override {
    const std::size_t index = model_.FindFile(name);
    // FindFile reports an unknown name as an index past the end; the selection then stays as it
    // was.
    if (index >= model_.files().size()) return false;
    SendMessageW(hwnd_, LB_SETCURSEL, index, 0);
    return true;
  }

  void OnCommand(WORD code) override {
    if (code == LBN_DBLCLK) events_.Deliver([](WindowEvents& events) { events.File1_DblClick(); });
  }

 private:
  // The KeyDown event comes first; a handler that sets the key code to 0
  // keeps the key from the list.
  bool OnKey(WORD key, bool /*system*/) override {
    // The handler gets the code by reference. If it sets 0, OnKey returns false and the key is
    // swallowed; a change to another value has no effect on the list box, which still receives the
    // original key.
    auto code = static_cast<std::int16_t>(key);
    const std::int16_t shift = ShiftState();
    events_.Deliver([&code, shift](WindowEvents& events) { events.File1_KeyDown(code, shift); });
    return code != 0;
  }

  BrowsingModel& model_;
};

}  // namespace

// The control classes are local to this source, so they are made through these factories and
// handled as plain Controls.
std::unique_ptr<Control> CreateDriveList(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<DriveListControl>(context, layout);
}
std::unique_ptr<Control> CreateFolderList(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<FolderListControl>(context, layout);
}
std::unique_ptr<Control> CreateFileList(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<FileListControl>(context, layout);
}

}  // namespace nemivar::win32
