// The single-column flow test: does every text line of a set of objects
// have a row of its own?
#pragma once

#include <cstdint>
#include <vector>

#include "pagemodel/PDFTextRun.h"

class PDFObject;

// Over the chain heads among objects[0..count); with requireContent a head
// also needs a next run or a character.
bool IsSingleColumnFlow(PDFObject* const* objects, int32_t count, bool requireContent);

class PDFObjectDomain;

// The same test over the children of a domain.
bool IsSingleColumnFlow(const PDFObjectDomain& domain, bool requireContent);

// The children of a domain that are present, in order: the object lists the
// flow tests take when they judge several domains' lines together.
std::vector<PDFObject*> ChildObjects(const PDFObjectDomain& domain);

// Whether two sets of lines may be laid side by side in one flow: every line
// of a pair that shares a row must sit exactly on the other's baseline.
// False when either set is empty or holds a free-standing, non-horizontal
// or unmeasurable line.
bool CanJoinSideBySide(PDFObject* const* a, int32_t countA, PDFObject* const* b, int32_t countB);

// The chain heads of one set of objects, worked out once for the repeated
// tests of that set against many others (the column pass tests one block
// against every other). The answers are those of IsSingleColumnFlow (content
// not required) over both sets' objects one after the other, and of
// CanJoinSideBySide.
class ChainHeadSet {
 public:
  // sideBySide: the heads as CanJoinSideBySide takes them, else as
  // IsSingleColumnFlow does.
  ChainHeadSet(const std::vector<PDFObject*>& objects, bool sideBySide);

  // What the pair tests need of one line.
  struct Head {
    const PDFTextRun* head = nullptr;
    PDFTextRun::ChainRange glyph;  // with glyph boxes
    PDFTextRun::ChainRange font;   // without
    int32_t mainBaseline = 0;
    int32_t mainSize = 0;
  };

  static bool FormFlow(const ChainHeadSet& a, const ChainHeadSet& b);
  static bool JoinSideBySide(const ChainHeadSet& a, const ChainHeadSet& b);

 private:
  // Every pair of the set's own heads may share a flow (worked out once).
  bool OwnPairsFine() const;

  std::vector<Head> heads_;
  bool empty_ = true;    // no objects at all
  bool usable_ = true;   // no head rules the set out
  mutable int8_t ownPairsFine_ = -1;
};
