// Type3 fonts: each glyph is a small content stream, its glyph procedure.
// The procedures are not drawn as text; the converter takes from each the
// glyph's width and box (to place and size Type3 text), whether it paints
// anything (empty glyphs are spaces), and, for a glyph drawn as one image
// mask whose character is not known (bitmap fonts such as TeX's), the
// character it shows: the glyph database's reference that matches it when
// drawn at 48 pixels per em, else what the OCR plug-in reads in it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pdfreader/FontEncodingTables.h"
#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFont.h"
#include "pdfreader/Type3Glyphs.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Page.h"

namespace {

// The glyph metrics operator is read from the start of the procedure.
constexpr size_t kMetricsTextBytes = 255;

// The numbers before the first operator of text, and that operator.
struct LeadingOperator {
  std::vector<double> numbers;
  std::string op;
};

LeadingOperator ReadLeadingOperator(const std::string& text) {
  LeadingOperator result;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c) || c == 0) {
      ++i;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (std::isdigit(c) || c == '-' || c == '+' || c == '.') {
      const char* start = text.c_str() + i;
      char* end = nullptr;
      const double v = std::strtod(start, &end);
      if (end == start) return result;
      result.numbers.push_back(v);
      i += static_cast<size_t>(end - start);
    } else if (std::isalpha(c)) {
      size_t j = i;
      while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
      result.op = text.substr(i, j - i);
      return result;
    } else {
      return result;
    }
  }
  return result;
}

pdfl::ASFixed ToFixed(double v) { return pdfl::FloatToFixed(v); }

// Glyphs are compared with the database's references at this size.
constexpr double kRecognitionPixelsPerEm = 48;
// The database lookup's tolerance divisor for bitmap glyphs: a quarter of
// the ink may differ, since the bitmaps were made at another resolution
// (and by other rasterisers) than the references.
constexpr int32_t kType3Tolerance = 4;
// The scale search of bitmap glyphs: glyphs sampled, steps of 2 % around
// each guess, and the advance taken as typical (half an em).
constexpr size_t kScaleSampleGlyphs = 12;
constexpr int kScaleSteps = 18;
constexpr double kScaleStepFactor = 1.02;
constexpr double kTypicalAdvanceEm = 0.5;
// Scale steps either side of the font's scale tried for one glyph.
constexpr int kNeighbourSteps = 2;
// Fonts of fewer bitmap glyphs are not searched for a scale.
constexpr size_t kMinGlyphsForScaleSearch = 4;
// Code-map values below this are control characters: no glyph shows one.
constexpr int32_t kFirstTextCharacter = 0x20;

}  // namespace

bool PDFFont::AddCharProc(const std::string& key, const pdfl::CosObj& value) {
  if (!currentPage || key.empty()) return true;
  for (int32_t code = 0; code < static_cast<int32_t>(glyphNames.size()); ++code) {
    if (glyphNames[code] == key) {
      ReadCharProc(code, value);
      break;
    }
  }
  return true;
}

void PDFFont::ReadCharProc(int32_t code, const pdfl::CosObj& procedure) {
  if (code < 0 || code >= static_cast<int32_t>(type3Glyphs.size()) || !procedure.IsStream() || !currentPage)
    return;
  Type3Glyph& glyph = type3Glyphs[code];

  // 1. The start of the procedure, where d0 or d1 stands.
  std::vector<uint8_t> head =
      pdfl::Try([&] { return procedure.DecodedData(pdfl::kMaxGlyphProcedureBytes); }, std::vector<uint8_t>());
  const std::string text(head.begin(), head.begin() + std::min(head.size(), kMetricsTextBytes));

  // 2. The content, its names looked up in the font's resources, then the
  // page's.
  const pdfl::CosObj resources = dict_.Get("Resources");
  std::unique_ptr<pdfl::Content> content =
      pdfl::Try([&] { return currentPage->AcquireGlyphContent(procedure, resources); },
                std::unique_ptr<pdfl::Content>());

  // 3. The box the content paints.
  std::array<pdfl::ASFixed, 4> painted{};
  const bool boxed = content && ComputeType3GlyphBox(*content, pdfl::ASFixedMatrix(), &painted);

  // 4. The glyph metrics of d1 (width and box) or d0 (width).
  const LeadingOperator lead = ReadLeadingOperator(text);
  if (lead.op == "d1" && lead.numbers.size() == 6) {
    glyph.width = {ToFixed(lead.numbers[0]), ToFixed(lead.numbers[1])};
    glyph.box = {ToFixed(lead.numbers[2]), ToFixed(lead.numbers[3]), ToFixed(lead.numbers[4]),
                 ToFixed(lead.numbers[5])};
  } else if (lead.op == "d0" && lead.numbers.size() == 2) {
    glyph.width = {ToFixed(lead.numbers[0]), ToFixed(lead.numbers[1])};
  }
  if (!content) return;

  // 5. A painted box replaces the declared one; a glyph that paints none
  // is empty.
  if (boxed && painted[0] < painted[2] && painted[1] < painted[3])
    glyph.box = painted;
  else
    glyph.empty = true;

  // 6. A glyph drawn as one image mask is recognised once all procedures
  // are read (RecognizeType3Masks).
  if (ClassifyType3Content(*content) != kType3Images || static_cast<size_t>(code) >= codeMap.size()) return;
  GlyphMask mask = GetType3GlyphMask(*content);
  if (mask.bits.empty()) return;
  type3Masks_.push_back(Type3Mask{code, std::move(mask), content->GetElem(0)->floatMatrix(), glyph.width[0]});
}

namespace {

// A Type3 mask drawn at a scale, as a database lookup takes it.
struct ScaledLookup {
  ScaledGlyphMask mask;
  RenderedGlyph glyph;
};

std::optional<ScaledLookup> ScaleForLookup(const PDFFont::Type3Mask& m, double pixelsPerUnit) {
  std::optional<ScaledGlyphMask> scaled = ScaleGlyphMask(m.mask, m.imageMatrix, pixelsPerUnit, pixelsPerUnit);
  if (!scaled) return std::nullopt;
  ScaledLookup out{std::move(*scaled), RenderedGlyph()};
  out.glyph.advance =
      static_cast<int32_t>(std::clamp(pdfl::FixedToFloat(m.advance) * pixelsPerUnit * 64, 0.0, 1e9));
  out.glyph.left = out.mask.left;
  out.glyph.top = out.mask.top;
  out.glyph.width = out.mask.width;
  out.glyph.height = out.mask.height;
  return out;
}

// The nearest reference glyph of a mask at a scale (Latin names before
// others at the same distance); no name when none matches.
struct Match {
  std::string name;
  int32_t distance = INT32_MAX;
};
Match NearestReference(const PDFFont::Type3Mask& m, double pixelsPerUnit) {
  Match best;
  std::optional<ScaledLookup> lookup = ScaleForLookup(m, pixelsPerUnit);
  if (!lookup) return best;
  lookup->glyph.bitmap = lookup->mask.bits;
  bool bestLatin = false;
  int32_t resume = 0;
  do {
    int32_t set = -1, code = -1, distance = 0;
    const char* name = FindGlyphByBitmap(lookup->glyph, &set, &code, &resume, &distance, kType3Tolerance);
    if (!name) break;
    const bool latin = IsLatinGlyphName(name);
    if (distance < best.distance || (distance == best.distance && latin && !bestLatin)) {
      best = Match{name, distance};
      bestLatin = latin;
    }
  } while (resume != -1);
  return best;
}

}  // namespace

double PDFFont::FindType3MaskScale() const {
  if (type3Masks_.empty()) return 0;
  // Glyph space is taken upright (y up), as glyph procedures draw; the font
  // matrix may flip it, with the text matrix flipping it back. It is meant
  // to make 1 unit of text space one em, but producers that fold the size
  // into the text matrix leave it at the identity: the scale is searched,
  // near the font matrix's and near the one that makes the glyphs' median
  // advance half an em, for the one under which most glyphs of a sample
  // match reference glyphs.
  const pdfl::FloatMatrix& fm = type3Matrix;
  std::vector<double> advances;
  for (const Type3Mask& m : type3Masks_)
    if (m.advance > 0) advances.push_back(pdfl::FixedToFloat(m.advance));
  std::vector<double> guesses = {std::hypot(fm.a, fm.b) * kRecognitionPixelsPerEm};
  // A font of a few glyphs (a symbol or two) would match something at some
  // scale: it is compared at its font matrix's scale only.
  const bool search = type3Masks_.size() >= kMinGlyphsForScaleSearch;
  const int steps = search ? kScaleSteps : kNeighbourSteps;
  if (search && !advances.empty()) {
    std::nth_element(advances.begin(), advances.begin() + advances.size() / 2, advances.end());
    guesses.push_back(kRecognitionPixelsPerEm * kTypicalAdvanceEm / advances[advances.size() / 2]);
  }
  const size_t sample = std::min(type3Masks_.size(), kScaleSampleGlyphs);
  double bestScale = 0;
  size_t bestMatches = 0;
  int64_t bestDistance = INT64_MAX;
  for (double guess : guesses) {
    if (!(guess > 0) || !std::isfinite(guess)) continue;
    for (int step = -steps; step <= steps; ++step) {
      const double scale = guess * std::pow(kScaleStepFactor, step);
      size_t matches = 0;
      int64_t distance = 0;
      for (size_t i = 0; i < sample; ++i) {
        const Match m = NearestReference(type3Masks_[i * type3Masks_.size() / sample], scale);
        if (m.name.empty()) continue;
        ++matches;
        distance += m.distance;
      }
      if (matches > bestMatches || (matches == bestMatches && matches > 0 && distance < bestDistance)) {
        bestScale = scale;
        bestMatches = matches;
        bestDistance = distance;
      }
    }
  }
  return bestMatches > 0 && bestMatches * 3 >= sample ? bestScale : 0;
}

namespace {

// Letters whose small and capital forms differ only in size: a glyph
// recogniser that sees one glyph alone cannot tell them apart.
bool IsSizeOnlyCase(int32_t c) {
  return c < 128 && c > 0 && std::strchr("cosuvwxzCOSUVWXZ", static_cast<char>(c)) != nullptr;
}
bool IsXHeightLetter(int32_t c) {
  return c < 128 && c > 0 && std::strchr("acemnorsuvwxz", static_cast<char>(c)) != nullptr;
}
bool IsCapitalHeightLetter(int32_t c) {
  return (c >= 'A' && c <= 'Z') ||
         (c > 0 && c < 128 && std::strchr("bdfhklt", static_cast<char>(c)) != nullptr);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace

void PDFFont::RecognizeType3Masks() {
  // Only glyphs whose character the encoding left unknown are recognised,
  // so that fonts that decode do not pay for it; but when most glyphs of a
  // font have names without a character, the names that seem to have one
  // are coincidences too ("AE" among "AB", "AC", ...), and every glyph is
  // recognised. So are all glyphs of a font whose names are not trusted.
  auto known = [&](const Type3Mask& m) { return codeMap[m.code] >= kFirstTextCharacter; };
  const size_t unknown =
      std::count_if(type3Masks_.begin(), type3Masks_.end(), [&](const Type3Mask& m) { return !known(m); });
  if (!recognize && unknown * 2 <= type3Masks_.size()) std::erase_if(type3Masks_, known);
  if (type3Masks_.empty()) return;
  const double scale = FindType3MaskScale();
  // Glyph heights (glyph units) of the letters the database named, to judge
  // the case of letters the OCR plug-in names.
  std::vector<double> xHeights, capitalHeights;
  std::vector<const Type3Mask*> unnamed;
  for (const Type3Mask& m : type3Masks_) {
    // The glyph database first, at the font's scale and next to it (bitmaps
    // of another resolution may meet their reference only a little larger
    // or smaller); a Latin name before any other, then the nearest.
    Match chosen;
    bool chosenLatin = false;
    for (int step = -kNeighbourSteps; step <= kNeighbourSteps && scale > 0; ++step) {
      const Match match = NearestReference(m, scale * std::pow(kScaleStepFactor, step));
      if (match.name.empty()) continue;
      const bool latin = IsLatinGlyphName(match.name.c_str());
      if ((latin && !chosenLatin) || (latin == chosenLatin && match.distance < chosen.distance)) {
        chosen = match;
        chosenLatin = latin;
      }
    }
    const int32_t value = chosen.name.empty() ? kCodeUnknown : GlyphNameToUnicode(chosen.name, *this);
    if (value == kCodeUnknown) {
      unnamed.push_back(&m);
      continue;
    }
    codeMap.Set(m.code, value);
    const double height = std::fabs(m.imageMatrix.c) + std::fabs(m.imageMatrix.d);
    if (IsXHeightLetter(value)) xHeights.push_back(height);
    if (IsCapitalHeightLetter(value)) capitalHeights.push_back(height);
  }
  const double xHeight = Median(xHeights), capitalHeight = Median(capitalHeights);
  // The OCR plug-in for the rest.
  for (const Type3Mask* m : unnamed) {
    auto block = std::make_unique<GLYPH_OCR_BLOCK>();
    block->bitmap = m->mask.bits.data();
    block->width = m->mask.width;
    block->height = m->mask.height;
    block->bytesPerRow = (m->mask.width + 7) / 8;
    block->padding = 1;
    block->one = 1;
    auto result = std::make_unique<GLYPH_OCR_RESULT>();
    // A reading the recogniser itself doubts (its flag) is no better than
    // none for a lone glyph.
    if (!RecognizeGlyphOcr(*block, result.get()) || result->count <= 0 ||
        result->candidates[0].character == 0 || result->candidates[0].flag)
      continue;
    int32_t value = result->candidates[0].character;
    if (IsSizeOnlyCase(value) && xHeight > 0 && capitalHeight > xHeight) {
      const double height = std::fabs(m->imageMatrix.c) + std::fabs(m->imageMatrix.d);
      const bool small = std::fabs(height - xHeight) < std::fabs(height - capitalHeight);
      value = small ? std::tolower(value) : std::toupper(value);
    }
    codeMap.Set(m->code, value);
  }
  type3Masks_.clear();
  type3Masks_.shrink_to_fit();
}

void PDFFont::LoadGlyphOcr() { glyphOcr.Load(OcrPathsCallback, document); }

bool PDFFont::RecognizeGlyphOcr(GLYPH_OCR_BLOCK& block, GLYPH_OCR_RESULT* result) {
  return glyphOcr.Recognize(OcrPathsCallback, document, block, result);
}
