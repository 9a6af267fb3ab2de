// ObjectIndex: where each object of a child list stands, by address, for
// the passes that follow chains and need the list slot of each member.
// One open-addressed table in one allocation instead of a node per object,
// since those passes run many times per page.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PDFObject;

class ObjectIndex {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  // Indexes the non-null entries of objects by their position; an object
  // listed twice keeps its first position.
  explicit ObjectIndex(const std::vector<std::unique_ptr<PDFObject>>& objects) {
    size_t slots = 16;
    while (slots < 2 * objects.size()) slots *= 2;
    mask_ = slots - 1;
    shift_ = 64 - std::countr_zero(slots);
    table_.assign(slots, Slot{});
    for (size_t i = 0; i < objects.size(); ++i)
      if (const PDFObject* o = objects[i].get()) Insert(o, i);
  }

  // The position of o, or kNone when it is not listed.
  size_t Find(const PDFObject* o) const {
    if (o == nullptr) return kNone;
    for (size_t s = Home(o);; s = (s + 1) & mask_) {
      const Slot& slot = table_[s];
      if (slot.object == o) return slot.index;
      if (slot.object == nullptr) return kNone;
    }
  }

 private:
  struct Slot {
    const PDFObject* object = nullptr;
    size_t index = 0;
  };

  size_t Home(const PDFObject* o) const {
    // Fibonacci hashing of the address: heap addresses share their low bits.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(o) * UINT64_C(0x9E3779B97F4A7C15)) >> shift_);
  }

  void Insert(const PDFObject* o, size_t index) {
    for (size_t s = Home(o);; s = (s + 1) & mask_) {
      Slot& slot = table_[s];
      if (slot.object == o) return;
      if (slot.object == nullptr) {
        slot = {o, index};
        return;
      }
    }
  }

  std::vector<Slot> table_;
  size_t mask_ = 0;
  int shift_ = 0;
};
