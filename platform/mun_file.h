// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Windows 10 (from version 1903 on) keeps the icons of many of its programs
// and libraries (shell32.dll, imageres.dll, notepad.exe …) out of the files
// themselves: it loads them from SystemResources/<name>.mun beside the
// system folder, e.g. C:\Windows\SystemResources\shell32.dll.mun for
// C:\Windows\System32\shell32.dll. A file read from a Windows installation
// (a mounted disk) that has no icons of its own gives the icons of that
// .mun file: the batch program and the window both ask here where it is.

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace nemivar {

// The .mun file that holds the icons of the file at `full_path`, when the
// file's folder is named System32 or SysWOW64 and the folder above it holds
// SystemResources/<the file's name>.mun (every name compared without regard
// to ASCII case, as Windows compares them); nothing otherwise. Whether the
// file has icons of its own is the caller's to ask.
std::optional<std::u16string> MunFileFor(FileSystem& files, const std::u16string& full_path);

}  // namespace nemivar
