#include "platform/win/FileSignature.h"

#include <sodium.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace win {
namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

bool InitSodium() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Feeds the file's bytes into the state; false when it cannot be read.
bool HashFile(const std::string& path, crypto_sign_state& state) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<unsigned char> block(kBlockBytes);
  for (;;) {
    const size_t n = std::fread(block.data(), 1, block.size(), file.get());
    if (n > 0) crypto_sign_update(&state, block.data(), n);
    if (n < block.size()) return std::ferror(file.get()) == 0;
  }
}

}  // namespace

SigningKeys GenerateSigningKeys() {
  SigningKeys keys;
  if (InitSodium()) crypto_sign_keypair(keys.publicKey.data(), keys.secretKey.data());
  return keys;
}

std::optional<Signature> SignFile(const std::string& path, const SignatureSecretKey& secretKey) {
  if (!InitSodium()) return std::nullopt;
  crypto_sign_state state;
  crypto_sign_init(&state);
  if (!HashFile(path, state)) return std::nullopt;
  Signature signature{};
  if (crypto_sign_final_create(&state, signature.data(), nullptr, secretKey.data()) != 0) return std::nullopt;
  return signature;
}

bool VerifyFileSignature(const std::string& path, const Signature& signature, const SignaturePublicKey& publicKey) {
  if (!InitSodium()) return false;
  crypto_sign_state state;
  crypto_sign_init(&state);
  if (!HashFile(path, state)) return false;
  return crypto_sign_final_verify(&state, signature.data(), publicKey.data()) == 0;
}

std::string ToHex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace win
