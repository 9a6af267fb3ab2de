// The MD4 message digest (RFC 1320), used as the identifier of pictures in
// the OfficeArt picture store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class MD4 {
 public:
  using Digest = std::array<std::uint8_t, 16>;

  // Starts with the four standard chaining words.
  MD4();

  // Adds bytes to the message; any number of calls, any sizes.
  void Update(std::span<const std::uint8_t> bytes);
  // Pads the message and returns its digest. The object then starts over.
  Digest Final();

  // One-shot digest of `length` bytes at `data` into `out` (16 bytes). False,
  // and nothing computed, when data or out is null or length is 0.
  static bool Compute(std::size_t length, const std::uint8_t* data, std::uint8_t* out);

 private:
  void Reset();
  void Transform(const std::uint8_t* block);

  std::array<std::uint32_t, 4> state_{};
  std::uint64_t bitCount_ = 0;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
};
