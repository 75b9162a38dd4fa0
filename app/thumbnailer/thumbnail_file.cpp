// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/thumbnailer/thumbnail_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/failure.h"
#include "platform/portable/output_file.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/errno_failure.h"

namespace nemivar::thumbnailer {
namespace {

using posix::Descriptor;

// The bytes at the start of the empty file `fd`; the errno of the first
// failure, else 0. A failure leaves the file empty again.
int FillEmptyFile(int fd, std::span<const std::byte> bytes) {
  std::span<const std::byte> rest = bytes;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      // The write's failure is the one reported, whether or not the file
      // could be cut back to empty.
      const int cut = ::ftruncate(fd, 0);
      static_cast<void>(cut);
      return error;
    }
    rest = rest.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// True for an empty regular file (after symbolic links).
bool IsEmptyFile(const struct stat& status) { return S_ISREG(status.st_mode) && status.st_size == 0; }

}  // namespace

ThumbnailFile::ThumbnailFile(const std::string& path) : path_(path) {
  // Only an empty file is opened here: opening any other for writing would
  // tell the file's watchers that it changed.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && IsEmptyFile(status)) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() >= 0 && ::fstat(file.get(), &status) == 0 && IsEmptyFile(status)) {
      empty_fd_ = file.Release();
      return;
    }
  }
  try {
    output_ = portable::CreatePortableOutputFile(path);
  } catch (const Failure& failure) {
    failure_ = failure;
  }
}

ThumbnailFile::~ThumbnailFile() {
  if (empty_fd_ >= 0) ::close(empty_fd_);
}

std::optional<std::string> ThumbnailFile::Folder() const {
  if (failure_) return std::nullopt;
  // The name the output file follows a link to (it exists where the file
  // is filled or written in place; a new file's folder exists).
  std::string named = path_;
  if (char* resolved = ::realpath(path_.c_str(), nullptr)) {
    named = resolved;
    std::free(resolved);
  }
  return portable::Split(named).folder;
}

void ThumbnailFile::Write(std::span<const std::byte> bytes) {
  if (failure_) throw *failure_;
  if (empty_fd_ >= 0) {
    Descriptor file(std::exchange(empty_fd_, -1));
    if (const int error = FillEmptyFile(file.get(), bytes); error != 0) throw Failure(posix::FailureOfErrno(error));
    if (const int error = file.Close(); error != 0) throw Failure(posix::FailureOfErrno(error));
    return;
  }
  if (!output_) throw Failure(FailureKind::FileAccess);
  const std::unique_ptr<OutputFile> out = std::move(output_);
  out->Write(bytes);
  out->Commit();
}

}  // namespace nemivar::thumbnailer
