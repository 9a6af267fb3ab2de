// PDFDocument::ReadPage: page geometry, the content walk and auto-rotation.
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <cmath>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/Page.h"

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
  if (pageWidth) *pageWidth = 11520;
  if (pageHeight) *pageHeight = 15840;
  nextRunId = 0;
  walkCounters = ContentWalkCounters{};
  readPasses = 0;
  pdfl::ASFixedMatrix rotation = pdfl::ASFixedMatrix::Identity();

  for (int pass = 0; pass < 2; ++pass) {
    // Page objects go before the clips they count references to.
    pageDomain.Clear();
    clipDomain.Clear();
    if (!keepImageCache) images.clear();
    if (!pdDoc || pageIndex < 0 || pageIndex >= pageCount) return false;
    ++readPasses;
    try {
      std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*pdDoc, pageIndex);
      const pdfl::ASFixedRect box = useMediaBox ? page->MediaBox() : page->CropBox();
      // User space -> flipped (y down) -> y up again -> rotation.
      const pdfl::ASFixedMatrix flipY{pdfl::kFixedOne, 0, 0, -pdfl::kFixedOne, 0, 0};
      pageMatrix = pdfl::ASFixedMatrixConcat(pdfl::ASFixedMatrixConcat(page->FlippedMatrix(), flipY), rotation);
      pageBox = pdfl::ASFixedMatrixTransformRect(pageMatrix, box);
      docMatrix = pdfl::ASFixedMatrix{pdfl::kFixedOne, 0, 0, -pdfl::kFixedOne, -pageBox.left, pageBox.top};
      const PageSizeTwips size = ComputePageSize(pageBox);
      scale = size.scale;
      if (pageWidth) *pageWidth = size.width;
      if (pageHeight) *pageHeight = size.height;
      // (SetPageBox of the page and clip domains goes here.)

      std::unique_ptr<pdfl::Content> content = page->AcquireContent();
      if (!content) return false;

      ContentWalkReaders readers;  // the element readers plug in here
      ContentWalkOptions options;
      options.outputType = outputType;
      options.readShadings = readShadings;
      ContentWalk walk(readers, options);
      walk.WalkContent(*content, pageMatrix, pdfl::kFixedOne, pdfl::kFixedOne, nullptr, true, 1);
      walkCounters = walk.counters();
      // Form fields, annotations and links (with pageMatrix, docMatrix and
      // the size) are read here; content and page are released on return.
    } catch (const pdfl::Error&) {
      return false;
    }

    if (pass == 0 && autoRotate) {
      // Text runs by orientation come from the page domain once the text
      // reader fills it; until then there is nothing vertical to turn.
      const int32_t angle = AutoRotationAngle(0, 0, 0);
      if (angle == 0) break;
      rotation = angle > 0 ? pdfl::ASFixedMatrix{0, pdfl::kFixedOne, -pdfl::kFixedOne, 0, 0, 0}
                           : pdfl::ASFixedMatrix{0, -pdfl::kFixedOne, pdfl::kFixedOne, 0, 0, 0};
      continue;
    }
    break;
  }
  // The layout pass sequence runs here on the page domain, with the size,
  // the rotation matrix and both margin arrays (the margin steps only when
  // both are given).
  (void)defaultMargins;
  (void)pageMargins;
  return true;
}
