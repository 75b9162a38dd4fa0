// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Opening a path the user hands the program directly, written once for
// every toolkit: the program's argument (`nemivar FILE`) and a file or folder
// dropped onto the window. Without a path the program starts as it always
// does; this is an addition to the window's own handlers, which never read a
// command line.

#include <string>

#include "platform/browsing.h"
#include "platform/toolkit.h"

namespace nemivar {

// As the user would by hand: a folder is opened in the folder list (whose
// change event takes the file list there; the start of every toolkit,
// platform/window_start.h, then shows the folder's drive in the drive list,
// and traps a failure as a user action's); for a file, its folder is opened,
// the file is selected in the file list and the list's double-click event is
// raised, which extracts it. A file that the file list does not offer (it
// does not match the pattern: an icon file, a cursor) is extracted all the
// same (WindowEvents::OpenGivenFile), the lists on its folder and keeping
// their pattern; one of which nothing can be shown throws its Failure. So is
// a file of a Windows installation's system folder that has a .mun file
// (platform/mun_file.h), which gives that file's icons when it has none of
// its own. A path where nothing is throws Failure (FileNotFound).
// A shortcut (.lnk, known by its header) opens, the same way, the file its
// icon comes from (platform/shortcut_icon.h); one whose icon file is not
// found throws Failure (FileNotFound, naming the path looked for), a damaged
// one BadPicture with the reader's reason.
void OpenPath(BrowsingFileSystem& file_system, const Controls& controls, WindowEvents& events,
              const std::u16string& path);

// What could not be done, for the failure box.
std::u16string OpenPathFailedText(const std::u16string& path);

}  // namespace nemivar
