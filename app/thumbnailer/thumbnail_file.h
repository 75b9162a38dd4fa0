// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Writing the thumbnail to OUTPUT so that no reader ever sees half of it.
//
// OUTPUT is normally a new file or one to replace: the bytes go into an
// unnamed file that takes OUTPUT's name only when it is whole
// (platform/portable/output_file.h), so a reader of the old file keeps
// reading the old file.
//
// The one exception is an OUTPUT that exists, is a regular file and is
// empty: a service that made it for us and waits for us to fill it. Xfce's
// tumbler does exactly that (it makes the file with g_file_new_tmp and reads
// the thumbnail back through the stream it opened then, after the program
// has ended), so a new file put in its place would never be read. Such a
// file is filled in place with one write; if the write fails, the file is
// cut back to empty, which is what the waiting reader takes for "no
// thumbnail".
//
// OUTPUT is opened before the input is parsed (the program then gives up
// opening files, platform/posix/confinement.h), and written after: the
// unnamed file gets its name, the old file is replaced, or the empty one is
// filled, with the descriptors opened ahead. Nothing of a file that was
// opened but never written is left: an unnamed file has no name, a named
// temporary is removed.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/failure.h"
#include "platform/toolkit.h"

namespace nemivar::thumbnailer {

class ThumbnailFile {
 public:
  // Opens OUTPUT; a failure is kept and thrown by Write, so that a file
  // without a thumbnail reports that first.
  explicit ThumbnailFile(const std::string& path);
  ~ThumbnailFile();
  ThumbnailFile(const ThumbnailFile&) = delete;
  ThumbnailFile& operator=(const ThumbnailFile&) = delete;

  // The folder in which the file gets its name (after symbolic links), or
  // nothing when OUTPUT could not be opened.
  std::optional<std::string> Folder() const;

  // Throws nemivar::Failure when the file cannot be written; OUTPUT is then
  // as it was. Once only.
  void Write(std::span<const std::byte> bytes);

 private:
  std::string path_;
  int empty_fd_ = -1;                   // the empty file to fill
  std::unique_ptr<OutputFile> output_;  // or the new file
  std::optional<Failure> failure_;      // or why neither could be opened
};

}  // namespace nemivar::thumbnailer
