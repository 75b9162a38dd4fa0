#pragma once
// A read-only memory mapping of a whole file. Only the pages that are touched
// are read, so a large file costs no more than a small one.

#include <cstddef>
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

 private:
  MappedFile(const std::byte* data, std::size_t size) : data_(data), size_(size) {}
  void Release() noexcept;

  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace nemivar::portable
