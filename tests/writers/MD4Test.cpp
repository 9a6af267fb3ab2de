/*
 * Checks MD4 both as an object fed by Update and ended by Final, and through the one-shot Compute.
 * Messages go in as byte spans from BytesOf, and digests come back as lower-case hex from Hex. The
 * later tests pick vectors by position, 2 for "abc" and 6 for the 80-byte message, so the order of
 * the table matters.
 */
#include "writers/MD4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const MD4::Digest& d) {
  std::string s;
  // Two hex digits and the terminating null.
  char buf[3];
  for (std::uint8_t b : d) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    s += buf;
  }
  return s;
}

// The span borrows the string. A temporary made from a literal lives until the end of the full
// expression, which covers the Update call.
std::span<const std::uint8_t> BytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The test suite of RFC 1320, appendix A.5.
struct Vector {
  const char* message;
  const char* digest;
};
const Vector kVectors[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(MD4Test, MatchesThePublishedVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.message);
    MD4 md;
    md.Update(BytesOf(v.message));
    EXPECT_EQ(Hex(md.Final()), v.digest);
  }
}

TEST(MD4Test, UpdatesInPiecesGiveTheSameDigestAndFinalStartsOver) {
  const std::string m = kVectors[6].message;  // 80 bytes: crosses a block boundary
  // The pieces end around the 64-byte block boundary, or leave one byte alone on either side.
  for (std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 79u}) {
    SCOPED_TRACE(split);
    MD4 md;
    md.Update(BytesOf(m.substr(0, split)));
    md.Update(BytesOf(m.substr(split)));
    EXPECT_EQ(Hex(md.Final()), kVectors[6].digest);
    // The same object is used again without a reset.
    md.Update(BytesOf("abc"));
    EXPECT_EQ(Hex(md.Final()), kVectors[2].digest);
  }
}

TEST(MD4Test, OneShotRefusesMissingInput) {
  const std::string abc = "abc";
  const auto* data = reinterpret_cast<const std::uint8_t*>(abc.data());
  MD4::Digest out{};
  ASSERT_TRUE(MD4::Compute(abc.size(), data, out.data()));
  EXPECT_EQ(Hex(out), kVectors[2].digest);

  // The fill pattern shows that a refused call writes nothing to the output.
  MD4::Digest untouched{};
  untouched.fill(0xAA);
  EXPECT_FALSE(MD4::Compute(0, data, untouched.data()));
  EXPECT_FALSE(MD4::Compute(3, nullptr, untouched.data()));
  EXPECT_FALSE(MD4::Compute(3, data, nullptr));
  for (std::uint8_t b : untouched) EXPECT_EQ(b, 0xAA);
}

}  // namespace
