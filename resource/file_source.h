// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A byte source over a file on disk, on either platform: pread on POSIX,
// ReadFile at an offset on Windows.

#include <filesystem>
#include <memory>

#include "resource/byte_source.h"

namespace nemivar::resource {

// The regular file at `path`, opened for reading; a failure for a missing or
// unreadable file and for anything that is not a regular file (folders,
// devices, pipes).
Result<std::unique_ptr<ByteSource>> OpenFileSource(const std::filesystem::path& path);

}  // namespace nemivar::resource
