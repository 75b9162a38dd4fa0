#include "headless_toolkit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_pattern.h"
#include "platform/text.h"

namespace nemivar::headless {

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::u16string& text) { return fs::path(Utf16ToUtf8(text)); }

bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
  const auto folded = [](char16_t x, char16_t y) { return FoldAsciiCase(x) < FoldAsciiCase(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;
}

// The failure a folder that cannot be opened gives.
Failure FolderFailure(const std::error_code& error, const std::u16string& path) {
  if (error == std::errc::permission_denied) return Failure(FailureKind::PermissionDenied, path);
  return Failure(FailureKind::PathNotFound, path);
}

// The names of the entries of a folder that pass the filter, sorted.
template <typename Filter>
std::vector<std::u16string> ReadFolder(const fs::path& folder, const std::u16string& shown_as, Filter keep) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) throw FolderFailure(error, shown_as);
  std::vector<std::u16string> names;
  for (const fs::directory_entry& entry : it) {
    std::u16string name = Utf8ToUtf16(entry.path().filename().string());
    if (name.empty() || name.front() == u'.') continue;  // hidden
    if (keep(entry, name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

fs::path Normalised(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

bool IsUnder(const fs::path& folder, const fs::path& root) {
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

}  // namespace

std::u16string FolderText(const fs::path& folder) { return Utf8ToUtf16(Normalised(folder).string()); }

bool MatchesPattern(const std::u16string& name, const std::u16string& patterns) {
  return MatchesFilePattern(name, patterns, FoldAsciiCase);
}

// ---------------------------------------------------------------------------

HeadlessDriveList::HeadlessDriveList(HeadlessToolkit& toolkit, std::u16string drive)
    : toolkit_(toolkit), drive_(std::move(drive)) {}

void HeadlessDriveList::Select(const std::u16string& drive) {
  if (drive == drive_) return;
  drive_ = drive;
  if (WindowEvents* events = toolkit_.events()) events->Drive1_Change();
}

// ---------------------------------------------------------------------------

HeadlessFolderList::HeadlessFolderList(HeadlessToolkit& toolkit, std::u16string path)
    : toolkit_(toolkit), path_(std::move(path)) {
  try {
    Refresh();
  } catch (const Failure&) {
    subfolders_.clear();  // a start folder that cannot be read shows empty
  }
  refresh_count_ = 0;
}

void HeadlessFolderList::SetPath(const std::u16string& path) {
  const fs::path folder = toolkit_.ResolveFolder(path);
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    // A drive's root that is not there is a drive without a medium.
    if (toolkit_.IsDrive(path)) throw Failure(FailureKind::DeviceUnavailable, path);
    throw Failure(error == std::errc::permission_denied ? FailureKind::PermissionDenied
                                                        : FailureKind::PathNotFound,
                  path);
  }
  std::vector<std::u16string> subfolders =
      ReadFolder(folder, path, [](const fs::directory_entry& entry, const std::u16string&) {
        std::error_code e;
        return entry.is_directory(e);
      });
  toolkit_.NoteFolderShown(folder);
  subfolders_ = std::move(subfolders);
  const std::u16string text = FolderText(folder);
  if (text == path_) return;
  path_ = text;
  if (WindowEvents* events = toolkit_.events()) events->Dir1_Change();
}

void HeadlessFolderList::Refresh() {
  ++refresh_count_;
  subfolders_ = ReadFolder(ToPath(path_), path_, [](const fs::directory_entry& entry, const std::u16string&) {
    std::error_code e;
    return entry.is_directory(e);
  });
}

// ---------------------------------------------------------------------------

HeadlessFileList::HeadlessFileList(HeadlessToolkit& toolkit, std::u16string pattern)
    : toolkit_(toolkit), pattern_(std::move(pattern)) {}

void HeadlessFileList::SetPath(const std::u16string& path) {
  const fs::path folder = Normalised(ToPath(path));
  std::vector<std::u16string> entries =
      ReadFolder(folder, path, [this](const fs::directory_entry& entry, const std::u16string& name) {
        std::error_code e;
        return entry.is_regular_file(e) && MatchesPattern(name, pattern_);
      });
  path_ = FolderText(folder);
  entries_ = std::move(entries);
  selected_ = -1;
}

std::u16string HeadlessFileList::FileName() const {
  if (selected_ < 0) return {};
  return entries_[static_cast<std::size_t>(selected_)];
}

void HeadlessFileList::Select(std::int16_t index) {
  if (index < -1 || index >= static_cast<int>(entries_.size()))
    throw std::out_of_range("file list: no entry at that index");
  selected_ = index;
}

void HeadlessFileList::Select(const std::u16string& name) {
  const auto it = std::find(entries_.begin(), entries_.end(), name);
  if (it == entries_.end()) throw std::out_of_range("file list: no entry of that name");
  selected_ = static_cast<std::int16_t>(it - entries_.begin());
}

void HeadlessFileList::DoubleClick(const std::u16string& name) {
  Select(name);
  if (WindowEvents* events = toolkit_.events()) events->File1_DblClick();
}

void HeadlessFileList::KeyDown(std::int16_t key_code, std::int16_t shift) {
  std::int16_t code = key_code;
  if (WindowEvents* events = toolkit_.events()) events->File1_KeyDown(code, shift);
  const int last = static_cast<int>(entries_.size()) - 1;
  if (code == kKeyDown && selected_ < last) ++selected_;
  if (code == kKeyUp && selected_ > 0) --selected_;
}

// ---------------------------------------------------------------------------

HeadlessButton::HeadlessButton(HeadlessToolkit& toolkit, Handler click, bool enabled)
    : toolkit_(toolkit), click_(click), enabled_(enabled) {}

void HeadlessButton::Press() {
  if (WindowEvents* events = toolkit_.events()) (events->*click_)();
}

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
  ++change_count_;
  if (WindowEvents* events = toolkit_.events()) events->HScroll1_Change();
}

void HeadlessScrollBar::SetMax(std::int16_t maximum) {
  maximum_ = maximum;
  if (value_ > maximum_) {
    value_ = maximum_;
    RaiseChange();
  }
}

void HeadlessScrollBar::SetValue(std::int16_t value) {
  if (value < minimum_ || value > maximum_)
    throw Failure(FailureKind::Bounds, u"scroll bar value " + DecimalText(value));
  if (value == value_) return;
  value_ = value;
  RaiseChange();
}

bool HeadlessScrollBar::Step(std::int16_t value) {
  if (!enabled_) return false;
  SetValue(std::clamp(value, minimum_, maximum_));
  return true;
}

bool HeadlessScrollBar::Drag(std::int16_t value) {
  if (!enabled_) return false;
  if (!dragging_) {
    dragging_ = true;
    value_before_drag_ = value_;
  }
  value_ = std::clamp(value, minimum_, maximum_);
  if (WindowEvents* events = toolkit_.events()) events->HScroll1_Scroll();
  return true;
}

void HeadlessScrollBar::Release() {
  if (!dragging_) return;
  dragging_ = false;
  if (value_ != value_before_drag_) RaiseChange();
}

// ---------------------------------------------------------------------------

HeadlessPictureBox::HeadlessPictureBox(portable::PortableCalls& calls, int width, int height)
    : calls_(calls), width_(width), height_(height), dc_(calls.CreateSurfaceDC(width, height)) {
  if (dc_ == 0) throw std::runtime_error("picture box: no drawing surface");
  Clear();
  Refresh();
}

HeadlessPictureBox::~HeadlessPictureBox() { calls_.DeleteDC(dc_); }

void HeadlessPictureBox::Clear() {
  const std::span<std::uint32_t> pixels = calls_.SurfacePixels(dc_);
  std::fill(pixels.begin(), pixels.end(), kBackground);
}

PixelImage HeadlessPictureBox::Persistent() const {
  const std::span<std::uint32_t> pixels = calls_.SurfacePixels(dc_);
  PixelImage image{width_, height_, {}};
  image.pixels.reserve(pixels.size());
  for (const std::uint32_t pixel : pixels) image.pixels.push_back(pixel & 0x00FFFFFFu);
  return image;
}

void HeadlessPictureBox::Refresh() { shown_ = Persistent(); }

PictureRef HeadlessPictureBox::Image() const { return std::make_shared<HeadlessPicture>(Persistent()); }

// ---------------------------------------------------------------------------

HeadlessToolkit::HeadlessToolkit(portable::PortableCalls& calls, Services& services, std::vector<DriveSpec> drives,
                                 fs::path start_folder)
    : calls_(calls), services_(services), start_folder_(std::move(start_folder)) {
  for (DriveSpec& drive : drives) {
    fs::path root = Normalised(drive.root);
    drives_.push_back(DriveState{DriveSpec{std::move(drive.name), root}, root});
  }
}

HeadlessToolkit::~HeadlessToolkit() = default;

fs::path HeadlessToolkit::ResolveFolder(const std::u16string& path) const {
  for (const DriveState& drive : drives_)
    if (drive.layout.name == path) return drive.last_folder;
  return Normalised(ToPath(path));
}

bool HeadlessToolkit::IsDrive(const std::u16string& path) const {
  return std::any_of(drives_.begin(), drives_.end(), [&](const DriveState& d) { return d.layout.name == path; });
}

void HeadlessToolkit::NoteFolderShown(const fs::path& folder) {
  DriveState* best = nullptr;
  for (DriveState& drive : drives_) {
    if (!IsUnder(folder, drive.layout.root)) continue;
    if (best == nullptr || drive.layout.root.native().size() > best->layout.root.native().size()) best = &drive;
  }
  if (best != nullptr) best->last_folder = Normalised(folder);
}

Controls HeadlessToolkit::CreateMainWindow(const WindowSpec& layout) {
  const auto pixels = [](int twips, int border) { return twips / kTwipsPerPixel - 2 * border; };
  form_ = std::make_unique<HeadlessForm>();
  for (const ControlSpec& control : layout.controls) {
    const std::u16string_view name = control.name;
    const auto button = [&](HeadlessButton::Handler click) {
      return std::make_unique<HeadlessButton>(*this, click, control.enabled);
    };
    const auto picture_box = [&] {
      return std::make_unique<HeadlessPictureBox>(calls_, pixels(control.width, control.border_pixels),
                                                  pixels(control.height, control.border_pixels));
    };
    if (name == u"Drive1") {
      drive1_ = std::make_unique<HeadlessDriveList>(*this, drives_.empty() ? u"" : drives_.front().layout.name);
    } else if (name == u"Dir1") {
      dir1_ = std::make_unique<HeadlessFolderList>(*this, FolderText(start_folder_));
    } else if (name == u"File1") {
      file1_ = std::make_unique<HeadlessFileList>(*this, std::u16string(control.pattern));
    } else if (name == u"Command1") {
      command1_ = button(&WindowEvents::Command1_Click);
    } else if (name == u"Command2") {
      command2_ = button(&WindowEvents::Command2_Click);
    } else if (name == u"Command3") {
      command3_ = button(&WindowEvents::Command3_Click);
    } else if (name == u"Command4") {
      command4_ = button(&WindowEvents::Command4_Click);
    } else if (name == u"Command5") {
      command5_ = button(&WindowEvents::Command5_Click);
    } else if (name == u"HScroll1") {
      hscroll1_ = std::make_unique<HeadlessScrollBar>(*this, control);
    } else if (name == u"Picture1") {
      picture1_ = picture_box();
    } else if (name == u"Picture2") {
      picture2_ = picture_box();
    } else if (name == u"Label1") {
      label1_ = std::make_unique<HeadlessLabel>(std::u16string(control.caption));
    } else if (name == u"Label2") {
      label2_ = std::make_unique<HeadlessLabel>(std::u16string(control.caption));
    }
  }
  if (!drive1_ || !dir1_ || !file1_ || !command1_ || !command2_ || !command3_ || !command4_ || !command5_ ||
      !hscroll1_ || !picture1_ || !picture2_ || !label1_ || !label2_)
    throw std::runtime_error("window layout: a control of the window is missing");
  return Controls{*form_,     *drive1_,   *dir1_,     *file1_,    *command1_, *hscroll1_, *picture1_,
                  *label1_,   *label2_,   *command2_, *command3_, *command4_, *command5_, *picture2_};
}

int HeadlessToolkit::Run(WindowEvents& events) {
  events_ = &events;
  events.Form_Load();
  return 0;
}

}  // namespace nemivar::headless
