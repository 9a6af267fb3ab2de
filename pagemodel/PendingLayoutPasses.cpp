// Passes of the layout sequence whose work is not written yet. Each keeps
// its place in the sequence and leaves the domain as it is, so that the
// sequence runs end to end; filling in a pass means replacing its body
// here (or moving it into a file of its own).
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/SingleColumnFlow.h"

void PDFObjectDomain::RemoveDuplicateText() {}
void PDFObjectDomain::ComposeAccents() {}
void PDFObjectDomain::RemoveHiddenObjects() {}
void PDFObjectDomain::ClipToPage(const IntRect&) {}
PageClass PDFObjectDomain::ClassifyPage() { return PageClass{}; }
void PDFObjectDomain::DetectFramedBoxes(bool) {}
void PDFObjectDomain::DetectBoxGridTables() {}
void PDFObjectDomain::DetectRuledTables() {}
void PDFObjectDomain::RemoveInvisibleRects() {}
void PDFObjectDomain::ChainSimilarShapes() {}
void PDFObjectDomain::SortReadingOrder() {}
void PDFObjectDomain::ConvertUnderscoreLines() {}
void PDFObjectDomain::SplitDropCaps() {}
void PDFObjectDomain::SplitMultiColumnDomains() {}
void PDFObjectDomain::SplitFreeStandingChains() {}
void PDFObjectDomain::MarkFlowBlock() {}
void PDFObjectDomain::RedecodeRunText() {}
int PDFObjectDomain::MergeIntoFlowBlock() { return 0; }
void PDFObjectDomain::ComputeTextBoxMargins() {}
void PDFObjectDomain::AnchorObjectsToFlow() {}
