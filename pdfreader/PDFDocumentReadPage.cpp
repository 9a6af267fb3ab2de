// PDFDocument::ReadPage: page geometry, the content walk and auto-rotation.
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <cmath>

#include "pdfreader/PDFColorConverter.h"
#include "pagemodel/LayoutCancel.h"
#include "pagemodel/LayoutPasses.h"
#include "pagemodel/PDFTextRun.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Page.h"
#include "writers/PageMargins.h"

namespace {

// Hands the elements of the walk to the document's readers, which fill the
// page domain. Once the conversion is cancelled the rest of the page is not
// read (the page will not be written).
class PageElementReaders : public ContentWalkReaders {
 public:
  explicit PageElementReaders(PDFDocument& doc) : doc_(doc) {}
  void ReadTextElement(const pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix, pdfl::ASFixed fillFactor,
                       pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover) override {
    if (Cancelled()) return;
    doc_.ReadTextElement(&doc_.pageDomain, element, matrix, fillFactor, strokeFactor, clip, mayCover, false);
  }
  void ReadImageElement(const pdfl::ImageElement& element, const pdfl::ASFixedMatrix& matrix,
                        const PDFGraphicState& state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                        PDFClipContainer* clip, bool mayCover) override {
    if (Cancelled()) return;
    doc_.ReadImageElement(element, matrix, &state, fillFactor, strokeFactor, clip, mayCover);
  }
  void ReadPathElement(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& matrix,
                       const PDFGraphicState& state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                       PDFClipContainer* clip, bool mayCover, int32_t blendMode) override {
    if (Cancelled()) return;
    doc_.ReadPathElement(element, matrix, &state, fillFactor, strokeFactor, clip, mayCover, blendMode);
  }
  void ReadShading(const pdfl::ShadingElement& element, const pdfl::ASFixedMatrix& matrix, const PDFGraphicState& state,
                   pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor, PDFClipContainer* clip,
                   bool mayCover) override {
    if (Cancelled()) return;
    doc_.ReadShading(element, matrix, &state, fillFactor, strokeFactor, clip, mayCover);
  }
  PDFClipContainer* ClipFromElement(const pdfl::Clip& clip, const pdfl::ASFixedMatrix& parentMatrix,
                                    PDFClipContainer* inherited, bool* containsText) override {
    return doc_.ClipFromElement(clip, parentMatrix, inherited, containsText);
  }
  PDFClipContainer* ClipFromFormBBox(const pdfl::ASFixedMatrix& matrix, PDFClipContainer* inherited,
                                     const pdfl::ASFixedRect& bbox) override {
    return doc_.ClipFromFormBBox(matrix, inherited, bbox);
  }
  PDFClipContainer* ClipFromPath(const pdfl::PathElement& element, const pdfl::ASFixedMatrix& matrix,
                                 PDFClipContainer* inherited) override {
    return doc_.ClipFromPath(element, matrix, inherited);
  }

 private:
  bool Cancelled() const { return doc_.cancelFlag != nullptr && doc_.cancelFlag->load(std::memory_order_relaxed); }

  PDFDocument& doc_;
};

// The reader's share of the layout pass sequence. The image passes,
// clipping and rasterisation fill these steps as they are built.
class DocumentLayoutSteps : public LayoutReaderSteps {
 public:
  explicit DocumentLayoutSteps(PDFDocument& doc) : doc_(doc) {}
  void ReduceClipContainers() override { doc_.ReduceClipContainers(); }
  void NormalizeImages() override { doc_.NormalizeImages(); }
  void ApplyClipPaths() override { doc_.ApplyClipPaths(); }
  // The sequence calls this only when the document's mergeImages is set.
  void MergeImages() override { doc_.MergeImages(); }
  void RasterizePageIfNeeded(const LayoutPage& page) override {
    doc_.RasterizePageIfNeeded(page.pageIndex, page.width, page.height, page.rotation, page.pageMargins,
                               page.defaultMargins);
  }

 private:
  PDFDocument& doc_;
};

struct RunOrientationCounts {
  int32_t total = 0;
  int32_t vertical1 = 0;  // orientation 1
  int32_t vertical2 = 0;  // orientation 2
};

RunOrientationCounts CountRunOrientations(const PDFObjectDomain& domain) {
  RunOrientationCounts counts;
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    const PDFObject* object = domain.GetObjectAt(i);
    if (!object || object->GetType() != PDFOBJ_TEXTRUN) continue;
    const auto* run = static_cast<const PDFTextRun*>(object);
    ++counts.total;
    // Upright vertical writing stands as it should: turning the page would
    // lay it on its side.
    if (run->attributes.verticalWriting) continue;
    if (run->orientation == 1) ++counts.vertical1;
    if (run->orientation == 2) ++counts.vertical2;
  }
  return counts;
}

}  // namespace

pdfl::ASFixedMatrix ReaderPageMatrix(const pdfl::Page& page, const pdfl::ASFixedMatrix& rotation) {
  // User space -> flipped (y down) -> y up again -> rotation.
  const pdfl::ASFixedMatrix flipY{pdfl::kFixedOne, 0, 0, -pdfl::kFixedOne, 0, 0};
  return pdfl::ASFixedMatrixConcat(pdfl::ASFixedMatrixConcat(page.FlippedMatrix(), flipY), rotation);
}

int32_t AutoRotationAngle(int32_t total, int32_t vertical1, int32_t vertical2) {
  const int32_t q = (3 * total) / 4;
  if (q < 1 || (vertical1 < q && vertical2 < q)) return 0;
  return vertical1 >= vertical2 ? 90 : -90;
}

PageSizeTwips ComputePageSize(const pdfl::ASFixedRect& box) {
  PageSizeTwips size;
  // One twip is 3276.8 units of 16.16 points; products in 64 bits.
  const double w = static_cast<double>(static_cast<int64_t>(box.right) - box.left) / 3276.8;
  const double h = static_cast<double>(static_cast<int64_t>(box.top) - box.bottom) / 3276.8;
  size.width = static_cast<int32_t>(std::trunc(w));
  size.height = static_cast<int32_t>(std::trunc(h));
  if ((size.width > kMaxPageTwips || size.height > kMaxPageTwips) && size.width > 0 && size.height > 0) {
    size.scale = std::min(static_cast<double>(kMaxPageTwips) / size.width, static_cast<double>(kMaxPageTwips) / size.height);
    size.width = static_cast<int32_t>(std::trunc(w * size.scale));
    size.height = static_cast<int32_t>(std::trunc(h * size.scale));
  }
  return size;
}

bool PDFDocument::ReadPage(int32_t pageIndex, int32_t* pageWidth, int32_t* pageHeight, const int32_t* defaultMargins,
                           int32_t* pageMargins) {
  pdfl::ASFixedMatrix rotation;
  if (!ReadPageContent(pageIndex, pageWidth, pageHeight, &rotation)) return false;
  LayOutPage(pageIndex, rotation, defaultMargins, pageMargins);
  return true;
}

bool PDFDocument::ReadPageContent(int32_t pageIndex, int32_t* pageWidth, int32_t* pageHeight,
                                  pdfl::ASFixedMatrix* rotationOut) {
  if (pageWidth) *pageWidth = 11520;
  if (pageHeight) *pageHeight = 15840;
  nextRunId = 0;
  walkCounters = ContentWalkCounters{};
  readPasses = 0;
  struct DeferEncoding {
    bool& flag;
    ~DeferEncoding() { flag = false; }
  } deferEncoding{deferImageEncoding_};
  deferImageEncoding_ = true;
  pdfl::ASFixedMatrix rotation = pdfl::ASFixedMatrix::Identity();

  for (int pass = 0; pass < 2; ++pass) {
    // Page objects go before the clips they count references to.
    pageDomain.Clear();
    clipDomain.Clear();
    imageCounters = ImageReadCounters{};
    pathCounters = PathReadCounters{};
    if (!keepImageCache) images.clear();
    if (!pdDoc || pageIndex < 0 || pageIndex >= pageCount) return false;
    ++readPasses;
    try {
      std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*pdDoc, pageIndex);
      // Fonts loaded while the page is read take it for their Type3 glyph
      // procedures' resources; it is let go with the page.
      struct PageOfFonts {
        PDFFontCollection& fonts;
        ~PageOfFonts() { fonts.currentPage = nullptr; }
      } pageOfFonts{fonts};
      fonts.currentPage = page.get();
      const pdfl::ASFixedRect box = useMediaBox ? page->MediaBox() : page->CropBox();
      pageMatrix = ReaderPageMatrix(*page, rotation);
      pageBox = pdfl::ASFixedMatrixTransformRect(pageMatrix, box);
      docMatrix = pdfl::ASFixedMatrix{pdfl::kFixedOne, 0, 0, -pdfl::kFixedOne, -pageBox.left, pageBox.top};
      const PageSizeTwips size = ComputePageSize(pageBox);
      scale = size.scale;
      if (pageWidth) *pageWidth = size.width;
      if (pageHeight) *pageHeight = size.height;
      pageDomain.SetPageBox(scale, IntRect{0, 0, size.width, size.height}, size.width, size.height);
      clipDomain.SetPageBox(scale, IntRect{0, 0, size.width, size.height}, size.width, size.height);

      std::unique_ptr<pdfl::Content> content = page->AcquireContent();
      if (!content) return false;

      PageElementReaders readers(*this);  // the other element readers plug in here
      ContentWalkOptions options;
      options.outputType = outputType;
      options.readShadings = readShadings;
      PDFColorConverter colors(&colorTransforms);  // graphic-state colours to COLORREF
      options.colors = &colors;
      ContentWalk walk(readers, options);
      walk.WalkContent(*content, pageMatrix, pdfl::kFixedOne, pdfl::kFixedOne, nullptr, true, 1);
      walkCounters = walk.counters();
      // Form fields, annotations and links; content and page are released
      // on return.
      fonts.ClearResourceNames();
      ReadAcroForm(*page);
      ReadAnnotations(*page, walk, pageMatrix, docMatrix, size.width, size.height);
    } catch (const pdfl::Error&) {
      return false;
    }

    if (pass == 0 && autoRotate) {
      const RunOrientationCounts counts = CountRunOrientations(pageDomain);
      const int32_t angle = AutoRotationAngle(counts.total, counts.vertical1, counts.vertical2);
      if (angle == 0) break;
      rotation = angle > 0 ? pdfl::ASFixedMatrix{0, pdfl::kFixedOne, -pdfl::kFixedOne, 0, 0, 0}
                           : pdfl::ASFixedMatrix{0, -pdfl::kFixedOne, pdfl::kFixedOne, 0, 0, 0};
      continue;
    }
    break;
  }
  if (rotationOut) *rotationOut = rotation;
  return true;
}

void PDFDocument::LayOutPage(int32_t pageIndex, const pdfl::ASFixedMatrix& rotation, const int32_t* defaultMargins,
                             int32_t* pageMargins) {
  // The layout pass sequence, with the size, the rotation matrix and both
  // margin arrays (the margin steps run only when both are given).
  LayoutCancelScope cancelScope(cancelFlag);
  LayoutOptions options;
  options.debugClipPaths = debugClipPaths;
  options.useCropOverride = useCropOverride;
  if (useCropOverride) {
    // The override is in page space; the passes compare it in twips.
    const pdfl::ASFixedRect r = pdfl::ASFixedMatrixTransformRect(docMatrix, cropOverride);
    options.cropOverride = IntRect{FixedToTwips(r.left, scale), FixedToTwips(r.bottom, scale), FixedToTwips(r.right, scale),
                                   FixedToTwips(r.top, scale)};
  }
  options.extraCleanup = extraCleanup;
  options.mergeImages = mergeImages;
  options.chainShapes = chainShapes;
  options.layoutMode = layoutMode;
  options.outputType = outputType;

  LayoutPage info;
  info.pageIndex = pageIndex;
  info.width = pageDomain.pageWidth;
  info.height = pageDomain.pageHeight;
  info.rotation = rotation;
  IntRect defaults, margins;
  if (defaultMargins && pageMargins) {
    // The default margins shrink to what the page can hold; the margins
    // taken from the content never exceed them.
    int32_t fitted[4] = {defaultMargins[0], defaultMargins[1], defaultMargins[2], defaultMargins[3]};
    FitMarginsToPage(info.width, info.height, fitted);
    defaults = IntRect{fitted[0], fitted[1], fitted[2], fitted[3]};
    margins = defaults;
    info.defaultMargins = &defaults;
    info.pageMargins = &margins;
  }

  PageClassCounters classes{scannedPages, markedScannedPages, emptyPages};
  DocumentLayoutSteps steps(*this);
  try {
    RunLayoutPasses(pageDomain, clipDomain, docMatrix, options, info, steps, classes);
  } catch (const LayoutCancelledError&) {
    return;  // the page is not written
  }
  // The pictures the passes left are compressed here, on the layout's
  // thread; those they replaced never are.
  EncodePendingImages();
  scannedPages = classes.scannedPages;
  markedScannedPages = classes.markedScannedPages;
  emptyPages = classes.emptyPages;
  if (info.pageMargins) {
    pageMargins[0] = margins.left;
    pageMargins[1] = margins.top;
    pageMargins[2] = margins.right;
    pageMargins[3] = margins.bottom;
  }
}
