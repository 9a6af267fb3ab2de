// The sparse code table against a dense array given the same writes: every
// code, including those on both sides of a block edge, must answer alike.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pdfreader/SparseCodeTable.h"

namespace {

void ExpectSame(const SparseCodeTable& sparse, const std::vector<int32_t>& dense) {
  ASSERT_EQ(sparse.size(), dense.size());
  for (size_t c = 0; c < dense.size(); ++c) ASSERT_EQ(sparse[c], dense[c]) << "code " << c;
}

TEST(SparseCodeTableTest, AnswersAsADenseArrayAcrossBlockEdges) {
  // Sizes: one block, many blocks, and a last block cut short.
  for (size_t size : {size_t{256}, size_t{65536}, size_t{700}}) {
    SCOPED_TRACE(size);
    SparseCodeTable sparse;
    sparse.assign(size, -2);
    std::vector<int32_t> dense(size, -2);
    ExpectSame(sparse, dense);

    std::mt19937 random(7);
    auto set = [&](size_t c, int32_t v) {
      sparse.Set(c, v);
      dense[c] = v;
    };
    // Codes at the edges of blocks, values equal to the common one among them.
    for (size_t c : {size_t{0}, size_t{255}, size_t{256}, size_t{511}, size - 1}) {
      if (c < size) set(c, static_cast<int32_t>(c) + 32);
    }
    set(size - 1, -2);
    for (int i = 0; i < 500; ++i) set(random() % size, static_cast<int32_t>(random() % 5) - 2);
    ExpectSame(sparse, dense);

    // A fill drops every written value.
    sparse.Fill(-1);
    dense.assign(size, -1);
    ExpectSame(sparse, dense);
    set(size / 2, 65);
    ExpectSame(sparse, dense);
  }
}

TEST(SparseCodeTableTest, AllOfAndForEachSeeEveryCode) {
  SparseCodeTable sparse;
  sparse.assign(65536, -2);
  auto negative = [](int32_t v) { return v < 0; };
  EXPECT_TRUE(sparse.AllOf(negative));
  sparse.Set(300, -1);
  EXPECT_TRUE(sparse.AllOf(negative));
  EXPECT_FALSE(sparse.AllOf([](int32_t v) { return v == -2; }));
  sparse.Set(65535, 66);
  EXPECT_FALSE(sparse.AllOf(negative));

  // Every code written, the common value among none: it must not be tested.
  SparseCodeTable full;
  full.assign(300, 0);
  for (size_t c = 0; c < 300; ++c) full.Set(c, 1);
  EXPECT_TRUE(full.AllOf([](int32_t v) { return v == 1; }));

  sparse.ForEach([](int32_t& v) { v = v == 66 ? 67 : v + 10; });
  EXPECT_EQ(sparse[65535], 67);
  EXPECT_EQ(sparse[300], 9);
  EXPECT_EQ(sparse[0], 8);
  EXPECT_EQ(sparse[40000], 8);
  sparse.Set(40000, 8);  // the common value now: stays unwritten and equal
  EXPECT_EQ(sparse[40001], 8);

  sparse.clear();
  EXPECT_TRUE(sparse.empty());
}

}  // namespace
