// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/sha256.h"

#include <algorithm>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <dlfcn.h>
#include <openssl/evp.h>
#endif

namespace nemivar::cli {

#ifdef _WIN32
namespace {
// The algorithm provider is opened once and kept for the process; hash
// objects made from it may be used from several threads at a time.
BCRYPT_ALG_HANDLE Sha256Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
      throw std::runtime_error("the system offers no SHA-256");
    return handle;
  }();
  return provider;
}
}  // namespace

std::array<std::uint8_t, 32> Sha256(std::span<const std::byte> bytes) {
  std::array<std::uint8_t, 32> digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCryptCreateHash(Sha256Provider(), &hash, nullptr, 0, nullptr, 0, 0) == 0;
  // BCryptHashData takes at most 4 GiB a call; the files written are far smaller,
  // but feed it in pieces all the same.
  constexpr std::size_t kPiece = 1u << 30;
  for (std::size_t at = 0; done && at < bytes.size(); at += kPiece) {
    const std::size_t size = std::min(kPiece, bytes.size() - at);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data() + at));
    done = BCryptHashData(hash, data, static_cast<ULONG>(size), 0) == 0;
  }
  done = done && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (!done) throw std::runtime_error("SHA-256 failed");
  return digest;
}

void LoadSha256() { Sha256Provider(); }
#else
namespace {
// OpenSSL's libcrypto is loaded when the first digest is asked for, not when
// the program starts: most runs never hash, and loading and binding the
// library costs about a millisecond, as long as the rest of a short run.
struct Crypto {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  std::string problem;
};

const Crypto& LoadedCrypto() {
  static const Crypto crypto = [] {
    Crypto loaded;
    void* library = dlopen(NEMIVAR_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      loaded.problem = std::string("SHA-256 needs " NEMIVAR_LIBCRYPTO_SONAME ": ") + (why ? why : "not found");
      return loaded;
    }
    loaded.digest = reinterpret_cast<decltype(&EVP_Digest)>(dlsym(library, "EVP_Digest"));
    loaded.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(dlsym(library, "EVP_sha256"));
    if (loaded.digest == nullptr || loaded.sha256 == nullptr)
      loaded.problem = "SHA-256: " NEMIVAR_LIBCRYPTO_SONAME " lacks EVP_Digest or EVP_sha256";
    return loaded;
  }();
  return crypto;
}
}  // namespace

void LoadSha256() { LoadedCrypto(); }

std::array<std::uint8_t, 32> Sha256(std::span<const std::byte> bytes) {
  const Crypto& crypto = LoadedCrypto();
  if (!crypto.problem.empty()) throw std::runtime_error(crypto.problem);
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (crypto.digest(bytes.data(), bytes.size(), digest.data(), &length, crypto.sha256(), nullptr) != 1 ||
      length != digest.size())
    throw std::runtime_error("SHA-256 failed");
  return digest;
}
#endif

std::string HexDigits(std::span<const std::uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string Sha256Hex(std::span<const std::byte> bytes) { return HexDigits(Sha256(bytes)); }

}  // namespace nemivar::cli
