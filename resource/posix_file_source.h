#pragma once
// The POSIX byte source: pread on an open descriptor, every result checked.
// A file that has become shorter than it was when it was opened gives a
// failure naming the offset.

#include <cstdint>
#include <functional>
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
  // The identity of the open file (fstat when it was opened).
  const FileIdentity& identity() const { return identity_; }

  // For tests: called before every read from the file with the number of
  // reads done so far, so that a test can change the file between two reads.
  void SetBeforeRead(std::function<void(std::uint64_t reads_done)> hook) { before_read_ = std::move(hook); }

 private:
  PosixFileSource(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}

  int fd_ = -1;
  FileIdentity identity_;
  std::uint64_t reads_done_ = 0;
  std::function<void(std::uint64_t)> before_read_;
};

}  // namespace nemivar::resource
