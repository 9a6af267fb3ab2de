// Clip containers from the clips of page content: clip paths, form
// bounding boxes and clipping text, registered in the document's clip
// domain where equal containers are shared, and reduced once in twips.
#include "pdfreader/PDFDocument.h"

#include <cmath>
#include <new>

#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFShape.h"
#include "pdfreader/PDFColorConverter.h"
#include "platform/pdfl/Content.h"

namespace {

// AddRectangleClip gives this paint to the rectangles it builds. The factor 0x4000 is a quarter in
// 16.16 fixed point.
constexpr int32_t kClipFillColor = 0x0000C0;
constexpr pdfl::ASFixed kClipFillFactor = 0x4000;

}  // namespace

// Takes ownership of the container and returns a pointer that the clip domain owns, so callers
// must not delete it. If an equal container is already registered, that one is returned and the
// new one is destroyed. Null, empty and failed containers all give null.
PDFClipContainer* PDFDocument::RegisterClipContainer(std::unique_ptr<PDFClipContainer> container) {
  if (!container || container->ChildCount() == 0) return nullptr;
  for (int32_t i = clipDomain.GetCount() - 1; i >= 0; --i) {
    PDFObject* registered = clipDomain.GetObjectAt(i);
    // The cast below relies on IsEqual being false for an object of another type.
    if (registered != nullptr && !registered->removed && registered->IsEqual(*container))
      return static_cast<PDFClipContainer*>(registered);
  }
  // The pointer is taken first because AddObject takes the object out of container.
  PDFClipContainer* kept = container.get();
  if (!clipDomain.AddObject(container)) return nullptr;  // container is deleted on return
  return kept;
}

// Turns one path into a shape and adds it as a child. ClipFromElement and ClipFromPath compare
// child counts afterwards, so a success must add exactly one.
bool PDFDocument::AddPathClip(const pdfl::ASFixedMatrix& matrix, const pdfl::PathElement& element,
                              PDFClipContainer* container) {
  if (container == nullptr) return false;
  PDFGraphicState state;
  // A path without a graphics state record is converted with the default state.
  if (const pdfl::GraphicState* record = element.gstate()) {
    PDFColorConverter colors(&colorTransforms);
    state.SetFromPDE(*record, &colors);
  }
  std::unique_ptr<PDFShape> shape = PathToShape(matrix, element, &state, pdfl::kFixedOne, pdfl::kFixedOne, true, 1);
  if (!shape) return false;
  // An even-odd rectangle encloses what a non-zero one does.
  if ((shape->paintOp & kPaintFillEvenOdd) && !(shape->paintOp & kPaintFillNonZero) &&
      shape->GetRectangle(false, nullptr))
    shape->paintOp = (shape->paintOp & kPaintStroke) | kPaintFillNonZero;
  return container->AddObject(shape);
}

bool PDFDocument::AddRectangleClip(const pdfl::ASFixedMatrix& matrix, PDFClipContainer* container, pdfl::ASFixed x0,
                                   pdfl::ASFixed y0, pdfl::ASFixed x1, pdfl::ASFixed y1) {
  if (container == nullptr) return false;
  try {
    auto shape = std::make_unique<PDFShape>();
    shape->paintOp = kPaintFillNonZero;
    shape->fillColor = kClipFillColor;
    shape->strokeColor = kNoColorValue;
    PDFGraphicState reset;
    shape->ApplyGraphicState(&reset, kClipFillFactor, pdfl::kFixedOne);
    // The corners stay in their own coordinates and the matrix goes with the shape, so a rotated
    // form keeps its exact outline instead of a bounding box.
    shape->matrix = matrix;
    shape->UpdateLineWidth();
    shape->pathSignature = 0;
    if (!shape->AddSegment(tPathSegment::Rectangle({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}), false)) return false;
    return container->AddObject(shape);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Adds clipping text as a single child: a domain holding the runs that ReadTextElement produces,
// however many there are.
bool PDFDocument::AddTextClip(PDFClipContainer* container, const pdfl::TextElement& element,
                              const pdfl::ASFixedMatrix& matrix) {
  if (container == nullptr) return false;
  try {
    auto domain = std::make_unique<PDFObjectDomain>();
    const IntQuad& c = pageDomain.corners;
    // The domain takes the page's scale and box, with corners 0 and 2 as opposite corners, so that
    // its text is measured like the text on the page.
    domain->SetPageBox(scale, IntRect{c[0].x, c[0].y, c[2].x, c[2].y}, pageDomain.pageWidth, pageDomain.pageHeight);
    domain->document = this;
    ReadTextElement(domain.get(), element, matrix, pdfl::kFixedOne, pdfl::kFixedOne, nullptr, true, true);
    // Text that yields no object counts as a failure, and ClipFromElement then gives up the entire
    // clip.
    if (domain->GetCount() == 0) return false;
    return container->AddObject(domain);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Adds the members of a container, nested ones included, directly to the one clip container. All
// of them use the matrix passed in. The first member that is null, fails or is of another kind
// ends the walk with false, and children added before it stay in the container.
bool PDFDocument::AddContainerClip(PDFClipContainer* container, const pdfl::ContainerElement& element,
                                   const pdfl::ASFixedMatrix& matrix, bool* hasText, int32_t* count) {
  const pdfl::Content& content = element.content();
  for (int32_t i = 0; i < content.NumElems(); ++i) {
    const pdfl::Element* member = content.GetElem(i);
    if (member == nullptr) return false;
    // Counts the children to expect, not the containers. A path next to a nested container with
    // two paths gives 1 + (1 - 1 + 2) = 3.
    if (count) ++*count;
    bool ok = false;
    switch (member->kind()) {
      case pdfl::ElementKind::kText:
        if (hasText) *hasText = true;
        ok = AddTextClip(container, static_cast<const pdfl::TextElement&>(*member), matrix);
        break;
      case pdfl::ElementKind::kPath:
        ok = AddPathClip(matrix, static_cast<const pdfl::PathElement&>(*member), container);
        break;
      case pdfl::ElementKind::kContainer:
        // The nested members count for themselves.
        if (count) --*count;
        ok = AddContainerClip(container, static_cast<const pdfl::ContainerElement&>(*member), matrix, hasText, count);
        break;
      default:
        return false;
    }
    if (!ok) return false;
  }
  return true;
}

namespace {

// A new container for document holding a copy of every child of inherited.
std::unique_ptr<PDFClipContainer> StartContainer(PDFDocument* document, const PDFClipContainer* inherited) {
  // The children are cloned because registered containers are shared: adding a clip to the
  // inherited one would also change it for every other object that uses it.
  auto container = std::make_unique<PDFClipContainer>(document);
  if (inherited == nullptr) return container;
  // Leaves room for the one clip that is usually added next.
  if (!container->Reserve(inherited->ChildCount() + 1)) return nullptr;
  for (int32_t i = 0; i < inherited->ChildCount(); ++i) {
    const PDFObject* child = inherited->GetChildAt(i);
    if (child == nullptr) continue;
    std::unique_ptr<PDFObject> copy = child->Clone();
    if (!copy || !container->AddObject(copy)) return nullptr;
  }
  return container;
}

}  // namespace

// Combines the inherited clips with those of a content element, all or nothing: one entry that
// cannot be converted gives null instead of a container that clips less. An empty clip also gives
// null, not the inherited container.
PDFClipContainer* PDFDocument::ClipFromElement(const pdfl::Clip& clip, const pdfl::ASFixedMatrix& parentMatrix,
                                               PDFClipContainer* inherited, bool* containsText) {
  if (clip.Count() == 0) return nullptr;
  try {
    std::unique_ptr<PDFClipContainer> container = StartContainer(this, inherited);
    if (!container) return nullptr;
    // Starts from the copied children rather than the inherited count, since StartContainer leaves
    // out null ones.
    int32_t expected = container->ChildCount();
    for (int32_t i = 0; i < clip.Count(); ++i) {
      const pdfl::Element* entry = clip.At(i);
      if (entry == nullptr) return nullptr;
      const pdfl::ASFixedMatrix matrix = ContentWalk::GetElementMatrix(*entry, parentMatrix);
      bool ok = true;
      switch (entry->kind()) {
        case pdfl::ElementKind::kText:
          // Set before the conversion, so it can be true even when the result is null.
          if (containsText) *containsText = true;
          ++expected;
          ok = AddTextClip(container.get(), static_cast<const pdfl::TextElement&>(*entry), matrix);
          break;
        case pdfl::ElementKind::kPath:
          ++expected;
          ok = AddPathClip(matrix, static_cast<const pdfl::PathElement&>(*entry), container.get());
          break;
        case pdfl::ElementKind::kContainer:
          ok = AddContainerClip(container.get(), static_cast<const pdfl::ContainerElement&>(*entry), matrix,
                                containsText, &expected);
          break;
        default:
          break;  // groups and other kinds clip nothing here
      }
      if (!ok) return nullptr;
    }
    // Catches additions that reported success without adding their child. With 2 inherited
    // children, one path and a container of two paths, 5 are expected.
    if (container->ChildCount() != expected) return nullptr;
    return RegisterClipContainer(std::move(container));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Adds the form's bounding box to the inherited clips, for the content drawn inside that form.
PDFClipContainer* PDFDocument::ClipFromFormBBox(const pdfl::ASFixedMatrix& matrix, PDFClipContainer* inherited,
                                                const pdfl::ASFixedRect& bbox) {
  try {
    std::unique_ptr<PDFClipContainer> container = StartContainer(this, inherited);
    if (!container) return nullptr;
    if (!AddRectangleClip(matrix, container.get(), bbox.left, bbox.bottom, bbox.right, bbox.top)) return nullptr;
    return RegisterClipContainer(std::move(container));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PDFClipContainer* PDFDocument::ClipFromPath(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& matrix,
                                            PDFClipContainer* inherited) {
  try {
    std::unique_ptr<PDFClipContainer> container = StartContainer(this, inherited);
    if (!container) return nullptr;
    const int32_t before = container->ChildCount();
    // The count is checked as well as the result, as in ClipFromElement, but for exactly one new
    // child.
    if (!AddPathClip(matrix, element, container.get()) || container->ChildCount() != before + 1) return nullptr;
    return RegisterClipContainer(std::move(container));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Reduces each registered container against the page box and counts those left with more than one
// path. RegisterClipContainer compares new containers with what the domain holds, so one
// registered after this pass would be compared with reduced ones.
void PDFDocument::ReduceClipContainers() {
  const pdfl::ASFixedPoint a = pdfl::ASFixedMatrixTransform(docMatrix, {pageBox.left, pageBox.top});
  const pdfl::ASFixedPoint b = pdfl::ASFixedMatrixTransform(docMatrix, {pageBox.right, pageBox.bottom});
  // A point has 20 twips and a fixed value 65536 units per point: at scale 1 a width of 612 points
  // gives 12240. The product is formed in double, as it would overflow 32 bits.
  auto twips = [this](pdfl::ASFixed v) { return TruncateToInt32(static_cast<double>(v) * scale * 20 / 65536); };
  const int32_t x0 = twips(a.h), y0 = twips(a.v), x1 = twips(b.h), y1 = twips(b.v);
  // The document matrix may flip or turn the page, so the transformed corners have to be sorted
  // again.
  const int32_t left = std::min(x0, x1), right = std::max(x0, x1);
  const int32_t top = std::min(y0, y1), bottom = std::max(y0, y1);
  multiPathClips = 0;
  for (int32_t i = 0; i < clipDomain.GetCount(); ++i) {
    PDFObject* object = clipDomain.GetObjectAt(i);
    if (object == nullptr || object->GetType() != PDFOBJ_CLIPCONTAINER) continue;
    auto& container = static_cast<PDFClipContainer&>(*object);
    // In twips y grows downwards: the larger y is the bottom.
    container.ReduceClipPaths({left, bottom, right, top}, true);
    // Counted after the reduction, so paths it removed no longer matter. Clipping text is not a
    // shape and is left out.
    int32_t paths = 0;
    for (int32_t k = 0; k < container.ChildCount(); ++k) {
      const PDFObject* child = container.GetChildAt(k);
      if (child != nullptr && child->GetType() == PDFOBJ_SHAPE) ++paths;
    }
    if (paths > 1) ++multiPathClips;
  }
}
