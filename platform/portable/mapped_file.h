#pragma once
// A read-only memory mapping of a whole file, with the file kept open for
// reading parts of it by copy. Only the pages that are touched are read, so a
// large file costs no more than a small one; a part read by copy leaves no
// pages of the mapping resident (each fault on a mapping makes a block of
// neighbouring pages resident too).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace nemivar::portable {

class MappedFile {
 public:
  // The file at `utf8_path` mapped for reading; nothing for a missing,
  // unreadable or empty file and for anything that is not a regular file
  // (folders, devices, pipes).
  static std::optional<MappedFile> Open(const std::string& utf8_path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::byte> bytes() const { return {data_, size_}; }

  // Copies the bytes [offset, offset + out.size()) of the file into `out`;
  // false when the file no longer holds them all.
  bool ReadPart(std::uint64_t offset, std::span<std::byte> out) const;


 private:
  MappedFile(int fd, const std::byte* data, std::size_t size) : fd_(fd), data_(data), size_(size) {}
  void Release() noexcept;

  int fd_ = -1;
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace nemivar::portable
