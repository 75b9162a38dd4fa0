#pragma once
// A window toolkit without a screen: every control keeps its state in memory
// and raises the events of the window's event table the way a real toolkit
// does, on the caller's thread and before the call that caused them returns.
// The lists show real folders and files; the picture boxes draw through real
// memory device contexts of our own Windows calls, so DrawIcon lands in
// pixels the tests can read: each box is a memory device context holding a
// 32 bpp surface, which draws as a window does (with alpha blending).
//
// Tests act as the user through the methods marked "user:".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/portable/portable_calls.h"
#include "platform/toolkit.h"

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
  HeadlessDriveList(HeadlessToolkit& toolkit, std::u16string drive);
  std::u16string Drive() const override { return drive_; }
  // user: picks a drive; the change event comes only when it is another one.
  void Select(const std::u16string& drive);

 private:
  HeadlessToolkit& toolkit_;
  std::u16string drive_;
};

class HeadlessFolderList final : public FolderList {
 public:
  HeadlessFolderList(HeadlessToolkit& toolkit, std::u16string path);
  std::u16string Path() const override { return path_; }
  void SetPath(const std::u16string& path) override;
  void Refresh() override;
  // The subfolders of the path, sorted, as last read.
  const std::vector<std::u16string>& Subfolders() const { return subfolders_; }
  int refresh_count() const { return refresh_count_; }

 private:
  HeadlessToolkit& toolkit_;
  std::u16string path_;
  std::vector<std::u16string> subfolders_;
  int refresh_count_ = 0;
};

class HeadlessFileList final : public FileList {
 public:
  HeadlessFileList(HeadlessToolkit& toolkit, std::u16string pattern);
  std::u16string Path() const override { return path_; }
  void SetPath(const std::u16string& path) override;
  std::u16string Pattern() const override { return pattern_; }
  std::int16_t ListIndex() const override { return selected_; }
  std::u16string FileName() const override;

  const std::vector<std::u16string>& Entries() const { return entries_; }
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
  std::u16string pattern_;
  std::u16string path_;
  std::vector<std::u16string> entries_;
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

class HeadlessToolkit final : public WindowToolkit {
 public:
  // The drive list selects the first drive; the folder list starts at
  // start_folder, the file list empty.
  HeadlessToolkit(portable::PortableCalls& calls, Services& services, std::vector<DriveSpec> drives,
                  std::filesystem::path start_folder);
  ~HeadlessToolkit() override;

  Controls CreateMainWindow(const WindowSpec& layout) override;
  Services& services() override { return services_; }
  // Raises the load event and returns: the tests then deliver the events.
  int Run(WindowEvents& events) override;

  HeadlessForm& form() { return *form_; }
  HeadlessDriveList& Drive1() { return *drive1_; }
  HeadlessFolderList& Dir1() { return *dir1_; }
  HeadlessFileList& File1() { return *file1_; }
  HeadlessButton& Command1() { return *command1_; }
  HeadlessScrollBar& HScroll1() { return *hscroll1_; }
  HeadlessPictureBox& Picture1() { return *picture1_; }
  HeadlessLabel& Label1() { return *label1_; }
  HeadlessLabel& Label2() { return *label2_; }
  HeadlessButton& Command2() { return *command2_; }
  HeadlessButton& Command3() { return *command3_; }
  HeadlessButton& Command4() { return *command4_; }
  HeadlessButton& Command5() { return *command5_; }
  HeadlessPictureBox& Picture2() { return *picture2_; }

  // For the controls: the window's handlers, once Run has attached them.
  WindowEvents* events() const { return events_; }
  // The folder a path in the folder list stands for: a drive's name gives the
  // folder last shown on that drive (its root at first).
  std::filesystem::path ResolveFolder(const std::u16string& path) const;
  bool IsDrive(const std::u16string& path) const;
  void NoteFolderShown(const std::filesystem::path& folder);

 private:
  struct DriveState {
    DriveSpec layout;
    std::filesystem::path last_folder;
  };

  portable::PortableCalls& calls_;
  Services& services_;
  std::vector<DriveState> drives_;
  std::filesystem::path start_folder_;
  WindowEvents* events_ = nullptr;

  std::unique_ptr<HeadlessForm> form_;
  std::unique_ptr<HeadlessDriveList> drive1_;
  std::unique_ptr<HeadlessFolderList> dir1_;
  std::unique_ptr<HeadlessFileList> file1_;
  std::unique_ptr<HeadlessButton> command1_, command2_, command3_, command4_, command5_;
  std::unique_ptr<HeadlessScrollBar> hscroll1_;
  std::unique_ptr<HeadlessPictureBox> picture1_, picture2_;
  std::unique_ptr<HeadlessLabel> label1_, label2_;
};

// The folder text as the lists give it: no final separator except at a root.
std::u16string FolderText(const std::filesystem::path& folder);

// Does the name match one of the ';'-separated wildcard patterns ('*', '?'),
// ignoring ASCII case?
bool MatchesPattern(const std::u16string& name, const std::u16string& patterns);

}  // namespace nemivar::headless
