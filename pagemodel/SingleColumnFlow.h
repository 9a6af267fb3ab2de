// The single-column flow test: does every text line of a set of objects
// have a row of its own?
#pragma once

#include <cstdint>

class PDFObject;

// Over the chain heads among objects[0..count); with requireContent a head
// also needs a next run or a character.
bool IsSingleColumnFlow(PDFObject* const* objects, int32_t count, bool requireContent);

class PDFObjectDomain;

// The same test over the children of a domain.
bool IsSingleColumnFlow(const PDFObjectDomain& domain, bool requireContent);
