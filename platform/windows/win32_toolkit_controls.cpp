/*
 * Builds the child windows of the main window from their layout entries and turns the system's
 * notifications into calls on the window's event table. CreateControl picks a class by the
 * layout's kind, and each class makes its window through CreateChild. The lists and the scroll bar
 * keep their own copy of what is shown, which must stay in step with the window. User actions
 * arrive through OnCommand, OnScroll or OnKey and go out through Deliver; changes made through the
 * setters use Raise, so that failures reach the caller. Surface supplies the bitmap from which
 * picture boxes repaint.
 */
#include "platform/windows/win32_toolkit_controls.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/failure.h"

namespace nemivar::win32 {

namespace {

// The division drops any part of a pixel. Position and size are converted separately, so a right
// edge can lie one pixel short of the converted sum of the two.
constexpr int kPixelsOf(int twips) { return twips / kTwipsPerPixel; }

using Handler = void (WindowEvents::*)();


// Makes one child window at its place in the layout. The height is passed in pixels and apart from
// the layout, because a combo box needs more than its visible height. A window that cannot be made
// throws, so the constructors use the result without a test.
HWND CreateChild(const wchar_t* window_class, const std::u16string& text, DWORD style,
                 DWORD ex_style, const ControlSpec& layout, int height, HWND parent, int id,
                 HFONT font) {
  if (layout.visible) style |= WS_VISIBLE;
  if (!layout.enabled) style |= WS_DISABLED;
  // For a child window the menu parameter carries the control's id, which its notifications bring
  // back.
  HWND hwnd = CreateWindowExW(ex_style, window_class, Wide(text), WS_CHILD | style,
                              kPixelsOf(layout.left), kPixelsOf(layout.top), kPixelsOf(layout.width),
                              height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                              nullptr);
  if (hwnd == nullptr) throw Failure(FailureKind::DeviceUnavailable, u"CreateWindowExW");
  // Without a font the control draws with the system font, the one TextHeight measures in that
  // case.
  if (font != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return hwnd;
}

int TextHeight(HWND hwnd, HFONT font) {
  HDC dc = GetDC(hwnd);
  // The metrics are those of the font selected in the context, so it is selected for the
  // measurement and the former one put back before the context is released.
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return metrics.tmHeight;
}

// Compares code units without regard to case and independently of the user's language: "C:\Docs"
// equals "c:\docs". The spelling must otherwise agree, so "c:\docs" and "c:\docs\" count as
// different.
bool SamePath(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(Wide(a), static_cast<int>(a.size()), Wide(b),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Compares by the user's language rules, which suits the order of a shown list. Whether two paths
// are the same is decided by SamePath instead.
bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(Wide(a), Wide(b)) < 0;
}

// The failure for a folder whose entries cannot be read.
Failure ListingFailure(DWORD error, const std::u16string& folder) {
  // The system's many error codes are reduced to three kinds of failure. Whatever is not listed,
  // such as a drive without a medium, counts as an unavailable device.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return Failure(FailureKind::PathNotFound, folder);
    case ERROR_ACCESS_DENIED:
      return Failure(FailureKind::PermissionDenied, folder);
    default:
      return Failure(FailureKind::DeviceUnavailable, folder);
  }
}

struct FolderEntry {
  std::u16string name;
  DWORD attributes;
};

// Every entry of the folder but "." and "..". An existing folder without
// entries (an empty drive root) gives an empty list; anything else that
// cannot be read is a failure.
std::vector<FolderEntry> ReadFolder(const std::u16string& folder) {
  const DWORD attributes = GetFileAttributesW(Wide(folder));
  // The folder itself is checked first. Only then can a search that finds nothing be taken for an
  // empty folder and not for a missing one.
  if (attributes == INVALID_FILE_ATTRIBUTES) throw ListingFailure(GetLastError(), folder);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw Failure(FailureKind::PathNotFound, folder);
  std::u16string query = folder;
  // The separator is added only where it is missing: "c:\" becomes "c:\*" and "c:\docs" becomes
  // "c:\docs\*".
  if (query.empty() || query.back() != u'\\') query += u'\\';
  query += u'*';
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileExW(Wide(query), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
  std::vector<FolderEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return entries;
    throw ListingFailure(error, folder);
  }
  do {
    std::u16string name = FromWide(data.cFileName);
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
    if (name == u"." || name == u"..") continue;
    entries.push_back({std::move(name), data.dwFileAttributes});
  } while (FindNextFileW(search, &data));
  // The error is read before FindClose, which could overwrite it. Running out of entries is the
  // normal end; after another error the partial list is dropped and the failure thrown.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) throw ListingFailure(error, folder);
  return entries;
}

void FillListBox(HWND list, const std::vector<std::u16string>& texts) {
  // Drawing is switched off while the list is refilled, so it is repainted once at the end and not
  // after each row.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // The rows keep the order of the texts, as the list boxes here are made without the sorting
  // style. The controls rely on this when they use a row's index to look into their own vectors.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::u16string& text : texts)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text)));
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
  // The pointer stored is that of the KeyedListBox part of the object, and Procedure casts it back
  // to just that type. The object must stay alive as long as its window can receive messages.
  void Subclass(HWND hwnd) { SetWindowSubclass(hwnd, &KeyedListBox::Procedure, 1, reinterpret_cast<DWORD_PTR>(this)); }
  virtual bool OnKey(WORD key, bool system) = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                    UINT_PTR id, DWORD_PTR data) {
    auto* self = reinterpret_cast<KeyedListBox*>(data);
    switch (message) {
      case WM_GETDLGCODE: {
        LRESULT code = DefSubclassProc(hwnd, message, wparam, lparam);
        // IsDialogMessage passes the key message it is asking about, while a general question
        // comes with null. Only Enter is claimed in addition, so Tab still moves between the
        // controls.
        const auto* msg = reinterpret_cast<const MSG*>(lparam);
        if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
            msg->wParam == VK_RETURN)
          code |= DLGC_WANTMESSAGE;
        return code;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Returning 0 here keeps the key from the list box's own procedure, so the selection does
        // not move.
        if (!self->OnKey(LOWORD(wparam), message == WM_SYSKEYDOWN)) return 0;
        break;
      case WM_NCDESTROY:
        // The window's last message: the subclass is removed before the window is gone, and the
        // message still goes on to the original procedure.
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
  DriveListControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout, int id, HFONT font)
      : Control(toolkit, layout) {
    // The height given to a combo box at creation includes its drop-down list, hence the 200
    // pixels added to the height of the closed field.
    const int height = kPixelsOf(layout.height);
    hwnd_ = CreateChild(L"COMBOBOX", u"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, layout,
                        height + 200, parent, id, font);
    // The closed list is as tall as the layout says: its field plus the
    // 3-pixel frame above and below.
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(height - 6, 1));
    // Item 0 stands for the rows of the open list, whereas -1 above means the field.
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, TextHeight(hwnd_, font) + 2);
    ReadDrives();
  }

  std::u16string Drive() const override { return current_; }

  void OnCommand(WORD code) override {
    if (code != CBN_SELCHANGE) return;
    const LRESULT index = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
    // The index is -1 when nothing is selected.
    if (index < 0 || static_cast<std::size_t>(index) >= drives_.size()) return;
    const std::u16string chosen = drives_[static_cast<std::size_t>(index)];
    // Choosing the drive already in use raises no event.
    if (SamePath(chosen, current_)) return;
    // The new drive is stored before the event, so that a handler calling Drive() already sees it.
    // The old one is kept for the case that the event fails.
    const std::u16string before = std::exchange(current_, chosen);
    if (!toolkit_.Deliver([](WindowEvents& events) { events.Drive1_Change(); })) {
      // The drive could not be taken: show the one that is still in use.
      current_ = before;
      Select(before);
    }
  }

 private:
  void ReadDrives() {
    // Room for 26 roots of four characters each, "c:\" with its terminating null, and the null
    // that closes the list.
    wchar_t buffer[4 * 26 + 2] = {};
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer) - 1), buffer);
    // A result above the size passed in is the size needed and not a length, and the buffer then
    // holds no list.
    if (length > std::size(buffer) - 1) return;
    // The roots lie one after the other, each closed by a null, and an empty one ends the list.
    // For "C:\" the step is 3 + 1 characters.
    for (const wchar_t* root = buffer; *root != L'\0'; root += lstrlenW(root) + 1) {
      wchar_t letter = root[0];
      if (letter >= L'A' && letter <= L'Z') letter = static_cast<wchar_t>(letter - L'A' + L'a');
      std::u16string drive{static_cast<char16_t>(letter), u':'};
      // The drive alone, without its volume label: asking for the label
      // makes a floppy or an empty optical drive wait for a medium.
      drives_.push_back(drive);
      SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(drive)));
    }
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD folder_length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
    std::u16string start = drives_.empty() ? u"" : drives_.front();
    // The start is the current directory's drive. A directory without a drive letter, such as a
    // network path, or one that does not fit the buffer leaves the first drive in the list.
    if (folder_length >= 2 && folder_length <= MAX_PATH && folder[1] == L':') {
      wchar_t letter = folder[0];
      if (letter >= L'A' && letter <= L'Z') letter = static_cast<wchar_t>(letter - L'A' + L'a');
      start = std::u16string{static_cast<char16_t>(letter), u':'};
    }
    current_ = start;
    Select(start);
  }

  // Setting the selection from code sends no CBN_SELCHANGE, so this does not lead back into
  // OnCommand. A drive that is not in the list leaves the selection as it is.
  void Select(const std::u16string& drive) {
    for (std::size_t i = 0; i < drives_.size(); ++i)
      if (SamePath(drives_[i], drive)) SendMessageW(hwnd_, CB_SETCURSEL, i, 0);
  }

  std::vector<std::u16string> drives_;  // "c:", in the order shown
  std::u16string current_;
};

// ---------------------------------------------------------------------------

class FolderListControl final : public Control, public FolderList, private KeyedListBox {
 public:
  FolderListControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout, int id, HFONT font)
      : Control(toolkit, layout) {
    // The rows are drawn by OnDrawItem, but the list box still stores their texts because of
    // LBS_HASSTRINGS, so its own search by typed letters works.
    hwnd_ = CreateChild(L"LISTBOX", u"",
                        WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                            LBS_NOINTEGRALHEIGHT,
                        WS_EX_CLIENTEDGE, layout, kPixelsOf(layout.height), parent, id, font);
    // At least 16 pixels, which leaves room for the folder picture even with a small font.
    SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, std::max(TextHeight(hwnd_, font) + 2, 16));
    Subclass(hwnd_);
    // The path is set before Show, which builds the rows from it. If the current folder cannot be
    // read, the window is still made and the list shows only the way down to that folder.
    path_ = FullFolderPath(u".");
    try {
      Show(ReadSubfolders(path_));
    } catch (const Failure&) {
      Show({});
    }
  }

  std::u16string Path() const override { return path_; }

  void SetPath(const std::u16string& path) override {
    const std::u16string full = FullFolderPath(path);
    // Read before anything is changed: if the folder cannot be read, the exception leaves the path
    // and the rows as they were.
    std::vector<std::u16string> subfolders = ReadSubfolders(full);
    const bool changed = !SamePath(full, path_);
    if (changed) path_ = full;
    // The rows are renewed even for the same path, which picks up new subfolders. The event
    // follows only on a real change, and after the list shows the new folder.
    Show(subfolders);
    if (changed) toolkit_.Raise([](WindowEvents& events) { events.Dir1_Change(); });
  }

  void Refresh() override { Show(ReadSubfolders(path_)); }

  void OnCommand(WORD code) override {
    if (code == LBN_DBLCLK) OpenSelected();
  }

  bool OnDrawItem(const DRAWITEMSTRUCT& item) override {
    // An item id of -1 asks for the focus mark of an empty list, which has no row to draw.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= entries_.size()) return false;
    const Entry& entry = entries_[item.itemID];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Each level moves the row 8 pixels to the right: level 2 starts 18 pixels from the row's left
    // edge.
    const int left = item.rcItem.left + 2 + entry.level * 8;
    const int middle = (item.rcItem.top + item.rcItem.bottom) / 2;
    // A small folder: a tab on top of a body, drawn open for the folders on
    // the way to the current one.
    HBRUSH body = CreateSolidBrush(entry.open ? RGB(255, 224, 128) : RGB(240, 200, 96));
    HPEN edge = CreatePen(PS_SOLID, 1, RGB(128, 96, 0));
    HGDIOBJ old_brush = SelectObject(dc, body);
    HGDIOBJ old_pen = SelectObject(dc, edge);
    Rectangle(dc, left, middle - 5, left + 5, middle - 2);
    Rectangle(dc, left, middle - 3, left + 13, middle + 5);
    // The former pen and brush go back first, because a selected object must not be deleted.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(edge);
    DeleteObject(body);
    RECT text = item.rcItem;
    text.left = left + 16;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(dc, Wide(entry.text), static_cast<int>(entry.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The focus rectangle is drawn by inverting pixels, so a second one at the same place would
    // remove the first. The background filled above gives it a fresh start each time.
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
    return true;
  }

 private:
  // One row of the list: the full path it opens, the text shown, its depth of indentation and
  // whether it lies on the way to the current folder.
  struct Entry {
    std::u16string path;
    std::u16string text;
    int level;
    bool open;
  };

  static std::vector<std::u16string> ReadSubfolders(const std::u16string& folder) {
    std::vector<std::u16string> names;
    for (const FolderEntry& entry : ReadFolder(folder))
      if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (entry.attributes & FILE_ATTRIBUTE_HIDDEN) == 0)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
  }

  // The folders from the root down to the path, indented one step each, then
  // the subfolders of the path one step further in; the path's own entry is
  // the selected one.
  void Show(const std::vector<std::u16string>& subfolders) {
    entries_.clear();
    // With a chain of three folders, these take levels 0 to 2, the subfolders take level 3, and
    // row 2, the current folder, is selected.
    const std::vector<std::u16string> chain = FolderChain(path_);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::u16string text = chain[i];
      if (i == 0) {
        // Only the shown text gets the small drive letter; the entry's path keeps its spelling.
        if (text.size() >= 2 && text[1] == u':' && text[0] >= u'A' && text[0] <= u'Z')
          text[0] = static_cast<char16_t>(text[0] - u'A' + u'a');
      } else {
        // Only the last part of the path is shown. Without a backslash the search gives npos, and
        // adding 1 makes that 0, so the whole text stays.
        text = text.substr(text.find_last_of(u'\\') + 1);
      }
      entries_.push_back({chain[i], text, static_cast<int>(i), true});
    }
    std::u16string prefix = path_;
    if (prefix.empty() || prefix.back() != u'\\') prefix += u'\\';
    for (const std::u16string& name : subfolders)
      entries_.push_back({prefix + name, name, static_cast<int>(chain.size()), false});
    std::vector<std::u16string> texts;
    for (const Entry& entry : entries_) texts.push_back(entry.text);
    FillListBox(hwnd_, texts);
    if (!chain.empty()) SendMessageW(hwnd_, LB_SETCURSEL, chain.size() - 1, 0);
  }

  void OpenSelected() {
    const LRESULT index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
    // A copy, because SetPath rebuilds entries_ and a reference into it would not survive that.
    const std::u16string target = entries_[static_cast<std::size_t>(index)].path;
    // Run through Deliver although no event is called here, so that a folder that cannot be read
    // does not throw into the window procedure.
    toolkit_.Deliver([this, &target](WindowEvents&) { SetPath(target); });
  }

  bool OnKey(WORD key, bool /*system*/) override {
    // Enter opens the selected folder and is then swallowed; other keys go on to the list box.
    if (key != VK_RETURN) return true;
    OpenSelected();
    return false;
  }

  std::u16string path_;
  std::vector<Entry> entries_;
};

// ---------------------------------------------------------------------------

class FileListControl final : public Control, public FileList, private KeyedListBox {
 public:
  FileListControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout, int id, HFONT font)
      : Control(toolkit, layout), pattern_(layout.pattern) {
    hwnd_ = CreateChild(L"LISTBOX", u"",
                        WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE,
                        layout, kPixelsOf(layout.height), parent, id, font);
    Subclass(hwnd_);
    // The pattern is already set by the initialiser above, as SetPath filters by it. If the folder
    // cannot be read, the path is still recorded and the list stays empty.
    try {
      SetPath(u".");
    } catch (const Failure&) {
      path_ = FullFolderPath(u".");
    }
  }

  std::u16string Path() const override { return path_; }

  void SetPath(const std::u16string& path) override {
    const std::u16string full = FullFolderPath(path);
    std::vector<std::u16string> names;
    constexpr DWORD kNotNormal =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // The names are gathered in a local list, and the members change only after the folder has
    // been read. A failure therefore leaves the path, the names and the rows in agreement.
    for (const FolderEntry& entry : ReadFolder(full))
      if ((entry.attributes & kNotNormal) == 0 && MatchesFilePattern(entry.name, pattern_))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    path_ = full;
    names_ = std::move(names);
    FillListBox(hwnd_, names_);
  }

  std::u16string Pattern() const override { return pattern_; }

  std::int16_t ListIndex() const override {
    const LRESULT index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return -1;
    // The result has 16 bits, so rows beyond 32767 all report 32767. FileName asks the list box
    // itself and gives the right name for those rows too.
    return static_cast<std::int16_t>(std::min<LRESULT>(index, 32767));
  }

  std::u16string FileName() const override {
    const LRESULT index = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return {};
    return names_[static_cast<std::size_t>(index)];
  }

  void OnCommand(WORD code) override {
    if (code == LBN_DBLCLK) toolkit_.Deliver([](WindowEvents& events) { events.File1_DblClick(); });
  }

 private:
  // The KeyDown event comes first; a handler that sets the key code to 0
  // keeps the key from the list.
  bool OnKey(WORD key, bool /*system*/) override {
    auto code = static_cast<std::int16_t>(key);
    const std::int16_t shift = ShiftState();
    // The list box has not yet handled the key, so during the event the selection is still the one
    // from before the key press.
    toolkit_.Deliver([&code, shift](WindowEvents& events) { events.File1_KeyDown(code, shift); });
    return code != 0;
  }

  std::u16string pattern_;
  std::u16string path_;
  std::vector<std::u16string> names_;
};

// ---------------------------------------------------------------------------

class ButtonControl final : public Control, public Button {
 public:
  ButtonControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout, int id, HFONT font)
      : Control(toolkit, layout), click_(layout.click) {
    DWORD style = WS_TABSTOP | BS_PUSHBUTTON;
    // With this style the button shows an image in place of its caption.
    if (layout.kind == ControlKind::PictureButton) style |= BS_BITMAP;
    hwnd_ = CreateChild(L"BUTTON", std::u16string(layout.caption), style, 0, layout,
                        kPixelsOf(layout.height), parent, id, font);
  }

  bool Enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }

  // A press from program code: it does not look at whether the button is enabled, and a failure of
  // the handler goes back to the caller. The user's clicks come through OnCommand.
  void Press() override {
    if (click_ == nullptr) return;
    toolkit_.Raise([this](WindowEvents& events) { (events.*click_)(); });
  }

  void SetPicture(PictureRef picture) override {
    // The button draws the bitmap or icon but does not own it: the picture
    // stays alive here for as long as the button shows it.
    const auto* bitmap = dynamic_cast<const Win32BitmapPicture*>(picture.get());
    const auto* icon = dynamic_cast<const Win32IconPicture*>(picture.get());
    // Both picture styles are removed first, so that exactly one of them is set below. A picture
    // that is not an icon takes the bitmap branch, and there a null picture clears the image.
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_BITMAP | BS_ICON);
    if (icon != nullptr) {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, style | BS_ICON);
      SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_ICON,
                   static_cast<LPARAM>(static_cast<std::uintptr_t>(icon->icon())));
    } else {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, style | BS_BITMAP);
      SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(bitmap != nullptr ? bitmap->bitmap() : nullptr));
    }
    // The former picture is let go only now, after the button has been given the new image, so the
    // button does not hold a handle that has just been freed.
    picture_ = std::move(picture);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  void OnCommand(WORD code) override {
    // A disabled button takes no clicks, whatever sent the notification.
    if (code != BN_CLICKED || click_ == nullptr || !IsWindowEnabled(hwnd_)) return;
    toolkit_.Deliver([this](WindowEvents& events) { (events.*click_)(); });
  }

 private:
  Handler click_;
  PictureRef picture_;
};

// ---------------------------------------------------------------------------

// Steps of the scroll bar: the arrows move by the small change, the trough by
// the large change. Dragging the thumb raises the scroll event at each new
// position and the change event once the thumb is let go at another value.
class ScrollBarControl final : public Control, public ScrollBar {
 public:
  ScrollBarControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout, int id)
      : Control(toolkit, layout),
        minimum_(layout.minimum),
        maximum_(layout.maximum),
        value_(layout.value),
        large_(layout.large_change),
        small_(layout.small_change) {
    hwnd_ = CreateChild(L"SCROLLBAR", u"", WS_TABSTOP | SBS_HORZ, 0, layout, kPixelsOf(layout.height),
                        parent, id, nullptr);
    Update();
  }

  bool Enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
  std::int16_t Max() const override { return maximum_; }

  void SetMax(std::int16_t maximum) override {
    // The range is changed first, then the value is brought into it. With a value of 50 and a new
    // maximum of 30 the value becomes 30 and the change event is raised; a value that still fits
    // raises none.
    maximum_ = maximum;
    Update();
    SetValue(value_);
  }

  std::int16_t Value() const override { return value_; }

  void SetValue(std::int16_t value) override {
    value = Clamp(value);
    // Setting the present value again raises no event, which also ends a cycle in which a handler
    // sets the value it was told about.
    if (value == value_) return;
    value_ = value;
    Update();
    toolkit_.Raise([](WindowEvents& events) { events.HScroll1_Change(); });
  }

  void OnScroll(WORD code, std::int16_t position) override {
    switch (code) {
      case SB_THUMBTRACK: {
        // The first message of a drag records the value from which it began, for the comparison
        // once the thumb is let go.
        if (!dragging_) {
          dragging_ = true;
          before_drag_ = value_;
        }
        const std::int16_t value = Clamp(position);
        // The system repeats the message while the thumb rests, and only a new position counts.
        if (value == value_) return;
        value_ = value;
        Update();
        toolkit_.Deliver([](WindowEvents& events) { events.HScroll1_Scroll(); });
        return;
      }
      case SB_THUMBPOSITION: {
        // Tracking has already moved value_ along with the thumb, so the comparison needs the
        // value from before the drag: from 10 to 25, value_ is 25 here and start is 10.
        const std::int16_t start = dragging_ ? before_drag_ : value_;
        // Cleared before the event, so that the SB_ENDSCROLL that follows does not raise the
        // change a second time.
        dragging_ = false;
        value_ = Clamp(position);
        Update();
        if (value_ != start) RaiseChange();
        return;
      }
      case SB_ENDSCROLL:
        // The thumb let go without a final position: the drag ends where it is.
        if (dragging_) {
          dragging_ = false;
          if (value_ != before_drag_) RaiseChange();
        }
        return;
      case SB_LINELEFT: return Step(-small_);
      case SB_LINERIGHT: return Step(small_);
      case SB_PAGELEFT: return Step(-large_);
      case SB_PAGERIGHT: return Step(large_);
      case SB_LEFT: return MoveTo(minimum_);
      case SB_RIGHT: return MoveTo(maximum_);
      default: return;
    }
  }

 private:
  // The layout may give the two ends in either order, but std::clamp and the system's range need
  // the lower one first.
  std::int16_t Lowest() const { return std::min(minimum_, maximum_); }
  std::int16_t Highest() const { return std::max(minimum_, maximum_); }
  // Takes an int so that a sum beyond 16 bits is still whole when it is limited: 32000 + 1000
  // gives 33000, which is cut to the highest value and does not wrap round.
  std::int16_t Clamp(int value) const {
    return static_cast<std::int16_t>(std::clamp<int>(value, Lowest(), Highest()));
  }

  void Update() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // Range and position are set in one call, so the position is judged against the new range and
    // not the former one.
    info.fMask = SIF_RANGE | SIF_POS;
    info.nMin = Lowest();
    info.nMax = Highest();
    info.nPos = value_;
    SetScrollInfo(hwnd_, SB_CTL, &info, TRUE);
  }

  void Step(int delta) { MoveTo(value_ + (maximum_ >= minimum_ ? delta : -delta)); }

  void MoveTo(int target) {
    // At the end of the range the limited value equals the present one, so pressing an arrow there
    // raises nothing.
    const std::int16_t value = Clamp(target);
    if (value == value_) return;
    value_ = value;
    // The value and the bar are both up to date before the handler runs.
    Update();
    RaiseChange();
  }

  void RaiseChange() {
    toolkit_.Deliver([](WindowEvents& events) { events.HScroll1_Change(); });
  }

  std::int16_t minimum_;
  std::int16_t maximum_;
  std::int16_t value_;
  std::int16_t large_;
  std::int16_t small_;
  bool dragging_ = false;
  std::int16_t before_drag_ = 0;
};

// ---------------------------------------------------------------------------

constexpr wchar_t kPictureBoxClass[] = L"NemivarPictureBox";

class PictureBoxControl final : public Control, public PictureBox {
 public:
  PictureBoxControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout, int id)
      : Control(toolkit, layout) {
    // The class must be registered before the first window of it can be made.
    RegisterClass(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)));
    hwnd_ = CreateChild(kPictureBoxClass, u"", 0, layout.border_pixels > 0 ? WS_EX_CLIENTEDGE : 0,
                        layout, kPixelsOf(layout.height), parent, id, nullptr);
    // The surface takes the size inside the border. Each side is at least 1, so that a box without
    // an inner area still gets a bitmap.
    RECT client{};
    GetClientRect(hwnd_, &client);
    surface_ = std::make_unique<Surface>(std::max<LONG>(client.right, 1),
                                         std::max<LONG>(client.bottom, 1),
                                         GetSysColor(COLOR_BTNFACE));
    // Set last: until then Procedure finds null and leaves messages to the system, so it never
    // paints from a surface that is not there yet.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  void Clear() override {
    surface_->Clear();
    // Erasing is not asked for, as painting covers the whole inner area with the surface.
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  // Drawing through this context changes only the surface. It reaches the screen with the next
  // repaint, which Refresh brings about at once.
  Handle DeviceContext() override { return HandleOf(surface_->dc()); }
  void Refresh() override {
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
  }
  PictureRef Image() const override {
    // The picture gets its own copy of the bitmap, so later drawing in the box does not change it.
    return std::make_shared<Win32BitmapPicture>(surface_->CopyBitmap());
  }

 private:
  static void RegisterClass(HINSTANCE instance) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    // A class can be registered only once, so the second and later picture boxes find it here.
    if (GetClassInfoExW(instance, kPictureBoxClass, &info)) return;
    info = WNDCLASSEXW{};
    info.cbSize = sizeof info;
    info.lpfnWndProc = &PictureBoxControl::Procedure;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.lpszClassName = kPictureBoxClass;
    RegisterClassExW(&info);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<PictureBoxControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
      case WM_ERASEBKGND:
        // Reports the background as erased without doing so; filling it before each copy would
        // make the box flicker.
        if (self != nullptr) return 1;
        break;
      case WM_PAINT:
        if (self != nullptr) {
          PAINTSTRUCT paint{};
          // BeginPaint also marks the area as painted. Without it the system would keep sending
          // WM_PAINT.
          HDC dc = BeginPaint(hwnd, &paint);
          self->surface_->PaintTo(dc);
          EndPaint(hwnd, &paint);
          return 0;
        }
        break;
      case WM_NCDESTROY:
        // Messages after this one find no object and go to the system's default procedure.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  std::unique_ptr<Surface> surface_;
};

// ---------------------------------------------------------------------------

class LabelControl final : public Control, public Label {
 public:
  LabelControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout, int id, HFONT font)
      : Control(toolkit, layout) {
    // No '&' prefixes: a label shows file names, which may hold one.
    const DWORD align = layout.alignment == Alignment::Centre ? SS_CENTER : SS_LEFT;
    hwnd_ = CreateChild(L"STATIC", std::u16string(layout.caption), align | SS_NOPREFIX, 0, layout,
                        kPixelsOf(layout.height), parent, id, font);
  }

  std::u16string Caption() const override { return WindowText(hwnd_); }
  void SetCaption(const std::u16string& caption) override {
    SetWindowTextW(hwnd_, Wide(caption));
    // Painted at once, so that a new text appears even while a long handler keeps the event loop
    // from running.
    UpdateWindow(hwnd_);
  }
};

}  // namespace

// ---------------------------------------------------------------------------

Surface::Surface(int width, int height, COLORREF background)
    : width_(width), height_(height), background_(background) {
  // The bitmap is made from the screen's context, since one made from the new memory context would
  // be monochrome.
  HDC screen = GetDC(nullptr);
  dc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  // No destructor runs after a throw from the constructor, so the object that was made is released
  // here.
  if (dc_ == nullptr || bitmap_ == nullptr) {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
    throw Failure(FailureKind::Bounds, u"persistent image");
  }
  old_bitmap_ = SelectObject(dc_, bitmap_);
  Clear();
}

Surface::~Surface() {
  // The bitmap must leave the context before it can be deleted.
  SelectObject(dc_, old_bitmap_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void Surface::Clear() {
  RECT all{0, 0, width_, height_};
  HBRUSH brush = CreateSolidBrush(background_);
  FillRect(dc_, &all, brush);
  DeleteObject(brush);
}

void Surface::PaintTo(HDC target) const {
  BitBlt(target, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
}

HBITMAP Surface::CopyBitmap() const {
  HDC screen = GetDC(nullptr);
  HBITMAP copy = CreateCompatibleBitmap(screen, width_, height_);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, copy);
  BitBlt(dc, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
  // The copy is taken out of the temporary context, so the caller receives a bitmap it can select
  // elsewhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  return copy;
}

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // One place more than the length, for the terminating null that GetWindowTextW writes. The text
  // is then cut to the count really copied, since the length asked for beforehand can be larger;
  // no text gives an empty string.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int copied =
      GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

std::int16_t ShiftState() {
  std::int16_t shift = 0;
  // A negative state means that the key is down. GetKeyState tells how the keys stood at the
  // message now being handled, not at this instant. Ctrl and Shift together give 3.
  if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
  if (GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

std::unique_ptr<Control> CreateControl(Win32Toolkit& toolkit, HWND parent, const ControlSpec& layout,
                                       int id, HFONT font) {
  // Scroll bars and picture boxes show no text of their own and are made without the font.
  switch (layout.kind) {
    case ControlKind::DriveList: return std::make_unique<DriveListControl>(toolkit, parent, layout, id, font);
    case ControlKind::FolderList: return std::make_unique<FolderListControl>(toolkit, parent, layout, id, font);
    case ControlKind::FileList: return std::make_unique<FileListControl>(toolkit, parent, layout, id, font);
    case ControlKind::Button:
    case ControlKind::PictureButton: return std::make_unique<ButtonControl>(toolkit, parent, layout, id, font);
    case ControlKind::ScrollBar: return std::make_unique<ScrollBarControl>(toolkit, parent, layout, id);
    case ControlKind::PictureBox: return std::make_unique<PictureBoxControl>(toolkit, parent, layout, id);
    case ControlKind::Label: return std::make_unique<LabelControl>(toolkit, parent, layout, id, font);
  }
  // Reached only by a kind that none of the cases above names.
  return nullptr;
}

}  // namespace nemivar::win32
