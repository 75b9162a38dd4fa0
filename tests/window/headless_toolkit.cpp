// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "headless_toolkit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/control_binding.h"
#include "platform/failure.h"
#include "platform/file_pattern.h"
#include "platform/text.h"

namespace nemivar::headless {

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::u16string& text) { return fs::path(Utf16ToUtf8(text)); }

// Works on the text alone and follows no links. lexically_normal keeps a trailing slash, which
// leaves "/home/u/" without a file name, and parent_path then drops it. The root has no file name
// either and must stay as it is.
fs::path Normalised(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

// Gives one spelling for a folder. ReadFolder compares these texts directly to recognise a drive's
// root, so drive roots must go through here too.
std::u16string FolderText(const fs::path& folder) { return Utf8ToUtf16(Normalised(folder).string()); }

// ---------------------------------------------------------------------------

HeadlessFileSystem::HeadlessFileSystem(std::vector<DriveSpec> drives) : drives_(std::move(drives)) {}

std::vector<BrowsingDrive> HeadlessFileSystem::Drives() {
  std::vector<BrowsingDrive> drives;
  for (const DriveSpec& drive : drives_) drives.push_back({drive.name, FolderText(drive.root)});
  return drives;
}

// A relative path is taken from the process's current folder.
std::u16string HeadlessFileSystem::FullFolderPath(const std::u16string& path) {
  return FolderText(fs::absolute(ToPath(path)));
}

// Lists as the POSIX file system does, but a drive whose root is gone fails as a device that is
// not ready, not as a path that is not found.
std::vector<FolderEntry> HeadlessFiles::ReadFolder(const std::u16string& folder) {
  try {
    return PosixFileSystem::ReadFolder(folder);
  } catch (const Failure&) {
    const bool drive_root = std::any_of(drives_.begin(), drives_.end(),
                                        [&](const DriveSpec& drive) { return FolderText(drive.root) == folder; });
    // A root that exists but cannot be listed, for lack of permission for instance, keeps its own
    // failure.
    if (drive_root && !fs::exists(ToPath(folder))) throw Failure(FailureKind::DeviceUnavailable, folder);
    throw;
  }
}

// Leading zeros tie as well: "a02" and "a2" compare as 0, and the plain comparison then puts "a02"
// first. Without it the order of such names would depend on the order in which the folder was
// read.
bool HeadlessFileSystem::NameBefore(const std::u16string& a, const std::u16string& b) const {
  const int order = CompareNamesByValue(a, b, NameOrder{AsciiDigitValue, CompareFoldedAscii});
  return order != 0 ? order < 0 : a < b;  // names equal but for case: a fixed order
}

// ---------------------------------------------------------------------------

void HeadlessDriveList::Select(const std::u16string& drive) {
  const std::vector<BrowsingDrive>& drives = model_.drives();
  const auto it = std::find_if(drives.begin(), drives.end(), [&](const BrowsingDrive& d) { return d.text == drive; });
  // A name that is not in the list is a mistake in the test, so it throws and does not pass for a
  // choice without effect.
  if (it == drives.end()) throw std::out_of_range("drive list: no drive of that name");
  // The handler always returns true, so only an exception from Drive1_Change makes StepDrive put
  // the old drive back, and the exception then goes on to the caller. Choosing the drive in use
  // raises no event.
  model_.StepDrive(
      static_cast<std::size_t>(it - drives.begin()),
      [this] {
        if (WindowEvents* events = toolkit_.events()) events->Drive1_Change();
        return true;
      },
      [] {});
}

// ---------------------------------------------------------------------------

void HeadlessFolderList::SetPath(const std::u16string& path) {
  // Setting the folder already on show raises no event, which also ends the loop if a Dir1_Change
  // handler sets the same path again. If SetFolder throws, no event is raised either.
  if (!model_.SetFolder(path)) return;
  if (WindowEvents* events = toolkit_.events()) events->Dir1_Change();
}

void HeadlessFolderList::Refresh() {
  // Counted before the reading, so a refresh that fails is counted as well.
  ++refresh_count_;
  model_.RefreshFolder();
}

// ---------------------------------------------------------------------------

HeadlessFileList::HeadlessFileList(HeadlessToolkit& toolkit, BrowsingModel& model, std::u16string pattern)
    : toolkit_(toolkit), model_(model) {
  model_.SetFilePattern(std::move(pattern));
}

void HeadlessFileList::SetPath(const std::u16string& path) {
  // Comes before the selection is cleared: if the folder cannot be taken this throws, and the old
  // files keep their selection. On success the selection goes even when the folder is the same.
  model_.SetFileFolder(path);
  selected_ = -1;
}

std::u16string HeadlessFileList::FileName() const {
  if (selected_ < 0) return {};
  return Entries()[static_cast<std::size_t>(selected_)];
}

void HeadlessFileList::Select(std::int16_t index) {
  // -1 is valid and clears the selection. The size is cast to int so that -1 is not compared as a
  // huge unsigned number.
  if (index < -1 || index >= static_cast<int>(Entries().size()))
    throw std::out_of_range("file list: no entry at that index");
  selected_ = index;
}

void HeadlessFileList::Select(const std::u16string& name) {
  // Matches the exact spelling. The iterators come from separate calls of Entries(), so it must
  // keep returning the same container and not a copy.
  const auto it = std::find(Entries().begin(), Entries().end(), name);
  if (it == Entries().end()) throw std::out_of_range("file list: no entry of that name");
  selected_ = static_cast<std::int16_t>(it - Entries().begin());
}

// The gentle counterpart of Select: the model does the matching, and a name it does not find gives
// false and leaves the selection alone.
bool HeadlessFileList::SelectFile(const std::u16string& name) {
  const std::size_t index = model_.FindFile(name);
  // An index at or past the end means that the name was not found.
  if (index >= Entries().size()) return false;
  selected_ = static_cast<std::int16_t>(index);
  return true;
}

void HeadlessFileList::DoubleClick(const std::u16string& name) {
  // Selected before the event, so the handler finds the clicked file in FileName(). An unknown
  // name throws here and raises no event.
  Select(name);
  if (WindowEvents* events = toolkit_.events()) events->File1_DblClick();
}

void HeadlessFileList::KeyDown(std::int16_t key_code, std::int16_t shift) {
  std::int16_t code = key_code;
  if (WindowEvents* events = toolkit_.events()) events->File1_KeyDown(code, shift);
  // Taken after the handler, which may have changed the list. With no entries it is -1 and nothing
  // moves. With three it is 2: Down goes from no selection (-1) to 0 and stops at 2, and Up stops
  // at 0 without clearing the selection.
  const int last = static_cast<int>(Entries().size()) - 1;
  if (code == kKeyDown && selected_ < last) ++selected_;
  if (code == kKeyUp && selected_ > 0) --selected_;
}

// ---------------------------------------------------------------------------

HeadlessButton::HeadlessButton(HeadlessToolkit& toolkit, Handler click, bool enabled)
    : toolkit_(toolkit), click_(click), enabled_(enabled) {}

// Runs the handler whether or not the button is enabled. Click is the way that respects the
// enabled state.
void HeadlessButton::Press() {
  if (click_ == nullptr) return;  // a button the layout wires to no handler
  if (WindowEvents* events = toolkit_.events()) (events->*click_)();
}

// The result says that the button took the click, not that a handler ran: an enabled button
// without one also gives true.
bool HeadlessButton::Click() {
  if (!enabled_) return false;
  Press();
  return true;
}

// ---------------------------------------------------------------------------

HeadlessScrollBar::HeadlessScrollBar(HeadlessToolkit& toolkit, const ControlSpec& layout)
    : toolkit_(toolkit),
      enabled_(layout.enabled),
      minimum_(layout.minimum),
      maximum_(layout.maximum),
      value_(layout.value) {}

void HeadlessScrollBar::RaiseChange() {
  // Counted before the handler runs, so changes are counted also when there is no handler or it
  // throws.
  ++change_count_;
  if (WindowEvents* events = toolkit_.events()) events->HScroll1_Change();
}

// Lowering the maximum below the value pulls the value down with it and counts as a change: at
// value 8 a new maximum of 5 gives value 5 and one event. Otherwise no event is raised.
void HeadlessScrollBar::SetMax(std::int16_t maximum) {
  maximum_ = maximum;
  if (value_ > maximum_) {
    value_ = maximum_;
    RaiseChange();
  }
}

// The setter for code: a value out of range is a Failure and changes nothing. Step and Drag, the
// user's ways, clamp instead.
void HeadlessScrollBar::SetValue(std::int16_t value) {
  if (value < minimum_ || value > maximum_)
    throw Failure(FailureKind::Bounds, u"scroll bar value " + DecimalText(value));
  if (value == value_) return;
  // Stored before the event, so the handler reads the new value, and setting the same value from
  // within the handler stops at the check above.
  value_ = value;
  RaiseChange();
}

bool HeadlessScrollBar::Step(std::int16_t value) {
  if (!enabled_) return false;
  // At the end of the range the clamped value equals the current one, so no event follows, yet the
  // step still returns true.
  SetValue(std::clamp(value, minimum_, maximum_));
  return true;
}

bool HeadlessScrollBar::Drag(std::int16_t value) {
  if (!enabled_) return false;
  // Only the first move of a drag notes the old value. Release compares with it, so it must not be
  // overwritten by later moves.
  if (!dragging_) {
    dragging_ = true;
    value_before_drag_ = value_;
  }
  value_ = std::clamp(value, minimum_, maximum_);
  // Each move raises Scroll, even when the value stays the same. Change waits for Release.
  if (WindowEvents* events = toolkit_.events()) events->HScroll1_Scroll();
  return true;
}

void HeadlessScrollBar::Release() {
  if (!dragging_) return;
  // Ended before the event, so a handler that releases again does nothing.
  dragging_ = false;
  // Only the two ends of the drag count: from 3 to 7 and back to 3 raises Scroll events but no
  // Change.
  if (value_ != value_before_drag_) RaiseChange();
}

// ---------------------------------------------------------------------------

HeadlessPictureBox::HeadlessPictureBox(portable::PortableCalls& calls, int width, int height)
    : calls_(calls), width_(width), height_(height), dc_(calls.CreateSurfaceDC(width, height)) {
  // A constructor that throws is not followed by the destructor, so DeleteDC is never called for
  // this zero handle.
  if (dc_ == 0) throw std::runtime_error("picture box: no drawing surface");
  Clear();
  // Takes the cleared surface as the first picture on show. Without it shown_ would have no pixels
  // until the first Refresh by the program.
  Refresh();
}

// The calls object is used here, so it must outlive the picture box.
HeadlessPictureBox::~HeadlessPictureBox() { calls_.DeleteDC(dc_); }

// Changes the surface only. What is on show stays until Refresh copies the surface.
void HeadlessPictureBox::Clear() {
  const std::span<std::uint32_t> pixels = calls_.SurfacePixels(dc_);
  std::fill(pixels.begin(), pixels.end(), kBackground);
}

PixelImage HeadlessPictureBox::Persistent() const {
  const std::span<std::uint32_t> pixels = calls_.SurfacePixels(dc_);
  PixelImage image{width_, height_, {}};
  image.pixels.reserve(pixels.size());
  // The top byte is dropped so that comparisons of images depend on the lower 24 bits alone.
  for (const std::uint32_t pixel : pixels) image.pixels.push_back(pixel & 0x00FFFFFFu);
  return image;
}

void HeadlessPictureBox::Refresh() { shown_ = Persistent(); }

// A new copy on each call, so drawing done later does not change a picture already handed out.
PictureRef HeadlessPictureBox::Image() const { return std::make_shared<HeadlessPicture>(Persistent()); }

// ---------------------------------------------------------------------------

HeadlessToolkit::HeadlessToolkit(portable::PortableCalls& calls, Services& services, std::vector<DriveSpec> drives,
                                 fs::path start_folder)
    : calls_(calls),
      services_(services),
      file_system_(std::move(drives)),
      start_folder_(std::move(start_folder)),
      start_(*this, file_system_) {}

HeadlessToolkit::~HeadlessToolkit() = default;

Controls HeadlessToolkit::CreateMainWindow(const WindowSpec& layout) {
  // The border is taken off on both sides: a border of 2 pixels makes the inside 4 pixels smaller.
  // The division drops any part of a pixel.
  const auto pixels = [](int twips, int border) { return twips / kTwipsPerPixel - 2 * border; };
  // Comes before the controls because all three lists hold a reference to this one model. That is
  // how a change made through one list reaches the others.
  BrowsingModel& browsing = start_.StartBrowsing(FolderText(start_folder_));
  form_ = std::make_unique<HeadlessForm>();
  std::vector<MadeControl> made;
  for (const ControlSpec& control : layout.controls) {
    // Keeps a control for as long as the toolkit keeps owned_. A shared_ptr<void> made from a
    // unique_ptr remembers the deleter of the real type, so controls of unrelated types fit in one
    // vector. The raw pointer is taken before the move empties the unique_ptr, and it keeps the
    // control's own type for MadeControl.
    const auto own = [this](auto control_object) {
      auto* raw = control_object.get();
      owned_.push_back(std::shared_ptr<void>(std::move(control_object)));
      return raw;
    };
    switch (control.kind) {
      case ControlKind::DriveList:
        made.push_back({control.name, own(std::make_unique<HeadlessDriveList>(*this, browsing))});
        break;
      case ControlKind::FolderList:
        made.push_back({control.name, own(std::make_unique<HeadlessFolderList>(*this, browsing))});
        break;
      case ControlKind::FileList:
        made.push_back({control.name, own(std::make_unique<HeadlessFileList>(*this, browsing,
                                                                                std::u16string(control.pattern)))});
        break;
      case ControlKind::Button:
      case ControlKind::PictureButton:
        made.push_back({control.name, own(std::make_unique<HeadlessButton>(*this, control.click, control.enabled))});
        break;
      case ControlKind::ScrollBar:
        made.push_back({control.name, own(std::make_unique<HeadlessScrollBar>(*this, control))});
        break;
      case ControlKind::PictureBox:
        made.push_back({control.name, own(std::make_unique<HeadlessPictureBox>(
                                          calls_, pixels(control.width, control.border_pixels),
                                          pixels(control.height, control.border_pixels)))});
        break;
      case ControlKind::Label:
        made.push_back({control.name, own(std::make_unique<HeadlessLabel>(std::u16string(control.caption)))});
        break;
    }
  }
  // Binds by name only after the loop, when all the controls of the layout have been made.
  const Controls bound = BindControls(*form_, made);
  start_.SetControls(bound);
  return bound;
}

void HeadlessToolkit::OpenPath(const std::u16string& path) { start_.OpenPath(path); }

std::vector<MenuEntry> HeadlessToolkit::ContextMenu(std::u16string_view control) {
  if (events() == nullptr) return {};
  return events()->ContextMenu(control);
}

bool HeadlessToolkit::ChooseFromMenu(std::u16string_view control, std::u16string_view caption) {
  // The menu is built anew for this choice, and the list lives until the loop ends, so `entry` is
  // valid while its handler is called. Without events the list is empty and the throw below
  // follows.
  for (const MenuEntry& entry : ContextMenu(control)) {
    if (entry.caption != caption) continue;
    // An entry that is there but disabled or without a handler gives false. Only an unknown
    // caption throws.
    if (!entry.enabled || entry.click == nullptr) return false;
    (events()->*entry.click)();
    return true;
  }
  throw std::out_of_range("context menu: no entry of that caption");
}

bool HeadlessToolkit::Shortcut(std::int16_t key_code, std::int16_t shift) {
  return events() != nullptr && events()->Form_Shortcut(key_code, shift);
}

// There is no event loop: Run returns as soon as Start is done, and the test then drives the
// controls itself by calling their methods.
int HeadlessToolkit::Run(WindowEvents& events) {
  start_.Start(events);
  return 0;
}

}  // namespace nemivar::headless
