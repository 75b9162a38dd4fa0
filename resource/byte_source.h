// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Where the file formats read a file from: a byte source reads a range of a
// file by offset into memory we own, and says so when it cannot (the file has
// become shorter, the system fails). Nothing maps an input file into memory,
// so a file that shrinks or is rewritten while it is read gives a failure and
// never a fault. A cached reader in front keeps a few blocks of the file,
// as the headers and tables that lead to a resource are read in small pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "resource/result.h"

namespace nemivar::resource {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The file's size when it was opened; no read reaches past it.
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes [offset, offset + out.size()) of the file.
  virtual Status ReadAt(std::uint64_t offset, std::span<std::byte> out) = 0;
  // Fills the pieces, one after the other, with the bytes from `offset` on
  // (as long as the pieces together): by default read at once into a buffer
  // of their size and copied out.
  virtual Status ReadPieces(std::uint64_t offset, std::span<const std::span<std::byte>> pieces);
};

// Bytes already in memory (an icon built into the program, a test's file).
// The bytes must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Status ReadAt(std::uint64_t offset, std::span<std::byte> out) override;

 private:
  std::span<const std::byte> bytes_;
};

// A byte source with a small cache of 4 KiB blocks in front of it. Reads of
// more than two blocks go straight to the source.
class CachedReader {
 public:
  explicit CachedReader(ByteSource& source) : source_(source) {}
  CachedReader(const CachedReader&) = delete;
  CachedReader& operator=(const CachedReader&) = delete;

  std::uint64_t size() const { return source_.size(); }
  // The bytes [offset, offset + out.size()); a failure naming the offset when
  // the range is past the end of the file or cannot be read.
  Status Read(std::uint64_t offset, std::span<std::byte> out);
  // The same into a new buffer of `size` bytes (checked against the file's
  // size before anything is allocated); more than 1 KiB is read past the
  // cache.
  Result<std::vector<std::byte>> ReadRange(std::uint64_t offset, std::uint64_t size);
  // The bytes from `offset` on into the pieces, one after the other, past
  // the cache (ByteSource::ReadPieces); checked against the file's size
  // first.
  Status ReadPieces(std::uint64_t offset, std::span<const std::span<std::byte>> pieces);
  Result<std::uint16_t> U16(std::uint64_t offset);
  Result<std::uint32_t> U32(std::uint64_t offset);
  // Lets go of the cached blocks (they are read again when asked for): for
  // a file kept open once what is wanted of it has been read.
  void Forget();

 private:
  static constexpr std::uint64_t kBlockSize = 4096;
  static constexpr std::size_t kBlocks = 16;
  static constexpr std::uint64_t kDirectFrom = 1024;
  struct Block {
    std::uint64_t number = ~std::uint64_t{0};  // none
    std::size_t length = 0;                    // less than a block at the end of the file
    std::array<std::byte, kBlockSize> bytes;  // the first `length` read
  };
  Result<const Block*> LoadBlock(std::uint64_t number);

  ByteSource& source_;
  std::unique_ptr<std::array<Block, kBlocks>> blocks_;
  std::size_t next_victim_ = 0;
};

}  // namespace nemivar::resource
