// Page rasterisation: crowded pages become one picture behind their text,
// and whole pages are drawn to PNG files for the OCR plug-in.
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <numbers>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObject.h"
#include "pagemodel/PageGeometry.h"
#include "platform/image/Image.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/PageCopy.h"
#include "platform/pdfl/Render.h"

namespace {

constexpr int32_t kOutputNoPictures = 2;
constexpr int32_t kOutputRaster = 3;
// Counts of images or shapes from which a page is drawn as one picture:
// beyond them Word cannot lay the page out in reasonable time.
constexpr int32_t kRasterImageCount = 1500;
constexpr int32_t kRasterShapeCount = 55000;
constexpr int32_t kRasterDpi = 300;
constexpr int32_t kRasterRetryDpi = 150;
constexpr int32_t kRasterOutputDpi = 96;
constexpr int32_t kWhite = 0xFFFFFF;

// Page pictures for OCR: the resolutions tried in turn, the pixel limit of
// one page, and the largest page side recorded at the rendered resolution.
constexpr int32_t kPictureDpis[] = {300, 200, 150, 96, 72};
// A Letter page at 300 dpi has 2550 x 3300, about 8.4 million pixels, and fits. A page of 20 by 20
// inches would need 36 million, but only 16 million at 200 dpi.
constexpr int64_t kPicturePixelBudget = 25000000;
constexpr int32_t kMaxRecordedInches = 22;

constexpr int32_t kDibHeaderSize = 40;
// The same value is written whatever the drawing resolution; the callers pass the real one on
// beside the DIB.
constexpr int32_t kDibPixelsPerMetre = 2834;
constexpr int32_t kDibSpareBytes = 2;

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A packed DIB of a rendered page: rows bottom-up, blue-green-red.
std::vector<uint8_t> PageToDib(const pdfl::RenderedPage& page) {
  // One channel gives 8 bits with a grey palette, anything else 24 bits without one. Header fields
  // not written below stay zero, which in a DIB means no compression and a full palette.
  const int32_t bits = page.channels == 1 ? 8 : 24;
  const int32_t stride = imaging::Image::Stride(page.width, bits);
  const size_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  const size_t imageBytes = static_cast<size_t>(stride) * static_cast<size_t>(page.height);
  std::vector<uint8_t> dib(kDibHeaderSize + paletteBytes + imageBytes + kDibSpareBytes, 0);
  uint8_t* h = dib.data();
  PutLe32(h, kDibHeaderSize);
  PutLe32(h + 4, static_cast<uint32_t>(page.width));
  PutLe32(h + 8, static_cast<uint32_t>(page.height));
  PutLe16(h + 12, 1);
  PutLe16(h + 14, static_cast<uint16_t>(bits));
  PutLe32(h + 20, static_cast<uint32_t>(imageBytes));
  PutLe32(h + 24, kDibPixelsPerMetre);
  PutLe32(h + 28, kDibPixelsPerMetre);
  uint8_t* palette = h + kDibHeaderSize;
  for (size_t i = 0; i < paletteBytes / 4; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = uint8_t(i);
  uint8_t* pixels = palette + paletteBytes;
  std::memset(pixels, 0xFF, imageBytes);
  for (int32_t y = 0; y < page.height; ++y) {
    // The drawn page has its top row first and the DIB its bottom row: with a height of 3, DIB row
    // 0 is read from page row 2.
    const uint8_t* src = page.pixels.data() + static_cast<size_t>(page.height - 1 - y) * page.stride;
    uint8_t* dst = pixels + static_cast<size_t>(y) * stride;
    if (bits == 8) {
      std::memcpy(dst, src, static_cast<size_t>(page.width));
    } else {
      for (int32_t x = 0; x < page.width; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    }
  }
  return dib;
}

// The reader's rotation (in page space, y up) as clockwise quarter turns of
// the drawn page; nullopt for a matrix that is not a pure quarter turn.
std::optional<int32_t> QuarterTurns(const pdfl::ASFixedMatrix& m) {
  using pdfl::kFixedOne;
  // The entries are compared exactly, and a shift also disqualifies the matrix, because the
  // drawing options take a number of turns and nothing else.
  if (m.h != 0 || m.v != 0) return std::nullopt;
  if (m.a == kFixedOne && m.b == 0 && m.c == 0 && m.d == kFixedOne) return 0;
  // This matrix sends (1,0) to (0,1), a quarter turn counter-clockwise with y up, which equals
  // three clockwise turns.
  if (m.a == 0 && m.b == kFixedOne && m.c == -kFixedOne && m.d == 0) return 3;  // counter-clockwise
  if (m.a == -kFixedOne && m.b == 0 && m.c == 0 && m.d == -kFixedOne) return 2;
  if (m.a == 0 && m.b == -kFixedOne && m.c == kFixedOne && m.d == 0) return 1;
  return std::nullopt;
}

// A grey image whose every pixel is black or white.
bool IsBilevel(const imaging::Image& image) {
  // The caller has found the image to be grey, so one channel speaks for all three. Images of
  // other depths are read through GetPixelColor.
  const bool direct = image.GetBpp() == 24;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    const uint8_t* row = image.Row(y);
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
      const uint8_t v = direct ? row[3 * x] : image.GetPixelColor(x, y).red;
      if (v != 0 && v != 255) return false;
    }
  }
  return true;
}

}  // namespace

// Compares the angle of the transformed x axis with the angle at which the y axis would be upright
// to it. For a pure rotation the two agree; a slanted font with c = 0.3 and d = 1 gives 0 against
// about -0.29 and is sheared.
TextRunDirection ClassifyTextRunMatrix(const pdfl::FloatMatrix& m) {
  constexpr double kPi = std::numbers::pi;
  const double theta1 = m.a != 0 ? std::atan(m.b / m.a) : (m.b >= 0 ? kPi / 2 : -kPi / 2);
  const double theta2 = m.d != 0 ? std::atan(-m.c / m.d) : (-m.c >= 0 ? kPi / 2 : -kPi / 2);
  // The test is negated so that a NaN from a broken matrix, which fails every comparison, also
  // ends up as sheared.
  if (!(std::fabs(theta1 - theta2) < 0.015)) return TextRunDirection::kSheared;
  double theta = theta1;
  // The arctangent cannot tell a direction from its opposite, so the sign of a decides: text
  // turned by 180 degrees has theta1 = 0 and gets pi here, which makes it angled, not horizontal.
  if (m.a < 0)
    theta += kPi;
  else if (theta1 < 0)
    theta += 2 * kPi;
  // Both ends of the circle are tested, since a tilt of -0.01 has become about 6.273 by now. The
  // tolerance of 0.02 is a little over one degree.
  if (std::fabs(theta) <= 0.02 || std::fabs(2 * kPi - theta) <= 0.02) return TextRunDirection::kHorizontal;
  return TextRunDirection::kAngled;
}

namespace {
pdfl::FloatMatrix RunMatrix(const pdfl::TextRun& run, const pdfl::TextElement& element,
                            const pdfl::ASFixedMatrix& matrix) {
  return pdfl::Concat(pdfl::Concat(run.textMatrix, element.floatMatrix()), pdfl::ToFloat(matrix));
}
}  // namespace

bool AllTextRunsHorizontal(const pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix) {
  // Only an angled run gives false. Sheared runs pass, and so does an element without runs.
  for (const pdfl::TextRun& run : element.runs())
    if (ClassifyTextRunMatrix(RunMatrix(run, element, matrix)) == TextRunDirection::kAngled) return false;
  return true;
}

bool RemoveHorizontalTextRuns(pdfl::TextElement& element, const pdfl::ASFixedMatrix& matrix) {
  auto& runs = element.mutableRuns();
  const size_t before = runs.size();
  // Sheared runs stay in the element along with the angled ones. The result tells whether at least
  // one run was taken out.
  std::erase_if(runs, [&](const pdfl::TextRun& run) {
    return ClassifyTextRunMatrix(RunMatrix(run, element, matrix)) == TextRunDirection::kHorizontal;
  });
  return runs.size() != before;
}

// Copies nothing from the document: the result only records the page and what to keep, and
// DrawPageToMemory turns these flags into a drawing filter. It therefore needs the same open
// document when it is drawn.
std::optional<PDFDocument::StrippedPage> PDFDocument::CreateStrippedPageDocument(int32_t pageIndex, bool keepPaths,
                                                                                 bool keepImages, bool keepText,
                                                                                 bool rasterOutput) const {
  if (!pdDoc || !pdDoc->IsOpen() || pageIndex < 0 || pageIndex >= pageCount) return std::nullopt;
  StrippedPage page;
  page.pageIndex = pageIndex;
  page.keepPaths = keepPaths;
  page.keepImages = keepImages;
  page.keepText = keepText;
  page.rasterOutput = rasterOutput;
  return page;
}

std::vector<uint8_t> PDFDocument::DrawPageToMemory(const StrippedPage* page, int32_t pageIndex,
                                                   const pdfl::ASFixedMatrix* extraMatrix, int32_t dpi, bool smooth,
                                                   bool grey, int64_t pixelBudget) const {
  if (!pdDoc || pageIndex < 0 || dpi <= 0) return {};
  // A stripped page is a one-page copy: its only page is index 0.
  if (page && pageIndex != 0) return {};
  const int32_t source = page ? page->pageIndex : pageIndex;

  pdfl::RenderOptions options;
  // Truncated to 16.16 as the drawing matrix holds it.
  options.dpi = std::trunc(dpi / 72.0 * 65536.0) / 65536.0 * 72.0;
  if (extraMatrix) {
    auto turns = QuarterTurns(*extraMatrix);
    if (!turns) return {};
    options.quarterTurns = *turns;
  }
  options.grey = grey;
  options.smooth = smooth;
  options.pixelBudget = pixelBudget;
  if (page) {
    options.filter.paths = page->keepPaths;
    options.filter.images = page->keepImages;
    // Raster output needs text switched on even when it is not kept whole, or the glyph filter
    // below would have nothing to choose from.
    options.filter.text = page->keepText || page->rasterOutput;
    if (!page->keepText && page->rasterOutput) {
      // Raster output keeps the text set at an angle in the picture; the
      // horizontal text stays editable on the page.
      const pdfl::FloatMatrix toPage = pdfl::ToFloat(pageMatrix);
      options.filter.drawGlyph = [toPage](const pdfl::FloatMatrix& m) {
        return ClassifyTextRunMatrix(pdfl::Concat(m, toPage)) == TextRunDirection::kAngled;
      };
    }
  }
  std::optional<pdfl::RenderedPage> rendered = pdfl::RenderPage(*pdDoc, source, options);
  // Each failure, running out of memory included, comes back as an empty vector; callers take that
  // as the sign to try a lower resolution or give up.
  if (!rendered) return {};
  try {
    return PageToDib(*rendered);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// Draws a page complete, unrotated and in colour, from whichever document is given;
// WritePagePictures also uses it for a one-page copy.
std::vector<uint8_t> PDFDocument::DrawPageToMemory(const pdfl::Document& source, int32_t pageIndex, int32_t dpi,
                                                   int64_t pixelBudget) const {
  pdfl::RenderOptions options;
  options.dpi = std::trunc(dpi / 72.0 * 65536.0) / 65536.0 * 72.0;
  options.smooth = smoothRendering;
  options.pixelBudget = pixelBudget;
  std::optional<pdfl::RenderedPage> rendered = pdfl::RenderPage(source, pageIndex, options);
  if (!rendered) return {};
  try {
    return PageToDib(*rendered);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::unique_ptr<PDFImage> PDFDocument::RasterizePage(bool onlyShapesAndImages, int32_t pageIndex,
                                                     const pdfl::ASFixedMatrix& rotation, int32_t dpi) {
  // A layout twin has no document until its first raster page needs one. It tries to open the file
  // once; if that fails, this and later calls return nullptr.
  if (!useMediaBox) OpenTwinDocument();
  if (useMediaBox || !pdDoc || pageCount < 1) return nullptr;
  // The flag for a page without text objects is passed as keepText: with no text to stay editable,
  // all text may go into the picture.
  std::optional<StrippedPage> stripped =
      CreateStrippedPageDocument(pageIndex, readPaths, readImages, onlyShapesAndImages, outputType == kOutputRaster);
  if (!stripped) return nullptr;
  std::vector<uint8_t> dib = DrawPageToMemory(&*stripped, 0, &rotation, dpi, smoothRendering, false, 0);
  if (dib.empty()) return nullptr;
  PDF_IMAGE_DATA* data = BuildImageData(dib, {}, -1, -1, 0, 0, false, dpi);
  if (!data) return nullptr;
  auto image = std::make_unique<PDFImage>();
  image->SetData(data);
  image->interpolate = 1;
  return image;
}

// Counts the page's objects, draws the page if the output type and the limits ask for it, and only
// then replaces everything but the text by the picture. Until the drawing has succeeded the page
// is unchanged, so a failure leaves it as it was read.
void PDFDocument::RasterizePageIfNeeded(int32_t pageIndex, int32_t pageWidth, int32_t pageHeight,
                                        const pdfl::ASFixedMatrix& rotation, IntRect* pageMargins,
                                        const IntRect* defaultMargins) {
  if (outputType == kOutputNoPictures) return;
  int32_t shapes = 0, pictures = 0;
  const int32_t count = pageDomain.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const PDFObject* object = pageDomain.GetObjectAt(i);
    if (!object) continue;
    if (object->GetType() == PDFOBJ_SHAPE) ++shapes;
    if (object->GetType() == PDFOBJ_IMAGE) ++pictures;
  }
  // Any other object makes the sum fall short: 3 shapes, 2 pictures and 1 text in a count of 6
  // give false.
  const bool onlyShapesAndImages = shapes + pictures == count;

  if (outputType == kOutputRaster) {
    if (!rasterForRasterOutput || (shapes == 0 && pictures == 0)) return;
  } else {
    if (!allowRasterise) return;
    if (!((readImages && pictures >= kRasterImageCount) || (readPaths && shapes >= kRasterShapeCount))) return;
  }

  std::unique_ptr<PDFImage> picture;
  if (outputType == kOutputRaster) {
    picture = RasterizePage(onlyShapesAndImages, pageIndex, rotation, kRasterOutputDpi);
  } else {
    picture = RasterizePage(onlyShapesAndImages, pageIndex, rotation, kRasterDpi);
    // Half the resolution needs a quarter of the pixels, which may succeed where the first drawing
    // failed.
    if (!picture) picture = RasterizePage(onlyShapesAndImages, pageIndex, rotation, kRasterRetryDpi);
  }
  if (!picture) return;

  picture->SetMatrix({pdfl::kFixedOne, 0, 0, -pdfl::kFixedOne, 0, 0});
  picture->corners = {IntPoint{0, 0}, IntPoint{pageWidth, 0}, IntPoint{pageWidth, pageHeight},
                      IntPoint{0, pageHeight}};
  picture->RecomputeBounds();
  // No object can have a smaller number, so in ascending order the picture comes first, behind the
  // text.
  picture->sequenceId = std::numeric_limits<int32_t>::min();

  pageDomain.RemoveNonText();
  // The margins are computed before the picture is added, because its corners span the whole page.
  if (pageMargins && defaultMargins)
    pageDomain.ComputeMargins(defaultMargins, pageMargins, IntRect{0, 0, pageWidth, pageHeight});

  PDF_IMAGE_DATA* data = picture->GetData();
  if (data && data->uniformColor == kWhite) {
    // Nothing but white: the picture is dropped, its data loses the reference.
    picture->SetData(nullptr);
    return;
  }
  // A picture still held here was not taken by the page, so its data is let go as for a white one.
  if (!pageDomain.AddObject(picture) && picture) picture->SetData(nullptr);
}

bool PDFDocument::WritePagePictures(std::u16string* firstPath, int32_t pageIndex, const std::u16string& folder,
                                    int32_t /*option*/) {
  if (!pdDoc || pageCount < 1) return false;
  if (pageIndex >= pageCount) return false;
  // A negative index means all pages; otherwise the loop runs once, for the page asked for.
  const int32_t first = pageIndex < 0 ? 0 : pageIndex;
  const int32_t last = pageIndex < 0 ? pageCount - 1 : pageIndex;
  const int32_t total = last - first + 1;
  const bool reporting = ocrDepth < 1 && progressCallback;
  if (reporting && !progressCallback(progressUser, 0, total, 0)) return false;

  std::u16string base = folder;
  if (base.empty()) base = u".";
  if (base.back() != u'/') base += u'/';
  base += Utf8ToUtf16(fileStem);

  for (int32_t i = first; i <= last; ++i) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%04d.png", static_cast<int>(i + 1));
    const std::u16string path = base + Utf8ToUtf16(suffix);
    // Tested before the page is drawn. The first path is handed out only after it has passed, and
    // stays set if a later step fails.
    if (static_cast<int32_t>(path.size()) >= kOcrPathBufferUnits) return false;
    if (i == first && firstPath) *firstPath = path;

    std::vector<uint8_t> dib;
    int32_t dpi = 0;
    auto draw = [&](const pdfl::Document& source, int32_t index) {
      // Goes down the list until a drawing succeeds; if none does, dib stays empty and the caller
      // of draw moves on to the page copy.
      for (int32_t candidate : kPictureDpis) {
        dib = DrawPageToMemory(source, index, candidate, kPicturePixelBudget);
        if (!dib.empty()) {
          dpi = candidate;
          return;
        }
      }
    };
    draw(*pdDoc, i);
    // The last resort: the page copied into a document of its own.
    if (dib.empty()) {
      std::unique_ptr<pdfl::Document> copy = pdfl::CopyPageToNewDocument(*pdDoc, i);
      if (copy) draw(*copy, 0);
    }
    if (dib.empty()) return false;

    std::optional<imaging::Image> picture = imaging::Image::FromPackedDib(dib);
    if (!picture) return false;
    int32_t fileDpi = dpi;
    const int32_t longest = std::max(picture->GetWidth(), picture->GetHeight());
    // Raises the recorded resolution so that the stated size stays near the limit: 2160 pixels
    // drawn at 72 dpi would be 30 inches, so 2160 / 22 = 98 dpi is recorded. The pixels do not
    // change.
    if (longest > kMaxRecordedInches * dpi) fileDpi = longest / kMaxRecordedInches;
    if (picture->IsGrey()) {
      // Grey pictures are stored smaller, with 1 bit a pixel if purely black and white; colour
      // pictures stay as drawn.
      if (IsBilevel(*picture) ? !picture->DecreaseBpp(1) : !picture->GrayScale()) return false;
    }
    picture->SetXDpi(fileDpi);
    picture->SetYDpi(fileDpi);
    // A picture for the OCR is read back at once and deleted: written fast.
    const imaging::PngCompression compression =
        ocrDepth > 0 ? imaging::PngCompression::kFast : imaging::PngCompression::kDefault;
    if (!picture->EncodeToFile(Utf16ToUtf8(path), imaging::Format::kPng, compression)) return false;

    // Called after the file is written, so stopping here returns false but leaves the pictures
    // made so far in the folder.
    if (reporting && !progressCallback(progressUser, i - first + 1, total, 0)) return false;
  }
  return true;
}
