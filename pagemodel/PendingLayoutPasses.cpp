// Passes of the layout sequence whose work is not written yet. Each keeps
// its place in the sequence and leaves the domain as it is, so that the
// sequence runs end to end; filling in a pass means replacing its body
// here (or moving it into a file of its own).
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/SingleColumnFlow.h"

void PDFObjectDomain::DetectBoxGridTables() {}

