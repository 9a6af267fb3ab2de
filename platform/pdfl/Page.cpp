// Pages: acquisition through poppler's page tree, boxes, rotation, the
// flipped matrix and the interpretation of the content streams.
#include "platform/pdfl/Page.h"

#include <poppler/Catalog.h>
#include <poppler/Page.h>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/ContentInternal.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/PopplerInternal.h"

namespace pdfl {

namespace {

ASFixedRect ToRect(const PDFRectangle* r) {
  // PDF boxes are x1 y1 x2 y2; the library's rectangles left, top, right, bottom.
  return ASFixedRect{FloatToFixed(r->x1), FloatToFixed(r->y2), FloatToFixed(r->x2), FloatToFixed(r->y1)}.Normalized();
}

}  // namespace

Page::~Page() = default;

std::unique_ptr<Page> Page::Acquire(const Document& doc, int32_t index) {
  int32_t count = doc.PageCount();  // throws kNotOpen when closed
  if (index < 0 || index >= count) throw Error(ErrorCode::kBadPageNumber, "page index outside the document");
  return Guard([&] {
    PDFDoc* pdoc = internal::PopplerDoc(doc);
    if (!pdoc) throw Error(ErrorCode::kNotOpen, "document is closed");
    ::Page* p = pdoc->getCatalog()->getPage(index + 1);
    if (!p) throw Error(ErrorCode::kBadCatalog, "page tree does not give the page");
    std::unique_ptr<Page> page(new Page());
    page->core_ = doc.core();
    page->index_ = index;
    page->mediaBox_ = ToRect(p->getMediaBox());
    page->cropBox_ = ToRect(p->getCropBox());
    int r = p->getRotate() % 360;
    if (r < 0) r += 360;
    page->rotate_ = (r / 90) * 90;
    page->dict_ = internal::MakeCosObj(doc.core(), p->getRef());
    Object* res = p->getResourceDictObject();
    if (res && res->isDict()) page->resources_ = internal::MakeCosObj(doc.core(), res->copy());
    return page;
  });
}

ASFixedMatrix Page::FlippedMatrix() const {
  // Crop box corners: x0 <= x1, y0 <= y1. Device space has its origin at the
  // top left of the displayed page, y downwards; /Rotate turns clockwise.
  const FloatMatrix m = [&] {
    double x0 = FixedToFloat(cropBox_.left), x1 = FixedToFloat(cropBox_.right);
    double y0 = FixedToFloat(cropBox_.bottom), y1 = FixedToFloat(cropBox_.top);
    switch (rotate_) {
      case 90: return FloatMatrix{0, 1, 1, 0, -y0, -x0};
      case 180: return FloatMatrix{-1, 0, 0, 1, x1, -y0};
      case 270: return FloatMatrix{0, -1, -1, 0, y1, x1};
      default: return FloatMatrix{1, 0, 0, -1, -x0, y1};
    }
  }();
  return ToFixed(m);
}

std::unique_ptr<Content> Page::AcquireContent() const {
  CosObj contents = dict_.Get("Contents");
  std::vector<uint8_t> data;
  bool truncated = false;
  int streams = 0, failed = 0;
  auto append = [&](const CosObj& s) {
    if (!s.IsStream()) return;
    ++streams;
    try {
      if (data.size() >= kMaxContentBytes) throw Error(ErrorCode::kLimitExceeded, "content too long");
      std::vector<uint8_t> part = s.DecodedData(kMaxContentBytes - data.size());
      if (data.empty()) {
        data = std::move(part);
      } else {
        data.insert(data.end(), part.begin(), part.end());
      }
      // Streams of one page are one content: a token never spans two.
      data.push_back('\n');
    } catch (const Error&) {
      ++failed;
      truncated = true;
    }
  };
  if (contents.IsArray()) {
    for (int32_t i = 0; i < contents.Size(); ++i) append(contents.At(i));
  } else {
    append(contents);
  }
  if (streams > 0 && failed == streams) throw Error(ErrorCode::kFileIO, "no content stream of the page can be read");
  auto context = std::make_shared<internal::InterpreterContext>();
  context->core = core_;
  return Guard([&] { return internal::Interpret(data, truncated, context, resources_, CosObj(), nullptr, {}); });
}

}  // namespace pdfl

namespace pdfl {

std::unique_ptr<Content> Page::AcquireGlyphContent(const CosObj& procedure, const CosObj& resources) const {
  if (!procedure.IsStream()) throw Error(ErrorCode::kWrongType, "glyph procedure is not a stream");
  std::vector<uint8_t> data = procedure.DecodedData(kMaxGlyphProcedureBytes);
  auto context = std::make_shared<internal::InterpreterContext>();
  context->core = core_;
  // The procedure's own stream heads the form chain, so that a form it
  // draws cannot draw it again.
  return Guard([&] {
    return internal::Interpret(data, false, context, resources, resources_, nullptr, {procedure});
  });
}

std::unique_ptr<FormElement> Page::CreateForm(const CosObj& stream) const {
  if (!stream.IsStream()) return nullptr;
  auto context = std::make_shared<internal::InterpreterContext>();
  context->core = core_;
  auto inherited = std::make_shared<internal::InheritedState>();
  inherited->resources = resources_;
  // An appearance starts as a page does: black in DeviceGray.
  inherited->gstate.fill.space = ColorSpace::DeviceGray();
  inherited->gstate.stroke.space = ColorSpace::DeviceGray();
  return std::make_unique<FormElement>(FloatMatrix{}, std::make_shared<const GraphicState>(), nullptr, stream,
                                       std::string(), std::move(context), std::move(inherited));
}

}  // namespace pdfl
