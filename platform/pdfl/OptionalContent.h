// Optional content: whether content that an optional-content entry governs
// is shown under the document's default configuration (the /D dictionary
// of /OCProperties with its BaseState, ON and OFF lists).
//
// The test is the one the page renderer applies, so that the page reading
// and the drawn page agree on what is hidden.
#pragma once

#include "platform/pdfl/Cos.h"

namespace pdfl {

// oc is the value of an /OC entry (of a form or image XObject, an
// annotation) or the property list of OC marked content: an optional
// content group, or a membership dictionary with /OCGs and its /P policy
// (AnyOn when absent) or a /VE visibility expression. True when the content
// is visible, which also holds for the null object, for a document without
// optional content and for any other object. Never throws.
bool IsOptionalContentVisible(const CosObj& oc);

}  // namespace pdfl
