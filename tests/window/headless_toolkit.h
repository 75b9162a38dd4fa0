// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A window toolkit without a screen: every control keeps its state in memory
// and raises the events of the window's event table the way a real toolkit
// does, on the caller's thread and before the call that caused them returns.
// The toolkit makes the controls by the kinds the stored layout gives them
// and wires each button to the click handler the layout names, as the real
// toolkits do. The lists are views of the browsing model over real folders
// and files (names sorted with their digits by value, as the Qt lists sort
// them); the picture boxes draw through real memory device contexts of our
// own Windows calls, so DrawIcon lands in pixels the tests can read: each box
// is a memory device context holding a 32 bpp surface, which draws as a
// window does (with alpha blending).
//
// The start is the one of every toolkit (platform/window_start.h), without
// an event loop: Run raises the load event and returns, and the tests then
// deliver the events. Failures reach the caller; the headless toolkit traps
// none.
//
// Tests act as the user through the methods marked "user:".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/browsing.h"
#include "platform/portable/portable_calls.h"
#include "platform/posix/posix_file_system.h"
#include "platform/toolkit.h"
#include "platform/window_start.h"

namespace nemivar::headless {

class HeadlessToolkit;

// A drive of the drive list: its name as the list shows it and the folder
// it is rooted at. A root that does not exist is a drive without a medium.
struct DriveSpec {
  std::u16string name;
  std::filesystem::path root;
};

class HeadlessDriveList final : public DriveList {
 public:
  HeadlessDriveList(HeadlessToolkit& toolkit, BrowsingModel& model) : toolkit_(toolkit), model_(model) {}
  std::u16string Drive() const override { return model_.DriveText(); }
  // user: picks a drive by its text; the change event comes only when it is
  // another one. A failure of its handler puts the drive in use back and
  // passes on.
  void Select(const std::u16string& drive);

 private:
  HeadlessToolkit& toolkit_;
  BrowsingModel& model_;
};

class HeadlessFolderList final : public FolderList {
 public:
  HeadlessFolderList(HeadlessToolkit& toolkit, BrowsingModel& model) : toolkit_(toolkit), model_(model) {}
  std::u16string Path() const override { return model_.folder(); }
  void SetPath(const std::u16string& path) override;
  void Refresh() override;
  // The subfolders of the path, sorted, as last read.
  const std::vector<std::u16string>& Subfolders() const { return model_.subfolders(); }
  int refresh_count() const { return refresh_count_; }

 private:
  HeadlessToolkit& toolkit_;
  BrowsingModel& model_;
  int refresh_count_ = 0;
};

class HeadlessFileList final : public FileList {
 public:
  HeadlessFileList(HeadlessToolkit& toolkit, BrowsingModel& model, std::u16string pattern);
  std::u16string Path() const override { return model_.file_folder(); }
  void SetPath(const std::u16string& path) override;
  std::u16string Pattern() const override { return model_.pattern(); }
  std::int16_t ListIndex() const override { return selected_; }
  std::u16string FileName() const override;
  bool SelectFile(const std::u16string& name) override;

  const std::vector<std::u16string>& Entries() const { return model_.files(); }
  // user: clicks an entry (or -1: none), by index or by name; selects only.
  void Select(std::int16_t index);
  void Select(const std::u16string& name);
  // user: double-clicks an entry, which selects it, then raises the event.
  void DoubleClick(const std::u16string& name);
  // user: presses a key in the list. The window's handler comes first; the
  // list's own handling then moves the selection for the arrow keys.
  void KeyDown(std::int16_t key_code, std::int16_t shift);

  static constexpr std::int16_t kKeyUp = 38;
  static constexpr std::int16_t kKeyDown = 40;

 private:
  HeadlessToolkit& toolkit_;
  BrowsingModel& model_;
  std::int16_t selected_ = -1;
};

class HeadlessButton final : public Button {
 public:
  using Handler = void (WindowEvents::*)();
  HeadlessButton(HeadlessToolkit& toolkit, Handler click, bool enabled);
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void Press() override;
  void SetPicture(PictureRef picture) override { picture_ = std::move(picture); }

  const PictureRef& picture() const { return picture_; }
  // user: clicks the button; a disabled button takes no click (false).
  bool Click();

 private:
  HeadlessToolkit& toolkit_;
  Handler click_;
  bool enabled_;
  PictureRef picture_;
};

class HeadlessScrollBar final : public ScrollBar {
 public:
  HeadlessScrollBar(HeadlessToolkit& toolkit, const ControlSpec& layout);
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  std::int16_t Max() const override { return maximum_; }
  void SetMax(std::int16_t maximum) override;
  std::int16_t Value() const override { return value_; }
  // A value outside minimum..maximum is refused with a Bounds failure.
  void SetValue(std::int16_t value) override;

  std::int16_t Min() const { return minimum_; }
  int change_count() const { return change_count_; }
  // user: clicks an arrow or the track: the value settles at once.
  bool Step(std::int16_t value);
  // user: drags the thumb to a value (scroll event only), then lets it go
  // (change event, when the value differs from the one before the drag).
  bool Drag(std::int16_t value);
  void Release();

 private:
  void RaiseChange();

  HeadlessToolkit& toolkit_;
  bool enabled_;
  std::int16_t minimum_, maximum_, value_;
  bool dragging_ = false;
  std::int16_t value_before_drag_ = 0;
  int change_count_ = 0;
};

// Pixels of a picture box, top row first, as 0x00RRGGBB.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool operator==(const PixelImage&) const = default;
};

// The persistent image of a picture box, as a picture.
class HeadlessPicture final : public Picture {
 public:
  explicit HeadlessPicture(PixelImage image) : image_(std::move(image)) {}
  const PixelImage& image() const { return image_; }

 private:
  PixelImage image_;
};

class HeadlessPictureBox final : public PictureBox {
 public:
  // The drawing area, inside the border, in pixels.
  HeadlessPictureBox(portable::PortableCalls& calls, int width, int height);
  ~HeadlessPictureBox() override;
  HeadlessPictureBox(const HeadlessPictureBox&) = delete;
  HeadlessPictureBox& operator=(const HeadlessPictureBox&) = delete;

  void Clear() override;
  Handle DeviceContext() override { return dc_; }
  void Refresh() override;
  PictureRef Image() const override;

  // What was drawn since the last Clear, and what the screen shows.
  PixelImage Persistent() const;
  const PixelImage& Shown() const { return shown_; }

  static constexpr std::uint32_t kBackground = 0x00C0C0C0;

 private:
  portable::PortableCalls& calls_;
  int width_, height_;
  Handle dc_ = 0;
  PixelImage shown_;
};

class HeadlessLabel final : public Label {
 public:
  explicit HeadlessLabel(std::u16string caption) : caption_(std::move(caption)) {}
  std::u16string Caption() const override { return caption_; }
  void SetCaption(const std::u16string& caption) override { caption_ = caption; }

 private:
  std::u16string caption_;
};

class HeadlessForm final : public Form {
 public:
  Handle DeviceContext() override { return 0; }
  void SetIcon(PictureRef picture) override {
    icon_ = std::move(picture);
    ++icon_count_;
  }
  const PictureRef& icon() const { return icon_; }
  int icon_count() const { return icon_count_; }

 private:
  PictureRef icon_;
  int icon_count_ = 0;
};

// The real folders of the test, through the POSIX file system, where a drive
// whose root does not exist is a drive without a medium.
class HeadlessFiles final : public posix::PosixFileSystem {
 public:
  explicit HeadlessFiles(const std::vector<DriveSpec>& drives) : drives_(drives) {}
  std::vector<FolderEntry> ReadFolder(const std::u16string& folder) override;

 private:
  const std::vector<DriveSpec>& drives_;
};

// The folders of the test as the lists' file system: the drives are the
// given folders.
class HeadlessFileSystem final : public BrowsingFileSystem {
 public:
  explicit HeadlessFileSystem(std::vector<DriveSpec> drives);
  FileSystem& files() override { return files_; }
  std::vector<BrowsingDrive> Drives() override;
  std::u16string FullFolderPath(const std::u16string& path) override;
  std::u16string DriveStartFolder(const BrowsingDrive& drive) override { return drive.root; }
  FoldCaseFunction PatternFold() const override { return FoldAsciiCase; }
  bool NameBefore(const std::u16string& a, const std::u16string& b) const override;

 private:
  std::vector<DriveSpec> drives_;
  HeadlessFiles files_{drives_};
};

class HeadlessToolkit final : public WindowToolkit, private WindowStartView {
 public:
  // The drive list selects the drive of start_folder (else the first); both
  // lists start on start_folder.
  HeadlessToolkit(portable::PortableCalls& calls, Services& services, std::vector<DriveSpec> drives,
                  std::filesystem::path start_folder);
  ~HeadlessToolkit() override;

  // One control per entry of the layout, made by its kind.
  Controls CreateMainWindow(const WindowSpec& layout) override;
  Services& services() override { return services_; }
  // Raises the load event and returns: the tests then deliver the events.
  int Run(WindowEvents& events) override;

  HeadlessForm& form() { return *form_; }
  HeadlessDriveList& Drive1() { return As<HeadlessDriveList>(controls().Drive1); }
  HeadlessFolderList& Dir1() { return As<HeadlessFolderList>(controls().Dir1); }
  HeadlessFileList& File1() { return As<HeadlessFileList>(controls().File1); }
  HeadlessButton& Command1() { return As<HeadlessButton>(controls().Command1); }
  HeadlessScrollBar& HScroll1() { return As<HeadlessScrollBar>(controls().HScroll1); }
  HeadlessPictureBox& Picture1() { return As<HeadlessPictureBox>(controls().Picture1); }
  HeadlessLabel& Label1() { return As<HeadlessLabel>(controls().Label1); }
  HeadlessLabel& Label2() { return As<HeadlessLabel>(controls().Label2); }
  HeadlessButton& Command2() { return As<HeadlessButton>(controls().Command2); }
  HeadlessButton& Command3() { return As<HeadlessButton>(controls().Command3); }
  HeadlessButton& Command4() { return As<HeadlessButton>(controls().Command4); }
  HeadlessButton& Command5() { return As<HeadlessButton>(controls().Command5); }
  HeadlessPictureBox& Picture2() { return As<HeadlessPictureBox>(controls().Picture2); }

  // For the controls: the window's handlers, once Run has attached them.
  WindowEvents* events() const { return start_.events(); }

  // user: asks for the context menu of a control by its layout name (a
  // right click, the menu key, Shift+F10): the entries the window gives.
  std::vector<MenuEntry> ContextMenu(std::u16string_view control);
  // user: chooses the entry with that caption from the control's menu; a
  // disabled entry takes no choice (false).
  bool ChooseFromMenu(std::u16string_view control, std::u16string_view caption);
  // user: presses a key with Ctrl or Alt held while the window has the
  // focus; true when the window took it as its shortcut.
  bool Shortcut(std::int16_t key_code, std::int16_t shift);

  // user: hands the program a path, as its argument or by a drop onto the
  // window (platform/open_path.h). Failures reach the caller.
  void OpenPath(const std::u16string& path);
  // The path the program is handed at its start, opened once the load event
  // has run; a relative path is taken from the current directory as it is
  // now. After CreateMainWindow, before Run.
  void OpenAtStart(const std::u16string& path) { start_.OpenAtStart(path); }

 private:
  template <class Headless, class Interface>
  static Headless& As(Interface& control) { return dynamic_cast<Headless&>(control); }
  const Controls& controls() const { return start_.controls(); }

  // WindowStartView: nothing to show, and no loop.
  void ConnectEvents(WindowEvents* /*events*/) override {}
  void RunUserAction(std::u16string_view /*what*/, const std::function<void()>& action) override { action(); }
  void ShowWindow() override {}
  void ShowSelectedDrive() override {}
  int EventLoop() override { return 0; }

  portable::PortableCalls& calls_;
  Services& services_;
  HeadlessFileSystem file_system_;
  std::filesystem::path start_folder_;
  WindowStart start_;

  std::unique_ptr<HeadlessForm> form_;
  std::vector<std::shared_ptr<void>> owned_;  // the controls
};

// The folder text as the lists give it: no final separator except at a root.
std::u16string FolderText(const std::filesystem::path& folder);

}  // namespace nemivar::headless
