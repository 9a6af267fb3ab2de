// The single-column flow test: does every text line of a set of objects
// have a row of its own?
#pragma once

#include <cstdint>
#include <vector>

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
