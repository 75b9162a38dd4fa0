// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Switches and stopping points inside the Linux output file
// (output_file.cpp), for its tests only: no production code includes this
// header. The defaults are the real behaviour.

#include <cstdint>
#include <functional>
#include <optional>

namespace nemivar::portable {

struct OutputFileTestHooks {
  bool without_unnamed_files = false;   // the path of a file system without O_TMPFILE
  bool without_exchange = false;        // replace by rename, as where names cannot be traded
  // In place of the size above which a folder is swept for the temporaries
  // of ended programs only after some files were written into it.
  std::optional<std::uint64_t> largest_folder_swept_at_once;
  std::function<void()> before_naming;  // the bytes are written; the file has no name of its own yet
  std::function<void()> before_rename;  // the file has its temporary name; the target is not replaced yet
  // Stands in for close(2) on the output file's descriptor (it must close
  // it): a final close that reports a write error.
  std::function<int(int fd)> close;
};
OutputFileTestHooks& OutputFileHooks();

}  // namespace nemivar::portable
