#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A table of int32 values indexed by character code, most of them one
// common value. It is cut into blocks of 256 codes; a block holds storage
// only once a value other than the common one is written into it, so a
// two-byte font that uses a few hundred of its 65,536 codes costs a few KB
// instead of 256 KB. It answers exactly as a dense array of size() values;
// codes past size() read as the common value and are not written.
class SparseCodeTable {
 public:
  static constexpr size_t kBlockSize = 256;

  // size codes, every one holding value.
  void assign(size_t size, int32_t value) {
    size_ = size;
    blocks_.clear();
    blocks_.resize((size + kBlockSize - 1) / kBlockSize);
    common_ = value;
  }
  void clear() { assign(0, common_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  int32_t operator[](size_t code) const {
    if (code >= size_) return common_;
    const Block* block = blocks_[code / kBlockSize].get();
    return block ? (*block)[code % kBlockSize] : common_;
  }

  void Set(size_t code, int32_t value) {
    if (code >= size_) return;
    std::unique_ptr<Block>& block = blocks_[code / kBlockSize];
    if (!block) {
      if (value == common_) return;
      block = std::make_unique<Block>();
      block->fill(common_);
    }
    (*block)[code % kBlockSize] = value;
  }

  // Every code holds value.
  void Fill(int32_t value) { assign(size_, value); }

  // Whether pred holds for the value of every code.
  template <typename Pred>
  bool AllOf(Pred pred) const {
    bool commonSeen = false;
    for (size_t b = 0; b < blocks_.size(); ++b) {
      if (!blocks_[b]) {
        commonSeen = true;
        continue;
      }
      const size_t end = std::min(kBlockSize, size_ - b * kBlockSize);
      for (size_t i = 0; i < end; ++i)
        if (!pred((*blocks_[b])[i])) return false;
    }
    return !commonSeen || pred(common_);
  }

  // Calls change(value&) on the value of every code.
  template <typename Change>
  void ForEach(Change change) {
    for (std::unique_ptr<Block>& block : blocks_)
      if (block)
        for (int32_t& v : *block) change(v);
    change(common_);
  }

 private:
  using Block = std::array<int32_t, kBlockSize>;
  size_t size_ = 0;
  int32_t common_ = 0;
  std::vector<std::unique_ptr<Block>> blocks_;
};

