// Optional content through poppler's configuration of the document's
// groups, which its renderer consults as well.
#include "platform/pdfl/OptionalContent.h"

#include <poppler/Catalog.h>
#include <poppler/OptionalContent.h>

#include <exception>

#include "platform/pdfl/PopplerInternal.h"

namespace pdfl {

bool IsOptionalContentVisible(const CosObj& oc) {
  if (oc.IsNull()) return true;
  try {
    const auto& core = internal::CoreOf(oc);
    if (!core || !core->doc) return true;
    Catalog* catalog = core->doc->getCatalog();
    OCGs* groups = catalog ? catalog->getOptContentConfig() : nullptr;
    if (!groups || !groups->isOk()) return true;
    // Groups are known by their references; a membership dictionary may be
    // direct.
    const CosRef ref = oc.ref();
    Object entry = ref.num != 0 ? Object(Ref{ref.num, ref.gen}) : internal::PopplerObject(oc).copy();
    return groups->optContentIsVisible(&entry);
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace pdfl
