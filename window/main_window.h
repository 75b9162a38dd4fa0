// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The window `main`: the state of the current file and the twelve handlers of
// its event table, and beside them the context menu of the icon on show (its
// group as stored, its largest image as PNG and on the clipboard), which
// adds no control to the layout. The toolkit creates the controls from the
// stored layout (window/layout.h) and delivers each event to one handler here.
//
// Everything runs on the window's one thread. Handlers nest: a list handler
// presses Command1, whose click runs at once; Command1_Click sets the scroll
// bar, which may raise HScroll1_Change inside it; HScroll1_Change calls
// HScroll1_Scroll.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/icon_handles.h"
#include "platform/toolkit.h"
#include "platform/windows_calls.h"
#include "resource/icon_group.h"

namespace nemivar {

// The scroll bar's maximum is 16-bit signed: a file is shown with at most this
// many icons.

inline constexpr std::int16_t kEnterKeyCode = 13;

class main final : public WindowEvents {
 public:
  main(Controls controls, Services& services, WindowsCalls& calls);
  // The icon handles still held are destroyed when the window ends.
  ~main() override = default;
  main(const main&) = delete;
  main& operator=(const main&) = delete;

  void Form_Load() override;
  void Drive1_Change() override;
  void Dir1_Change() override;
  void File1_DblClick() override;
  void File1_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) override;
  void Command1_Click() override;
  void Command2_Click() override;
  void HScroll1_Change() override;
  void HScroll1_Scroll() override;
  void Command3_Click() override;
  void Command4_Click() override;
  void Command5_Click() override;
  // A file handed to the program that the file list does not offer (or
  // that has a .mun file), extracted as Command1 extracts the file selected;
  // one without icons gives those of `mun_file` (the icons and their groups
  // then come from there, named after the file), or leaves the window as
  // Command1 does, then throws Failure (BadPicture) with the reason the
  // file-format reader gives.
  void OpenGivenFile(const std::u16string& folder, const std::u16string& name,
                     const std::u16string& mun_file) override;

  // The context menu of the icon on show, on Picture1 and Command5; its
  // entries can be chosen once an icon is on show. Ctrl+C copies as the
  // menu's copy entry does.
  std::vector<MenuEntry> ContextMenu(std::u16string_view control) override;
  bool Form_Shortcut(std::int16_t KeyCode, std::int16_t Shift) override;
  // The icon's group as the file stores it, into the save folder.
  void mnuSaveGroup_Click() override;
  // Its largest image as a PNG, into the save folder.
  void mnuSavePng_Click() override;
  // Its largest image onto the clipboard.
  void mnuCopy_Click() override;

  // The state of the current file.
  std::int32_t icon_count() const { return IconCount; }
  const std::vector<Handle>& icon_handles() const { return IconHandles.handles(); }
  const std::u16string& source_file_name() const { return SourceFileName; }
  const std::u16string& output_file_name() const { return OutputFileName; }

 private:
  std::int32_t ExtractIcons(std::u16string folder, std::u16string name);
  // The same, the icons read from `path`, the file named `name`.
  std::int32_t ExtractIconsFrom(const std::u16string& path, const std::u16string& name);
  // The window after ExtractIcons gave `result`: the first icon on show, or
  // the caption that says there are none.
  void ShowExtractedIcons(std::int32_t result);

  // folder, then the platform's separator when the folder does not end in
  // one, then name: C:\ + a.exe gives C:\a.exe, /tmp + a.exe gives /tmp/a.exe.
  std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) const;
  // The handle of the icon with that 1-based number, or 0 outside the list.
  Handle IconNumbered(std::int16_t number) const;
  // Where Command3 and Command5 put the file (+ OutputFileName): the program
  // folder, as the tool was made to do, and a user folder only where the
  // program folder cannot be written (an installed program). Nothing, after
  // a box naming the folder, when that user folder cannot be made.
  std::optional<std::u16string> SaveFolder();
  // The first save of a run into the user folder says once which it is.
  void TellSaveFolderOnce(const std::u16string& folder);
  // The group of the icon on show, read from its file again; nothing, after
  // the error box, when it cannot be read.
  std::optional<resource::IconGroup> GroupOnShow();
  // Writes the bytes to the save folder under that name (atomically: the
  // file is either as it was or the whole new file); failures go to the
  // error box.
  void SaveExport(const std::u16string& name, std::span<const std::byte> bytes);
  // The box about a failure the window recovered from, as the failure policy
  // lays it out (platform/failure_policy.h): what failed, then the failure's
  // number and description on a line of their own.
  void ReportFailure(const std::u16string& what, const Failure& failure);

  Controls controls_;
  Services& services_;
  WindowsCalls& calls_;

  std::int32_t IconCount = 0;
  ExtractedIcons IconHandles{calls_};
  std::u16string SourceFileName;
  std::u16string OutputFileName;
  bool told_save_folder_ = false;

  // The icon that Picture1 and Command5 show (the last change event's, which
  // a drag of the thumb or an extraction that finds no icons leaves as it
  // is): its file and its number. No path before the first icon.
  struct IconOnShow {
    std::u16string path;
    std::u16string source_file_name;
    std::int16_t number = 0;
  };
  IconOnShow on_show_;
  std::u16string extracted_path_;  // the file of IconHandles
};

// The text of the version box (Command4).
inline constexpr std::u16string_view kVersionText =
    u"アイコン抽出＆保存ソフト Nemivar v1.0\r\n(C) Nemivar 開発チーム\r\n";
inline constexpr std::u16string_view kVersionTitle = u"バージョン情報なのだ";

// Label texts.
inline constexpr std::u16string_view kNoIconsCaption = u"アイコンが見つかりませんでした";
inline constexpr std::u16string_view kOutputNamePrefix = u"ファイル名－ ";

// The entries of the icon's context menu.
inline constexpr std::u16string_view kMenuSaveGroup = u"元のアイコンを保存(&O)（すべてのサイズ）";
inline constexpr std::u16string_view kMenuSavePng = u"PNG で保存(&P)";
inline constexpr std::u16string_view kMenuCopy = u"クリップボードにコピー(&C)\tCtrl+C";
inline constexpr std::int16_t kKeyCodeC = 67;
inline constexpr std::int16_t kShiftCtrl = 2;

}  // namespace nemivar
