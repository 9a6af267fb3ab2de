/*
 * Computes SHA-256 digests over input that arrives in pieces of any length. Update collects bytes
 * until it has blocks of 64 and passes them to the compression function chosen at construction,
 * either plain C++ or the x86 SHA instructions, which folds them into state_. Finish adds the
 * padding through Update itself and then reads the digest out of state_. It therefore changes the
 * same buffer, length and state, and the object cannot go on with its message afterwards.
 */
#include "pdfreader/Sha256.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QUARNEL_SHA_X86 1
#endif

namespace {

// The 16-byte alignment is required by the aligned load in CpuBlocks, which takes four constants
// at a time.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void PortableBlocks(uint32_t* state, const uint8_t* p, size_t count) {
  for (; count > 0; --count, p += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{p[4 * i]} << 24 | uint32_t{p[4 * i + 1]} << 16 | uint32_t{p[4 * i + 2]} << 8 | p[4 * i + 3];
    // Each further word depends on words up to 16 places back, so the schedule must be filled in
    // ascending order.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                          kRound[i] + w[i];
      const uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The variables move along by one place, starting from h, so that each is read before it is
      // overwritten.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#ifdef QUARNEL_SHA_X86
// The same compression on the SHA instructions. They keep the state as two
// halves, ABEF and CDGH, and do two rounds per instruction; the message
// schedule advances four words at a time.
__attribute__((target("sha,sse4.1"))) void CpuBlocks(uint32_t* state, const uint8_t* p, size_t count) {
  // Reverses the bytes within each 32-bit word, as the message is big-endian and x86 loads
  // little-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The vector names list the highest lane first: dcba holds state[0], that is a, in its lowest
  // lane.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, p += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
    for (int g = 0; g < 16; ++g) {
      // w is a ring of the latest 16 schedule words. From g = 4 on, words still holds the oldest
      // four and is overwritten with the next four.
      __m128i& words = w[g % 4];
      if (g < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), byteSwap);
      } else {
        // W[t..t+3] from W[t-16..t-13] (words), W[t-12..t-9], W[t-8..t-5]
        // and W[t-4..t-1].
        const __m128i prev = w[(g + 3) % 4];
        words = _mm_sha256msg1_epu32(words, w[(g + 1) % 4]);
        words = _mm_add_epi32(words, _mm_alignr_epi8(prev, w[(g + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(words, prev);
      }
      __m128i k = _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // The instruction returns the new ABEF, while the old ABEF serves as the new CDGH. The two
      // variables thus swap roles here and are back in their own after the second call.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      // The instruction reads only the two low words of k, so the upper two are moved down for the
      // next two rounds.
      k = _mm_shuffle_epi32(k, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

Sha256::BlockFunction BestBlocks() {
#ifdef QUARNEL_SHA_X86
  // A static local is initialised once, even with several threads calling, so CPUID is not asked
  // again for each hash.
  static const Sha256::BlockFunction best = [] {
    // CPUID leaf 1 ECX bits 9 and 19: SSSE3 and SSE4.1; leaf 7 EBX bit 29:
    // the SHA extensions. Asked directly, as not every compiler's
    // __builtin_cpu_supports knows "sha".
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool sse = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 9)) && (ecx & (1u << 19));
    const bool sha = sse && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 29));
    // CpuBlocks may run only after these checks; on a processor without the instructions it would
    // fault.
    return sha ? &CpuBlocks : &PortableBlocks;
  }();
  return best;
#else
  return &PortableBlocks;
#endif
}

}  // namespace

Sha256::Sha256(Engine engine)
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      blocks_(engine == Engine::kBest ? BestBlocks() : &PortableBlocks) {}

bool Sha256::HasCpuEngine() { return BestBlocks() != &PortableBlocks; }

void Sha256::Update(std::span<const uint8_t> bytes) {
  // An empty span may have no data pointer, which memcpy must not get.
  if (bytes.empty()) return;
  length_ += bytes.size();
  size_t i = 0;
  if (buffered_ > 0) {
    const size_t take = std::min(bytes.size(), buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes.data(), take);
    buffered_ += take;
    i = take;
    if (buffered_ < buffer_.size()) return;
    blocks_(state_.data(), buffer_.data(), 1);
    buffered_ = 0;
  }
  // With 10 bytes buffered, an Update of 200 first takes 54 to complete a block, then compresses 2
  // whole blocks straight from the input and buffers the last 18.
  const size_t whole = (bytes.size() - i) / 64;
  if (whole > 0) {
    blocks_(state_.data(), bytes.data() + i, whole);
    i += whole * 64;
  }
  if (i < bytes.size()) {
    std::memcpy(buffer_.data(), bytes.data() + i, bytes.size() - i);
    buffered_ = bytes.size() - i;
  }
}

Sha256::Digest Sha256::Finish() {
  // The length must be taken before the padding, because Update counts the padding bytes too.
  const uint64_t bits = length_ * 8;
  const uint8_t one = 0x80;
  // A 3-byte message gets 0x80, 52 zeros and 8 length bytes, one block in all. With 60 bytes the
  // length no longer fits, so the zeros run through the end of the block and up to byte 56 of a
  // second one.
  Update({&one, 1});
  const uint8_t zero = 0;
  while (buffered_ != 56) Update({&zero, 1});
  uint8_t tail[8];
  // The length goes in with its most significant byte first; these 8 bytes complete the block, so
  // Update compresses it and nothing stays buffered.
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update({tail, 8});
  Digest out;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(state_[i] >> (24 - 8 * k));
  return out;
}
