// SHA-256 (FIPS 180-4): the digest that names an image's content in the
// encoding cache, where two different images must never share a name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  // How the blocks are compressed: kBest uses the processor's SHA
  // instructions where it has them and the portable code elsewhere;
  // kPortable always uses the portable code. Both give the same digests.
  enum class Engine { kBest, kPortable };

  explicit Sha256(Engine engine = Engine::kBest);
  void Update(std::span<const uint8_t> bytes);
  // The digest of everything given; the object is then spent.
  Digest Finish();

  static Digest Of(std::span<const uint8_t> bytes) {
    Sha256 h;
    h.Update(bytes);
    return h.Finish();
  }

  // True when kBest runs on the processor's SHA instructions.
  static bool HasCpuEngine();

  using BlockFunction = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);

 private:
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes
  BlockFunction blocks_;
};
