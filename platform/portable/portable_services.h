// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The services of the Linux programs: files through POSIX with UTF-8 paths,
// messages to a callback (standard error by default), pictures from icon files
// through our own icon reader.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/portable/icon_extract.h"
#include "platform/save_folder.h"
#include "platform/toolkit.h"

namespace nemivar::portable {

// A picture loaded from an icon file: the icon as ExtractIconA would hold it.
class IconPicture : public Picture {
 public:
  explicit IconPicture(DecodedIcon icon) : icon_(std::move(icon)) {}
  const DecodedIcon& icon() const { return icon_; }

 private:
  DecodedIcon icon_;
};

// Text, style and title of one message box.
using MessageSink =
    std::function<void(const std::u16string& text, std::int32_t style, const std::u16string& title)>;

class PortableServices : public Services {
 public:
  PortableServices();
  ~PortableServices() override;

  // Where ShowMessage delivers. Without one, the text goes to standard error
  // as one line (line breaks become blanks).
  void SetMessageSink(MessageSink sink) { sink_ = std::move(sink); }
  void SetMainWindowDeviceContext(Handle dc) { main_dc_ = dc; }

  void ShowMessage(const std::u16string& text, std::int32_t style,
                   const std::u16string& title) override;
  Handle MainWindowDeviceContext() override { return main_dc_; }
  // See output_file.h: replaced in one step, never more than a plain write.
  std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) override;
  // Regular files only; "hidden" on Linux is a name that starts with '.'.
  std::u16string FindNormalFile(const std::u16string& path) override;
  // lstat: a link counts as itself, whatever it points to.
  bool EntryExists(const std::u16string& path) override;
  void RemoveFile(const std::u16string& path) override;
  void SetCurrentFolder(const std::u16string& path) override;
  // The folder of /proc/self/exe, with no trailing '/' except at the root.
  std::u16string ProgramFolder() override;
  // The rule of platform/save_folder.h (installed: IsInstalledProgramFolder
  // with the build's prefix; the pictures folder: UserPicturesFolder).
  std::u16string SaveFolder() override;
  Handle ProgramInstance() override { return kProgramInstance; }
  char16_t PathSeparator() const override { return u'/'; }
  // Icon 0 of the file as ExtractIconA takes it; BadPicture when there is none.
  PictureRef LoadPicture(const std::u16string& path) override;

  static constexpr Handle kProgramInstance = 0x00400000;

 private:
  MessageSink sink_;
  SaveFolderRule save_folder_;
  Handle main_dc_ = 0;
};

// Whether a program in `folder` is an installed one: under /usr or /opt, in
// `install_bindir` (the bin folder of the prefix the program was built for),
// or a folder `bin` with `share/doc/nemivar/copyright` beside it (an
// installed tree under any prefix).
bool IsInstalledProgramFolder(const std::string& folder, const std::string& install_bindir);

// The folder that the last valid XDG_PICTURES_DIR line of a user-dirs.dirs
// text names, without a trailing '/': "$HOME/…" (HOME given as `home`) or an
// absolute path, in double quotes, a backslash taking the next character as
// it is; empty when no line names one.
std::string PicturesFolderOfUserDirs(std::string_view text, std::string_view home);

// The user's pictures folder, as the desktop names it: XDG_PICTURES_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when that is unset), unless that
// names none or the home folder itself; then ~/Pictures.
std::string UserPicturesFolder();

// The one line that a message box becomes on a console: CR LF and lone line
// breaks turn into blanks.
std::u16string MessageAsLine(const std::u16string& text);

}  // namespace nemivar::portable
