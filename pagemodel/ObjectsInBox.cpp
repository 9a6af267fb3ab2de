// Moving the objects of a domain that lie in a box into another domain,
// for blocks, table cells and framed text boxes.
#include "pagemodel/PDFObjectDomain.h"

#include <algorithm>

#include "pagemodel/PDFTextRun.h"

namespace {

// The test box with a zero width or height counted as one twip.
IntRect TestBox(const PDFObject& object) {
  IntRect r = object.bounds;
  if (object.GetType() == PDFOBJ_TEXTRUN) {
    const auto& run = static_cast<const PDFTextRun&>(object);
    if (run.hasGlyphBox) r = GetQuadBounds(run.glyphBoxTwips);
  }
  if (r.right == r.left) r.right = r.left + 1;
  if (r.bottom == r.top) r.bottom = r.top + 1;
  return r;
}

// The share of r that lies in box, 0..1.
double ShareInside(const IntRect& r, const IntRect& box) {
  const int64_t w = static_cast<int64_t>(r.right) - r.left;
  const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
  if (w <= 0 || h <= 0) return 0.0;
  const int64_t iw = static_cast<int64_t>(std::min(r.right, box.right)) - std::max(r.left, box.left);
  const int64_t ih = static_cast<int64_t>(std::min(r.bottom, box.bottom)) - std::max(r.top, box.top);
  if (iw <= 0 || ih <= 0) return 0.0;
  return static_cast<double>(iw) * static_cast<double>(ih) / (static_cast<double>(w) * static_cast<double>(h));
}

}  // namespace

bool PDFObjectDomain::MoveObjectsInBox(PDFObjectDomain& source, PDFObjectDomain& target,
                                       const MoveInBoxOptions& options, const IntRect& box, int32_t* taken) {
  if (!options.dryRun) {
    target.chainShapes = source.chainShapes;
    target.plainLayout = source.plainLayout;
    target.continuousOrder = source.continuousOrder;
    target.pageLevel = 0;
    target.SetPageBox(source.scale, box, source.pageWidth, source.pageHeight);
  }
  int32_t count = 0;
  for (size_t i = 0; i < source.objects.size(); ++i) {
    PDFObject* o = source.objects[i].get();
    if (o == nullptr || o == &target || o->removed) continue;
    if (options.sequenceLimit >= 0 && o->sequenceId <= options.sequenceLimit) continue;
    double need = 1.0;
    if (o->GetType() == PDFOBJ_TEXTRUN) {
      const auto& run = static_cast<const PDFTextRun&>(*o);
      if (options.textOnly && (run.orientation != kTextHorizontal || run.attributes.freeStanding)) continue;
      need = 0.5;
    } else {
      if (options.textOnly) continue;
      if (options.exclude != nullptr &&
          std::find(options.exclude->begin(), options.exclude->end(), o) != options.exclude->end())
        continue;
    }
    if (options.wholeOnly) need = 1.0;
    if (ShareInside(TestBox(*o), box) < need) continue;
    ++count;
    if (options.dryRun) continue;
    std::unique_ptr<PDFObject> moved = source.DetachObjectAt(static_cast<int32_t>(i));
    if (!target.AddObject(moved)) {
      // No room in the target: the object stays where it was.
      source.objects[i] = std::move(moved);
      source.objects[i]->parent = &source;
      --count;
    }
  }
  if (!options.dryRun) {
    target.SetParentLinks();
    target.CutCrossDomainChains();
  }
  if (taken != nullptr) *taken = count;
  return count > 0;
}
