// Page playing through a poppler output device that hands every drawing
// operation, mapped to device space, to a PageSink.
#include "platform/pdfl/PagePlayer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <poppler/Catalog.h>
#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/OutputDev.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/fonts/FontFolder.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/PopplerInternal.h"

namespace pdfl {
namespace {

// Largest page side played, in device units: what EMF coordinates and the
// page records downstream can carry.
constexpr double kMaxPageSide = 1 << 24;

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which bytes
// above 127 can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reduces a family name to a comparison key: "Liberation Serif", "Liberation-Serif" and
// "LiberationSerif" all give "liberationserif". InstalledFamilies and DescribeFont must both use
// it, or lookups would miss.
std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-' && c != '_') out += c;
  return Lower(out);
}

// The installed families by their names without blanks, lower case, made
// once per process.
const std::map<std::string, std::string>& InstalledFamilies() {
  static std::once_flag once;
  static std::map<std::string, std::string> families;
  std::call_once(once, [] {
    // When two families reduce to the same key, emplace keeps the first one listed.
    for (const std::string& family : fonts::ListFontFamilies()) families.emplace(WithoutBlanks(family), family);
  });
  return families;
}

// "ABCDEF+Name" without its subset tag.
std::string StripSubsetTag(const std::string& name) {
  // The length test asks for at least one character after the plus sign, so "ABCDEF+" stays whole
  // and the result is never an empty name made from a bare tag.
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return name.substr(7);
  return name;
}

// The size test comes first because the subtraction would otherwise wrap around for a suffix
// longer than s.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A family name from a PostScript-style name: "TimesNewRomanPS-BoldMT"
// gives "TimesNewRoman", with its style words read on the way.
std::string FamilyPartOfName(std::string name, int* weight, bool* italic) {
  // Everything after the first comma or hyphen is read as style, so "Arial,Bold" and
  // "Arial-BoldMT" both leave "Arial". A name without either has no style part and changes neither
  // weight nor italic.
  const std::size_t cut = name.find_first_of(",-");
  std::string style = cut == std::string::npos ? std::string() : Lower(name.substr(cut + 1));
  if (cut != std::string::npos) name.resize(cut);
  // "PSMT" has to be tried before "MT": the loop stops after one suffix, so "TimesNewRomanPSMT"
  // would otherwise keep its "PS". A name that consists of the suffix alone is left as it is.
  for (const char* suffix : {"PSMT", "MT", "PS"})
    if (EndsWith(name, suffix) && name.size() > std::strlen(suffix)) {
      name.resize(name.size() - std::strlen(suffix));
      break;
    }
  // The weight is only ever raised here: a font already known as 900 stays 900, while 400 becomes
  // 700.
  if (style.find("bold") != std::string::npos || style.find("black") != std::string::npos ||
      style.find("heavy") != std::string::npos)
    *weight = std::max(*weight, 700);
  if (style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos) *italic = true;
  return name;
}

// "LiberationSerif" -> "Liberation Serif".
std::string SplitCamelCase(const std::string& name) {
  // A space goes in only where a capital follows a small letter, so a run of capitals stays
  // together: "ABCFont" is unchanged, "DejaVuSans" becomes "Deja Vu Sans".
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(name[i - 1]))) out += ' ';
    out += name[i];
  }
  return out;
}

// Holds one FreeType instance for the life of the output device. If FreeType cannot start, get()
// returns null and DescribeFont does without the embedded font program.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeTypeLibrary() {
    if (library_) FT_Done_FreeType(library_);
  }
  FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// Gathers what is known of a font from the weakest source to the strongest: the PDF's descriptor
// first, then the embedded program, then the style words of the name. The family found is last
// matched against the installed ones, whose spelling wins.
PlayedFont DescribeFont(GfxFont& font, XRef* xref, FT_Library ft) {
  PlayedFont out;
  const std::string name = font.getName() ? StripSubsetTag(*font.getName()) : std::string();
  out.postScriptName = name;
  out.fixedPitch = font.isFixedWidth();
  out.serif = font.isSerif();
  out.symbolic = font.isSymbolic();
  out.italic = font.isItalic();
  out.weight = font.isBold() ? 700 : 400;
  // Poppler numbers its weights 1 to 9, so its seventh becomes 700. A stated weight replaces the
  // guess made from the bold flag.
  if (font.getWeight() != GfxFont::WeightNotDefined) out.weight = 100 * static_cast<int>(font.getWeight());

  // The embedded program knows its family.
  Ref embedded;
  if (ft != nullptr && font.getEmbeddedFontID(&embedded)) {
    if (std::optional<std::vector<unsigned char>> program = font.readEmbFontFile(xref); program && !program->empty()) {
      FT_Face face = nullptr;
      // FreeType reads from the program's buffer without copying it, so the face must be released
      // before program goes out of scope, as happens within this block.
      if (FT_New_Memory_Face(ft, program->data(), static_cast<FT_Long>(program->size()), 0, &face) == 0) {
        if (face->family_name != nullptr && face->family_name[0] != 0) out.family = face->family_name;
        if (face->style_flags & FT_STYLE_FLAG_ITALIC) out.italic = true;
        if (face->style_flags & FT_STYLE_FLAG_BOLD) out.weight = std::max(out.weight, 700);
        // FreeType marks an absent OS/2 table with version 0xFFFF. A weight class within 100 to
        // 900 overrides what was set before, so a face flagged bold with class 600 is recorded
        // here as 600.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass >= 100 && os2->usWeightClass <= 900)
          out.weight = os2->usWeightClass;
        FT_Done_Face(face);
      }
    }
  }
  if (out.family.empty() && font.getFamily() != nullptr) out.family = font.getFamily()->toStr();
  // This runs even when the family is already known, because it also updates weight and italic
  // from the name's style words.
  std::string fromName = FamilyPartOfName(name, &out.weight, &out.italic);
  if (out.family.empty()) out.family = fromName;

  // The family an installed font has for that name, if any.
  const auto& installed = InstalledFamilies();
  // The family is tried before the name's own family part, so an installed font matching only the
  // latter is still found. A hit returns at once with the system's spelling, which must not be
  // split into words below.
  for (const std::string& candidate : {out.family, fromName}) {
    auto it = installed.find(WithoutBlanks(candidate));
    if (it != installed.end()) {
      out.family = it->second;
      out.installed = true;
      return out;
    }
  }
  if (out.family.find(' ') == std::string::npos) out.family = SplitCamelCase(out.family);
  return out;
}

// Poppler's colour components are fixed point with 0x10000 as full intensity; they are rounded to
// bytes, so 0x8000 becomes 128.
PlayedColor ToColor(const GfxRGB& rgb) {
  return {colToByte(rgb.r), colToByte(rgb.g), colToByte(rgb.b)};
}

// Poppler calls these overrides while it interprets the page. Each one takes geometry and colour
// from the graphics state of that moment, maps them to device space and passes them straight to
// the sink, so drawing order is kept. The device's own state is just the FreeType instance and the
// font cache. The sink and the options are held by reference and must outlive it.
class PlayingOutputDev : public OutputDev {
 public:
  PlayingOutputDev(PageSink& sink, const PlayOptions& options, XRef* xref)
      : sink_(sink), options_(options), xref_(xref) {}

  // Makes poppler's matrix put y downwards, which the sink's coordinates, the text angle and the
  // image matrix all rely on.
  bool upsideDown() override { return true; }
  // Asks for text one character at a time through drawChar instead of as whole strings.
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return true; }
  bool needNonText() override { return true; }

  // Colours and line styles travel with each call, but clips accumulate in the sink, so it needs
  // these two calls to undo them.
  void saveState(GfxState*) override { sink_.SaveState(); }
  void restoreState(GfxState*) override { sink_.RestoreState(); }

  void stroke(GfxState* state) override {
    PlayedPath path = ToPath(state);
    if (path.empty()) return;
    PlayedStroke s;
    s.width = state->getTransformedLineWidth();
    s.cap = static_cast<int>(state->getLineCap());
    s.join = static_cast<int>(state->getLineJoin());
    s.miterLimit = state->getMiterLimit();
    double phase = 0;
    const std::vector<double>& dashes = state->getLineDash(&phase);
    // Dash lengths are in user space and must be scaled like the line width. With 600 dpi and no
    // other scaling the factor is 600 / 72, so a dash of 3 becomes 25 device units.
    const double scale = LengthScale(state);
    for (double d : dashes) s.dashes.push_back(d * scale);
    s.dashPhase = phase * scale;
    GfxRGB rgb;
    state->getStrokeRGB(&rgb);
    sink_.Stroke(path, s, ToColor(rgb));
  }
  void fill(GfxState* state) override { Fill(state, false); }
  void eoFill(GfxState* state) override { Fill(state, true); }
  // Unlike fill and stroke, an empty path is passed on too: intersecting with nothing leaves
  // nothing to paint, and dropping the call would leave the clip too wide.
  void clip(GfxState* state) override { sink_.Clip(ToPath(state), false); }
  void eoClip(GfxState* state) override { sink_.Clip(ToPath(state), true); }

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double /*originX*/,
                double /*originY*/, CharCode /*code*/, int /*nBytes*/, const Unicode* u, int uLen) override {
    // Render modes 4 to 7 repeat 0 to 3 with clipping added; the mask keeps the painting part, so
    // mode 5 is handled as 1 (stroke) and mode 7 as 3 (invisible).
    const int render = state->getRender() & 3;
    if (render == 3) return;  // invisible text (a scan's hidden layer)
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font) return;
    PlayedTextStyle style;
    style.font = FontFor(*font);
    // The matrix carries font size, text matrix and page matrix but not horizontal scaling, which
    // is applied to the baseline vector here. For 12 point upright text at 600 dpi, m11 is 100 and
    // m22 is -100. With a scaling of 0.8, hx is 80, size is 8000 / 80 = 100 and widthScale is 0.8.
    double m11, m12, m21, m22;
    state->getFontTransMat(&m11, &m12, &m21, &m22);
    const double hs = state->getHorizScaling();
    const double hx = m11 * hs, hy = m12 * hs;
    const double hLength = std::hypot(hx, hy);
    // Written as a negation so that NaN is refused along with zero; the length is a divisor below.
    if (!(hLength > 0)) return;
    // The em height is the part of the vertical vector across the baseline.
    style.size = std::fabs(hx * m22 - hy * m21) / hLength;
    if (!(style.size > 0) || !std::isfinite(style.size)) return;
    // y grows downwards, so hy is negated to count the angle counterclockwise as seen: text
    // running up the page has a negative hy and gets plus a quarter turn.
    style.angle = std::atan2(-hy, hx);
    style.widthScale = hLength / style.size;
    GfxRGB rgb;
    // Mode 1 only outlines the glyph and so shows the stroke colour; modes 0 and 2 are given the
    // fill colour.
    if (render == 1)
      state->getStrokeRGB(&rgb);
    else
      state->getFillRGB(&rgb);
    style.color = ToColor(rgb);

    PlayedGlyph glyph;
    state->transform(x, y, &glyph.origin.x, &glyph.origin.y);
    // The advance is a vector, so it goes through the matrix without its translation, unlike the
    // origin.
    state->transformDelta(dx, dy, &glyph.advance.x, &glyph.advance.y);
    // One glyph can stand for several characters, such as a ligature. Without Unicode values the
    // text stays empty and the glyph is still sent.
    for (int i = 0; i < uLen && u != nullptr; ++i) {
      const Unicode c = u[i];
      // Zero, lone surrogates and values beyond Unicode's range have no valid UTF-16 form and are
      // left out.
      if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
      if (c >= 0x10000) {
        // Characters above U+FFFF take a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, which gives 0xD83D and 0xDE00.
        glyph.text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        glyph.text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        glyph.text += static_cast<char16_t>(c);
      }
    }
    sink_.Glyph(style, glyph);
  }

  void drawImageMask(GfxState* state, Object*, ::Stream* str, int width, int height, bool invert, bool,
                     bool) override {
    // A stencil has no colours of its own, so it becomes an ordinary image filled with the current
    // fill colour, with its shape in the alpha channel.
    PlayedImage image;
    if (!Start(state, width, height, image)) return;
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    const PlayedColor color = ToColor(rgb);
    ImageStream bits(str, width, 1, 1);
    bits.reset();
    for (int y = 0; y < height; ++y) {
      unsigned char* line = bits.getLine();
      for (int x = 0; x < width; ++x) {
        const bool bit = line != nullptr && line[x] != 0;
        // A stencil paints where its sample is 0, or 1 with the decode inverted.
        const bool paint = invert ? bit : !bit;
        Put(image, x, y, color, paint ? 255 : 0);
      }
    }
    bits.close();
    image.hasAlpha = true;
    sink_.Image(image);
  }

  void drawImage(GfxState* state, Object*, ::Stream* str, int width, int height, GfxImageColorMap* colorMap,
                 bool, const int* maskColors, bool) override {
    PlayedImage image;
    if (!Start(state, width, height, image) || !colorMap || !colorMap->isOk()) return;
    const int comps = colorMap->getNumPixelComps();
    ImageStream pixels(str, width, comps, colorMap->getBits());
    pixels.reset();
    for (int y = 0; y < height; ++y) {
      unsigned char* line = pixels.getLine();
      for (int x = 0; x < width; ++x) {
        // Rows that the stream cannot deliver are filled with opaque black, so the image keeps its
        // full height.
        if (line == nullptr) {
          Put(image, x, y, {}, 255);
          continue;
        }
        const unsigned char* px = line + static_cast<std::size_t>(x) * comps;
        GfxRGB rgb;
        colorMap->getRGB(px, &rgb);
        std::uint8_t alpha = 255;
        if (maskColors != nullptr) {
          // A colour-key mask hides the pixels whose samples lie in its ranges.
          bool inside = true;
          // maskColors holds a lowest and a highest value per component, compared with the raw
          // samples before colour conversion. With 250 to 255 for all three, (252, 255, 250) is
          // hidden and (252, 249, 255) is kept.
          for (int c = 0; c < comps && inside; ++c)
            inside = px[c] >= maskColors[2 * c] && px[c] <= maskColors[2 * c + 1];
          if (inside) {
            alpha = 0;
            image.hasAlpha = true;
          }
        }
        Put(image, x, y, ToColor(rgb), alpha);
      }
    }
    pixels.close();
    sink_.Image(image);
  }

  void drawMaskedImage(GfxState* state, Object* ref, ::Stream* str, int width, int height,
                       GfxImageColorMap* colorMap, bool interpolate, ::Stream* maskStr, int maskWidth,
                       int maskHeight, bool maskInvert, bool) override {
    // Each one-bit mask sample becomes alpha 255 or 0; by default 0 shows the image and 1 hides
    // it, and maskInvert swaps them.
    std::vector<std::uint8_t> mask = ReadMask(maskStr, maskWidth, maskHeight, [&](const unsigned char* p) {
      const bool bit = p[0] != 0;
      return static_cast<std::uint8_t>((maskInvert ? bit : !bit) ? 255 : 0);
    }, 1, 1);
    DrawWithAlpha(state, ref, str, width, height, colorMap, interpolate, mask, maskWidth, maskHeight);
  }

  void drawSoftMaskedImage(GfxState* state, Object* ref, ::Stream* str, int width, int height,
                           GfxImageColorMap* colorMap, bool interpolate, ::Stream* maskStr, int maskWidth,
                           int maskHeight, GfxImageColorMap* maskColorMap, bool) override {
    // Without a usable colour map the mask cannot be read as grey levels, so the image is drawn
    // without it.
    if (!maskColorMap || !maskColorMap->isOk()) {
      drawImage(state, ref, str, width, height, colorMap, interpolate, nullptr, false);
      return;
    }
    // The mask's grey level becomes the alpha directly: black is transparent, white opaque.
    std::vector<std::uint8_t> mask = ReadMask(maskStr, maskWidth, maskHeight, [&](const unsigned char* p) {
      GfxGray gray;
      maskColorMap->getGray(p, &gray);
      return colToByte(gray);
    }, maskColorMap->getNumPixelComps(), maskColorMap->getBits());
    DrawWithAlpha(state, ref, str, width, height, colorMap, interpolate, mask, maskWidth, maskHeight);
  }

 private:
  void Fill(GfxState* state, bool evenOdd) {
    PlayedPath path = ToPath(state);
    if (path.empty()) return;
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    sink_.Fill(path, evenOdd, ToColor(rgb));
  }

  // One factor for lengths in every direction: the square root of the area scale. Scales of 2 and
  // 8 give 4. The absolute value is needed because the downward y axis makes the determinant
  // negative.
  static double LengthScale(GfxState* state) {
    const double* m = state->getCTM();
    return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  }

  // Converts the current path and maps every point at once, so the sink never needs the matrix.
  // Ops and points must stay in step: one point for a move or line, three for a curve, none for a
  // close.
  static PlayedPath ToPath(GfxState* state) {
    PlayedPath out;
    const GfxPath* path = state->getPath();
    if (path == nullptr) return out;
    auto add = [&](double x, double y) {
      PlayPoint p;
      state->transform(x, y, &p.x, &p.y);
      out.points.push_back(p);
    };
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
      const GfxSubpath* sub = path->getSubpath(i);
      const int n = sub->getNumPoints();
      if (n < 1) continue;
      out.ops.push_back(PlayedPath::Op::kMove);
      add(sub->getX(0), sub->getY(0));
      int j = 1;
      while (j < n) {
        // The curve flag at j means that j, j + 1 and j + 2 form one Bézier segment. With five
        // points and the flag at 2, the result is a move, a line and a curve. The bound keeps an
        // incomplete curve from reading past the end; its points are taken as lines.
        if (sub->getCurve(j) && j + 2 < n) {
          out.ops.push_back(PlayedPath::Op::kCurve);
          for (int k = 0; k < 3; ++k) add(sub->getX(j + k), sub->getY(j + k));
          j += 3;
        } else {
          out.ops.push_back(PlayedPath::Op::kLine);
          add(sub->getX(j), sub->getY(j));
          ++j;
        }
      }
      if (sub->isClosed()) out.ops.push_back(PlayedPath::Op::kClose);
    }
    return out;
  }

  // Describing a font may load its embedded program, so it is done once per object number and
  // generation. The returned pointer stays valid as the cache grows but dies with the device, so a
  // sink must copy what it wants to keep after PlayPage returns.
  const PlayedFont* FontFor(GfxFont& font) {
    const Ref* id = font.getID();
    const std::pair<int, int> key{id->num, id->gen};
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    auto described = std::make_unique<PlayedFont>(DescribeFont(font, xref_, freetype_.get()));
    const PlayedFont* result = described.get();
    fonts_.emplace(key, std::move(described));
    return result;
  }

  bool Start(GfxState* state, int width, int height, PlayedImage& image) const {
    // The product is taken in 64 bits because two valid int sizes can overflow 32, as 65536 by
    // 65536 does. The check also comes before the pixel buffer is allocated.
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > options_.maxImagePixels) return false;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // Image space: the unit square with the first row at its top; (u, t)
    // with t downwards is user (u, 1 - t).
    const double* m = state->getCTM();
    // Putting 1 - t for the vertical coordinate negates the second column and moves it into the
    // offset. For a matrix of 200, 0, 0, -100, 50, 300 this gives d = 100 and f = 200, so the
    // image runs from y = 200 at its top to 300.
    image.a = m[0];
    image.b = m[1];
    image.c = -m[2];
    image.d = -m[3];
    image.e = m[2] + m[4];
    image.f = m[3] + m[5];
    return true;
  }

  // Does no bounds check: x and y must lie within the size Start gave the image. In an image 10
  // wide, pixel (2, 1) starts at byte 48.
  static void Put(PlayedImage& image, int x, int y, PlayedColor color, std::uint8_t alpha) {
    std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = alpha;
  }

  // Returns one alpha byte per mask pixel, using sample to convert the raw samples. An empty
  // result means there is no usable mask, and DrawWithAlpha then leaves the image's alpha alone.
  template <typename Sample>
  std::vector<std::uint8_t> ReadMask(::Stream* str, int width, int height, Sample sample, int comps, int bits) {
    std::vector<std::uint8_t> mask;
    if (str == nullptr || width <= 0 || height <= 0 || std::int64_t{width} * height > options_.maxImagePixels)
      return mask;
    // Starting from 255 leaves the rows after a stream that ends early opaque.
    mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    ImageStream in(str, width, comps, bits);
    in.reset();
    for (int y = 0; y < height; ++y) {
      unsigned char* line = in.getLine();
      if (line == nullptr) break;
      for (int x = 0; x < width; ++x) mask[static_cast<std::size_t>(y) * width + x] = sample(line + static_cast<std::size_t>(x) * comps);
    }
    in.close();
    return mask;
  }

  void DrawWithAlpha(GfxState* state, Object* ref, ::Stream* str, int width, int height,
                     GfxImageColorMap* colorMap, bool interpolate, const std::vector<std::uint8_t>& mask,
                     int maskWidth, int maskHeight) {
    // The image itself, then its alpha from the mask scaled to it.
    struct Capture : PageSink {
      PlayedImage image;
      bool got = false;
      void BeginPage(double, double, double, double) override {}
      void EndPage() override {}
      void SaveState() override {}
      void RestoreState() override {}
      void Clip(const PlayedPath&, bool) override {}
      void Fill(const PlayedPath&, bool, PlayedColor) override {}
      void Stroke(const PlayedPath&, const PlayedStroke&, PlayedColor) override {}
      void Glyph(const PlayedTextStyle&, const PlayedGlyph&) override {}
      void Image(const PlayedImage& i) override {
        image = i;
        got = true;
      }
    } capture;
    // A second device decodes the image through the same drawImage but into the capture, so the
    // real sink receives it just once, with its alpha already in place.
    PlayingOutputDev inner(capture, options_, xref_);
    inner.drawImage(state, ref, str, width, height, colorMap, interpolate, nullptr, false);
    if (!capture.got) return;
    PlayedImage& image = capture.image;
    if (!mask.empty()) {
      for (int y = 0; y < image.height; ++y) {
        // Picks the nearest mask row by proportion: row 3 of 4 in a mask 8 high is row 6. Since y
        // is below the image height, the result stays below maskHeight.
        const int my = static_cast<int>(static_cast<std::int64_t>(y) * maskHeight / image.height);
        for (int x = 0; x < image.width; ++x) {
          const int mx = static_cast<int>(static_cast<std::int64_t>(x) * maskWidth / image.width);
          const std::uint8_t alpha = mask[static_cast<std::size_t>(my) * maskWidth + mx];
          image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] = alpha;
          if (alpha != 255) image.hasAlpha = true;
        }
      }
    }
    sink_.Image(image);
  }

  PageSink& sink_;
  const PlayOptions& options_;
  XRef* xref_;
  FreeTypeLibrary freetype_;
  // Owns the descriptions that the glyph styles point to, keyed by the font's object number and
  // generation.
  std::map<std::pair<int, int>, std::unique_ptr<PlayedFont>> fonts_;
};

}  // namespace

// All checks come before BeginPage, so a refusal leaves the sink untouched. An exception during
// the drawing returns false after BeginPage without a matching EndPage, which the sink has to cope
// with.
bool PlayPage(const Document& doc, std::int32_t pageIndex, const PlayOptions& options, PageSink& sink) {
  try {
    internal::EnsureGlobalParams();
    if (!doc.IsOpen() || pageIndex < 0 || pageIndex >= doc.PageCount()) return false;
    if (!(options.dpi > 0) || !std::isfinite(options.dpi)) return false;
    PDFDoc* pdoc = internal::PopplerDoc(doc);
    if (!pdoc) return false;
    ::Page* page = pdoc->getCatalog()->getPage(pageIndex + 1);
    if (!page) return false;
    // Brings negative and oversized rotations into 0 to 359: -90 becomes 270.
    const int rotate = ((page->getRotate() % 360) + 360) % 360;
    double widthPt = page->getCropWidth(), heightPt = page->getCropHeight();
    // A quarter turn exchanges the sides: a 612 by 792 point page becomes 792 by 612, or 6600 by
    // 5100 units at 600 dpi.
    if (rotate == 90 || rotate == 270) std::swap(widthPt, heightPt);
    const double widthPx = widthPt * options.dpi / 72.0, heightPx = heightPt * options.dpi / 72.0;
    // The negated comparisons also refuse NaN sizes.
    if (!(widthPx >= 1) || !(heightPx >= 1) || widthPx > kMaxPageSide || heightPx > kMaxPageSide) return false;

    PlayingOutputDev out(sink, options, pdoc->getXRef());
    sink.BeginPage(widthPx, heightPx, widthPt, heightPt);
    // Poppler counts pages from 1. The rotation passed is 0 because poppler adds the page's own,
    // and the crop box is used to match the size announced to the sink. The last argument selects
    // printing, which decides which annotations appear.
    pdoc->displayPage(&out, pageIndex + 1, options.dpi, options.dpi, 0, false, true, true);
    sink.EndPage();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pdfl
