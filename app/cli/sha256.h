// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// SHA-256 of the bytes the batch program writes, from the platform's own
// cryptography library (OpenSSL's libcrypto on Linux, loaded at the first
// digest; CNG's bcrypt on Windows), so both builds name and describe their
// files the same way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nemivar::cli {

// Throws std::runtime_error where the library cannot be had.
std::array<std::uint8_t, 32> Sha256(std::span<const std::byte> bytes);

// Loads the library now (before a confined run may no longer map it).
void LoadSha256();

// Bytes as two lowercase hexadecimal digits each.
std::string HexDigits(std::span<const std::uint8_t> bytes);

// The digest as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::span<const std::byte> bytes);

}  // namespace nemivar::cli
