// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/posix/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "resource/file_source.h"
#include "resource/posix/io_vector.h"

namespace nemivar::resource {
namespace {

// Reads a regular file by position through a descriptor that the source owns. Opening by path ends
// in Adopt, which checks the descriptor and records the file's identity; the size in it then
// bounds both read methods. Reads pass explicit offsets, so they neither use nor move the
// descriptor's file position, and they repeat until the whole request is filled or fails.
FileIdentity IdentityOfStat(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::uint64_t>(status.st_size);
  identity.modified_s = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  identity.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return identity;
}

std::string SystemReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

Result<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Fail(SystemReason("file", errno));
  return IdentityOfStat(status);
}

Result<std::unique_ptr<PosixFileSource>> PosixFileSource::Open(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(SystemReason("file", errno));
  return Adopt(fd);
}

Result<std::unique_ptr<PosixFileSource>> PosixFileSource::Adopt(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return Fail(SystemReason("file", error));
  }
  // Opening for reading also succeeds on a directory, a FIFO or a device, none of which has a
  // fixed size to bound reads with.
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return Fail("file: not a regular file");
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<PosixFileSource>(new PosixFileSource(fd, IdentityOfStat(status)));
}

PosixFileSource::~PosixFileSource() { ::close(fd_); }

Status PosixFileSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  const std::size_t size = out.size();
  // Testing size first keeps the subtraction from wrapping, and offset + size, which could
  // overflow, is never formed. In a 100-byte file a 20-byte read may start at 80 at most; an empty
  // read passes at 100 and fails at 101.
  if (size > identity_.size || offset > identity_.size - size) {
    return Fail("file: read at offset " + std::to_string(offset) + " past the end");
  }
  std::size_t done = 0;
  while (done < size) {
    const ::ssize_t got = ::pread(fd_, out.data() + done, size - done, static_cast<::off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(SystemReason("file: read failed", errno));
    // Bytes are still wanted here, so zero means the file now ends earlier than its recorded size.
    // Without this test the loop would never finish.
    if (got == 0) {
      return Fail("file: cut short at offset " + std::to_string(offset + done) + " while it was read");
    }
    done += static_cast<std::size_t>(got);
  }
  return Done{};
}

Status PosixFileSource::ReadPieces(std::uint64_t offset, std::span<const std::span<std::byte>> pieces) {
  std::uint64_t size = 0;
  for (const std::span<std::byte> piece : pieces) size += piece.size();
  if (size > identity_.size || offset > identity_.size - size) {
    return Fail("file: read at offset " + std::to_string(offset) + " past the end");
  }
  std::uint64_t at = offset;
  // IoVector skips empty pieces, so until done() there is at least one byte to ask for, and a
  // result of zero means the end of the file.
  for (IoVector<std::byte> vector(pieces); !vector.done();) {
    const std::span<const ::iovec> left = vector.left();
    const ::ssize_t got = ::preadv(fd_, left.data(), static_cast<int>(left.size()), static_cast<::off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(SystemReason("file: read failed", errno));
    if (got == 0) return Fail("file: cut short at offset " + std::to_string(at) + " while it was read");
    // The file offset and the place in the pieces move by the same count. With pieces of 10 and 20
    // bytes and 15 read, the next call starts 5 bytes into the second piece, at offset + 15.
    at += static_cast<std::uint64_t>(got);
    vector.Passed(static_cast<std::size_t>(got));
  }
  return Done{};
}

Result<std::unique_ptr<ByteSource>> OpenFileSource(const NativeFileName& path) {
  NEMIVAR_TRY(std::unique_ptr<PosixFileSource> source, PosixFileSource::Open(path));
  return std::unique_ptr<ByteSource>(std::move(source));
}

}  // namespace nemivar::resource
