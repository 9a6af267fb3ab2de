#include "platform/win/FileSignature.h"

#include <sodium.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/win/DynamicLibraryInternal.h"

namespace win {
namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

// libsodium, loaded on first use: a program that never checks a download
// (the console converter) does not load it at every start.
struct SodiumApi {
  decltype(&::sodium_init) init = nullptr;
  decltype(&::crypto_sign_keypair) keypair = nullptr;
  decltype(&::crypto_sign_init) sign_init = nullptr;
  decltype(&::crypto_sign_update) sign_update = nullptr;
  decltype(&::crypto_sign_final_create) final_create = nullptr;
  decltype(&::crypto_sign_final_verify) final_verify = nullptr;
};

using internal::Bind;

// The library, loaded and initialised once (it stays loaded); null when it
// or one of its functions cannot be found, or it does not start: then
// nothing is signed and no signature is good.
const SodiumApi* Sodium() {
  static const SodiumApi* const api = []() -> const SodiumApi* {
    void* library = dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static SodiumApi table;
    const bool bound = Bind(library, "sodium_init", table.init) &&
                       Bind(library, "crypto_sign_keypair", table.keypair) &&
                       Bind(library, "crypto_sign_init", table.sign_init) &&
                       Bind(library, "crypto_sign_update", table.sign_update) &&
                       Bind(library, "crypto_sign_final_create", table.final_create) &&
                       Bind(library, "crypto_sign_final_verify", table.final_verify);
    if (!bound || table.init() < 0) {
      dlclose(library);
      return nullptr;
    }
    return &table;
  }();
  return api;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Feeds the file's bytes into the state; false when it cannot be read.
bool HashFile(const SodiumApi& sodium, const std::string& path, crypto_sign_state& state) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<unsigned char> block(kBlockBytes);
  for (;;) {
    const size_t n = std::fread(block.data(), 1, block.size(), file.get());
    if (n > 0) sodium.sign_update(&state, block.data(), n);
    if (n < block.size()) return std::ferror(file.get()) == 0;
  }
}

}  // namespace

SigningKeys GenerateSigningKeys() {
  SigningKeys keys;
  if (const SodiumApi* sodium = Sodium()) sodium->keypair(keys.publicKey.data(), keys.secretKey.data());
  return keys;
}

std::optional<Signature> SignFile(const std::string& path, const SignatureSecretKey& secretKey) {
  const SodiumApi* sodium = Sodium();
  if (!sodium) return std::nullopt;
  crypto_sign_state state;
  sodium->sign_init(&state);
  if (!HashFile(*sodium, path, state)) return std::nullopt;
  Signature signature{};
  if (sodium->final_create(&state, signature.data(), nullptr, secretKey.data()) != 0) return std::nullopt;
  return signature;
}

bool VerifyFileSignature(const std::string& path, const Signature& signature, const SignaturePublicKey& publicKey) {
  const SodiumApi* sodium = Sodium();
  if (!sodium) return false;
  crypto_sign_state state;
  sodium->sign_init(&state);
  if (!HashFile(*sodium, path, state)) return false;
  return sodium->final_verify(&state, signature.data(), publicKey.data()) == 0;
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
