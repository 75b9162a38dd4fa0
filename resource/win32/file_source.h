// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The Windows byte source: ReadFile at an offset given in an OVERLAPPED
// record on a handle opened for reading, every count checked.

#include <cstdint>
#include <memory>
#include <string>

#include "resource/byte_source.h"

namespace nemivar::resource {

class Win32FileSource final : public ByteSource {
 public:
  // Sharing read, write and delete: the file may change under us, and the
  // reads then fail cleanly.
  static Result<std::unique_ptr<Win32FileSource>> Open(const std::wstring& path);
  ~Win32FileSource() override;
  Win32FileSource(const Win32FileSource&) = delete;
  Win32FileSource& operator=(const Win32FileSource&) = delete;

  std::uint64_t size() const override { return size_; }
  Status ReadAt(std::uint64_t offset, std::span<std::byte> out) override;

 private:
  Win32FileSource(void* handle, std::uint64_t size) : handle_(handle), size_(size) {}

  void* handle_;  // HANDLE
  std::uint64_t size_;
};

}  // namespace nemivar::resource
