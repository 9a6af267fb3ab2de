#include "pdfreader/Sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Hex(const Sha256::Digest& d) {
  std::string s;
  char b[3];
  for (uint8_t v : d) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The published test vectors on both engines (where the processor has no
// SHA instructions kBest is the portable code again), and a message fed in
// uneven pieces.
TEST(Sha256Test, KnownDigests) {
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string million(1000000, 'a');
  for (const Sha256::Engine engine : {Sha256::Engine::kBest, Sha256::Engine::kPortable}) {
    SCOPED_TRACE(engine == Sha256::Engine::kBest ? "best" : "portable");
    const auto of = [engine](const std::string& s) {
      Sha256 h(engine);
      h.Update(Bytes(s));
      return Hex(h.Finish());
    };
    EXPECT_EQ(of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(of(two), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 55 and 56 bytes: the length just fits into the last block, or does not.
    EXPECT_EQ(of(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    EXPECT_EQ(of(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(of(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    Sha256 pieces(engine);
    for (size_t at = 0, step = 1; at < million.size(); at += step, step = step % 97 + 13)
      pieces.Update(Bytes(million.substr(at, step)));
    EXPECT_EQ(Hex(pieces.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
}

// A long random message, whole and in pieces of every length around a
// block, gives one digest on both engines.
TEST(Sha256Test, EnginesAgreeOnRandomData) {
  if (!Sha256::HasCpuEngine()) GTEST_LOG_(INFO) << "no SHA instructions here: both runs are portable";
  std::mt19937 random(27);
  std::vector<uint8_t> data(3 << 20);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  Sha256 whole(Sha256::Engine::kPortable);
  whole.Update(data);
  const std::string expected = Hex(whole.Finish());
  Sha256 pieces(Sha256::Engine::kBest);
  for (size_t at = 0, step = 0; at < data.size(); at += step, step = (step + 7) % 200)
    pieces.Update(std::span<const uint8_t>(data).subspan(at, std::min(step, data.size() - at)));
  EXPECT_EQ(Hex(pieces.Finish()), expected);
  EXPECT_EQ(Hex(Sha256::Of(data)), expected);
}

// Empty pieces, with or without a data pointer, add nothing, also while
// part of a block is held.
TEST(Sha256Test, EmptyPiecesAddNothing) {
  Sha256 digest;
  digest.Update({});
  digest.Update(Bytes("ab"));
  digest.Update(std::span<const uint8_t>(static_cast<const uint8_t*>(nullptr), 0));
  digest.Update(Bytes("c"));
  EXPECT_EQ(Hex(digest.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
