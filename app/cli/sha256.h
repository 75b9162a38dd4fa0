// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// SHA-256 of the bytes the batch program writes, the same code on both
// builds, so that both name and describe their files the same way. It is
// ours, not a cryptography library's: loading one (OpenSSL's libcrypto) cost
// every run a millisecond at start, hashing or not.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nemivar::cli {

std::array<std::uint8_t, 32> Sha256(std::span<const std::byte> bytes);

// Bytes as two lowercase hexadecimal digits each.
std::string HexDigits(std::span<const std::uint8_t> bytes);

// The digest as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::span<const std::byte> bytes);

}  // namespace nemivar::cli
