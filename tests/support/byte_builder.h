// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Little-endian bytes for the files that tests build field by field, grown
// as they are written.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nemivar::test {

struct ByteBuilder {
  std::vector<std::byte> data;
  void Put8(std::size_t at, unsigned v) {
    if (data.size() < at + 1) data.resize(at + 1);
    data[at] = static_cast<std::byte>(v & 0xFF);
  }
  void Put16(std::size_t at, unsigned v) {
    Put8(at, v);
    Put8(at + 1, v >> 8);
  }
  void Put32(std::size_t at, std::uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  void Append(const std::vector<std::byte>& more) { data.insert(data.end(), more.begin(), more.end()); }
};

}  // namespace nemivar::test
