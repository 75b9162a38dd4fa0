// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A byte source over a file on disk, on either platform: pread on POSIX,
// ReadFile at an offset on Windows.

#include <memory>
#include <string>

#include "resource/byte_source.h"

namespace nemivar::resource {

// A file name as the platform's calls take it: bytes on POSIX, UTF-16 on
// Windows. A std::filesystem::path converts to it; the programs that start
// once per file link no std::filesystem, whose locale machinery alone
// costs them a tenth of their start.
#ifdef _WIN32
using NativeFileName = std::wstring;
#else
using NativeFileName = std::string;
#endif

// The regular file at `path`, opened for reading; a failure for a missing or
// unreadable file and for anything that is not a regular file (folders,
// devices, pipes).
Result<std::unique_ptr<ByteSource>> OpenFileSource(const NativeFileName& path);

}  // namespace nemivar::resource
