// Helpers of the path and clip reading tests: tiny one-page PDFs written at
// test time, and a content walk that hands paths, text and clips to a
// document's readers (the page's layout passes do not run).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFShape.h"
#include "pdfreader/ContentWalk.h"
#include "pdfreader/PDFColorConverter.h"
#include "pdfreader/PDFDocument.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Page.h"
#include "tests/pdfl/ContentTestPdf.h"

namespace pathread {

class Readers : public ContentWalkReaders {
 public:
  explicit Readers(PDFDocument& doc) : doc_(doc) {}
  void ReadTextElement(const pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix, pdfl::ASFixed fill,
                       pdfl::ASFixed stroke, PDFClipContainer* clip, bool mayCover) override {
    doc_.ReadTextElement(&doc_.pageDomain, element, matrix, fill, stroke, clip, mayCover, false);
  }
  void ReadPathElement(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& matrix,
                       const PDFGraphicState& state, pdfl::ASFixed fill, pdfl::ASFixed stroke, PDFClipContainer* clip,
                       bool mayCover, int32_t blendMode) override {
    if ((element.paintOp() & 7) != 0) ++painted;
    doc_.ReadPathElement(element, matrix, &state, fill, stroke, clip, mayCover, blendMode);
  }
  PDFClipContainer* ClipFromElement(const pdfl::Clip& clip, const pdfl::ASFixedMatrix& parent,
                                    PDFClipContainer* inherited, bool* containsText) override {
    return doc_.ClipFromElement(clip, parent, inherited, containsText);
  }
  PDFClipContainer* ClipFromFormBBox(const pdfl::ASFixedMatrix& m, PDFClipContainer* inherited,
                                     const pdfl::ASFixedRect& bbox) override {
    return doc_.ClipFromFormBBox(m, inherited, bbox);
  }
  PDFClipContainer* ClipFromPath(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& m,
                                 PDFClipContainer* inherited) override {
    return doc_.ClipFromPath(element, m, inherited);
  }
  int32_t painted = 0;  // path elements that paint something, as the walk handed them over

 private:
  PDFDocument& doc_;
};

struct WalkResult {
  ContentWalkCounters counters;
  int32_t painted = 0;
};

// Walks page index of the open document in user space (identity page
// matrix) into its page domain, which is emptied first.
inline WalkResult WalkPage(PDFDocument& doc, int32_t index) {
  doc.pageDomain.Clear();
  doc.clipDomain.Clear();
  doc.pathCounters = PathReadCounters{};
  doc.pageDomain.SetPageBox(1.0, IntRect{0, 0, 12240, 15840}, 12240, 15840);
  std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*doc.pdDoc, index);
  std::unique_ptr<pdfl::Content> content = page->AcquireContent();
  Readers readers(doc);
  PDFColorConverter colors(&doc.colorTransforms);
  ContentWalkOptions options;
  options.colors = &colors;
  ContentWalk walk(readers, options);
  walk.WalkContent(*content, pdfl::ASFixedMatrix::Identity(), pdfl::kFixedOne, pdfl::kFixedOne, nullptr, true, 1);
  return {walk.counters(), readers.painted};
}

inline std::vector<PDFShape*> Shapes(const PDFObjectDomain& domain) {
  std::vector<PDFShape*> out;
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    PDFObject* o = domain.GetObjectAt(i);
    if (o && !o->removed && o->GetType() == PDFOBJ_SHAPE) out.push_back(static_cast<PDFShape*>(o));
  }
  return out;
}

// A one-page PDF with content, a Helvetica font F1 and, when given, a form
// XObject Fm1 (object 6) with formDict entries and formContent.
inline std::string PagePdf(const std::string& name, const std::string& content, const std::string& formDict = "",
                           const std::string& formContent = "", const std::string& extraResources = "") {
  std::string resources = "<< /Font << /F1 5 0 R >> " + extraResources;
  std::vector<std::string> extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  if (!formContent.empty()) {
    resources += " /XObject << /Fm1 6 0 R >>";
    extra.push_back(contenttest::StreamObject("/Type /XObject /Subtype /Form " + formDict, formContent));
  }
  resources += " >>";
  return contenttest::OnePagePdf(name, content, resources, extra);
}

}  // namespace pathread
