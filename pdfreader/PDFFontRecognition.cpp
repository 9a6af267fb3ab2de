// Glyph recognition: programs whose glyphs carry no usable names get names
// from the glyph shapes. Each glyph is rendered as a 1-bit bitmap at 48
// pixels per em and looked up in the glyph database; when the database has
// nothing, the OCR plug-in's glyph recogniser is asked. The same run finds
// the font set of the program and how numeric glyph names ("G" and a
// number) are to be read.
#include <ft2build.h>

#include <algorithm>
#include <cstring>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "pdfreader/FontEncodingTables.h"
#include "pdfreader/GlyphDatabase.h"
#include "pdfreader/GlyphList.h"
#include "pdfreader/PDFFontPrograms.h"

namespace {

constexpr FT_Int32 kRenderFlags =
    FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_NO_HINTING | FT_LOAD_CROP_BITMAP;
// Largest side, in pixels, of an outline that is rendered for recognition.
// Glyphs of the database stand within a few ems at 48 pixels per em; an
// outline reaching far beyond matches none of them, and rendering it costs
// memory and time in proportion to its area (hostile programs draw glyphs
// thousands of ems wide).
constexpr FT_Pos kMaxRecognitionSide = 1024;
// Candidates kept for one glyph.
constexpr size_t kMaxCandidates = 2048;
constexpr size_t kMaxFontSetVotes = 256;
// Tolerance divisors of the database lookup: stricter once the set is known.
constexpr int32_t kToleranceUnknownSet = 8;
constexpr int32_t kToleranceKnownSet = 5;
// OCR is asked only for glyphs of the first 256 (the simple fonts' range).
constexpr int32_t kMaxOcrGlyph = 256;

struct Candidate {
  std::string name;
  int32_t set = -1;  // -1 for OCR candidates
  int32_t distance = 0;
  int32_t code = -1;  // -1 for OCR candidates
  bool rejected = false;
};

void RejectIf(std::vector<Candidate>& candidates, auto&& test) {
  for (Candidate& c : candidates)
    if (!c.rejected && test(c)) c.rejected = true;
}

bool AnyLive(const std::vector<Candidate>& candidates, auto&& test) {
  return std::any_of(candidates.begin(), candidates.end(),
                     [&](const Candidate& c) { return !c.rejected && test(c); });
}

std::string WinAnsiName(int32_t code) {
  const char* name = code >= 0 && code < 256 ? GetWinAnsiGlyphName(code) : nullptr;
  return name ? name : std::string();
}

std::string DatabaseName(int32_t code, int32_t set) {
  const char* name = code >= 0 ? GetGlyphName(code, set) : nullptr;
  return name ? name : std::string();
}

// "At least three quarters of total" in integer arithmetic.
bool ThreeQuarters(int32_t count, int32_t total) { return count >= total * 3 / 4; }

}  // namespace

bool ParseNumericGlyphName(const std::string& name, int32_t* hex, int32_t* decimal) {
  if (name.size() < 2 || name[0] != 'G') return false;
  const std::string digits =
      name.substr(1, name.find('.') == std::string::npos ? std::string::npos : name.find('.') - 1);
  if (digits.empty()) return false;
  int64_t h = 0, d = 0;
  bool allDecimal = true;
  for (char c : digits) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10, allDecimal = false;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10, allDecimal = false;
    else
      return false;
    // Values beyond 31 bits stand for no code: they saturate and read as -1.
    h = std::min<int64_t>(h * 16 + v, int64_t{1} << 31);
    if (v < 10) d = std::min<int64_t>(d * 10 + v, int64_t{1} << 31);
  }
  if (hex) *hex = h >= (int64_t{1} << 31) ? -1 : static_cast<int32_t>(h);
  if (decimal) *decimal = !allDecimal || d >= (int64_t{1} << 31) ? -1 : static_cast<int32_t>(d);
  return true;
}

void PDFFontFile::AddFontSetVote(int32_t distance, int32_t set) {
  for (FontSetVote& v : fontSetVotes) {
    if (v.set != set) continue;
    ++v.votes;
    v.distanceSum += distance;
    if (distance == 0) ++v.zeroDistances;
    return;
  }
  if (fontSetVotes.size() >= kMaxFontSetVotes) return;
  fontSetVotes.push_back(FontSetVote{set, 1, distance, distance == 0 ? 1 : 0});
}

void PDFFontFile::LoadGlyphOcr() { glyphOcr.Load(ocrPaths, ocrUser); }

bool PDFFontFile::RecognizeGlyphOcr(GLYPH_OCR_BLOCK& block, GLYPH_OCR_RESULT* result) {
  return glyphOcr.Recognize(ocrPaths, ocrUser, block, result);
}

std::optional<std::string> PDFFontFile::RecognizeGlyph(FT_Face face, int32_t glyph, int32_t set, bool vote) {
  if (!recognize || !face || glyph < 0 || glyph >= face->num_glyphs) return std::nullopt;

  // 1. The glyph as a monochrome bitmap, rows padded to 16 bits.
  FT_Set_Transform(face, nullptr, nullptr);
  // Loaded first and rendered once its outline is known to be of a size a
  // glyph can have; the bitmap is the one FT_LOAD_RENDER would give.
  if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), kRenderFlags & ~FT_LOAD_RENDER) != 0) return std::nullopt;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    if ((box.xMax - box.xMin) / 64 > kMaxRecognitionSide || (box.yMax - box.yMin) / 64 > kMaxRecognitionSide)
      return std::nullopt;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return std::nullopt;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode != FT_PIXEL_MODE_MONO) return std::nullopt;
  RenderedGlyph rendered;
  rendered.advance = static_cast<int32_t>(std::clamp<FT_Pos>(slot->advance.x, INT32_MIN, INT32_MAX));
  rendered.width = static_cast<int32_t>(bm.width);
  rendered.height = static_cast<int32_t>(bm.rows);
  rendered.left = bm.width ? slot->bitmap_left : 0;
  rendered.top = bm.rows ? slot->bitmap_top : 0;
  const size_t pitch = static_cast<size_t>(GlyphBitmapPitch(rendered.width));
  std::vector<uint8_t> bits(pitch * bm.rows, 0);
  for (unsigned r = 0; r < bm.rows; ++r) {
    const uint8_t* src = bm.pitch >= 0
                             ? bm.buffer + size_t{r} * bm.pitch
                             : bm.buffer + (size_t{bm.rows} - 1 - r) * static_cast<size_t>(-bm.pitch);
    std::memcpy(bits.data() + r * pitch, src, (bm.width + 7) / 8);
    // Bits past the width stay clear, as in the database.
    if (bm.width % 8) bits[r * pitch + bm.width / 8] &= static_cast<uint8_t>(0xFF00 >> (bm.width % 8));
  }
  rendered.bitmap = bits;
  // FreeType renders an empty outline as one blank pixel: a bitmap without
  // ink is an empty one.
  const bool blank = std::all_of(bits.begin(), bits.end(), [](uint8_t b) { return b == 0; });
  if (blank) rendered.width = rendered.height = 0;
  if (rendered.width > 0 && rendered.height > 0) ++renderedGlyphs;

  // 2. Candidates from the database.
  std::vector<Candidate> candidates;
  const int32_t tolerance = set == -1 ? kToleranceUnknownSet : kToleranceKnownSet;
  int32_t resume = 0;
  bool first = true;
  do {
    int32_t matchSet = -1, code = -1, distance = 0;
    const char* name = FindGlyphByBitmap(rendered, &matchSet, &code, &resume, &distance, tolerance);
    if (first && !name && rendered.width == 0 && rendered.height == 0 && rendered.advance > 0) return "space";
    first = false;
    if (!name) break;
    if (glyph == 0 && std::strcmp(name, ".notdef") == 0) continue;
    if (vote && glyph != 0) AddFontSetVote(distance, matchSet);
    if (candidates.size() < kMaxCandidates) {
      if (std::strcmp(name, "samekh") == 0) distance = distance * 11 / 10;
      candidates.push_back(Candidate{name, matchSet, distance, code, false});
    }
  } while (resume != -1);

  // A name of the program's own that the glyph list knows stands: the shape
  // could only confirm it, and a font the database does not hold would
  // otherwise get the names of look-alike glyphs of other fonts.
  const std::string own = static_cast<size_t>(glyph) < glyphNames.size() ? glyphNames[glyph] : std::string();
  const bool confusedIl =
      (own == "I" && AnyLive(candidates, [](const Candidate& c) { return c.name == "l"; })) ||
      (own == "l" && AnyLive(candidates, [](const Candidate& c) { return c.name == "I"; }));
  if (!own.empty() && LookupGlyphList(own.c_str()) >= 0)
    return confusedIl ? std::nullopt : std::optional(own);

  // 3. Candidates from the OCR plug-in.
  if (candidates.empty() && glyph < kMaxOcrGlyph && rendered.height > 0) {
    auto block = std::make_unique<GLYPH_OCR_BLOCK>();
    block->bitmap = bits.data();
    block->width = rendered.width;
    block->height = rendered.height;
    block->bytesPerRow = static_cast<int32_t>(pitch);
    block->padding = 2;
    block->one = 1;
    block->baselineTop = rendered.top;
    auto result = std::make_unique<GLYPH_OCR_RESULT>();
    if (RecognizeGlyphOcr(*block, result.get())) {
      const int32_t count = std::clamp(result->count, 0, kGlyphOcrCandidates);
      for (int32_t i = 0; i < count; ++i) {
        const GLYPH_OCR_CANDIDATE& c = result->candidates[i];
        const char* name = UnicodeToGlyphName(c.character);
        if (!name) continue;
        ++ocrCandidates;
        if (c.flag) ++ocrFlagged;
        const bool keep = ocrFilter == 0 || (ocrFilter == 1 && !c.flag) || (ocrFilter == 2 && c.flag);
        if (keep && candidates.size() < kMaxCandidates)
          candidates.push_back(Candidate{name, -1, static_cast<int32_t>(c.score * 1000), -1, false});
      }
    }
  }

  // 4. The program's own name, when a candidate bears it out.
  if (!own.empty()) {
    if (AnyLive(candidates, [&](const Candidate& c) { return c.name == own; })) return own;
    if (confusedIl) return std::nullopt;
  }
  int32_t hex = -1, decimal = -1;
  const bool numeric = !own.empty() && ParseNumericGlyphName(own, &hex, &decimal);

  // 5. A known font set: the numeric name read as the set's code or as a
  // WinAnsiEncoding code, then only the set's candidates.
  if (set != -1) {
    if (numeric) {
      auto add = [&](const std::string& name, int32_t code) {
        if (!name.empty() && candidates.size() < kMaxCandidates)
          candidates.push_back(Candidate{name, set, 0, code});
      };
      if (hexSetCodes && hex >= 0) add(DatabaseName(hex, set), hex);
      if (decimalSetCodes && decimal >= 0) add(DatabaseName(decimal, set), decimal);
      if (hexWinAnsi && hex >= 0) add(WinAnsiName(hex), FindGlyphCode(set, WinAnsiName(hex).c_str()));
      if (decimalWinAnsi && decimal >= 0)
        add(WinAnsiName(decimal), FindGlyphCode(set, WinAnsiName(decimal).c_str()));
    }
    if (AnyLive(candidates, [&](const Candidate& c) { return c.set == set; }))
      RejectIf(candidates, [&](const Candidate& c) { return c.set != set; });
  }

  // 6. No numeric reading decided: the glyph index, then the numeric name,
  // may single out candidates.
  if (!hexSetCodes && !decimalSetCodes && !hexWinAnsi && !decimalWinAnsi) {
    if (AnyLive(candidates, [&](const Candidate& c) { return c.code == glyph; }))
      RejectIf(candidates, [&](const Candidate& c) { return c.code != glyph; });
    if (numeric && hex >= 0) {
      const std::string byHex = WinAnsiName(hex),
                        byDecimal = decimal >= 0 ? WinAnsiName(decimal) : std::string();
      for (const Candidate& c : candidates) {
        if (c.rejected) continue;
        if ((!byHex.empty() && c.name == byHex) ||
            (byHex.empty() && !byDecimal.empty() && c.name == byDecimal)) {
          const std::string keep = c.name;
          RejectIf(candidates, [&](const Candidate& other) { return other.name != keep; });
          break;
        }
      }
      if (AnyLive(candidates, [&](const Candidate& c) { return c.code == hex; }))
        RejectIf(candidates, [&](const Candidate& c) { return c.code != hex; });
    }
  }

  // 7. The nearest candidates only.
  int32_t nearest = INT32_MAX;
  for (const Candidate& c : candidates)
    if (!c.rejected) nearest = std::min(nearest, c.distance);
  RejectIf(candidates, [&](const Candidate& c) { return c.distance > nearest; });

  // 8. Latin names before others.
  if (AnyLive(candidates, [](const Candidate& c) { return IsLatinGlyphName(c.name.c_str()); }))
    RejectIf(candidates, [](const Candidate& c) { return !IsLatinGlyphName(c.name.c_str()); });

  // 9. The first that is left.
  for (const Candidate& c : candidates)
    if (!c.rejected) return c.name;
  return std::nullopt;
}

int32_t PDFFontFile::DetectFontSet(FT_Face face) {
  ocrCandidates = 0;
  ocrFlagged = 0;
  if (!face || glyphCount <= 0) return -1;
  auto ownName = [&](int32_t g) {
    return static_cast<size_t>(g) < glyphNames.size() ? glyphNames[g] : std::string();
  };

  // 1. Every glyph against every set, voting; numeric names read as
  // WinAnsiEncoding codes are counted.
  int32_t counted = 0, hexMatches = 0, decimalMatches = 0;
  for (int32_t g = 0; g < glyphCount; ++g) {
    const std::optional<std::string> name = RecognizeGlyph(face, g, -1, true);
    const std::string own = ownName(g);
    if (g < 1 || !name || own.empty()) continue;
    ++counted;
    int32_t hex = -1, decimal = -1;
    if (ParseNumericGlyphName(own, &hex, &decimal)) {
      if (hex >= 0 && WinAnsiName(hex) == *name) ++hexMatches;
      if (decimal >= 0 && WinAnsiName(decimal) == *name) ++decimalMatches;
    }
  }
  if (counted > 1) {
    if (ThreeQuarters(hexMatches, counted)) hexWinAnsi = true;
    if (ThreeQuarters(decimalMatches, counted)) decimalWinAnsi = true;
  }

  // 2. The set with the most votes (the smaller distance sum on a tie),
  // when it has more than two and more than 49 % of the rendered glyphs.
  const FontSetVote* winner = nullptr;
  for (const FontSetVote& v : fontSetVotes) {
    if (!winner || v.votes > winner->votes ||
        (v.votes == winner->votes && v.distanceSum < winner->distanceSum))
      winner = &v;
  }
  int32_t set = -1;
  if (winner && renderedGlyphs > 0 && winner->votes > 2 && int64_t{winner->votes} * 100 / renderedGlyphs > 49)
    set = winner->set;

  // 3. Numeric names against the winning set's codes and WinAnsiEncoding.
  if (!glyphNames.empty()) {
    int32_t recognised = 0, hexSet = 0, hexWin = 0, decimalSet = 0, decimalWin = 0;
    bool reachedEnd = true;
    for (int32_t g = 1; g < glyphCount; ++g) {
      const std::string own = ownName(g);
      if (own.empty()) continue;
      int32_t hex = -1, decimal = -1;
      if (!ParseNumericGlyphName(own, &hex, &decimal)) {
        reachedEnd = false;
        break;
      }
      const std::optional<std::string> name = RecognizeGlyph(face, g, set, false);
      if (!name) continue;
      ++recognised;
      if (hex >= 0 && DatabaseName(hex, set) == *name) ++hexSet;
      if (hex >= 0 && WinAnsiName(hex) == *name) ++hexWin;
      if (decimal >= 0 && DatabaseName(decimal, set) == *name) ++decimalSet;
      if (decimal >= 0 && WinAnsiName(decimal) == *name) ++decimalWin;
    }
    if (reachedEnd && recognised > 1) {
      if (ThreeQuarters(hexSet, recognised)) hexSetCodes = true;
      if (ThreeQuarters(hexWin, recognised)) hexWinAnsi = true;
      if (ThreeQuarters(decimalSet, recognised)) decimalSetCodes = true;
      if (ThreeQuarters(decimalWin, recognised)) decimalWinAnsi = true;
    }
  }
  return set;
}

void PDFFontFile::RecognizeAllGlyphs(FT_Face face) {
  ocrFilter = 0;
  if (ocrCandidates > 3) ocrFilter = 1;
  if (ocrCandidates > 3 && ocrFlagged * 2 > ocrCandidates) ocrFilter = 2;
  if (!face || glyphCount <= 0) return;
  derivedNames.assign(static_cast<size_t>(glyphCount), std::string());
  for (int32_t g = 0; g < glyphCount; ++g) {
    if (std::optional<std::string> name = RecognizeGlyph(face, g, fontSet, false))
      derivedNames[g] = std::move(*name);
  }
}
