// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A bounds-checked cursor over bytes read from a file: little-endian fields
// (the Windows formats) and big-endian ones (PNG chunks). Every read checks
// and reads in one call and moves the cursor only when it succeeds.

#include <cstddef>
#include <cstdint>
#include <span>

#include "resource/result.h"

namespace nemivar::resource {

using Bytes = std::span<const std::byte>;

class ByteReader {
 public:
  explicit ByteReader(Bytes data, std::size_t offset = 0) : data_(data), offset_(offset) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return offset_ <= data_.size() ? data_.size() - offset_ : 0; }

  Status Seek(std::uint64_t offset) {
    if (offset > data_.size()) return Fail("seek past the end of the data");
    offset_ = static_cast<std::size_t>(offset);
    return Done{};
  }
  Status Skip(std::uint64_t count) {
    if (count > remaining()) return Fail("skip past the end of the data");
    offset_ += static_cast<std::size_t>(count);
    return Done{};
  }
  Result<Bytes> ReadBytes(std::uint64_t count) {
    if (count > remaining()) return Fail("read past the end of the data");
    Bytes out = data_.subspan(offset_, static_cast<std::size_t>(count));
    offset_ += static_cast<std::size_t>(count);
    return out;
  }
  Result<std::uint8_t> ReadU8() {
    if (remaining() < 1) return Fail("read past the end of the data");
    return static_cast<std::uint8_t>(data_[offset_++]);
  }
  Result<std::uint16_t> ReadU16() {
    if (remaining() < 2) return Fail("read past the end of the data");
    const std::uint16_t value = Le16(data_.data() + offset_);
    offset_ += 2;
    return value;
  }
  Result<std::uint32_t> ReadU32() {
    if (remaining() < 4) return Fail("read past the end of the data");
    const std::uint32_t value = Le32(data_.data() + offset_);
    offset_ += 4;
    return value;
  }
  // Big-endian, as PNG stores its chunk lengths and image sides.
  Result<std::uint32_t> ReadU32Be() {
    if (remaining() < 4) return Fail("read past the end of the data");
    const std::uint32_t value = Be32(data_.data() + offset_);
    offset_ += 4;
    return value;
  }
  Result<std::int32_t> ReadI32() {
    NEMIVAR_TRY(const std::uint32_t raw, ReadU32());
    return static_cast<std::int32_t>(raw);
  }

  // Unchecked little-endian loads for callers that have sliced the range
  // already (pixel rows).
  static std::uint16_t Le16(const std::byte* p) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) |
                                      (std::to_integer<unsigned>(p[1]) << 8));
  }
  static std::uint32_t Le32(const std::byte* p) {
    return std::to_integer<std::uint32_t>(p[0]) | (std::to_integer<std::uint32_t>(p[1]) << 8) |
           (std::to_integer<std::uint32_t>(p[2]) << 16) | (std::to_integer<std::uint32_t>(p[3]) << 24);
  }
  static std::uint32_t Be32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) | (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
  }

 private:
  Bytes data_;
  std::size_t offset_;
};

}  // namespace nemivar::resource
