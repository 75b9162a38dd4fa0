// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// platform/: what the layers above need of a platform, and what every
// toolkit shares, on the standard library alone: this header, the Windows
// calls (windows_calls.h), the browsing model with the drive step and the
// folder list's rows (browsing.h), the binding of the layout's controls
// (control_binding.h), the failure policy (failure_policy.h), the window's
// start (window_start.h), opening a path directly (open_path.h), the
// save-folder rule (save_folder.h) and text.
//
// What the window `main` and the icon file writer need of the window toolkit
// and its services. Everything runs on the one user-interface thread; every
// event handler runs to its end before the next event is delivered.
//
// Operations that can fail throw nemivar::Failure (platform/failure.h); how a
// failure inside an event is shown is platform/failure_policy.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_calls.h"

namespace nemivar {

class WindowEvents;

// ---------------------------------------------------------------------------
// Stored layout (the data is in window/layout.cpp). Positions and sizes are in
// twips, 15 to a pixel, relative to the client area.

inline constexpr int kTwipsPerPixel = 15;

enum class ControlKind { DriveList, FolderList, FileList, Button, PictureButton, ScrollBar, PictureBox, Label };
enum class FontUse { None, Window, Own };
enum class ScaleMode { Twip, Pixel };
enum class Alignment { Left, Centre };

struct FontSpec {
  std::u16string_view face;
  double points = 0;
  int weight = 400;
  int charset = 128;  // Shift-JIS
};

struct ControlSpec {
  ControlKind kind;
  std::u16string_view name;
  int tab_index;
  int left, top, width, height;  // twips
  std::u16string_view caption{};
  FontUse font_use = FontUse::None;
  FontSpec font{};  // when font_use is Own
  bool enabled = true;
  bool visible = true;
  // Scroll bar.
  std::int16_t minimum = 0, maximum = 0, value = 0, large_change = 0, small_change = 0;
  // File list.
  std::u16string_view pattern{};
  // Picture box.
  bool persistent_drawing = false;
  ScaleMode scale_mode = ScaleMode::Twip;
  int border_pixels = 0;  // sunken border on each side
  // Label.
  Alignment alignment = Alignment::Left;
  // Button: its click handler in the window's event table.
  void (WindowEvents::*click)() = nullptr;
};

struct WindowSpec {
  std::u16string_view name;
  std::u16string_view caption{};
  int client_width, client_height;  // twips
  int left, top;                    // twips, client area's corner on the screen
  FontSpec font;
  bool persistent_drawing;
  ScaleMode scale_mode;
  std::span<const ControlSpec> controls;  // in tab order
};

// ---------------------------------------------------------------------------
// Pictures: an image held by the toolkit (a picture box's persistent image or
// a picture loaded from an icon file). Opaque to the core.
class Picture {
 public:
  virtual ~Picture() = default;
};
using PictureRef = std::shared_ptr<const Picture>;

// ---------------------------------------------------------------------------
// Controls.

class DriveList {
 public:
  virtual ~DriveList() = default;
  virtual std::u16string Drive() const = 0;  // the selected drive, as its text
};

class FolderList {
 public:
  virtual ~FolderList() = default;
  virtual std::u16string Path() const = 0;
  // A drive as path gives that drive's current folder. Raises the change event
  // when the path changed. A folder that cannot be listed throws Failure and
  // leaves the list as it was.
  virtual void SetPath(const std::u16string& path) = 0;
  virtual void Refresh() = 0;  // read and draw the listing again
};

class FileList {
 public:
  virtual ~FileList() = default;
  virtual std::u16string Path() const = 0;  // may lack a final separator
  // Lists the files of the folder that match the pattern; throws Failure when
  // the folder cannot be listed (the list then keeps its old path and entries).
  virtual void SetPath(const std::u16string& path) = 0;
  virtual std::u16string Pattern() const = 0;
  virtual std::int16_t ListIndex() const = 0;   // -1 when none is selected
  virtual std::u16string FileName() const = 0;  // the selected name, without folder
  // Selects the entry of that name as a click does; false, and the selection
  // stays, when the list offers no such entry.
  virtual bool SelectFile(const std::u16string& name) = 0;
};

class Button {
 public:
  virtual ~Button() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // Value := true: runs the click handler, which has ended when this returns.
  virtual void Press() = 0;
  virtual void SetPicture(PictureRef picture) = 0;
};

class ScrollBar {
 public:
  virtual ~ScrollBar() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual std::int16_t Max() const = 0;
  // A value above the new maximum is pulled down to it, raising the change event.
  virtual void SetMax(std::int16_t maximum) = 0;
  virtual std::int16_t Value() const = 0;
  // Raises the change event (synchronously) when the value changed.
  virtual void SetValue(std::int16_t value) = 0;
};

class PictureBox {
 public:
  virtual ~PictureBox() = default;
  virtual void Clear() = 0;                 // erase the persistent image to the background
  virtual Handle DeviceContext() = 0;       // drawing through it goes to the persistent image
  virtual void Refresh() = 0;               // show the persistent image
  virtual PictureRef Image() const = 0;     // a copy of the persistent image
};

class Label {
 public:
  virtual ~Label() = default;
  virtual std::u16string Caption() const = 0;
  virtual void SetCaption(const std::u16string& caption) = 0;
};

class Form {
 public:
  virtual ~Form() = default;
  virtual Handle DeviceContext() = 0;
  virtual void SetIcon(PictureRef picture) = 0;
};

// The controls of the window `main`, by name.
struct Controls {
  Form& Window;
  DriveList& Drive1;
  FolderList& Dir1;
  FileList& File1;
  Button& Command1;
  ScrollBar& HScroll1;
  PictureBox& Picture1;
  Label& Label1;
  Label& Label2;
  Button& Command2;
  Button& Command3;
  Button& Command4;
  Button& Command5;
  PictureBox& Picture2;
};

// One entry of a control's context menu, as the window gives it when the
// menu is asked for: its text ("&" before the access key, a tab before the
// shortcut shown at the right), whether it can be chosen, and its handler in
// the window's event table.
struct MenuEntry {
  std::u16string caption;
  bool enabled = true;
  void (WindowEvents::*click)() = nullptr;
  bool operator==(const MenuEntry&) const = default;
};

// The event table of the window: the toolkit calls these.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void Form_Load() = 0;
  virtual void Drive1_Change() = 0;
  virtual void Dir1_Change() = 0;
  virtual void File1_DblClick() = 0;
  virtual void File1_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) = 0;
  virtual void Command1_Click() = 0;
  virtual void Command2_Click() = 0;
  virtual void HScroll1_Change() = 0;
  virtual void HScroll1_Scroll() = 0;
  virtual void Command3_Click() = 0;
  virtual void Command4_Click() = 0;
  virtual void Command5_Click() = 0;

  // The context menu of the control of that layout name, asked for by a
  // right click, the menu key or Shift+F10 on it, with its entries as they
  // stand now; none (empty) for a control without one. The toolkit shows
  // the entries and runs the handler of the one chosen.
  virtual std::vector<MenuEntry> ContextMenu(std::u16string_view /*control*/) { return {}; }
  // A key pressed with Ctrl or Alt while the window has the focus, before
  // the control with the focus sees it (virtual-key code; Shift 1, Ctrl 2,
  // Alt 4). True: it was a shortcut of the window, and the control does not
  // see the key.
  virtual bool Form_Shortcut(std::int16_t /*KeyCode*/, std::int16_t /*Shift*/) { return false; }

  // A file handed to the program (its argument, a drop) that the file list
  // does not offer, or that has a .mun file (platform/mun_file.h; else
  // empty): extracted all the same, from `folder`, whatever the list's
  // pattern; a file without icons gives those of its .mun file. A file of
  // which nothing can be shown throws Failure, saying why.
  virtual void OpenGivenFile(const std::u16string& /*folder*/, const std::u16string& /*name*/,
                             const std::u16string& /*mun_file*/) {}

  // The entries of the icon's context menu.
  virtual void mnuSaveGroup_Click() {}
  virtual void mnuSavePng_Click() {}
  virtual void mnuCopy_Click() {}
};

// ---------------------------------------------------------------------------
// Services.

inline constexpr std::int32_t kStylePlain = 0;        // OK button, no icon
inline constexpr std::int32_t kStyleExclamation = 48; // OK button, exclamation-mark icon

// A file being written. Nothing at the target path changes until Commit(),
// which replaces the target in one step; an output destroyed without a
// successful Commit() leaves no trace.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(std::span<const std::byte> bytes) = 0;  // at the current position
  // The same for bytes that stay as they are, where they are, until Commit
  // returns or the output is destroyed: they may be written from there
  // instead of from a copy.
  virtual void WriteHeld(std::span<const std::byte> bytes) { Write(bytes); }
  virtual void Commit() = 0;
};

// An image for the clipboard: the same image twice, as PNG file bytes and as
// pixels (top row first; red, green, blue, alpha; not premultiplied).
struct ClipboardImage {
  std::span<const std::byte> png;
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

class Services {
 public:
  virtual ~Services() = default;
  // Modal; CR LF breaks a line; an empty title shows the application title.
  virtual void ShowMessage(const std::u16string& text, std::int32_t style,
                           const std::u16string& title) = 0;
  virtual Handle MainWindowDeviceContext() = 0;  // 0 where there is no window
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) = 0;
  // The name (without folder) of the normal file at the full path, or empty:
  // folders, hidden and system files do not match.
  virtual std::u16string FindNormalFile(const std::u16string& path) = 0;
  // Whether anything at all is at the full path: a file of any kind (hidden,
  // system and read-only ones too), a folder, a link (also one to nothing).
  // True also where the platform cannot tell, for want of a right to look.
  virtual bool EntryExists(const std::u16string& path) = 0;
  virtual void RemoveFile(const std::u16string& path) = 0;
  virtual void SetCurrentFolder(const std::u16string& path) = 0;  // not the current drive
  // The program's folder; it ends in a separator only at a root.
  virtual std::u16string ProgramFolder() = 0;
  // Where the save and window-icon commands write: the program folder, as
  // the tool was made to do, whenever a file can be made there. Only where
  // the program folder exists and takes no new file (an installed program)
  // is it the user's own pictures folder + "Nemivar" instead, made when
  // first asked for. Throws Failure, naming the folder, when that cannot be
  // made. The rule is platform/save_folder.h.
  virtual std::u16string SaveFolder() = 0;
  virtual Handle ProgramInstance() = 0;
  virtual char16_t PathSeparator() const = 0;
  virtual PictureRef LoadPicture(const std::u16string& path) = 0;  // from an icon file
  // Puts the image on the clipboard in place of what it held, in every form
  // the platform's programs read with alpha (an image and "image/png"; a
  // DIB with alpha and "PNG"). A platform without a clipboard throws
  // Failure (DeviceUnavailable).
  virtual void CopyImageToClipboard(const ClipboardImage& image);
};

// A window toolkit: creates the window from its stored layout and runs it.
class WindowToolkit {
 public:
  virtual ~WindowToolkit() = default;
  virtual Controls CreateMainWindow(const WindowSpec& layout) = 0;
  virtual Services& services() = 0;
  // Raises the load event, shows the window, and delivers events until closed.
  virtual int Run(WindowEvents& events) = 0;
};

}  // namespace nemivar
