/*
 * Hashes a byte stream in 64-byte blocks. Update gathers bytes in buffer_ and hands each full
 * block to Transform, which mixes it into the four words of state_. Final pads by calling Update
 * itself, reads the digest out of state_ and resets the object.
 */
#include "writers/MD4.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t Rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }

}  // namespace

MD4::MD4() { Reset(); }

void MD4::Reset() {
  state_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  bitCount_ = 0;
  buffered_ = 0;
}

void MD4::Transform(const std::uint8_t* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = std::uint32_t{block[4 * i]} | (std::uint32_t{block[4 * i + 1]} << 8) |
           (std::uint32_t{block[4 * i + 2]} << 16) | (std::uint32_t{block[4 * i + 3]} << 24);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  // Round 1.
  static constexpr int kS1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t t = Rotl(a + F(b, c, d) + x[i], kS1[i % 4]);
    // The words change roles after each step; 16 steps are a multiple of four, so each ends in its
    // own place.
    a = d, d = c, c = b, b = t;
  }
  // Round 2: words in column order.
  static constexpr int kS2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; ++i) {
    // Steps 0 to 4 read words 0, 4, 8, 12 and 1.
    const int k = (i % 4) * 4 + i / 4;
    const std::uint32_t t = Rotl(a + G(b, c, d) + x[k] + 0x5A827999u, kS2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  // Round 3: words in bit-reversed order.
  static constexpr int kS3[4] = {3, 9, 11, 15};
  static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t t = Rotl(a + H(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kS3[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void MD4::Update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  bitCount_ += static_cast<std::uint64_t>(n) * 8;
  while (n > 0) {
    // buffered_ is below 64 here, so each pass takes at least one byte. With 60 held and 10 given,
    // 4 complete the block and 6 stay for the next.
    const std::size_t take = std::min(n, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    if (buffered_ == buffer_.size()) {
      Transform(buffer_.data());
      buffered_ = 0;
    }
  }
}

MD4::Digest MD4::Final() {
  // Saved first, because the Update calls below also count the padding.
  const std::uint64_t bits = bitCount_;
  // A one bit, zeros up to 56 bytes modulo 64, then the bit length.
  static constexpr std::uint8_t kPad[64] = {0x80};
  // Gives 1 to 64 bytes. With 10 held, 46 are added; with 60 held, 60 are added, which fills that
  // block and 56 bytes of another.
  const std::size_t padLength = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
  Update(std::span(kPad, padLength));
  std::uint8_t length[8];
  // Low byte first. These 8 bytes complete the block, so Update runs the last Transform before
  // state_ is read.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Update(length);
  Digest out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[static_cast<std::size_t>(4 * i + j)] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
  Reset();
  return out;
}

bool MD4::Compute(std::size_t length, const std::uint8_t* data, std::uint8_t* out) {
  if (!data || !out || length == 0) return false;
  MD4 md;
  md.Update(std::span(data, length));
  const Digest d = md.Final();
  std::memcpy(out, d.data(), d.size());
  return true;
}
