// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "window/main_window.h"

#include <algorithm>
#include <string_view>

#include "iconfile/output_name.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure_policy.h"
#include "platform/join_path.h"
#include "platform/text.h"
#include "resource/group_file.h"
#include "resource/icon_extract.h"
#include "resource/icon_png.h"
#include "resource/resource_file.h"

namespace nemivar {

namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

// An empty title makes the box show the application title.
const std::u16string kNoTitle;

}  // namespace

main::main(Controls controls, Services& services, WindowsCalls& calls)
    : controls_(controls), services_(services), calls_(calls) {}


// ---------------------------------------------------------------------------
// Start-up and browsing.

void main::Form_Load() {
  const std::u16string folder = services_.ProgramFolder();
  // A program folder that cannot become the current directory is reported,
  // and the window starts all the same: nothing here needs it to be current.
  try {
    services_.SetCurrentFolder(folder);
  } catch (const Failure& failure) {
    ReportFailure(u"プログラムのフォルダ " + folder + u" をカレントフォルダにできませんでした。", failure);
  }
  controls_.Dir1.Refresh();
}

void main::Drive1_Change() {
  const std::u16string drive = controls_.Drive1.Drive();
  // A drive without a medium: the folder list and the file list keep what
  // they showed, and the user can pick another drive.
  try {
    controls_.Dir1.SetPath(drive);
  } catch (const Failure& failure) {
    ReportFailure(u"ドライブ " + drive + u" を読み込めませんでした。", failure);
  }
}

void main::Dir1_Change() {
  const std::u16string folder = controls_.Dir1.Path();
  // A folder that cannot be listed: the file list keeps its folder and entries.
  try {
    controls_.File1.SetPath(folder);
  } catch (const Failure& failure) {
    ReportFailure(u"フォルダ " + folder + u" の一覧を読み込めませんでした。", failure);
  }
}

void main::File1_DblClick() { controls_.Command1.Press(); }

void main::File1_KeyDown(std::int16_t& KeyCode, std::int16_t /*Shift*/) {
  // Enter extracts whatever Shift, Ctrl or Alt keys are held with it.
  if (KeyCode == kEnterKeyCode) controls_.Command1.Press();
}

void main::Command4_Click() {
  services_.ShowMessage(std::u16string(kVersionText), kStylePlain, std::u16string(kVersionTitle));
}

// ---------------------------------------------------------------------------
// Extraction.

void main::Command1_Click() {
  if (controls_.File1.ListIndex() < 0) return;  // -1: no entry selected
  const std::u16string folder = controls_.File1.Path();
  const std::u16string name = controls_.File1.FileName();
  const std::u16string path = JoinPath(folder, name);
  if (services_.FindNormalFile(path).empty()) {
    services_.ShowMessage(u"ファイル " + path + u" は存在しません", kStylePlain, kNoTitle);
    return;
  }

  ShowExtractedIcons(ExtractIcons(folder, name));
}

void main::OpenGivenFile(const std::u16string& folder, const std::u16string& name, const std::u16string& mun_file) {
  const std::u16string path = JoinPath(folder, name);
  std::int32_t result = ExtractIcons(folder, name);
  if (result <= 0 && !mun_file.empty()) result = ExtractIconsFrom(mun_file, name);
  ShowExtractedIcons(result);
  if (result > 0) return;
  // Why the calls gave no icon, as the file-format reader sees it.
  std::u16string why = u"no icons";
  auto file = resource::ResourceFile::OpenPath(NativePath(path));
  if (!file) {
    why = Utf8ToUtf16(file.error().reason);
  } else if (const auto counted = resource::CountIcons(*file); !counted) {
    why = Utf8ToUtf16(counted.error().reason);
  }
  throw Failure(FailureKind::BadPicture, why);
}

void main::ShowExtractedIcons(std::int32_t result) {
  if (result <= 0) {
    // IconHandles, OutputFileName, Label2, the pictures and the scroll bar's
    // range and value stay as the last file with icons left them.
    controls_.HScroll1.SetEnabled(false);
    controls_.Command2.SetEnabled(false);
    controls_.Command3.SetEnabled(false);
    controls_.Label1.SetCaption(std::u16string(kNoIconsCaption));
    return;
  }

  // Either setting may raise HScroll1_Change at once; it then already sees
  // the new file, since ExtractIcons has returned. IconCount is at most
  // kLastIconNumber, so it fits the scroll bar.
  controls_.HScroll1.SetMax(static_cast<std::int16_t>(IconCount));
  controls_.HScroll1.SetValue(1);
  controls_.HScroll1.SetEnabled(true);
  controls_.Command2.SetEnabled(true);
  controls_.Command3.SetEnabled(true);
  HScroll1_Change();
}

std::int32_t main::ExtractIcons(std::u16string folder, std::u16string name) {
  return ExtractIconsFrom(JoinPath(folder, name), name);
}

std::int32_t main::ExtractIconsFrom(const std::u16string& path, const std::u16string& name) {
  const Handle instance = services_.ProgramInstance();
  const auto reported = static_cast<std::int32_t>(calls_.ExtractIconA(instance, path, -1));

  // The scroll bar cannot reach past icon 32767, so a file with more is shown
  // with its first 32767 icons only, and only those are taken from the file.
  // IconCount counts the icons taken, so that IconHandles always holds
  // IconCount handles and the scroll bar runs from 1 to IconCount; the box
  // below tells the user how many the file really has.
  const std::int32_t count = std::min(reported, kLastIconNumber);
  IconCount = count;
  SourceFileName = name;
  if (count < 1) return 0;  // the handles of the last file with icons stay on show
  extracted_path_ = path;

  // Nothing refers to the previous file's handles any more (the pictures hold
  // images, not handles), so they are destroyed before the new ones are taken.
  IconHandles.Take(instance, path, count);

  if (reported > kLastIconNumber) {
    services_.ShowMessage(u"このファイルには " + DecimalText(reported) +
                              u" 個のアイコンがあります。" + std::u16string(kLineBreak) +
                              u"最初の " + DecimalText(kLastIconNumber) + u" 個だけを表示します。",
                          kStylePlain, kNoTitle);
  }
  return count;
}

// ---------------------------------------------------------------------------
// Paging and preview.

void main::HScroll1_Scroll() {
  const std::int16_t n = controls_.HScroll1.Value();
  controls_.Label1.SetCaption(DecimalText(n) + u" / " + DecimalText(IconCount));
  OutputFileName = MakeOutputFileName(SourceFileName, n);
  controls_.Label2.SetCaption(std::u16string(kOutputNamePrefix) + OutputFileName);
}

void main::HScroll1_Change() {
  HScroll1_Scroll();
  const Handle icon = IconNumbered(controls_.HScroll1.Value());

  controls_.Picture1.Clear();
  calls_.DrawIcon(controls_.Picture1.DeviceContext(), 0, 0, icon);
  controls_.Picture1.Refresh();

  controls_.Picture2.Clear();
  calls_.DrawIcon(controls_.Picture2.DeviceContext(), 0, 0, icon);
  controls_.Command5.SetPicture(controls_.Picture2.Image());
  on_show_ = {extracted_path_, SourceFileName, controls_.HScroll1.Value()};
}

void main::Command2_Click() { HScroll1_Change(); }

// ---------------------------------------------------------------------------
// Save and window icon.

void main::Command3_Click() {
  // Command3 is enabled only while icons are on show; without any there is
  // nothing to save.
  if (IconHandles.empty()) return;
  const std::optional<std::u16string> folder = SaveFolder();
  if (!folder) return;
  const std::u16string path = JoinPath(*folder, OutputFileName);
  // The writer reports its own failures; there is nothing more to do then.
  if (SaveIconFile(calls_, services_, IconNumbered(controls_.HScroll1.Value()), path) == 0) TellSaveFolderOnce(*folder);
}

void main::Command5_Click() {
  // Before the first icon is shown there is no icon and no file name: the
  // click does nothing.
  if (IconHandles.empty() || OutputFileName.empty()) return;
  const std::optional<std::u16string> folder = SaveFolder();
  if (!folder) return;
  const std::u16string path = JoinPath(*folder, OutputFileName);
  // Anything at the path counts, a hidden or system file or a folder too:
  // the command never writes over or deletes what it did not make.
  const bool file_existed = services_.EntryExists(path);
  if (!file_existed) {
    if (SaveIconFile(calls_, services_, IconNumbered(controls_.HScroll1.Value()), path) != 0) return;
  }

  // A file of that name that holds no icon leaves the window's icon as it
  // was; a file this click wrote is deleted all the same.
  try {
    controls_.Window.SetIcon(services_.LoadPicture(path));
  } catch (const Failure& failure) {
    ReportFailure(u"アイコンファイル " + path + u" を読み込めませんでした。", failure);
  }

  if (!file_existed) {
    try {
      services_.RemoveFile(path);
    } catch (const Failure& failure) {
      ReportFailure(u"アイコンファイル " + path + u" を削除できませんでした。", failure);
    }
  }
}

// ---------------------------------------------------------------------------
// The icon's context menu: the icon on show in its original quality.

std::vector<MenuEntry> main::ContextMenu(std::u16string_view control) {
  if (control != u"Picture1" && control != u"Command5") return {};
  const bool shown = !on_show_.path.empty();
  return {{std::u16string(kMenuSaveGroup), shown, &WindowEvents::mnuSaveGroup_Click},
          {std::u16string(kMenuSavePng), shown, &WindowEvents::mnuSavePng_Click},
          {std::u16string(kMenuCopy), shown, &WindowEvents::mnuCopy_Click}};
}

bool main::Form_Shortcut(std::int16_t KeyCode, std::int16_t Shift) {
  if (KeyCode != kKeyCodeC || Shift != kShiftCtrl) return false;
  // Taken before the first icon too, as the disabled entry shows it: the
  // key then does nothing.
  mnuCopy_Click();
  return true;
}

void main::mnuSaveGroup_Click() {
  const std::optional<resource::IconGroup> group = GroupOnShow();
  if (!group) return;
  SaveExport(GroupFileName(MakeOutputFileName(on_show_.source_file_name, on_show_.number)),
             resource::IconFileOfGroup(*group));
}

void main::mnuSavePng_Click() {
  const std::optional<resource::IconGroup> group = GroupOnShow();
  if (!group) return;
  const auto exported = resource::IconImageAsPng(*group, {resource::PngRequest::Kind::Largest});
  if (!exported) {
    ReportFailure(u"PNG ファイルを作れませんでした。",
                  Failure(FailureKind::BadPicture, Utf8ToUtf16(exported.error().reason)));
    return;
  }
  const std::u16string name = PngFileName(MakeOutputFileName(on_show_.source_file_name, on_show_.number),
                                          exported->plan.width, exported->plan.height);
  SaveExport(name, exported->bytes);
}

void main::mnuCopy_Click() {
  const std::optional<resource::IconGroup> group = GroupOnShow();
  if (!group) return;
  const auto exported = resource::IconImageAsPng(*group, {resource::PngRequest::Kind::Largest});
  try {
    if (!exported) throw Failure(FailureKind::BadPicture, Utf8ToUtf16(exported.error().reason));
    services_.CopyImageToClipboard({exported->bytes, exported->image.width, exported->image.height,
                                    exported->image.rgba});
  } catch (const Failure& failure) {
    ReportFailure(u"アイコンをクリップボードにコピーできませんでした。", failure);
  }
}

std::optional<resource::IconGroup> main::GroupOnShow() {
  if (on_show_.path.empty()) return std::nullopt;  // no icon on show yet
  const auto index = static_cast<std::int16_t>(on_show_.number - 1);
  if (index < 0) return std::nullopt;
  auto group = [&]() -> resource::Result<resource::IconGroup> {
    NEMIVAR_TRY(const resource::ResourceFile file, resource::ResourceFile::OpenPath(NativePath(on_show_.path)));
    return resource::ReadIconGroup(file, resource::GroupKind::Icon, static_cast<std::uint32_t>(index));
  }();
  if (!group) {
    ReportFailure(u"ファイル " + on_show_.path + u" からアイコン " + DecimalText(on_show_.number) +
                      u" を読み込めませんでした。",
                  Failure(FailureKind::BadPicture, Utf8ToUtf16(group.error().reason)));
    return std::nullopt;
  }
  return std::move(group).value();
}

void main::SaveExport(const std::u16string& name, std::span<const std::byte> bytes) {
  const std::optional<std::u16string> folder = SaveFolder();
  if (!folder) return;
  const std::u16string path = JoinPath(*folder, name);
  try {
    const std::unique_ptr<OutputFile> out = services_.CreateOutputFile(path);
    out->Write(bytes);
    out->Commit();
  } catch (const Failure& failure) {
    ReportFailure(u"ファイル " + path + u" を保存できませんでした。", failure);
    return;
  }
  TellSaveFolderOnce(*folder);
}

// ---------------------------------------------------------------------------
// Helpers.

std::u16string main::JoinPath(const std::u16string& folder, const std::u16string& name) const {
  const char16_t separator = services_.PathSeparator();
  return nemivar::JoinPath(folder, name, std::u16string_view(&separator, 1));
}

Handle main::IconNumbered(std::int16_t number) const {
  // The icon number minus one, in 16-bit arithmetic, is the index.
  const auto index = static_cast<std::int16_t>(number - 1);
  if (index < 0 || static_cast<std::size_t>(index) >= IconHandles.size()) return 0;
  return IconHandles[static_cast<std::size_t>(index)];
}

std::optional<std::u16string> main::SaveFolder() {
  try {
    return services_.SaveFolder();
  } catch (const Failure& failure) {
    ReportFailure(u"アイコンファイルを保存するフォルダを作れませんでした。", failure);
    return std::nullopt;
  }
}

void main::TellSaveFolderOnce(const std::u16string& folder) {
  if (told_save_folder_ || folder == services_.ProgramFolder()) return;
  told_save_folder_ = true;
  services_.ShowMessage(u"プログラムのフォルダには書き込めないため、アイコンファイルは次のフォルダに保存しました。" +
                            std::u16string(kLineBreak) + folder,
                        kStylePlain, kNoTitle);
}


void main::ReportFailure(const std::u16string& what, const Failure& failure) {
  nemivar::ReportFailure(services_, what, failure);
}

}  // namespace nemivar
