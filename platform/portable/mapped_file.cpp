/*
 * Serves a file's bytes through one mapping and through pread copies. Open puts the descriptor and
 * the mapping in one object, moves pass both on, and Release gives them back. The size measured at
 * opening bounds both routes.
 */
#include "platform/portable/mapped_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace nemivar::portable {

std::optional<MappedFile> MappedFile::Open(const std::string& utf8_path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // Zero length is refused here because mmap fails on it.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) {
    ::close(fd);
    return std::nullopt;
  }
  // The mapping would outlive a closed descriptor, but ReadPart still needs it.
  return MappedFile(fd, static_cast<const std::byte*>(address), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Without this test a self-move would unmap its own data.
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

bool MappedFile::ReadPart(std::uint64_t offset, std::span<std::byte> out) const {
  const std::size_t size = out.size();
  // Subtracting avoids wraparound in offset + size: with size_ 100 and size 10, offset 90 passes
  // and 91 fails.
  if (fd_ < 0 || size > size_ || offset > size_ - size) return false;
  std::size_t done = 0;
  while (done < size) {
    // pread may return fewer bytes than asked, hence the loop.
    const ::ssize_t got = ::pread(fd_, out.data() + done, size - done, static_cast<::off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file has become shorter
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void MappedFile::Release() noexcept {
  if (data_ != nullptr) {
    ::munmap(const_cast<std::byte*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace nemivar::portable
