// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The twin of ByteReader: a bounds-checked cursor that writes little-endian
// fields into a buffer whose size a plan fixed beforehand. Every write checks
// and writes in one call and moves the cursor only when it succeeds: a write
// that would pass the end writes nothing and fails. After the fill,
// `offset() == size()` says that what was written is what was planned.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "resource/result.h"

namespace nemivar::resource {

class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::byte> out, std::size_t offset = 0) : out_(out), offset_(offset) {}

  std::size_t offset() const { return offset_; }
  std::size_t size() const { return out_.size(); }
  std::size_t remaining() const { return offset_ <= out_.size() ? out_.size() - offset_ : 0; }

  Status WriteU8(std::uint8_t value) {
    if (remaining() < 1) return Fail("write past the end of the data");
    out_[offset_++] = std::byte{value};
    return Done{};
  }
  Status WriteU16(std::uint16_t value) {
    if (remaining() < 2) return Fail("write past the end of the data");
    out_[offset_] = std::byte(value & 0xFF);
    out_[offset_ + 1] = std::byte(value >> 8);
    offset_ += 2;
    return Done{};
  }
  Status WriteU32(std::uint32_t value) {
    if (remaining() < 4) return Fail("write past the end of the data");
    for (int i = 0; i < 4; ++i) out_[offset_ + static_cast<std::size_t>(i)] = std::byte((value >> (8 * i)) & 0xFF);
    offset_ += 4;
    return Done{};
  }
  Status WriteI32(std::int32_t value) { return WriteU32(static_cast<std::uint32_t>(value)); }
  Status WriteBytes(std::span<const std::byte> bytes) {
    if (bytes.size() > remaining()) return Fail("write past the end of the data");
    std::copy(bytes.begin(), bytes.end(), out_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ += bytes.size();
    return Done{};
  }
  Status WriteZeros(std::uint64_t count) {
    if (count > remaining()) return Fail("write past the end of the data");
    std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(offset_), static_cast<std::size_t>(count), std::byte{0});
    offset_ += static_cast<std::size_t>(count);
    return Done{};
  }

 private:
  std::span<std::byte> out_;
  std::size_t offset_;
};

}  // namespace nemivar::resource
