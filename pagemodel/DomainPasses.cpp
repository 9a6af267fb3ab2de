// Small mechanical passes over a domain: page margins, the page box,
// removal by region, hyperlink areas, line domains, the root pointer,
// blank runs inside lines and the count of child flows.
#include <algorithm>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/Paragraphs.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"

namespace {

// Computed content reaches this much (twips) further down than its boxes,
// so that the last line keeps its descenders on the page.
constexpr int32_t kBottomAllowance = 20;


}  // namespace

// Works on the content box in page coordinates and turns it into margins only at the end. Default
// margins act as upper limits: with a page left of 0 and a default of 1440, content starting at
// 900 gives a left margin of 900, content starting at 2000 gives 1440.
void PDFObjectDomain::ComputeMargins(const IntRect* defaultMargins, IntRect* margins, const IntRect& pageBox) {
  IntRect box = IntRect::Empty();
  GetContentBounds(true, &box);
  // The sum is formed in 64 bits because an empty box can hold extreme values that would overflow
  // in 32.
  box.bottom = ClampToInt32(static_cast<int64_t>(box.bottom) + kBottomAllowance);
  // Lines set again by the word processor need a little room on the right.
  box.right = ClampToInt32(static_cast<int64_t>(box.right) + kRewrapSlack);
  // The min and max only ever widen the box, so content outside the defaults stays inside it. For
  // a page without content the defaults alone decide the box.
  if (defaultMargins != nullptr) {
    box.left = std::min(box.left, ClampToInt32(static_cast<int64_t>(pageBox.left) + defaultMargins->left));
    box.top = std::min(box.top, ClampToInt32(static_cast<int64_t>(pageBox.top) + defaultMargins->top));
    box.right = std::max(box.right, ClampToInt32(static_cast<int64_t>(pageBox.right) - defaultMargins->right));
    box.bottom = std::max(box.bottom, ClampToInt32(static_cast<int64_t>(pageBox.bottom) - defaultMargins->bottom));
  }
  box.left = std::max(box.left, pageBox.left);
  box.top = std::max(box.top, pageBox.top);
  box.right = std::min(box.right, pageBox.right);
  box.bottom = std::min(box.bottom, pageBox.bottom);
  // Without content or defaults the box is still inverted here. Each axis falls back to the page
  // edges on its own, which makes both of its margins 0.
  if (box.left > box.right) {
    box.left = pageBox.left;
    box.right = pageBox.right;
  }
  if (box.top > box.bottom) {
    box.top = pageBox.top;
    box.bottom = pageBox.bottom;
  }
  // After the clamping above no margin can be negative.
  if (margins != nullptr)
    *margins = {ClampToInt32(static_cast<int64_t>(box.left) - pageBox.left),
                ClampToInt32(static_cast<int64_t>(box.top) - pageBox.top),
                ClampToInt32(static_cast<int64_t>(pageBox.right) - box.right),
                ClampToInt32(static_cast<int64_t>(pageBox.bottom) - box.bottom)};
  Purge();
}

// The corners run from top left through top right and bottom right to bottom left, the order
// FitToContent also writes. The scale is only stored; the box is not multiplied by it.
void PDFObjectDomain::SetPageBox(double newScale, const IntRect& box, int32_t newPageWidth, int32_t newPageHeight) {
  scale = newScale;
  corners = {IntPoint{box.left, box.top}, IntPoint{box.right, box.top}, IntPoint{box.right, box.bottom},
             IntPoint{box.left, box.bottom}};
  UpdateBounds(newPageWidth, newPageHeight);
  synthetic = 1;
  pageWidth = newPageWidth;
  pageHeight = newPageHeight;
}

void PDFObjectDomain::RemoveObjectsOutside(const IntRect& region) {
  for (auto& child : objects) {
    if (!child) continue;
    // All four corners must lie in the region, edges included, so an object that straddles the
    // border is removed whole.
    const bool inside = std::all_of(child->corners.begin(), child->corners.end(), [&](const IntPoint& p) {
      return p.x >= region.left && p.x <= region.right && p.y >= region.top && p.y <= region.bottom;
    });
    if (!inside) child->Remove();
  }
  Purge();
}

void PDFObjectDomain::ApplyLinks() {
  // Touching the area is enough, and where areas overlap the later link replaces the earlier one.
  // Only direct children are tested, so a nested domain takes the link itself.
  for (const tLink& l : links) {
    const IntRect area{l.left, l.top, l.right, l.bottom};
    for (auto& child : objects)
      if (child && !child->removed && RectsOverlap(child->bounds, area)) child->link = l.Target();
  }
}

void PDFObjectDomain::WrapLinesInDomains() {
  GroupChains();
  // Line domains are appended to the same list during the loop; the fixed count keeps them from
  // being visited and wrapped again.
  const size_t present = objects.size();
  for (size_t i = 0; i < present; ++i) {
    PDFObject* o = objects[i].get();
    if (o == nullptr || o->removed || o->GetType() != PDFOBJ_TEXTRUN || o->prev != nullptr) continue;
    if (static_cast<PDFTextRun*>(o)->attributes.freeStanding) continue;
    auto line = std::make_unique<PDFObjectDomain>();
    line->document = document;
    line->root = this;
    line->chainShapes = chainShapes;
    line->plainLayout = plainLayout;
    line->continuousOrder = continuousOrder;
    // The zero box is a placeholder that FitToContent replaces once the runs are in. The page size
    // must be set before that call, which passes it to UpdateBounds.
    line->SetPageBox(scale, IntRect{}, pageWidth, pageHeight);
    // After the grouping the chain's members follow its head.
    size_t k = i;
    PDFObject* member = o;
    // Detaching leaves an empty slot instead of shifting the list, so k stays valid. The walk ends
    // where the list no longer matches the chain.
    while (k < present && member != nullptr && objects[k].get() == member) {
      PDFObject* following = member->next;
      std::unique_ptr<PDFObject> moved = DetachObjectAt(static_cast<int32_t>(k));
      if (!line->AddObject(moved)) {
        objects[k] = std::move(moved);  // stays where it was
        objects[k]->parent = this;
        break;
      }
      member = following;
      ++k;
    }
    line->FitToContent(false);
    if (line->GetCount() > 0 && !AddObject(line)) {
      // Could not append the line domain: its runs go back unwrapped.
      for (auto& run : line->objects)
        if (run) {
          run->parent = this;
          objects.push_back(std::move(run));
        }
    }
    // Resumes behind the moved runs: a chain of three at 3 leaves k at 6 and i at 5, and the loop
    // continues at 6. If nothing moved, i stays put so the loop still advances.
    if (k > i) i = k - 1;
  }
  Purge();
}

// Nested domains are searched rather than removed; tables, images and shapes are dropped at every
// level.
void PDFObjectDomain::RemoveNonText() {
  for (auto& child : objects) {
    if (!child) continue;
    const PDFObjectType type = child->GetType();
    if (type == PDFOBJ_DOMAIN) {
      if (!child->removed) static_cast<PDFObjectDomain&>(*child).RemoveNonText();
    } else if (type != PDFOBJ_TEXTRUN) {
      child->Remove();
    }
  }
  Purge();
}

void PDFObjectDomain::CollapseBlankRuns() {
  for (auto& child : objects) {
    if (!child || child->removed) continue;
    if (child->GetType() == PDFOBJ_DOMAIN) {
      static_cast<PDFObjectDomain&>(*child).CollapseBlankRuns();
    } else if (child->GetType() == PDFOBJ_TEXTRUN && child->prev == nullptr) {
      PDFTextRun::CollapseChainBlanks(static_cast<PDFTextRun*>(child.get()));
    }
  }
  Purge();
}

// Hands over borrowed pointers to the live children. The final false means content is not
// required, unlike the test in MergeIntoFlowBlock.
bool PDFObjectDomain::IsSingleColumn() const {
  std::vector<PDFObject*> children;
  children.reserve(objects.size());
  for (const auto& child : objects)
    if (child && !child->removed) children.push_back(child.get());
  return IsSingleColumnFlow(children.data(), static_cast<int32_t>(children.size()), false);
}

// Counts direct child domains, text boxes included, whether or not they are single-column. With
// three children of which two are single-column it returns 3 and stores 2; the pointer may be
// null.
int PDFObjectDomain::CountFlowDomains(int* singleColumnCount) const {
  int count = 0;
  int single = 0;
  for (const auto& child : objects) {
    if (!child || child->removed || child->GetType() != PDFOBJ_DOMAIN) continue;
    ++count;
    if (static_cast<const PDFObjectDomain&>(*child).IsSingleColumn()) ++single;
  }
  if (singleColumnCount) *singleColumnCount = single;
  return count;
}
