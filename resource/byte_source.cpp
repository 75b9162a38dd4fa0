// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/byte_source.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "resource/byte_reader.h"

namespace nemivar::resource {
namespace {

// Serves ranges of a file by offset, either straight from a source or through the block cache of
// CachedReader. Small reads pass from Read to LoadBlock, which asks the source for a block only
// when it is not held; large ones bypass the cache. Ranges are checked here first, with the size
// compared before it is subtracted, so no sum can wrap: in a 100-byte file, 4 bytes at offset 96
// pass and at 97 fail.
Status CheckRange(std::uint64_t file_size, std::uint64_t offset, std::uint64_t size) {
  if (size > file_size || offset > file_size - size) {
    return Fail("range of " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                " past the end of the file (" + std::to_string(file_size) + " bytes)");
  }
  return Done{};
}

std::uint64_t TotalOf(std::span<const std::span<std::byte>> pieces) {
  std::uint64_t total = 0;
  for (const std::span<std::byte> piece : pieces) total += piece.size();
  return total;
}

}  // namespace

Status ByteSource::ReadPieces(std::uint64_t offset, std::span<const std::span<std::byte>> pieces) {
  NEMIVAR_CHECK(CheckRange(size(), offset, TotalOf(pieces)));
  std::vector<std::byte> bytes(static_cast<std::size_t>(TotalOf(pieces)));
  // One read for all pieces, so a failure leaves them untouched.
  NEMIVAR_CHECK(ReadAt(offset, bytes));
  std::size_t at = 0;
  for (const std::span<std::byte> piece : pieces) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!piece.empty()) std::memcpy(piece.data(), bytes.data() + at, piece.size());
    at += piece.size();
  }
  return Done{};
}

Status MemorySource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  NEMIVAR_CHECK(CheckRange(bytes_.size(), offset, out.size()));
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return Done{};
}

// Frees the blocks, so a pointer from LoadBlock must not be used after it; the next load allocates
// them anew.
void CachedReader::Forget() {
  blocks_.reset();
  next_victim_ = 0;
}

Result<const CachedReader::Block*> CachedReader::LoadBlock(std::uint64_t number) {
  // (A block's bytes past its length are never read: they are not cleared
  // first, which for every file opened would cost 64 KiB of writes.)
  if (!blocks_) blocks_ = std::make_unique_for_overwrite<std::array<Block, kBlocks>>();
  // Fresh blocks still get their default number, which matches no real block, so unread bytes are
  // not found here.
  for (const Block& block : *blocks_) {
    if (block.number == number) return &block;
  }
  Block& block = (*blocks_)[next_victim_];
  // Blocks are replaced in turn, whatever their use: a hit does not move the victim on.
  next_victim_ = (next_victim_ + 1) % kBlocks;
  const std::uint64_t start = number * kBlockSize;
  // Unnamed until the read succeeds, or a failed read that changed some bytes would leave them to
  // be found under the old number.
  block.number = ~std::uint64_t{0};
  // The last block may be short: in a 10000-byte file block 2 starts at 8192 and has 1808 bytes.
  // Needs start within the file, which Read's range check ensures.
  block.length = static_cast<std::size_t>(std::min(kBlockSize, source_.size() - start));
  NEMIVAR_CHECK(source_.ReadAt(start, std::span<std::byte>(block.bytes.data(), block.length)));
  block.number = number;
  return &block;
}

Status CachedReader::Read(std::uint64_t offset, std::span<std::byte> out) {
  NEMIVAR_CHECK(CheckRange(source_.size(), offset, out.size()));
  if (out.size() > 2 * kBlockSize) return source_.ReadAt(offset, out);
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = offset + done;
    NEMIVAR_TRY(const Block* block, LoadBlock(at / kBlockSize));
    const auto inside = static_cast<std::size_t>(at % kBlockSize);
    // Stops at the block's end: 100 bytes at offset 4050 take 46 from block 0, then 54 from block
    // 1. The range check keeps this above zero, so the loop advances.
    const std::size_t take = std::min(out.size() - done, block->length - inside);
    std::memcpy(out.data() + done, block->bytes.data() + inside, take);
    done += take;
  }
  return Done{};
}

Result<std::vector<std::byte>> CachedReader::ReadRange(std::uint64_t offset, std::uint64_t size) {
  NEMIVAR_CHECK(CheckRange(source_.size(), offset, size));
  std::vector<std::byte> out(static_cast<std::size_t>(size));
  // Resource data (images) goes straight to the source and leaves the
  // blocks of the tables in the cache.
  if (size > kDirectFrom) {
    NEMIVAR_CHECK(source_.ReadAt(offset, out));
  } else {
    NEMIVAR_CHECK(Read(offset, out));
  }
  return out;
}

Status CachedReader::ReadPieces(std::uint64_t offset, std::span<const std::span<std::byte>> pieces) {
  // Checked here too because a source may override ReadPieces.
  NEMIVAR_CHECK(CheckRange(source_.size(), offset, TotalOf(pieces)));
  return source_.ReadPieces(offset, pieces);
}

Result<std::uint16_t> CachedReader::U16(std::uint64_t offset) {
  std::array<std::byte, 2> bytes{};
  NEMIVAR_CHECK(Read(offset, bytes));
  return ByteReader::Le16(bytes.data());
}

Result<std::uint32_t> CachedReader::U32(std::uint64_t offset) {
  std::array<std::byte, 4> bytes{};
  // Read joins the bytes when the value straddles two blocks, so offsets need no alignment.
  NEMIVAR_CHECK(Read(offset, bytes));
  return ByteReader::Le32(bytes.data());
}

}  // namespace nemivar::resource
