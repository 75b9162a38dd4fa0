// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The batch program's SHA-256 against coreutils' sha256sum, over every length
// around the block and padding boundaries.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/cli/sha256.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace {

using nemivar::test::Sha256Sum;

// Lengths 0 to 200 pass two block ends of 64 bytes each, and the ASSERT stops at the first length
// that differs.
TEST(Sha256, AgreesWithSha256sumForEveryLengthUpToThreeBlocks) {
  nemivar::test::ScratchFolder scratch("sha256");
  for (std::size_t length = 0; length <= 200; ++length) {
    std::vector<std::byte> bytes(length);
    // The factor 131 is odd, so no value repeats within 256 positions; length 3 gives 3, 134 and 9
    // (265 & 0xFF).
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::byte>((i * 131 + length) & 0xFF);
    const auto file = scratch.path() / "bytes";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // sha256sum reads them.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(length));
    ASSERT_EQ(nemivar::cli::Sha256Hex(bytes), Sha256Sum(file)) << length << " bytes";
  }
}

TEST(Sha256, KnownDigests) {
  const std::string abc = "abc";
  EXPECT_EQ(nemivar::cli::Sha256Hex(std::as_bytes(std::span(abc.data(), abc.size()))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // An empty span hashes the padding alone.
  EXPECT_EQ(nemivar::cli::Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
