// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The window `main` on the headless toolkit, with our own Windows calls on
// real files: the DLLs and programs that Wine installs, copied into a fresh
// folder per test. Icon counts of those files under our calls (and Wine's):
// notepad.exe 1, taskmgr.exe 3, comdlg32.dll 10, icmp.dll none.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "headless_toolkit.h"
#include "iconfile/output_name.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/text.h"
#include "window/layout.h"
#include "window/main_window.h"
#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "tests/shortcuts/link_builder.h"
#include "resource/png_image.h"
#include "resource/resource_file.h"
#include "tests/support/forwarding_calls.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;
using headless::DriveSpec;
using headless::HeadlessButton;
using headless::HeadlessPicture;
using headless::HeadlessPictureBox;
using headless::HeadlessToolkit;
using headless::PixelImage;


std::u16string U16(const fs::path& path) { return Utf8ToUtf16(path.string()); }

std::vector<std::byte> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

std::vector<std::u16string> FolderEntries(const fs::path& folder) {
  std::vector<std::u16string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(U16(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

struct Message {
  std::u16string text;
  std::int32_t style;
  std::u16string title;
};

// Our Linux services, with message boxes recorded, the program folder set by
// the test, and loading or deleting made to fail on request.
class TestServices final : public portable::PortableServices {
 public:
  TestServices() {
    SetMessageSink([this](const std::u16string& text, std::int32_t style, const std::u16string& title) {
      messages.push_back({text, style, title});
    });
  }
  std::u16string ProgramFolder() override { return program_folder; }
  PictureRef LoadPicture(const std::u16string& path) override {
    if (fail_load) throw Failure(FailureKind::BadPicture);
    return PortableServices::LoadPicture(path);
  }
  void RemoveFile(const std::u16string& path) override {
    removed.push_back(path);
    if (fail_remove) throw Failure(FailureKind::PermissionDenied);
    PortableServices::RemoveFile(path);
  }

  // The clipboard of a platform that has one, unless `no_clipboard`: what
  // was put on it last.
  void CopyImageToClipboard(const ClipboardImage& image) override {
    if (no_clipboard) {
      PortableServices::CopyImageToClipboard(image);
      return;
    }
    clipboard_png.assign(image.png.begin(), image.png.end());
    clipboard_rgba = {image.width, image.height, {image.rgba.begin(), image.rgba.end()}};
    ++clipboard_copies;
  }

  std::u16string program_folder;
  std::vector<Message> messages;
  bool no_clipboard = false;
  std::vector<std::byte> clipboard_png;
  resource::RgbaImage clipboard_rgba;
  int clipboard_copies = 0;
  std::vector<std::u16string> removed;
  bool fail_load = false;
  bool fail_remove = false;
};

// Our Windows calls with a record of what the window asked of them. With a
// scripted count, ExtractIconA reports that many icons and hands out made-up
// handles, which are never drawn.
class TracingCalls final : public test::ForwardingCalls {
 public:
  explicit TracingCalls(portable::PortableCalls& real) : ForwardingCalls(real) {}

  Handle ExtractIconA(Handle instance, const std::u16string& path, std::int32_t index) override {
    ++extract_calls;
    if (!scripted_count) return ForwardingCalls::ExtractIconA(instance, path, index);
    return index < 0 ? static_cast<Handle>(*scripted_count) : kMadeUpIcon + static_cast<Handle>(index);
  }
  std::int32_t DestroyIcon(Handle icon) override {
    destroyed.push_back(icon);
    return scripted_count ? 1 : ForwardingCalls::DestroyIcon(icon);
  }
  std::int32_t DrawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) override {
    drawn.push_back(icon);
    return scripted_count ? 1 : ForwardingCalls::DrawIcon(dc, x, y, icon);
  }

  static constexpr Handle kMadeUpIcon = 0xF0000000u;
  std::optional<std::int32_t> scripted_count;
  int extract_calls = 0;
  std::vector<Handle> drawn;
  std::vector<Handle> destroyed;
};

// The box of the first save that goes to the user's folder, before the folder.
const std::string kSavedInUserFolder =
    nemivar::Utf16ToUtf8(u"プログラムのフォルダには書き込めないため、アイコンファイルは次のフォルダに保存しました。\r\n");

// A fresh temporary tree per test:
//   program/       the program folder (empty)
//   files/         the sample files, the folder list's drive "files"
//   files/sub/     a subfolder holding one program
//   other/         a second drive, "other", with one program
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    program_ = root_ / "program";
    files_ = root_ / "files";
    other_ = root_ / "other";
    for (const fs::path& folder : {program_, files_, files_ / "sub", other_, files_ / "tools.dll"})
      fs::create_directories(folder);
    for (const char* name : {"notepad.exe", "taskmgr.exe", "comdlg32.dll", "icmp.dll"})
      fs::copy_file(test::kWineSystemFolder / name, files_ / name);
    fs::copy_file(test::kWineSystemFolder / "icmp.dll", files_ / "ZZ.DLL");
    fs::copy_file(test::kWineSystemFolder / "notepad.exe", files_ / "sub" / "notepad.exe");
    fs::copy_file(test::kWineSystemFolder / "taskmgr.exe", other_ / "taskmgr.exe");
    for (const char* name : {"readme.txt", "notes.exe.txt", ".hidden.exe"}) std::ofstream(files_ / name) << "x";
    services_.program_folder = U16(program_);
  }

  void TearDown() override {
    window_.reset();
    toolkit_.reset();
    fs::current_path(saved_cwd_);
  }

  // Creates the window from its stored layout and raises its load event; the
  // lists then show the folder `files`.
  void Start(std::vector<DriveSpec> drives = {}, const WindowSpec& layout = MainWindowLayout()) {
    window_.reset();
    if (drives.empty()) drives = {{u"files", files_}, {u"other", other_}};
    toolkit_ = std::make_unique<HeadlessToolkit>(calls_, services_, std::move(drives), files_);
    const Controls controls = toolkit_->CreateMainWindow(layout);
    window_ = std::make_unique<main>(controls, services_, tracing_);
    toolkit_->Run(*window_);
  }

  // Starts the window and shows the files of the folder `files`.
  void StartInFiles() {
    Start();
    toolkit_->Dir1().SetPath(U16(files_ / "sub"));
    toolkit_->Dir1().SetPath(U16(files_));
    ASSERT_EQ(toolkit_->File1().Path(), U16(files_));
  }

  void Extract(const std::u16string& name) { toolkit_->File1().DoubleClick(name); }

  // An installed program: the unprivileged user cannot write the program
  // folder and has a home of their own. Returns that home.
  fs::path InstallForUnprivilegedUser() {
    using P = fs::perms;
    fs::permissions(root_, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
    const fs::path home = root_ / "home";
    fs::create_directory(home);
    EXPECT_TRUE(test::GiveToUnprivileged(home.string()));
    return home;
  }
  // Inside the unprivileged run: `home` is the user's home, with the
  // default folders.
  static void UseHome(const fs::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }

  // What DrawIcon puts into a cleared picture box of that size for icon
  // `index` of the file, drawn on its own.
  PixelImage Reference(const fs::path& file, std::int32_t index, int width, int height) {
    const Handle dc = calls_.CreateSurfaceDC(width, height);
    const std::span<std::uint32_t> pixels = calls_.SurfacePixels(dc);
    std::fill(pixels.begin(), pixels.end(), HeadlessPictureBox::kBackground);
    const Handle icon = calls_.ExtractIconA(0, U16(file), index);
    calls_.DrawIcon(dc, 0, 0, icon);
    PixelImage image{width, height, {}};
    for (const std::uint32_t pixel : calls_.SurfacePixels(dc)) image.pixels.push_back(pixel & 0x00FFFFFFu);
    calls_.DestroyIcon(icon);
    calls_.DeleteDC(dc);
    return image;
  }
  PixelImage ReferenceSmall(const fs::path& file, std::int32_t index) { return Reference(file, index, 32, 32); }
  PixelImage ReferenceLarge(const fs::path& file, std::int32_t index) {
    return Reference(file, index, 1575 / kTwipsPerPixel - 4, 1095 / kTwipsPerPixel - 4);
  }

  const PixelImage& ButtonPicture() {
    const auto* picture = dynamic_cast<const HeadlessPicture*>(toolkit_->Command5().picture().get());
    if (picture == nullptr) throw std::runtime_error("Command5 has no picture");
    return picture->image();
  }

  // Everything on show and held that an extraction may change.
  struct View {
    std::int32_t icon_count;
    std::vector<Handle> handles;
    std::u16string source, output, label1, label2;
    bool scroll_enabled, redraw_enabled, save_enabled;
    std::int16_t max, value;
    PixelImage preview;
    PictureRef button_picture;
    bool operator==(const View&) const = default;
  };
  View Snapshot() {
    HeadlessToolkit& t = *toolkit_;
    return View{window_->icon_count(),     window_->icon_handles(),  window_->source_file_name(),
                window_->output_file_name(), t.Label1().Caption(),   t.Label2().Caption(),
                t.HScroll1().Enabled(),      t.Command2().Enabled(), t.Command3().Enabled(),
                t.HScroll1().Max(),          t.HScroll1().Value(),   t.Picture1().Shown(),
                t.Command5().picture()};
  }

  // Starts the window on `layout` and clicks each button in turn, with a
  // file of the folder `files` selected: what each click did must be what
  // the button of that name is for.
  void ExpectTheButtonsDoTheirWork(const WindowSpec& layout) {
    Start({}, layout);
    toolkit_->File1().Select(u"comdlg32.dll");
    std::u16string did;
    for (const char16_t* name : {u"Command1", u"Command2", u"Command3", u"Command4", u"Command5"}) {
      const int extracts = tracing_.extract_calls;
      const std::size_t drawn = tracing_.drawn.size(), boxes = services_.messages.size();
      const std::size_t saved = FolderEntries(program_).size();
      const int icons = toolkit_->form().icon_count();
      const std::u16string_view button(name);
      HeadlessButton& control = button == u"Command1"   ? toolkit_->Command1()
                                : button == u"Command2" ? toolkit_->Command2()
                                : button == u"Command3" ? toolkit_->Command3()
                                : button == u"Command4" ? toolkit_->Command4()
                                                        : toolkit_->Command5();
      control.Click();
      const bool version_box = services_.messages.size() > boxes && services_.messages.back().title == kVersionTitle;
      did += std::u16string(button) + u": ";
      did += toolkit_->form().icon_count() > icons       ? u"window icon"
             : tracing_.extract_calls > extracts         ? u"extracted"
             : version_box                               ? u"version box"
             : FolderEntries(program_).size() > saved    ? u"saved"
             : tracing_.drawn.size() > drawn             ? u"redrew"
                                                         : u"nothing";
      did += u"\n";
    }
    EXPECT_EQ(Utf16ToUtf8(did),
              "Command1: extracted\nCommand2: redrew\nCommand3: saved\nCommand4: version box\n"
              "Command5: window icon\n");
  }

  test::ScratchFolder scratch_{"window"};
  fs::path root_ = scratch_.path(), saved_cwd_, program_, files_, other_;
  portable::PortableCalls calls_;
  TracingCalls tracing_{calls_};
  TestServices services_;
  std::unique_ptr<HeadlessToolkit> toolkit_;
  std::unique_ptr<main> window_;
};

// ---------------------------------------------------------------------------
// Start-up and browsing.

TEST_F(WindowTest, LoadMakesTheProgramFolderCurrentAndRefreshesOnlyTheFolderList) {
  Start();
  EXPECT_EQ(fs::current_path(), program_);
  EXPECT_EQ(toolkit_->Dir1().refresh_count(), 1);
  // Both lists stay on the folder they were made on.
  EXPECT_EQ(toolkit_->Dir1().Path(), U16(files_));
  EXPECT_EQ(toolkit_->File1().Path(), U16(files_));
  EXPECT_TRUE(services_.messages.empty());
  // The start state of the stored layout.
  EXPECT_EQ(toolkit_->Label1().Caption(), u"0 / 0");
  EXPECT_EQ(toolkit_->Label2().Caption(), u"ファイル名－");
  EXPECT_FALSE(toolkit_->HScroll1().Enabled());
  EXPECT_FALSE(toolkit_->Command2().Enabled());
  EXPECT_FALSE(toolkit_->Command3().Enabled());
  EXPECT_TRUE(toolkit_->Command5().Enabled());
  EXPECT_EQ(toolkit_->Command5().picture(), nullptr);
  EXPECT_EQ(window_->icon_count(), 0);
  EXPECT_TRUE(window_->icon_handles().empty());
}

TEST_F(WindowTest, AProgramFolderThatCannotBeEnteredIsReportedAndTheWindowStartsAnyway) {
  services_.program_folder = U16(root_ / "gone");
  Start();
  ASSERT_EQ(services_.messages.size(), 1u);
  const Message& box = services_.messages[0];
  EXPECT_NE(box.text.find(U16(root_ / "gone")), std::u16string::npos);
  EXPECT_NE(box.text.find(u"\r\nエラー番号 76 "), std::u16string::npos);
  EXPECT_EQ(box.style, kStyleExclamation);
  EXPECT_EQ(box.title, u"");
  EXPECT_EQ(fs::current_path(), saved_cwd_);
  EXPECT_EQ(toolkit_->Dir1().refresh_count(), 1);
  // The window works on.
  toolkit_->Drive1().Select(u"other");
  EXPECT_EQ(toolkit_->File1().Entries(), std::vector<std::u16string>{u"taskmgr.exe"});
}

TEST_F(WindowTest, ADriveLeadsToItsLastFolderAndThroughItToTheFileList) {
  Start();
  toolkit_->Drive1().Select(u"other");
  EXPECT_EQ(toolkit_->Dir1().Path(), U16(other_));
  EXPECT_EQ(toolkit_->File1().Path(), U16(other_));
  EXPECT_EQ(toolkit_->File1().Entries(), std::vector<std::u16string>{u"taskmgr.exe"});

  // Back on drive "files", in its subfolder; then away and back again: the
  // drive remembers the folder.
  toolkit_->Drive1().Select(u"files");
  toolkit_->Dir1().SetPath(U16(files_ / "sub"));
  EXPECT_EQ(toolkit_->File1().Path(), U16(files_ / "sub"));
  toolkit_->Drive1().Select(u"other");
  toolkit_->Drive1().Select(u"files");
  EXPECT_EQ(toolkit_->Dir1().Path(), U16(files_ / "sub"));
  EXPECT_EQ(toolkit_->File1().Entries(), std::vector<std::u16string>{u"notepad.exe"});
}

TEST_F(WindowTest, TheFileListOffersOnlyProgramsAndLibrariesInNameOrder) {
  StartInFiles();
  const std::vector<std::u16string> expected = {u"comdlg32.dll", u"icmp.dll", u"notepad.exe", u"taskmgr.exe",
                                                u"ZZ.DLL"};
  EXPECT_EQ(toolkit_->File1().Entries(), expected);
  EXPECT_EQ(toolkit_->File1().ListIndex(), -1);
}

TEST_F(WindowTest, SelectingTheSameDriveOrFolderAgainChangesNothing) {
  StartInFiles();
  toolkit_->File1().Select(u"notepad.exe");
  toolkit_->Drive1().Select(u"files");   // already selected: no event
  toolkit_->Dir1().SetPath(U16(files_));  // same path: no change event
  EXPECT_EQ(toolkit_->File1().FileName(), u"notepad.exe");  // not listed again
}

TEST_F(WindowTest, AListThatCannotTakeItsPathIsReportedAndTheListsKeepTheirState) {
  struct Case {
    std::string_view label;
    bool drive_without_medium;  // else: the folder list's folder moves away before its change event
    std::u16string named;       // how the box begins
    std::u16string number;
  };
  const fs::path moving = root_ / "moving";
  const Case cases[] = {
      {"a drive without a medium", true, u"ドライブ empty を読み込めませんでした。", u"\r\nエラー番号 68 "},
      {"a folder that cannot be listed", false, u"フォルダ " + U16(moving) + u" の一覧を読み込めませんでした。",
       u"\r\nエラー番号 76 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    services_.messages.clear();
    Start({{u"files", files_}, {u"empty", root_ / "no-medium"}});
    fs::create_directory(moving);
    fs::copy_file(test::kWineSystemFolder / "notepad.exe", moving / "notepad.exe");
    const fs::path shown = c.drive_without_medium ? files_ / "sub" : moving;
    toolkit_->Dir1().SetPath(U16(shown));
    toolkit_->File1().Select(u"notepad.exe");
    if (c.drive_without_medium) {
      toolkit_->Drive1().Select(u"empty");
    } else {
      fs::rename(moving, root_ / "moved");
      window_->Dir1_Change();  // as the toolkit raises it
    }
    ASSERT_EQ(services_.messages.size(), 1u);
    const Message& box = services_.messages[0];
    EXPECT_EQ(box.text.rfind(c.named + c.number, 0), 0u) << Utf16ToUtf8(box.text);
    EXPECT_EQ(box.style, kStyleExclamation);
    EXPECT_EQ(box.title, u"");
    EXPECT_EQ(toolkit_->Dir1().Path(), U16(shown));
    EXPECT_EQ(toolkit_->File1().Path(), U16(shown));
    EXPECT_EQ(toolkit_->File1().Entries(), std::vector<std::u16string>{u"notepad.exe"});
    EXPECT_EQ(toolkit_->File1().FileName(), u"notepad.exe");
    // The window works on.
    toolkit_->Dir1().SetPath(U16(other_));
    EXPECT_EQ(toolkit_->File1().Entries(), std::vector<std::u16string>{u"taskmgr.exe"});
    window_.reset();
    fs::remove_all(root_ / "moved");
    fs::remove_all(moving);
  }
}

// ---------------------------------------------------------------------------
// Pressing the extract button from the file list.

TEST_F(WindowTest, EnterExtractsWhateverModifiersAreHeld) {
  for (const std::int16_t shift : std::vector<std::int16_t>{0, 1, 2, 4, 7}) {
    SCOPED_TRACE(shift);
    StartInFiles();
    toolkit_->File1().Select(u"comdlg32.dll");
    toolkit_->File1().KeyDown(kEnterKeyCode, shift);
    EXPECT_EQ(window_->icon_count(), 10);
    EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 10");
  }
}

TEST_F(WindowTest, OtherKeysOnlyMoveTheSelection) {
  StartInFiles();
  toolkit_->File1().Select(u"comdlg32.dll");
  const std::int16_t keys[] = {headless::HeadlessFileList::kKeyDown, headless::HeadlessFileList::kKeyUp,
                               32, 27, 10, 9, 65, 113};
  for (const std::int16_t key : keys) toolkit_->File1().KeyDown(key, 0);
  toolkit_->File1().KeyDown(headless::HeadlessFileList::kKeyDown, 0);
  EXPECT_EQ(toolkit_->File1().FileName(), u"icmp.dll");
  EXPECT_EQ(window_->source_file_name(), u"");
  EXPECT_EQ(toolkit_->Label1().Caption(), u"0 / 0");
  EXPECT_EQ(tracing_.extract_calls, 0);
  EXPECT_TRUE(services_.messages.empty());
}

TEST_F(WindowTest, ExtractingWithNothingSelectedDoesNothing) {
  struct Case {
    std::string_view label;
    bool extract_first;
  };
  for (const Case c : {Case{"before any extraction", false}, Case{"after one", true}}) {
    SCOPED_TRACE(c.label);
    StartInFiles();
    if (c.extract_first) {
      Extract(u"comdlg32.dll");
      toolkit_->HScroll1().Step(4);
      toolkit_->Dir1().SetPath(U16(other_));  // a new listing: nothing selected
    }
    const View before = Snapshot();
    const int calls_before = tracing_.extract_calls;
    toolkit_->File1().KeyDown(kEnterKeyCode, 0);
    toolkit_->Command1().Click();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(tracing_.extract_calls, calls_before);
    EXPECT_TRUE(services_.messages.empty());
  }
}

// ---------------------------------------------------------------------------
// Extraction.

TEST_F(WindowTest, ADoubleClickShowsIconOneOfTheFile) {
  struct Case {
    const char* file;
    std::int32_t count;
    std::u16string label1, output;
  };
  const Case cases[] = {
      {"notepad.exe", 1, u"1 / 1", u"notepa1.ico"},
      {"taskmgr.exe", 3, u"1 / 3", u"taskmg1.ico"},
      {"comdlg32.dll", 10, u"1 / 10", u"comdlg1.ico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    StartInFiles();
    tracing_.extract_calls = 0;
    Extract(U16(c.file));
    EXPECT_EQ(window_->icon_count(), c.count);
    EXPECT_EQ(window_->icon_handles().size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(tracing_.extract_calls, c.count + 1);
    EXPECT_EQ(window_->source_file_name(), U16(c.file));
    EXPECT_EQ(window_->output_file_name(), c.output);
    EXPECT_EQ(toolkit_->Label1().Caption(), c.label1);
    EXPECT_EQ(toolkit_->Label2().Caption(), u"ファイル名－ " + c.output);
    EXPECT_EQ(toolkit_->HScroll1().Max(), c.count);
    EXPECT_EQ(toolkit_->HScroll1().Value(), 1);
    EXPECT_TRUE(toolkit_->HScroll1().Enabled());
    EXPECT_TRUE(toolkit_->Command2().Enabled());
    EXPECT_TRUE(toolkit_->Command3().Enabled());
    EXPECT_EQ(toolkit_->Picture1().Shown(), ReferenceLarge(files_ / c.file, 0));
    EXPECT_EQ(ButtonPicture(), ReferenceSmall(files_ / c.file, 0));
    EXPECT_NE(ButtonPicture(), Reference(files_ / "icmp.dll", 0, 32, 32));  // not an empty box
    EXPECT_TRUE(services_.messages.empty());
    window_.reset();
  }
}

TEST_F(WindowTest, AFileDeletedAfterListingIsReportedAndNothingElseChanges) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(4);
  const View before = Snapshot();
  fs::remove(files_ / "notepad.exe");
  Extract(u"notepad.exe");
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_EQ(services_.messages[0].text, u"ファイル " + U16(files_ / "notepad.exe") + u" は存在しません");
  EXPECT_EQ(services_.messages[0].style, kStylePlain);
  EXPECT_EQ(services_.messages[0].title, u"");  // the application title
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(WindowTest, AFileWithoutIconsDisablesPagingAndLeavesTheLastIconOnShow) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(4);
  const View before = Snapshot();
  const std::size_t live = calls_.LiveObjects();

  Extract(u"icmp.dll");
  EXPECT_EQ(window_->icon_count(), 0);
  EXPECT_EQ(window_->source_file_name(), u"icmp.dll");
  EXPECT_FALSE(toolkit_->HScroll1().Enabled());
  EXPECT_FALSE(toolkit_->Command2().Enabled());
  EXPECT_FALSE(toolkit_->Command3().Enabled());
  EXPECT_EQ(toolkit_->Label1().Caption(), u"アイコンが見つかりませんでした");
  // Stays: Label2, the pictures, the scroll bar's range and value, the name
  // and the handles, which are still valid.
  EXPECT_EQ(toolkit_->Label2().Caption(), before.label2);
  EXPECT_EQ(toolkit_->Picture1().Shown(), before.preview);
  EXPECT_EQ(toolkit_->Command5().picture(), before.button_picture);
  EXPECT_EQ(toolkit_->HScroll1().Max(), 10);
  EXPECT_EQ(toolkit_->HScroll1().Value(), 4);
  EXPECT_EQ(window_->output_file_name(), u"comdlg4.ico");
  EXPECT_EQ(window_->icon_handles(), before.handles);
  EXPECT_TRUE(tracing_.destroyed.empty());
  EXPECT_EQ(calls_.LiveObjects(), live);
  EXPECT_TRUE(services_.messages.empty());
  EXPECT_FALSE(toolkit_->Command3().Click());
  EXPECT_FALSE(toolkit_->HScroll1().Step(2));

  // The window-icon command still acts on icon 4 of comdlg32.dll.
  toolkit_->Command5().Click();
  ASSERT_EQ(toolkit_->form().icon_count(), 1);
  EXPECT_TRUE(services_.messages.empty());

  // A file with icons after it: all back.
  Extract(u"notepad.exe");
  EXPECT_TRUE(toolkit_->HScroll1().Enabled());
  EXPECT_TRUE(toolkit_->Command2().Enabled());
  EXPECT_TRUE(toolkit_->Command3().Enabled());
  EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 1");
  EXPECT_EQ(toolkit_->Label2().Caption(), u"ファイル名－ notepa1.ico");
  EXPECT_EQ(toolkit_->Picture1().Shown(), ReferenceLarge(files_ / "notepad.exe", 0));
}

TEST_F(WindowTest, ANewFileWhileALaterIconIsOnShowDrawsOnlyIconsOfTheNewFile) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(7);
  ASSERT_EQ(toolkit_->Label1().Caption(), u"7 / 10");
  const int changes = toolkit_->HScroll1().change_count();
  tracing_.drawn.clear();

  Extract(u"taskmgr.exe");
  // Pulling 7 down to 3 and setting 1 each raised a change event inside the
  // extraction, and each drew an icon of the new file.
  EXPECT_EQ(toolkit_->HScroll1().change_count() - changes, 2);
  const std::vector<Handle>& handles = window_->icon_handles();
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_EQ(tracing_.drawn.size(), 6u);  // two pictures for each of three runs
  for (const Handle drawn : tracing_.drawn)
    EXPECT_NE(std::find(handles.begin(), handles.end(), drawn), handles.end()) << drawn;
  EXPECT_EQ(tracing_.drawn.back(), handles[0]);
  EXPECT_EQ(toolkit_->HScroll1().Value(), 1);
  EXPECT_EQ(toolkit_->HScroll1().Max(), 3);
  EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 3");
  EXPECT_EQ(ButtonPicture(), ReferenceSmall(files_ / "taskmgr.exe", 0));
  EXPECT_TRUE(services_.messages.empty());
}

TEST_F(WindowTest, ExtractingTheFileOnShowAgainTakesNewHandlesAndReturnsToIconOne) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(5);
  const std::vector<Handle> first = window_->icon_handles();
  Extract(u"comdlg32.dll");
  EXPECT_EQ(toolkit_->HScroll1().Value(), 1);
  EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 10");
  EXPECT_EQ(tracing_.destroyed, first);
  EXPECT_EQ(ButtonPicture(), ReferenceSmall(files_ / "comdlg32.dll", 0));
}

TEST_F(WindowTest, SupersededHandlesAreDestroyedAndTheRestWhenTheWindowEnds) {
  StartInFiles();
  const std::size_t baseline = calls_.LiveObjects();
  Extract(u"comdlg32.dll");
  const std::size_t with_one_file = calls_.LiveObjects();
  EXPECT_EQ(with_one_file, baseline + 10);
  for (int round = 0; round < 5; ++round) {
    Extract(u"comdlg32.dll");
    Extract(u"icmp.dll");  // no icons: the handles stay
    EXPECT_EQ(calls_.LiveObjects(), with_one_file);
  }
  Extract(u"taskmgr.exe");
  EXPECT_EQ(calls_.LiveObjects(), baseline + 3);
  window_.reset();
  EXPECT_EQ(calls_.LiveObjects(), baseline);
}

// ---------------------------------------------------------------------------
// Paging and preview.

TEST_F(WindowTest, PagingShowsTheIconUnderTheScrollBarsValue) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  struct Case {
    std::int16_t value;
    std::u16string label1, output;
  };
  const Case cases[] = {{10, u"10 / 10", u"comdlg10.ico"}, {7, u"7 / 10", u"comdlg7.ico"},
                        {2, u"2 / 10", u"comdlg2.ico"}, {1, u"1 / 10", u"comdlg1.ico"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(toolkit_->HScroll1().Step(c.value));
    EXPECT_EQ(toolkit_->Label1().Caption(), c.label1);
    EXPECT_EQ(window_->output_file_name(), c.output);
    EXPECT_EQ(toolkit_->Label2().Caption(), u"ファイル名－ " + c.output);
    EXPECT_EQ(toolkit_->Picture1().Shown(), ReferenceLarge(files_ / "comdlg32.dll", c.value - 1));
    EXPECT_EQ(ButtonPicture(), ReferenceSmall(files_ / "comdlg32.dll", c.value - 1));
  }
}

TEST_F(WindowTest, DraggingMovesTheTextsAndOnlyTheReleaseMovesThePictures) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  const PixelImage icon1 = ReferenceLarge(files_ / "comdlg32.dll", 0);
  const PixelImage icon5 = ReferenceLarge(files_ / "comdlg32.dll", 4);
  ASSERT_NE(icon1, icon5);
  const PictureRef button_before = toolkit_->Command5().picture();
  for (std::int16_t v = 2; v <= 5; ++v) {
    ASSERT_TRUE(toolkit_->HScroll1().Drag(v));
    EXPECT_EQ(toolkit_->Label1().Caption(), DecimalText(v) + u" / 10");
    EXPECT_EQ(window_->output_file_name(), u"comdlg" + DecimalText(v) + u".ico");
    EXPECT_EQ(toolkit_->Label2().Caption(), u"ファイル名－ comdlg" + DecimalText(v) + u".ico");
    EXPECT_EQ(toolkit_->Picture1().Shown(), icon1);
    EXPECT_EQ(toolkit_->Command5().picture(), button_before);
  }
  toolkit_->HScroll1().Release();
  EXPECT_EQ(toolkit_->Picture1().Shown(), icon5);
  EXPECT_EQ(ButtonPicture(), ReferenceSmall(files_ / "comdlg32.dll", 4));
  EXPECT_EQ(toolkit_->Label1().Caption(), u"5 / 10");
}

TEST_F(WindowTest, RedrawDrawsTheSameIconAndTextsAgain) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(6);
  const View before = Snapshot();
  // Scribble over both boxes; the redraw must bring the icon back.
  toolkit_->Picture1().Clear();
  toolkit_->Picture1().Refresh();
  toolkit_->Picture2().Clear();
  ASSERT_TRUE(toolkit_->Command2().Click());
  View after = Snapshot();
  EXPECT_NE(after.button_picture, before.button_picture);  // a new image...
  EXPECT_EQ(ButtonPicture(), ReferenceSmall(files_ / "comdlg32.dll", 5));  // ...of the same icon
  after.button_picture = before.button_picture;
  EXPECT_EQ(after, before);
}

// ---------------------------------------------------------------------------
// Save and window icon.

TEST_F(WindowTest, SaveWritesTheIconOnShowIntoTheProgramFolder) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(7);
  ASSERT_TRUE(toolkit_->Command3().Click());
  const fs::path saved = program_ / "comdlg7.ico";
  ASSERT_TRUE(fs::exists(saved));
  const std::vector<std::byte> bytes = ReadBytes(saved);
  EXPECT_EQ(bytes.size(), 766u);
  // The same bytes as icon 7 of the file written on its own, and not icon 1's.
  const Handle icon7 = calls_.ExtractIconA(0, U16(files_ / "comdlg32.dll"), 6);
  const Handle icon1 = calls_.ExtractIconA(0, U16(files_ / "comdlg32.dll"), 0);
  ASSERT_EQ(SaveIconFile(calls_, services_, icon7, U16(root_ / "icon7.ico")), 0);
  ASSERT_EQ(SaveIconFile(calls_, services_, icon1, U16(root_ / "icon1.ico")), 0);
  calls_.DestroyIcon(icon7);
  calls_.DestroyIcon(icon1);
  EXPECT_EQ(bytes, ReadBytes(root_ / "icon7.ico"));
  EXPECT_NE(bytes, ReadBytes(root_ / "icon1.ico"));
  // Again, over the file, without a question.
  ASSERT_TRUE(toolkit_->Command3().Click());
  EXPECT_EQ(ReadBytes(saved), bytes);
  EXPECT_EQ(FolderEntries(program_), std::vector<std::u16string>{u"comdlg7.ico"});
  EXPECT_TRUE(services_.messages.empty());
}

// A path handed to the program (its argument, a drop onto the window): a file
// is shown in its folder and extracted as a double-click would; a folder is
// opened.
TEST_F(WindowTest, APathHandedToTheProgramOpensAsTheUserWouldByHand) {
  Start();
  toolkit_->OpenPath(U16(other_ / "taskmgr.exe"));
  EXPECT_EQ(toolkit_->Drive1().Drive(), u"other");  // the drive list follows, without an event
  EXPECT_EQ(toolkit_->Dir1().Path(), U16(other_));
  EXPECT_EQ(toolkit_->File1().Path(), U16(other_));
  EXPECT_EQ(toolkit_->File1().FileName(), u"taskmgr.exe");
  EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 3");
  EXPECT_EQ(window_->source_file_name(), u"taskmgr.exe");

  // The folder list on the file's folder already, the file list elsewhere.
  toolkit_->File1().SetPath(U16(files_ / "sub"));
  toolkit_->OpenPath(U16(other_ / "taskmgr.exe"));
  EXPECT_EQ(toolkit_->File1().Path(), U16(other_));
  EXPECT_EQ(toolkit_->File1().FileName(), u"taskmgr.exe");

  // A folder: opened, nothing extracted.
  const int extracts = tracing_.extract_calls;
  toolkit_->OpenPath(U16(files_ / "sub"));
  EXPECT_EQ(toolkit_->Dir1().Path(), U16(files_ / "sub"));
  EXPECT_EQ(toolkit_->File1().Entries(), std::vector<std::u16string>{u"notepad.exe"});
  EXPECT_EQ(toolkit_->File1().ListIndex(), -1);
  EXPECT_EQ(tracing_.extract_calls, extracts);
  // A file the list does not offer: its folder, the file extracted all the
  // same; one without icons says why (here: it is of no kind that holds
  // them), the window left as a file without icons leaves it.
  try {
    toolkit_->OpenPath(U16(files_ / "readme.txt"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 481);
    EXPECT_NE(failure.description().find(u"not a PE, NE, icon or cursor file"), std::u16string::npos)
        << Utf16ToUtf8(failure.description());
  }
  EXPECT_EQ(toolkit_->File1().Path(), U16(files_));
  EXPECT_EQ(toolkit_->File1().ListIndex(), -1);
  EXPECT_EQ(toolkit_->File1().Pattern(), u"*.exe;*.dll");
  EXPECT_EQ(toolkit_->Label1().Caption(), kNoIconsCaption);
  EXPECT_GT(tracing_.extract_calls, extracts);
  // Nothing there.
  try {
    toolkit_->OpenPath(U16(root_ / "none.exe"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 53);
  }
  EXPECT_TRUE(services_.messages.empty());
}

// A shortcut handed to the program opens the file its icon comes from as if
// that file had been handed over; the file list keeps its pattern.
TEST_F(WindowTest, AShortcutHandedToTheProgramOpensTheFileOfItsIcon) {
  Start();
  const auto write = [this](const std::string& name, std::u16string_view icon) {
    test::LinkBuilder link(resource::kLinkHasIconLocation, 0);
    link.String(icon);
    link.End();
    std::ofstream(root_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(link.b.data.data()), static_cast<std::streamsize>(link.b.data.size()));
    return U16(root_ / name);
  };
  // Outside a prefix a relative path is taken from the shortcut's folder,
  // each name matched ignoring case.
  toolkit_->OpenPath(write("task.lnk", u"OTHER\\TaskMgr.EXE"));
  EXPECT_EQ(toolkit_->Dir1().Path(), U16(other_));
  EXPECT_EQ(toolkit_->File1().FileName(), u"taskmgr.exe");
  EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 3");
  EXPECT_EQ(window_->source_file_name(), u"taskmgr.exe");
  // An icon file that is not there: the failure names where it was looked for.
  try {
    toolkit_->OpenPath(write("gone.lnk", u"other\\gone.exe"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 53);
    EXPECT_NE(failure.description().find(U16(other_ / "gone.exe")), std::u16string::npos);
  }
  // A damaged shortcut: the reader's reason.
  const std::u16string cut = write("cut.lnk", u"other\\taskmgr.exe");
  fs::resize_file(root_ / "cut.lnk", 78);
  try {
    toolkit_->OpenPath(cut);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 481);
    EXPECT_NE(failure.description().find(u"lnk: icon location at 0x4c"), std::u16string::npos);
  }
  EXPECT_EQ(window_->source_file_name(), u"taskmgr.exe");
  // A shortcut to a file the list does not offer: extracted as a file handed
  // over is, and one without icons says why; the list on its folder keeps
  // its pattern.
  try {
    toolkit_->OpenPath(write("readme.lnk", u"files\\readme.txt"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 481);
  }
  EXPECT_EQ(toolkit_->File1().Path(), U16(files_));
  EXPECT_EQ(toolkit_->File1().Pattern(), u"*.exe;*.dll");
}

// An icon file handed to the program, which the file list (*.exe;*.dll)
// does not offer, is extracted whatever the pattern: the icon files of the
// tests' own writer (a group of Wine's) and of ImageMagick. The list keeps
// its pattern and shows the file's folder.
TEST_F(WindowTest, AnIconFileHandedToTheProgramIsExtractedWhateverThePattern) {
  auto dll = resource::ResourceFile::OpenPath(files_ / "comdlg32.dll");
  ASSERT_TRUE(dll);
  const auto group = resource::ReadIconGroup(*dll, resource::GroupKind::Icon, 6);
  ASSERT_TRUE(group) << group.error().reason;
  const std::vector<std::byte> ico = resource::IconFileOfGroup(*group);
  std::ofstream(other_ / "note.ico", std::ios::binary)
      .write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  std::vector<fs::path> icons = {other_ / "note.ico"};
  if (std::system(("convert -size 48x48 gradient:red-blue " + (other_ / "magick.ico").string() + " 2>/dev/null")
                      .c_str()) == 0)
    icons.push_back(other_ / "magick.ico");
  Start();
  for (const fs::path& icon : icons) {
    SCOPED_TRACE(icon.string());
    toolkit_->OpenPath(U16(icon));
    EXPECT_EQ(toolkit_->File1().Path(), U16(other_));
    EXPECT_EQ(toolkit_->File1().Pattern(), u"*.exe;*.dll");
    EXPECT_EQ(toolkit_->File1().Entries(), std::vector<std::u16string>{u"taskmgr.exe"});
    EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 1");
    EXPECT_EQ(window_->source_file_name(), U16(icon.filename()));
    ASSERT_EQ(window_->icon_count(), 1);
    // The icon on show is the one the calls take from the file.
    const Handle expected = calls_.ExtractIconA(0, U16(icon), 0);
    ASSERT_NE(expected, 0u);
    ASSERT_EQ(SaveIconFile(calls_, services_, expected, U16(root_ / "expected.ico")), 0);
    ASSERT_EQ(SaveIconFile(calls_, services_, window_->icon_handles()[0], U16(root_ / "shown.ico")), 0);
    calls_.DestroyIcon(expected);
    EXPECT_EQ(ReadBytes(root_ / "shown.ico"), ReadBytes(root_ / "expected.ico"));
  }
  EXPECT_TRUE(services_.messages.empty());
}

// A folder laid out like a Windows installation: an icon-less library in
// its system folder (Wine's kernel32.dll) whose icons are in
// SystemResources/<name>.mun (a copy of Wine's comdlg32.dll). Handed to the
// program it shows the .mun file's icons under its own name; the same
// library without a .mun file says why it shows none.
TEST_F(WindowTest, AnIconlessSystemFileHandedToTheProgramShowsItsMunFilesIcons) {
  const fs::path system = other_ / "Windows" / "System32";
  fs::create_directories(system);
  fs::create_directories(other_ / "Windows" / "SystemResources");
  fs::copy_file(test::kWineSystemFolder / "kernel32.dll", system / "x.dll");
  fs::copy_file(test::kWineSystemFolder / "kernel32.dll", system / "y.dll");
  const fs::path mun = other_ / "Windows" / "SystemResources" / "x.dll.mun";
  fs::copy_file(test::kWineSystemFolder / "comdlg32.dll", mun);
  const auto expected = static_cast<std::int32_t>(calls_.ExtractIconA(0, U16(mun), -1));
  ASSERT_GT(expected, 3);
  Start();
  toolkit_->OpenPath(U16(system / "x.dll"));
  EXPECT_EQ(toolkit_->File1().Path(), U16(system));
  EXPECT_EQ(toolkit_->File1().FileName(), u"x.dll");
  EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / " + DecimalText(expected));
  EXPECT_EQ(window_->source_file_name(), u"x.dll");
  ASSERT_EQ(window_->icon_count(), expected);
  const Handle first = calls_.ExtractIconA(0, U16(mun), 0);
  ASSERT_EQ(SaveIconFile(calls_, services_, first, U16(root_ / "expected.ico")), 0);
  calls_.DestroyIcon(first);
  ASSERT_EQ(SaveIconFile(calls_, services_, window_->icon_handles()[0], U16(root_ / "shown.ico")), 0);
  EXPECT_EQ(ReadBytes(root_ / "shown.ico"), ReadBytes(root_ / "expected.ico"));
  EXPECT_TRUE(services_.messages.empty());

  // Without a .mun file of its name: the caption of a file without icons.
  // A double-click in the list shows the file's own icons, as it always has.
  toolkit_->OpenPath(U16(system / "y.dll"));
  EXPECT_EQ(toolkit_->Label1().Caption(), kNoIconsCaption);
  toolkit_->File1().DoubleClick(u"x.dll");
  EXPECT_EQ(toolkit_->Label1().Caption(), kNoIconsCaption);
}

// The toolkit wires each button to the handler the stored layout names: a
// layout that wires the save button to the version handler fails.
TEST_F(WindowTest, EachButtonRunsTheHandlerTheLayoutNames) {
  ExpectTheButtonsDoTheirWork(MainWindowLayout());

  std::vector<ControlSpec> miswired(MainWindowLayout().controls.begin(), MainWindowLayout().controls.end());
  for (ControlSpec& control : miswired)
    if (control.name == u"Command3") control.click = &WindowEvents::Command4_Click;
  WindowSpec layout = MainWindowLayout();
  layout.controls = miswired;
  EXPECT_NONFATAL_FAILURE(ExpectTheButtonsDoTheirWork(layout), "Command3");
}

// A layout that lacks one of the thirteen controls, or gives one a kind of
// the wrong interface, makes no window.
TEST_F(WindowTest, ALayoutWithoutAControlOrWithOneOfTheWrongKindIsRefused) {
  struct Case {
    std::string_view label;
    std::u16string_view control;
    bool remove;  // else: made a label
  };
  for (const Case c : {Case{"Picture2 missing", u"Picture2", true}, Case{"Command3 a label", u"Command3", false},
                       Case{"File1 a folder list", u"File1", false}}) {
    SCOPED_TRACE(c.label);
    std::vector<ControlSpec> controls;
    for (ControlSpec control : MainWindowLayout().controls) {
      if (control.name == c.control) {
        if (c.remove) continue;
        control.kind = control.kind == ControlKind::FileList ? ControlKind::FolderList : ControlKind::Label;
      }
      controls.push_back(control);
    }
    WindowSpec layout = MainWindowLayout();
    layout.controls = controls;
    HeadlessToolkit toolkit(calls_, services_, {{u"files", files_}}, files_);
    try {
      toolkit.CreateMainWindow(layout);
      ADD_FAILURE() << "the layout was taken";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(Utf16ToUtf8(c.control)), std::string::npos) << error.what();
    }
  }
}

TEST_F(WindowTest, AProgramFolderEndingInASeparatorGetsNoSecondOne) {
  services_.program_folder = U16(program_) + u"/";
  services_.fail_load = true;  // so that the path shows in a box
  StartInFiles();
  Extract(u"notepad.exe");
  toolkit_->Command5().Click();
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_NE(services_.messages[0].text.find(u" " + U16(program_ / "notepa1.ico") + u" "), std::u16string::npos)
      << Utf16ToUtf8(services_.messages[0].text);
}

TEST_F(WindowTest, TheWindowIconCommandLeavesTheProgramFolderAsItWas) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(3);
  ASSERT_TRUE(toolkit_->Command5().Click());
  ASSERT_EQ(toolkit_->form().icon_count(), 1);
  EXPECT_TRUE(FolderEntries(program_).empty());
  EXPECT_EQ(services_.removed, std::vector<std::u16string>{U16(program_ / "comdlg3.ico")});
  EXPECT_TRUE(services_.messages.empty());
  // The window's icon is the 16-colour image of the icon file, as loaded back.
  const Handle icon3 = calls_.ExtractIconA(0, U16(files_ / "comdlg32.dll"), 2);
  ASSERT_EQ(SaveIconFile(calls_, services_, icon3, U16(root_ / "icon3.ico")), 0);
  calls_.DestroyIcon(icon3);
  const auto* shown = dynamic_cast<const portable::IconPicture*>(toolkit_->form().icon().get());
  const auto expected = services_.LoadPicture(U16(root_ / "icon3.ico"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->icon().colour, dynamic_cast<const portable::IconPicture&>(*expected).icon().colour);
  EXPECT_EQ(shown->icon().mask, dynamic_cast<const portable::IconPicture&>(*expected).icon().mask);
}

TEST_F(WindowTest, TheWindowIconCommandUsesAnExistingFileUnchanged) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(2);
  ASSERT_TRUE(toolkit_->Command3().Click());  // comdlg2.ico holds icon 2
  const fs::path file = program_ / "comdlg2.ico";
  // Put icon 9's file under the name: the command must take it as it is.
  const Handle icon9 = calls_.ExtractIconA(0, U16(files_ / "comdlg32.dll"), 8);
  ASSERT_EQ(SaveIconFile(calls_, services_, icon9, U16(file)), 0);
  calls_.DestroyIcon(icon9);
  const std::vector<std::byte> bytes = ReadBytes(file);
  const fs::file_time_type old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(file, old_time);

  ASSERT_TRUE(toolkit_->Command5().Click());
  ASSERT_EQ(toolkit_->form().icon_count(), 1);
  EXPECT_EQ(ReadBytes(file), bytes);
  EXPECT_EQ(fs::last_write_time(file), old_time);
  EXPECT_TRUE(services_.removed.empty());
  const auto* shown = dynamic_cast<const portable::IconPicture*>(toolkit_->form().icon().get());
  ASSERT_NE(shown, nullptr);
  const auto expected = services_.LoadPicture(U16(file));
  EXPECT_EQ(shown->icon().colour, dynamic_cast<const portable::IconPicture&>(*expected).icon().colour);
  EXPECT_TRUE(services_.messages.empty());
}

// Anything at the icon file's path counts as a file that was there: the
// command neither writes over it nor deletes it, and only says that it could
// not take an icon from it.
TEST_F(WindowTest, TheWindowIconCommandLeavesAnythingOfTheNameAlone) {
  const struct {
    std::string_view label;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"a link to nothing", [](const fs::path& at) { fs::create_symlink("elsewhere.ico", at); }},
  };
  StartInFiles();
  Extract(u"notepad.exe");
  const fs::path at = program_ / "notepa1.ico";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    services_.messages.clear();
    services_.removed.clear();
    c.make(at);
    ASSERT_TRUE(toolkit_->Command5().Click());
    EXPECT_TRUE(services_.removed.empty());
    EXPECT_EQ(toolkit_->form().icon_count(), 0);
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_NE(services_.messages[0].text.find(u" を読み込めませんでした。"), std::u16string::npos)
        << Utf16ToUtf8(services_.messages[0].text);
    EXPECT_EQ(FolderEntries(program_), std::vector<std::u16string>{u"notepa1.ico"});
    EXPECT_TRUE(fs::is_symlink(at) || fs::is_directory(at));
    fs::remove(at);
  }
}

// An installed program, run by an unprivileged user: the program folder
// cannot be written, so the icons go into the user's pictures folder +
// "Nemivar", and the first save says so once, in a box with the
// application's title.
TEST_F(WindowTest, WhereTheProgramFolderCannotBeWrittenIconsGoToTheUsersPicturesFolder) {
  const fs::path home = InstallForUnprivilegedUser();
  ASSERT_FALSE(HasFailure());
  const fs::path pictures = home / "Pictures" / "Nemivar";
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(7);

  NEMIVAR_RUN_UNPRIVILEGED(results, [&] {
    UseHome(home);
    toolkit_->Command3().Click();
    toolkit_->Command3().Click();  // again: no second box
    toolkit_->HScroll1().Step(1);
    toolkit_->Command5().Click();  // the window icon goes by way of that folder too
    std::string out = std::to_string(services_.messages.size()) + "\n" +
                      std::to_string(toolkit_->form().icon_count()) + "\n";
    for (const Message& m : services_.messages)
      out += Utf16ToUtf8(m.title) + "|" + std::to_string(m.style) + "|" + Utf16ToUtf8(m.text) + "\n";
    return out;
  });
  std::istringstream lines(results);
  std::string count, icons, box;
  std::getline(lines, count);
  std::getline(lines, icons);
  std::getline(lines, box, '\0');
  EXPECT_EQ(count, "1") << results;
  EXPECT_EQ(icons, "1") << results;
  EXPECT_EQ(box, "|0|" + kSavedInUserFolder +
                     pictures.string() + "\n");
  EXPECT_TRUE(FolderEntries(program_).empty());
  EXPECT_EQ(FolderEntries(pictures), std::vector<std::u16string>{u"comdlg7.ico"});
  EXPECT_EQ(ReadBytes(pictures / "comdlg7.ico").size(), 766u);
}

TEST_F(WindowTest, TheWindowIconCommandStopsWhenTheFileCannotBeWritten) {
  services_.program_folder = U16(root_ / "gone");
  StartInFiles();
  services_.messages.clear();  // the box about the current folder
  Extract(u"notepad.exe");
  ASSERT_TRUE(toolkit_->Command5().Click());
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_EQ(services_.messages[0].title, kSaveFailureTitle);
  EXPECT_EQ(services_.messages[0].style, kStyleExclamation);
  EXPECT_EQ(toolkit_->form().icon_count(), 0);
  EXPECT_TRUE(services_.removed.empty());
}

TEST_F(WindowTest, AWindowIconFileThatCannotBeLoadedOrDeletedIsReported) {
  struct Case {
    std::string_view label;
    bool file_there;  // a file of the name, holding no icon, was there before
    bool fail_load, fail_remove;
    std::u16string what;
    bool icon_set;
    bool file_left;
  };
  const Case cases[] = {
      {"a file of the name that holds no icon", true, false, false, u" を読み込めませんでした。", false, true},
      {"the written file cannot be loaded", false, true, false, u" を読み込めませんでした。", false, false},
      {"the written file cannot be deleted", false, false, true, u" を削除できませんでした。", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    services_.messages.clear();
    services_.removed.clear();
    services_.fail_load = c.fail_load;
    services_.fail_remove = c.fail_remove;
    fs::remove(program_ / "notepa1.ico");
    if (c.file_there) std::ofstream(program_ / "notepa1.ico") << "not an icon";
    StartInFiles();
    Extract(u"notepad.exe");
    ASSERT_TRUE(toolkit_->Command5().Click());
    ASSERT_EQ(services_.messages.size(), 1u);
    const Message& box = services_.messages[0];
    EXPECT_EQ(box.text.rfind(u"アイコンファイル " + U16(program_ / "notepa1.ico") + c.what + u"\r\nエラー番号 ", 0), 0u)
        << Utf16ToUtf8(box.text);
    EXPECT_EQ(box.style, kStyleExclamation);
    EXPECT_EQ(toolkit_->form().icon_count(), c.icon_set ? 1 : 0);
    EXPECT_EQ(fs::exists(program_ / "notepa1.ico"), c.file_left);
    EXPECT_EQ(services_.removed.size(), c.file_there ? 0u : 1u);
    window_.reset();
  }
}

TEST_F(WindowTest, TheSaveCommandsDoNothingBeforeAnIconIsShown) {
  Start();
  toolkit_->Command5().Click();
  toolkit_->Command3().Press();  // disabled for the user; pressed all the same
  EXPECT_EQ(toolkit_->form().icon_count(), 0);
  EXPECT_TRUE(FolderEntries(program_).empty());
  EXPECT_TRUE(services_.messages.empty());
  EXPECT_TRUE(services_.removed.empty());
}

// ---------------------------------------------------------------------------
// The icon's context menu: the icon on show in its original quality.

// Icon `index` of the file as the file stores it, read on its own.
resource::IconGroup StoredGroup(const fs::path& file, std::uint32_t index) {
  auto opened = resource::ResourceFile::OpenPath(file);
  if (!opened) throw std::runtime_error(opened.error().reason);
  auto group = resource::ReadIconGroup(*opened, resource::GroupKind::Icon, index);
  if (!group) throw std::runtime_error(group.error().reason);
  return std::move(group).value();
}

resource::RgbaImage LargestOf(const resource::IconGroup& group) {
  auto largest = resource::LargestImage(group);
  if (!largest) throw std::runtime_error(largest.error().reason);
  auto image = resource::DecodeStoredImage(group, *largest);
  if (!image) throw std::runtime_error(image.error().reason);
  return std::move(image).value();
}

// The PNG file of the group's largest image as the menu writes it: a stored
// PNG that is plain (IsPlainPng) as it is stored, any other image encoded from
// its pixels.
std::vector<std::byte> PngOfLargest(const resource::IconGroup& group) {
  const auto largest = resource::LargestImage(group);
  if (!largest) throw std::runtime_error(largest.error().reason);
  const std::vector<std::byte>& stored = group.images[*largest].bytes;
  if (resource::IsPlainPng(stored)) return stored;
  auto png = resource::EncodePng(LargestOf(group));
  if (!png) throw std::runtime_error(png.error().reason);
  return std::move(png).value();
}

bool SameImage(const resource::RgbaImage& a, const resource::RgbaImage& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

std::vector<std::u16string> Captions(const std::vector<MenuEntry>& entries) {
  std::vector<std::u16string> captions;
  for (const MenuEntry& entry : entries) captions.push_back(entry.caption);
  return captions;
}

std::vector<bool> EnabledStates(const std::vector<MenuEntry>& entries) {
  std::vector<bool> states;
  for (const MenuEntry& entry : entries) states.push_back(entry.enabled);
  return states;
}

const std::vector<std::u16string> kIconMenu = {std::u16string(kMenuSaveGroup), std::u16string(kMenuSavePng),
                                               std::u16string(kMenuCopy)};

TEST_F(WindowTest, ThePreviewAndThePictureButtonOfferTheIconMenuOnlyWhileAnIconIsOnShow) {
  StartInFiles();
  for (const char16_t* control : {u"Picture1", u"Command5"}) {
    SCOPED_TRACE(Utf16ToUtf8(control));
    EXPECT_EQ(Captions(toolkit_->ContextMenu(control)), kIconMenu);
    EXPECT_EQ(EnabledStates(toolkit_->ContextMenu(control)), std::vector<bool>(3, false));
    for (const std::u16string& caption : kIconMenu) {
      EXPECT_FALSE(toolkit_->ChooseFromMenu(control, caption));
    }
  }
  // No other control has a menu.
  for (const ControlSpec& control : MainWindowLayout().controls) {
    if (control.name == u"Picture1" || control.name == u"Command5") continue;
    EXPECT_TRUE(toolkit_->ContextMenu(control.name).empty()) << Utf16ToUtf8(control.name);
  }
  // Ctrl+C is the window's, and copies nothing yet; other keys are not.
  EXPECT_TRUE(toolkit_->Shortcut(kKeyCodeC, kShiftCtrl));
  EXPECT_FALSE(toolkit_->Shortcut(kKeyCodeC, kShiftCtrl | 1));
  EXPECT_FALSE(toolkit_->Shortcut(86, kShiftCtrl));  // Ctrl+V
  EXPECT_EQ(services_.clipboard_copies, 0);

  // A file without icons shows none: still disabled.
  Extract(u"icmp.dll");
  EXPECT_EQ(EnabledStates(toolkit_->ContextMenu(u"Picture1")), std::vector<bool>(3, false));
  Extract(u"taskmgr.exe");
  EXPECT_EQ(EnabledStates(toolkit_->ContextMenu(u"Picture1")), std::vector<bool>(3, true));
  EXPECT_EQ(EnabledStates(toolkit_->ContextMenu(u"Command5")), std::vector<bool>(3, true));
  EXPECT_TRUE(FolderEntries(program_).empty());
  EXPECT_TRUE(services_.messages.empty());
}

TEST_F(WindowTest, EachEntryOfTheIconMenuWritesTheIconOnShowInItsOriginalQuality) {
  StartInFiles();
  Extract(u"comdlg32.dll");
  toolkit_->HScroll1().Step(7);
  const resource::IconGroup group = StoredGroup(files_ / "comdlg32.dll", 6);
  const resource::RgbaImage largest = LargestOf(group);
  const std::vector<std::byte> png = PngOfLargest(group);
  ASSERT_NE(IconFileOfGroup(group), IconFileOfGroup(StoredGroup(files_ / "comdlg32.dll", 0)));

  ASSERT_TRUE(toolkit_->ChooseFromMenu(u"Picture1", kMenuSaveGroup));
  EXPECT_EQ(ReadBytes(program_ / "comdlg7.group.ico"), IconFileOfGroup(group));
  ASSERT_TRUE(toolkit_->ChooseFromMenu(u"Command5", kMenuSavePng));
  // This icon's largest image is not square (76 x 24).
  const std::string png_name = "comdlg7." + std::to_string(largest.width) + "x" + std::to_string(largest.height) + ".png";
  ASSERT_EQ(png_name, "comdlg7.76x24.png");
  EXPECT_EQ(ReadBytes(program_ / png_name), png);
  // Beside the 16-colour save, which neither touches; no temporary file is left.
  ASSERT_TRUE(toolkit_->Command3().Click());
  EXPECT_EQ(FolderEntries(program_),
            (std::vector<std::u16string>{Utf8ToUtf16(png_name), u"comdlg7.group.ico", u"comdlg7.ico"}));
  EXPECT_EQ(ReadBytes(program_ / "comdlg7.ico").size(), 766u);

  ASSERT_TRUE(toolkit_->ChooseFromMenu(u"Picture1", kMenuCopy));
  EXPECT_EQ(services_.clipboard_copies, 1);
  EXPECT_EQ(services_.clipboard_png, png);
  EXPECT_TRUE(SameImage(services_.clipboard_rgba, largest));
  EXPECT_TRUE(toolkit_->Shortcut(kKeyCodeC, kShiftCtrl));
  EXPECT_EQ(services_.clipboard_copies, 2);
  EXPECT_EQ(services_.clipboard_png, png);
  // Success is silent.
  EXPECT_TRUE(services_.messages.empty());
}

// The menu acts on the icon the preview shows: during a drag the thumb's
// icon is not yet on show, and a file without icons leaves the last one.
TEST_F(WindowTest, TheIconMenuActsOnTheIconInThePreview) {
  StartInFiles();
  Extract(u"taskmgr.exe");
  toolkit_->HScroll1().Step(2);
  toolkit_->HScroll1().Drag(3);
  ASSERT_EQ(window_->output_file_name(), u"taskmg3.ico");
  ASSERT_TRUE(toolkit_->ChooseFromMenu(u"Picture1", kMenuSaveGroup));
  toolkit_->HScroll1().Release();
  Extract(u"icmp.dll");
  ASSERT_TRUE(toolkit_->ChooseFromMenu(u"Picture1", kMenuCopy));
  EXPECT_EQ(FolderEntries(program_), std::vector<std::u16string>{u"taskmg2.group.ico"});
  EXPECT_EQ(ReadBytes(program_ / "taskmg2.group.ico"), IconFileOfGroup(StoredGroup(files_ / "taskmgr.exe", 1)));
  EXPECT_EQ(services_.clipboard_png, PngOfLargest(StoredGroup(files_ / "taskmgr.exe", 2)));
  EXPECT_TRUE(services_.messages.empty());
}

TEST_F(WindowTest, TheIconMenuReportsWhatItCouldNotDoInTheErrorBox) {
  StartInFiles();
  Extract(u"notepad.exe");
  struct Case {
    std::string_view label;
    std::function<void()> arrange;
    std::u16string_view entry;
    std::u16string expected_start;  // the first line of the box
    std::int32_t number;
  };
  const std::u16string folder_in_the_way = U16(program_ / "notepa1.group.ico");
  const std::vector<Case> cases = {
      {"a folder of the group file's name", [&] { fs::create_directory(program_ / "notepa1.group.ico"); },
       kMenuSaveGroup, u"ファイル " + folder_in_the_way + u" を保存できませんでした。", 75},
      {"no clipboard", [&] { services_.no_clipboard = true; }, kMenuCopy,
       u"アイコンをクリップボードにコピーできませんでした。", 68},
      {"the file gone since it was extracted", [&] { fs::remove(files_ / "notepad.exe"); }, kMenuSavePng,
       u"ファイル " + U16(files_ / "notepad.exe") + u" からアイコン 1 を読み込めませんでした。", 481},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    services_.messages.clear();
    c.arrange();
    const std::vector<std::u16string> before = FolderEntries(program_);
    ASSERT_TRUE(toolkit_->ChooseFromMenu(u"Picture1", c.entry));
    ASSERT_EQ(services_.messages.size(), 1u);
    const Message& box = services_.messages[0];
    EXPECT_EQ(box.style, kStyleExclamation);
    EXPECT_EQ(box.title, u"");
    EXPECT_EQ(Utf16ToUtf8(box.text.substr(0, box.text.find(u"\r\n"))), Utf16ToUtf8(c.expected_start));
    EXPECT_NE(box.text.find(u"\r\nエラー番号 " + DecimalText(c.number) + u" "), std::u16string::npos)
        << Utf16ToUtf8(box.text);
    EXPECT_EQ(FolderEntries(program_), before);
  }
  EXPECT_TRUE(fs::is_directory(program_ / "notepa1.group.ico"));
  EXPECT_TRUE(fs::is_empty(program_ / "notepa1.group.ico"));
}

// An installed program, run by an unprivileged user: the menu's files go
// where the 16-colour save goes, and the folder is told once.
TEST_F(WindowTest, WhereTheProgramFolderCannotBeWrittenTheMenusFilesGoToTheUsersPicturesFolder) {
  const fs::path home = InstallForUnprivilegedUser();
  ASSERT_FALSE(HasFailure());
  const fs::path pictures = home / "Pictures" / "Nemivar";
  StartInFiles();
  Extract(u"notepad.exe");

  NEMIVAR_RUN_UNPRIVILEGED(results, [&] {
    UseHome(home);
    toolkit_->ChooseFromMenu(u"Picture1", kMenuSaveGroup);
    toolkit_->ChooseFromMenu(u"Picture1", kMenuSavePng);
    std::string out = std::to_string(services_.messages.size()) + "\n";
    for (const Message& m : services_.messages) out += std::to_string(m.style) + "|" + Utf16ToUtf8(m.text) + "\n";
    return out;
  });
  EXPECT_EQ(results, "1\n0|" +
                         kSavedInUserFolder +
                         pictures.string() + "\n");
  EXPECT_TRUE(FolderEntries(program_).empty());
  const resource::IconGroup group = StoredGroup(files_ / "notepad.exe", 0);
  const resource::RgbaImage largest = LargestOf(group);
  EXPECT_EQ(ReadBytes(pictures / "notepa1.group.ico"), IconFileOfGroup(group));
  EXPECT_EQ(ReadBytes(pictures / ("notepa1." + std::to_string(largest.width) + ".png")), PngOfLargest(group));
  EXPECT_EQ(FolderEntries(pictures).size(), 2u);
}

TEST(IconExportNames, FollowTheWindowsRuleAndNeverNameA16ColourFile) {
  struct Case {
    std::string_view label;
    std::u16string output;
    int width, height;
    std::u16string group, png;
  };
  const Case cases[] = {
      {"a square image", u"shell31.ico", 256, 256, u"shell31.group.ico", u"shell31.256.png"},
      {"a short source name", u"a.b1.ico", 32, 32, u"a.b1.group.ico", u"a.b1.32.png"},
      {"an image that is not square", u"notepa10.ico", 48, 32, u"notepa10.group.ico", u"notepa10.48x32.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    EXPECT_EQ(GroupFileName(c.output), c.group);
    EXPECT_EQ(PngFileName(c.output, c.width, c.height), c.png);
    // A 16-colour file's name ends in a digit before ".ico"; these never do.
    for (const std::u16string& name : {GroupFileName(c.output), PngFileName(c.output, c.width, c.height)}) {
      const std::u16string stem = name.substr(0, name.size() - 4);
      EXPECT_FALSE(name.ends_with(u".ico") && !stem.empty() && stem.back() >= u'0' && stem.back() <= u'9');
    }
  }
}

// ---------------------------------------------------------------------------
// The version box.

TEST_F(WindowTest, TheVersionBoxShowsTheVersionAndCredit) {
  Start();
  ASSERT_TRUE(toolkit_->Command4().Click());
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_EQ(services_.messages[0].text,
            u"アイコン抽出＆保存ソフト Nemivar v1.0\r\n(C) Nemivar 開発チーム\r\n");
  EXPECT_EQ(services_.messages[0].style, kStylePlain);
  EXPECT_EQ(services_.messages[0].title, u"バージョン情報なのだ");
}

// ---------------------------------------------------------------------------
// Files with more icons than the scroll bar can reach.

TEST_F(WindowTest, OnlyTheFirst32767IconsAreTakenAndShown) {
  struct Case {
    std::int32_t reported;
    bool told;
  };
  for (const Case c : {Case{32767, false}, Case{32768, true}, Case{100000, true}}) {
    SCOPED_TRACE(c.reported);
    services_.messages.clear();
    tracing_.scripted_count = c.reported;
    tracing_.extract_calls = 0;
    StartInFiles();
    Extract(u"comdlg32.dll");
    EXPECT_EQ(tracing_.extract_calls, 32768);
    EXPECT_EQ(window_->icon_count(), 32767);
    ASSERT_EQ(window_->icon_handles().size(), 32767u);
    EXPECT_EQ(window_->icon_handles().back(), TracingCalls::kMadeUpIcon + 32766);
    EXPECT_EQ(toolkit_->HScroll1().Max(), 32767);
    EXPECT_EQ(toolkit_->Label1().Caption(), u"1 / 32767");
    ASSERT_EQ(services_.messages.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(services_.messages[0].text, u"このファイルには " + DecimalText(c.reported) +
                                                u" 個のアイコンがあります。\r\n最初の 32767 個だけを表示します。");
      EXPECT_EQ(services_.messages[0].style, kStylePlain);
    }
    // The last icon can be reached and drawn.
    tracing_.drawn.clear();
    ASSERT_TRUE(toolkit_->HScroll1().Step(32767));
    EXPECT_EQ(toolkit_->Label1().Caption(), u"32767 / 32767");
    EXPECT_EQ(window_->output_file_name(), u"comdlg32767.ico");
    EXPECT_EQ(tracing_.drawn, (std::vector<Handle>(2, TracingCalls::kMadeUpIcon + 32766)));
    // Each extraction tells it once, and replaces (destroys) the previous list.
    tracing_.destroyed.clear();
    Extract(u"comdlg32.dll");
    EXPECT_EQ(services_.messages.size(), c.told ? 2u : 0u);
    EXPECT_EQ(tracing_.destroyed.size(), 32767u);
    window_.reset();
  }
  tracing_.scripted_count.reset();
}

}  // namespace
}  // namespace nemivar
