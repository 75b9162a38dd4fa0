// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The services of the Windows programs, through the wide-character Win32 calls.

#include <memory>
#include <string>

#include "platform/save_folder.h"
#include "platform/toolkit.h"

namespace nemivar {

namespace win32 {
// The full path of the running program (GetModuleFileNameW, however long);
// empty when it cannot be had.
std::u16string ProgramPath();
}  // namespace win32

// A picture loaded from an icon file: owns the icon (destroyed with it).
class Win32IconPicture : public Picture {
 public:
  explicit Win32IconPicture(Handle icon) : icon_(icon) {}
  ~Win32IconPicture() override;
  Win32IconPicture(const Win32IconPicture&) = delete;
  Win32IconPicture& operator=(const Win32IconPicture&) = delete;
  Handle icon() const { return icon_; }  // HICON

 private:
  Handle icon_;
};

class Win32Services : public Services {
 public:
  // The title of a message box that is given none of its own.
  explicit Win32Services(std::u16string application_title);

  // MessageBoxW without an owner window, modal to the thread.
  void ShowMessage(const std::u16string& text, std::int32_t style,
                   const std::u16string& title) override;
  Handle MainWindowDeviceContext() override { return 0; }
  // A temporary file beside the target (CREATE_NEW), moved over the target at
  // Commit with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
  std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) override;
  // The first match that is not a folder, hidden or system file.
  std::u16string FindNormalFile(const std::u16string& path) override;
  // GetFileAttributesW: hidden, system and read-only files and folders too.
  bool EntryExists(const std::u16string& path) override;
  void RemoveFile(const std::u16string& path) override;
  // Another drive's path becomes that drive's current folder; the current
  // drive stays as it is.
  void SetCurrentFolder(const std::u16string& path) override;
  // Ends in '\' only at a drive's root.
  std::u16string ProgramFolder() override;
  // The rule of platform/save_folder.h; installed is a folder in Program
  // Files (either of them) or one with the installer's uninstall.exe; the
  // user's pictures folder is the Pictures known folder.
  std::u16string SaveFolder() override;
  // The Pictures known folder + "Nemivar", made when missing; Failure naming
  // it when it cannot be.
  std::u16string UserSaveFolder();
  Handle ProgramInstance() override;
  char16_t PathSeparator() const override { return u'\\'; }
  // LoadImageW(IMAGE_ICON, 32 x 32, LR_LOADFROMFILE) as a Win32IconPicture.
  PictureRef LoadPicture(const std::u16string& path) override;

 protected:
  const std::u16string& application_title() const { return application_title_; }

 private:
  std::u16string application_title_;
  SaveFolderRule save_folder_;
};

}  // namespace nemivar
