// Page drawing through poppler's Splash renderer. A Splash output device
// that leaves out the kinds of content the filter turns off stands in for
// drawing a copy of the page from which those elements were removed.
#include "platform/pdfl/Render.h"

#include <poppler/Catalog.h>
#include <poppler/GfxState.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "platform/pdfl/Document.h"
#include "platform/pdfl/PopplerInternal.h"

namespace pdfl {
namespace {

// Largest side in pixels: what the DIB and picture records downstream can
// carry, and a guard against absurd resolutions.
constexpr int64_t kMaxRenderSide = 65535;

// Forwards each drawing call to Splash only if the filter allows its kind. Inside a Type 3 glyph,
// fills, strokes and image masks pass regardless, because DrawsGlyph has already decided about the
// glyph as a whole.
class FilteringOutputDev : public SplashOutputDev {
 public:
  FilteringOutputDev(SplashColorMode mode, SplashColorPtr paper, const RenderFilter& filter)
      : SplashOutputDev(mode, 4, false, paper, true), filter_(filter) {}

  void startPage(int pageNum, GfxState* state, XRef* xref) override {
    // The transformation at the start of the page maps user space to the
    // device; its inverse brings the current one back to user space.
    if (state) {
      // Read at the start of the page, before the content changes the matrix. If there is no state
      // or Invert reports false, haveBase_ stays false and DrawsGlyph works with the device
      // matrix.
      const double* m = state->getCTM();
      FloatMatrix base{m[0], m[1], m[2], m[3], m[4], m[5]};
      haveBase_ = Invert(base, &deviceToUser_);
    }
    SplashOutputDev::startPage(pageNum, state, xref);
  }

  void stroke(GfxState* state) override {
    if (filter_.paths || type3Depth_ > 0) SplashOutputDev::stroke(state);
  }
  void fill(GfxState* state) override {
    if (filter_.paths || type3Depth_ > 0) SplashOutputDev::fill(state);
  }
  void eoFill(GfxState* state) override {
    if (filter_.paths || type3Depth_ > 0) SplashOutputDev::eoFill(state);
  }

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                CharCode code, int nBytes, const Unicode* u, int uLen) override {
    if (DrawsGlyph(state)) SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
  }
  bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code, const Unicode* u,
                      int uLen) override {
    // True tells the interpreter that the glyph is done: it is skipped.
    if (!DrawsGlyph(state)) return true;
    // True from the base class means it has dealt with the glyph itself, for instance from its
    // cache. The procedure is then not run and no endType3Char follows, so counting it would leave
    // the depth above zero and let later paths past the filter. A counter rather than a flag, as a
    // glyph procedure can show Type 3 text of its own.
    const bool cached = SplashOutputDev::beginType3Char(state, x, y, dx, dy, code, u, uLen);
    // A glyph drawn by its procedure paints with paths and image masks:
    // those belong to the text, whatever the filter says of paths.
    if (!cached) ++type3Depth_;
    return cached;
  }
  void endType3Char(GfxState* state) override {
    if (type3Depth_ > 0) --type3Depth_;
    SplashOutputDev::endType3Char(state);
  }

  void drawImageMask(GfxState* state, Object* ref, ::Stream* str, int width, int height, bool invert, bool interpolate,
                     bool inlineImg) override {
    if (filter_.images || type3Depth_ > 0) SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
  }
  void drawImage(GfxState* state, Object* ref, ::Stream* str, int width, int height, GfxImageColorMap* colorMap,
                 bool interpolate, const int* maskColors, bool inlineImg) override {
    if (filter_.images)
      SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
  }
  void drawMaskedImage(GfxState* state, Object* ref, ::Stream* str, int width, int height, GfxImageColorMap* colorMap,
                       bool interpolate, ::Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                       bool maskInterpolate) override {
    if (filter_.images)
      SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                       maskHeight, maskInvert, maskInterpolate);
  }
  void drawSoftMaskedImage(GfxState* state, Object* ref, ::Stream* str, int width, int height,
                           GfxImageColorMap* colorMap, bool interpolate, ::Stream* maskStr, int maskWidth, int maskHeight,
                           GfxImageColorMap* maskColorMap, bool maskInterpolate) override {
    if (filter_.images)
      SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                           maskHeight, maskColorMap, maskInterpolate);
  }

 private:
  // Decides for ordinary and Type 3 glyphs alike. With text off nothing is drawn, and without a
  // callback everything is; otherwise the callback judges the glyph by its text matrix in user
  // space.
  bool DrawsGlyph(GfxState* state) const {
    if (!filter_.text) return false;
    if (!filter_.drawGlyph) return true;
    const double* t = state->getTextMat();
    const double* m = state->getCTM();
    FloatMatrix textMatrix{t[0], t[1], t[2], t[3], t[4], t[5]};
    FloatMatrix ctm{m[0], m[1], m[2], m[3], m[4], m[5]};
    // Removes the resolution and page rotation, so that the callback sees the same matrix at any
    // dpi. At 144 dpi the page starts with a scale of 2; content that doubles it makes the current
    // scale 4, and 4 * 0.5 gives back the content's own 2.
    FloatMatrix userCtm = haveBase_ ? Concat(ctm, deviceToUser_) : ctm;
    return filter_.drawGlyph(Concat(textMatrix, userCtm));
  }

  // Held by reference: the filter must outlive the device. RenderPage passes the one inside its
  // options, which does.
  const RenderFilter& filter_;
  FloatMatrix deviceToUser_;
  bool haveBase_ = false;
  int type3Depth_ = 0;  // inside the procedures of Type 3 glyphs
};

// Poppler asks this for each annotation; false keeps it off the page.
bool NoAnnotations(Annot*, void*) { return false; }

struct PageGeometry {
  ::Page* page = nullptr;
  int32_t rotate = 0;  // page rotation plus the extra turns, 0..270
  int32_t width = 0;
  int32_t height = 0;
};

// Finds the page and its pixel size without drawing, so that RenderPage can refuse a request
// before a bitmap is allocated.
std::optional<PageGeometry> Measure(const Document& doc, int32_t pageIndex, const RenderOptions& options) {
  if (!doc.IsOpen() || pageIndex < 0 || pageIndex >= doc.PageCount()) return std::nullopt;
  // The negated comparison also catches NaN, which compares false with everything; isfinite
  // rejects infinity.
  if (!(options.dpi > 0) || !std::isfinite(options.dpi)) return std::nullopt;
  PDFDoc* pdoc = internal::PopplerDoc(doc);
  if (!pdoc) return std::nullopt;
  ::Page* page = pdoc->getCatalog()->getPage(pageIndex + 1);
  if (!page) return std::nullopt;
  PageGeometry g;
  g.page = page;
  // The mask brings any turn count into 0..3, negative ones included: -1 becomes 3, that is 270
  // degrees, and on a page rotated by 180 the sum 450 ends as 90.
  int32_t r = (page->getRotate() + 90 * (options.quarterTurns & 3)) % 360;
  if (r < 0) r += 360;
  g.rotate = (r / 90) * 90;
  // Page lengths are in points, 72 to the inch: 612 points at 150 dpi make 1275 pixels. The crop
  // size ignores rotation, hence the swap for 90 and 270.
  double w = page->getCropWidth() * options.dpi / 72.0;
  double h = page->getCropHeight() * options.dpi / 72.0;
  if (g.rotate == 90 || g.rotate == 270) std::swap(w, h);
  // Tested while still floating point, so the casts below cannot overflow; the negated form also
  // refuses NaN.
  if (!(w >= 1.0) || !(h >= 1.0) || w > kMaxRenderSide || h > kMaxRenderSide) return std::nullopt;
  // Fractions are dropped: 595.28 points at 96 dpi are 793.7 pixels and give 793.
  g.width = static_cast<int32_t>(w);
  g.height = static_cast<int32_t>(h);
  return g;
}

}  // namespace

// Returns top-down rows without padding, one byte per pixel for grey and three for RGB, or nullopt
// when the page cannot be measured, exceeds the budget or fails to draw.
std::optional<RenderedPage> RenderPage(const Document& doc, int32_t pageIndex, const RenderOptions& options) {
  try {
    internal::EnsureGlobalParams();
    auto g = Measure(doc, pageIndex, options);
    if (!g) return std::nullopt;
    // 64 bits are needed: the largest allowed page, 65535 squared, has over 4 billion pixels. A
    // budget of zero or less means no limit.
    const int64_t pixels = int64_t{g->width} * g->height;
    if (options.pixelBudget > 0 && options.pixelBudget < pixels) return std::nullopt;

    PDFDoc* pdoc = internal::PopplerDoc(doc);
    SplashColor paper;
    paper[0] = paper[1] = paper[2] = 0xFF;
    paper[3] = 0;
    FilteringOutputDev out(options.grey ? splashModeMono8 : splashModeRGB8, paper, options.filter);
    // The font settings must come before startDoc, which builds the font engine from them.
    out.setFontAntialias(options.smooth);
    out.setVectorAntialias(options.smooth);
    out.setFreeTypeHinting(options.smooth, false);
    out.startDoc(pdoc);
    // The extra turns are given relative to the page's own rotation.
    const int extra = 90 * (options.quarterTurns & 3);
    // Poppler adds the page's own rotation itself, so g->rotate must not be passed: a page at 90
    // with one extra turn would end at 270 instead of 180. The crop box is used, matching the size
    // Measure took.
    pdoc->displayPageSlice(&out, pageIndex + 1, options.dpi, options.dpi, extra, false, true, false, 0, 0, g->width,
                           g->height, nullptr, nullptr, NoAnnotations, nullptr);

    SplashBitmap* bitmap = out.getBitmap();
    if (!bitmap || !bitmap->getDataPtr()) return std::nullopt;
    RenderedPage result;
    result.width = g->width;
    result.height = g->height;
    result.channels = options.grey ? 1 : 3;
    result.stride = result.width * result.channels;
    result.pixels.assign(static_cast<size_t>(result.stride) * static_cast<size_t>(result.height), 0xFF);
    // Copy what the renderer drew; a bitmap a pixel short leaves white.
    const int32_t rows = std::min(result.height, bitmap->getHeight());
    // Limited by both buffers, so the copy neither overruns the result nor reads past a drawn row.
    const int32_t bytes = std::min(result.stride, bitmap->getWidth() * result.channels);
    // Splash pads rows to 4 bytes, as asked in the constructor: 5 RGB pixels take 15 bytes but
    // occupy 16. Source and target therefore advance by different strides, and one block copy
    // would shear the picture.
    const int32_t srcStride = bitmap->getRowSize();
    if (rows <= 0 || bytes <= 0 || srcStride <= 0) return std::nullopt;
    const unsigned char* src = bitmap->getDataPtr();
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(result.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(result.stride),
                  src + static_cast<size_t>(y) * static_cast<size_t>(srcStride), static_cast<size_t>(bytes));
    return result;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace pdfl
