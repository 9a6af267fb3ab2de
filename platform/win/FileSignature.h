// Detached signatures of downloaded files, the stand-in for the system's
// trust verification of a download: Ed25519 (in its pre-hashed form, so that
// a file of any size is read in blocks) with a public key that the caller
// holds. Keys and signatures are raw bytes; their text form is lower-case
// hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace win {

inline constexpr std::size_t kSignaturePublicKeyBytes = 32;
inline constexpr std::size_t kSignatureSecretKeyBytes = 64;
inline constexpr std::size_t kSignatureBytes = 64;

using SignaturePublicKey = std::array<std::uint8_t, kSignaturePublicKeyBytes>;
using SignatureSecretKey = std::array<std::uint8_t, kSignatureSecretKeyBytes>;
using Signature = std::array<std::uint8_t, kSignatureBytes>;

struct SigningKeys {
  SignaturePublicKey publicKey{};
  SignatureSecretKey secretKey{};
};

// A fresh key pair (for the packaging tool and tests).
SigningKeys GenerateSigningKeys();

// The signature of the file's bytes; nullopt when the file cannot be read.
std::optional<Signature> SignFile(const std::string& path, const SignatureSecretKey& secretKey);

// Whether signature is the key's signature of exactly the file's bytes.
// False also when the file cannot be read.
bool VerifyFileSignature(const std::string& path, const Signature& signature, const SignaturePublicKey& publicKey);

// Hexadecimal text and back; nullopt for text of another length or with
// other characters.
std::string ToHex(const std::uint8_t* bytes, std::size_t count);
template <std::size_t N>
std::string ToHex(const std::array<std::uint8_t, N>& bytes) {
  return ToHex(bytes.data(), N);
}
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> FromHex(const std::string& text) {
  if (text.size() != 2 * N) return std::nullopt;
  std::array<std::uint8_t, N> bytes{};
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < N; ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return bytes;
}

}  // namespace win
