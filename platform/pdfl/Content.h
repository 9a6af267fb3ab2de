// A content: the elements that one content stream (or the part of one
// between BMC/BDC and EMC) draws, in the order of the operators.
//
// Made by Page::AcquireContent and FormElement::AcquireContent; the caller
// owns it. Damaged content is interpreted as far as it goes: an operator
// with bad operands is skipped, an unknown operator is ignored, a missing
// resource drops the element that needed it, and the interpreter's limits
// (below) cut off what hostile content could make unbounded. Each of those
// is reported to the diagnostics sink and counted in problems().
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pdfl/Element.h"

namespace pdfl {

// Limits of the content interpreter. Real content stays far below each.
// Decoded bytes of one content stream (all streams of a page's /Contents
// array together): beyond it the stream counts as damaged.
inline constexpr size_t kMaxContentBytes = size_t{256} << 20;
// Nesting of arrays and dictionaries in operands: each level costs the
// parser stack, and real content nests at most two or three.
inline constexpr int kMaxOperandNesting = 32;
// Operands kept for one operator; real operators take at most a few dozen
// (scn of DeviceN). Extra operands are dropped.
inline constexpr int kMaxOperands = 256;
// Depth of the q/Q stack: a q beyond it is ignored (with its Q).
inline constexpr int kMaxGraphicStateDepth = 256;
// Depth of marked content: BMC/BDC beyond it are ignored (with their EMC).
inline constexpr int kMaxMarkedContentDepth = 128;
// Forms drawn inside forms: each level is a recursion of the walk.
inline constexpr int kMaxFormDepth = 32;
// Form contents interpreted for one page in all: forms that draw each other
// many times each multiply, and this keeps a page bounded.
inline constexpr int kMaxFormContentsPerPage = 20000;
// Elements of one content: each takes memory, and the content's bytes
// already bound them; this bounds them against tiny operators repeated.
inline constexpr size_t kMaxElementsPerContent = 4000000;
// Decoded bytes of one Type3 glyph procedure: a drawn glyph takes a few
// kilobytes, a bitmap glyph at printer resolution some tens; beyond this it
// is no glyph, and each of a font's 256 procedures is interpreted.
inline constexpr size_t kMaxGlyphProcedureBytes = size_t{1} << 20;
// Operators interpreted for one page, forms included.
inline constexpr int64_t kMaxOperatorsPerPage = 50000000;

class Content {
 public:
  Content();
  ~Content();
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  int32_t NumElems() const { return static_cast<int32_t>(elements_.size()); }
  // Null outside 0 .. NumElems()-1. Borrowed: valid while the content lives.
  const Element* GetElem(int32_t index) const;
  const std::vector<std::shared_ptr<Element>>& elements() const { return elements_; }

  // Problems met while interpreting this content (not its forms): bad
  // operands, unknown operators outside BX/EX, missing resources, limits,
  // unbalanced q/Q or marked content, a damaged stream.
  int32_t problems() const { return problems_; }
  // Whether the stream's data ended early (decoding failed or was cut).
  bool truncated() const { return truncated_; }

  // Made by the interpreter only.
  std::vector<std::shared_ptr<Element>>& mutableElements() { return elements_; }
  void AddProblem() { ++problems_; }
  void SetTruncated() { truncated_ = true; }

 private:
  std::vector<std::shared_ptr<Element>> elements_;
  int32_t problems_ = 0;
  bool truncated_ = false;
};

}  // namespace pdfl
