// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The window's view of one open file: the count of its icons and each icon
// as the 16-colour icon file, made through the platform's calls as the
// window and the batch program make them (ExtractIconA, then IconFileBytes).
// On Linux our own calls read the file already open (the same reading
// whether it came as a path or as bytes). On Windows the count is our own
// reader's and the real calls make each icon our reader can decode (the
// system's reader can fault on damaged files); they read a path, and bytes
// in memory are first written to a temporary file of their own (removed
// again when the file is closed).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/toolkit.h"
#include "resource/byte_source.h"
#include "resource/resource_file.h"

namespace nemivar::engine {

class IconCalls {
 public:
  virtual ~IconCalls() = default;
  // ExtractIconA(-1): 0 where the calls give no icons.
  virtual std::int32_t Count() = 0;
  // Icon `index` (from 0) as IconFileBytes makes it; throws its Failure.
  virtual std::vector<std::byte> Ico16(std::int32_t index) = 0;
};

// A path opened for reading, and what the batch program's probe says of it.
struct PathOpening {
  FileState state = FileState::Missing;
  bool folder = false;                          // NotAFile: a folder
  std::unique_ptr<resource::ByteSource> source;  // Readable: the file, open
  std::u16string full_path;                      // Readable
  std::u16string why;                            // Readable without a source: why it cannot be read
};
PathOpening OpenForReading(const std::u16string& path);

// The calls for `file`, opened from `path` (a full path) or, without one,
// from `bytes` (which outlive the calls).
std::unique_ptr<IconCalls> IconCallsFor(const resource::ResourceFile& file, const std::optional<std::u16string>& path,
                                        std::span<const std::byte> bytes);

// A file written as the batch program writes one: a temporary file beside
// the target, renamed over it at Commit (platform/portable/output_file.h on
// Linux, which also removes its temporaries on SIGINT, SIGTERM and SIGHUP
// where those have their default action; the Win32 services' output file on
// Windows). Throws Failure.
std::unique_ptr<OutputFile> CreateOutputFileAt(const std::u16string& path);
// The separator the system writes between folders.
char16_t FolderSeparator();

}  // namespace nemivar::engine
