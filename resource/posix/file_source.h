// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The POSIX byte source: pread (and preadv) on an open descriptor, every
// result checked. A file that has become shorter than it was when it was
// opened gives a failure naming the offset.

#include <cstdint>
#include <memory>
#include <string>

#include "resource/byte_source.h"

namespace nemivar::resource {

// What tells one file from another at the same path, or the same file after
// it was rewritten.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_s = 0, modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` now (stat).
Result<FileIdentity> IdentityOf(const std::string& path);

class PosixFileSource final : public ByteSource {
 public:
  static Result<std::unique_ptr<PosixFileSource>> Open(const std::string& path);
  // A descriptor opened for reading elsewhere; the source owns it from now
  // on (and closes it on failure too).
  static Result<std::unique_ptr<PosixFileSource>> Adopt(int fd);
  ~PosixFileSource() override;
  PosixFileSource(const PosixFileSource&) = delete;
  PosixFileSource& operator=(const PosixFileSource&) = delete;

  std::uint64_t size() const override { return identity_.size; }
  Status ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  // One preadv (more for a short read or over IOV_MAX pieces) straight into
  // the pieces.
  Status ReadPieces(std::uint64_t offset, std::span<const std::span<std::byte>> pieces) override;
  // The identity of the open file (fstat when it was opened).
  const FileIdentity& identity() const { return identity_; }

 private:
  PosixFileSource(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}

  int fd_ = -1;
  FileIdentity identity_;
};

}  // namespace nemivar::resource
