// Font choice for the logical fonts of a spool file, the PDF fonts made from
// font files, and their finishing before the document is saved.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/pdfl/PdfWriter.h"
#include "platform/win/KnownFolders.h"
#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

constexpr std::uint8_t kSymbolCharset = 2;
// LOGFONT packs pitch and family into one byte: the pitch in the low two bits, the family in the
// high four. The masks 3 and 0xF0 below take them apart.
constexpr std::uint8_t kFixedPitch = 1, kVariablePitch = 2;
constexpr std::uint8_t kFamilyRoman = 0x10, kFamilyModern = 0x30;
// Creation flags for a system font: embedded, subset, glyph-indexed, with a
// ToUnicode map; or, for a font that must not be embedded at all, named only.
constexpr int kSysFontFlags =
    pdfl::kFontEmbed | pdfl::kFontSubset | pdfl::kFontGlyphIndex | pdfl::kFontToUnicode;
constexpr int kSysFontFlagsNoEmbed = pdfl::kFontDoNotEmbed | pdfl::kFontGlyphIndex;

// The face name as 8-bit text: Latin-1 characters as they stand, anything
// else as '?'; at most 31 bytes.
std::string AnsiFaceName(const LogFontW& lf) {
  std::string name;
  // The loop also ends at the end of the array, so a face name that fills it without a terminator
  // is read no further.
  for (char16_t c : lf.lfFaceName) {
    if (c == 0 || name.size() == 31) break;
    name += c < 0x100 ? static_cast<char>(c) : '?';
  }
  return name;
}

// The code-page bit of a character set (the system's charset translation);
// 0 for a character set without one.
std::uint32_t CharsetMask(std::uint8_t charSet) {
  static constexpr struct {
    std::uint8_t charSet;
    std::uint32_t mask;
  } kRows[] = {{0, 0x1},       {238, 0x2},      {204, 0x4},      {161, 0x8},
               {162, 0x10},    {177, 0x20},     {178, 0x40},     {186, 0x80},
               {163, 0x100},   {222, 0x10000},  {128, 0x20000},  {134, 0x40000},
               {129, 0x80000}, {136, 0x100000}, {130, 0x200000}, {2, 0x80000000}};
  // A character set missing from the table, such as 1 (the default one), gives 0, which makes
  // Score leave out its character set test.
  for (const auto& row : kRows)
    if (row.charSet == charSet) return row.mask;
  return 0;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  // The length test must come first: with a suffix longer than the text, the subtraction would
  // wrap around.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Whole structures are compared, so bytes behind the terminator of the face name count too.
bool SameBytes(const LogFontW& a, const LogFontW& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBytes(const pdfl::PdfLogFont& a, const pdfl::PdfLogFont& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A face name from a spool file names a file in the temporary folder only
// when it is a plain file name: no folder part, nothing that climbs out.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// How badly a system font fits the request: penalties add up and the lowest total wins. They are
// graded so that a missing character set (65000) outweighs wrong pitch, name and family together
// (15000 + 10000 + 9000 + 8000 = 42000). Weight counts 3 for each full 10 units apart, so 400
// against 700 costs 90.
std::int32_t Score(const LogFontW& lf, const std::string& name, const std::string& alternative,
                   std::uint32_t mask, const SysFontEntry& c) {
  const pdfl::PdfLogFont& f = c.logFont;
  std::int32_t score = 0;
  const int pitch = lf.lfPitchAndFamily & 3, family = lf.lfPitchAndFamily & 0xF0;
  const int candidatePitch = f.pitchAndFamily & 3, candidateFamily = f.pitchAndFamily & 0xF0;
  // The code-page bits come from the font enumerator, so a font it did not find is not penalised
  // for lacking them.
  if (mask != 0 && c.found && (c.installed.codePageBits & mask) == 0) score += 65000;
  if (pitch == kFixedPitch && candidatePitch != kFixedPitch) score += 15000;
  // The alternative name takes the penalty back: for "Arial Bold" at weight 700 the alternative is
  // "Arial", and a candidate called "Arial" pays nothing for its name.
  if (!name.empty() && strcasecmp(name.c_str(), f.faceName) != 0) {
    score += 10000;
    if (!alternative.empty() && strcasecmp(alternative.c_str(), f.faceName) == 0) score -= 10000;
  }
  if (family != 0 && family != candidateFamily) score += 9000;
  // This comes on top of the 9000 above, so a candidate with no stated family costs 17000, more
  // than one of a wrong family.
  if (family != 0 && candidateFamily == 0) score += 8000;
  if (pitch == kVariablePitch && candidatePitch != kVariablePitch) score += 350;
  if ((lf.lfItalic != 0) != (f.italic != 0)) score += 4;
  // Weights of a spool file are any int32: the difference is taken wide.
  if (lf.lfWeight != 0)
    score += static_cast<std::int32_t>((std::abs(std::int64_t{f.weight} - lf.lfWeight) / 10) * 3);
  if ((lf.lfUnderline != 0) != (f.underline != 0)) score += 3;
  if ((lf.lfStrikeOut != 0) != (f.strikeOut != 0)) score += 3;
  return score;
}

}  // namespace

void PDFPrinter::CollectSysFonts() {
  for (const pdfl::PdfSysFont& sys : pdfl::EnumSysFonts()) {
    SysFontEntry entry;
    // A pointer is kept, not a copy, so the enumerated font must live as long as the entries of
    // sysFonts_.
    entry.font = &sys;
    entry.cantEmbed = sys.cantEmbed;
    entry.protection = sys.protection;
    // A font that can't be embedded stays in the list with just its name if it has no logical
    // font, since it is later built from its file. The others need a logical font, because
    // CreateFromSysFont matches by it.
    if (sys.cantEmbed != 0) {
      std::snprintf(entry.logFont.faceName, sizeof entry.logFont.faceName, "%s", sys.name.c_str());
      if (sys.hasLogFont) entry.logFont = sys.logFont;
    } else {
      if (!sys.hasLogFont) continue;
      entry.logFont = sys.logFont;
    }
    AddSysFont(entry);
  }
}

// Fills in the entry's installed data before storing a copy. A font unknown to the enumerator is
// logged but stays a candidate.
void PDFPrinter::AddSysFont(SysFontEntry& entry) {
  fontEnumerator_.FindFont(entry.logFont.faceName, entry.logFont.weight, entry.logFont.italic != 0,
                           &entry.installed, &entry.found);
  if (!entry.found) LogSpl2Pdf("Font enumerated not matched #1: %s\n", entry.logFont.faceName);
  sysFonts_.push_back(entry);
}

// Searches sysFonts_ again for the face chosen by AcquireFont. Italic must agree and the weight
// may differ by up to 100, so 400 accepts 300 to 500; a chosen weight of 0 accepts any.
pdfl::PdfWriterFont* PDFPrinter::CreateFromSysFont(const FontCacheEntry& entry) {
  const pdfl::PdfLogFont& chosen = entry.systemFont;
  auto qualifies = [&](const SysFontEntry& s) {
    const pdfl::PdfLogFont& f = s.logFont;
    return s.cantEmbed == 0 && s.font->hasLogFont && strcasecmp(f.faceName, chosen.faceName) == 0 &&
           (chosen.weight == 0 || std::abs(std::int64_t{f.weight} - chosen.weight) <= 100) &&
           (f.italic == 0) == (chosen.italic == 0);
  };
  // The glyph indices of the text come from the entry's font file, so a
  // system font over that same file is taken first.
  const SysFontEntry* pick = nullptr;
  for (const SysFontEntry& s : sysFonts_) {
    if (!qualifies(s)) continue;
    if (!pick) pick = &s;
    // The face index must agree as well as the path, since one collection file can hold several
    // fonts. Without such a match the first qualifying font stays picked.
    if (entry.fontFile && s.font->path == entry.fontFile->path &&
        s.font->faceIndex == entry.fontFile->faceIndex) {
      pick = &s;
      break;
    }
  }
  if (!pick || !document_) return nullptr;
  const int flags = (pick->protection & 3) == 3 ? kSysFontFlagsNoEmbed : kSysFontFlags;
  pdfl::PdfWriterFont* font = document_->CreateFontFromSysFont(*pick->font, flags);
  if (!font) LogSpl2Pdf("Font creation error: %s\n", document_->error().c_str());
  return font;
}

pdfl::PdfWriterFont* PDFPrinter::CreateFontFromFile(const char* path, PDFFontFile* file, const char* baseFont,
                                                    int cantEmbed) {
  if (!document_ || !file || !path) return nullptr;
  pdfl::PdfFontAttributes a;
  a.name = baseFont ? baseFont : "";
  a.flags = 4;
  // fontBox has its top at index 1 and its bottom at 3, as the ascent and descent below use them,
  // so the two change places here.
  a.bbox = {file->fontBox[0], file->fontBox[3], file->fontBox[2], file->fontBox[1]};
  a.missingWidth = 0;
  a.stemV = 136;
  a.stemH = 0;
  a.capHeight = file->capHeight >= 1 ? file->capHeight : 700;
  a.xHeight = file->xHeight >= 1 ? file->xHeight : 500;
  // A font file without an em size would otherwise cause a division by zero in the scaling below.
  const std::int32_t upem = file->unitsPerEm ? file->unitsPerEm : 1000;
  // Scaled to 1000 units per em, then raised to the top of the font box if that is higher: 1854 at
  // 2048 units per em becomes 905. The descent is likewise lowered to the bottom of the box.
  a.ascent = std::max(MulDiv(file->winAscent, 1000, upem), file->fontBox[1]);
  a.descent = std::min(MulDiv(file->winDescent, 1000, upem), file->fontBox[3]);
  // A negative average width is passed on unscaled.
  a.avgWidth = file->avgCharWidth >= 0 ? MulDiv(file->avgCharWidth, 1000, upem) : file->avgCharWidth;
  a.italicAngle = file->italicAngle;
  a.cantEmbed = cantEmbed;
  const std::string& format = file->formatName;
  a.packageType = strcasecmp(format.c_str(), "TrueType") == 0 ? pdfl::kPackageTrueType
                  : strcasecmp(format.c_str(), "Type 1") == 0 || strcasecmp(format.c_str(), "Type 42") == 0
                      ? pdfl::kPackageType1
                  : strcasecmp(format.c_str(), "CFF") == 0 ? pdfl::kPackageCff
                                                           : 0;
  std::string program, error;
  if (!pdfl::ReadFontFile(path, program, error)) {
    LogSpl2Pdf("Font creation error: %s\n", error.c_str());
    return nullptr;
  }
  pdfl::PdfWriterFont* font =
      document_->CreateFontFromProgram(a, std::move(program), file->faceIndex, kSysFontFlags);
  if (!font) LogSpl2Pdf("Font creation error: %s\n", document_->error().c_str());
  return font;
}

// Finds or makes the cache entry for a logical font: first by key, then from a file in the
// temporary folder, then from the best-scoring system font. The entry belongs to fontCache_ and
// its pointer holds until ReleaseFonts. A failure returns null and is not remembered, so the same
// request is tried again next time.
FontCacheEntry* PDFPrinter::AcquireFont(LogFontW& lf) {
  static constexpr char16_t kSymbol[] = u"Symbol";
  // Seven characters take in the terminator, so "Symbol" matches but "SymbolMT" does not. The
  // caller's structure is changed, and this must happen before the key is copied from it.
  if (std::char_traits<char16_t>::compare(lf.lfFaceName, kSymbol, 7) == 0) lf.lfCharSet = kSymbolCharset;

  std::string name = AnsiFaceName(lf);
  auto entry = std::make_unique<FontCacheEntry>();
  entry->key = lf;
  // Size and rotation are left out of the key, so text that differs just in these shares one PDF
  // font.
  entry->key.lfHeight = 0;
  entry->key.lfEscapement = 0;
  entry->key.lfOrientation = 0;

  // These names are replaced for the file search and the scoring, while the key keeps the name as
  // requested.
  if (name == "Courier")
    name = "Courier New";
  else if (name == "Times")
    name = "Times New Roman";
  else if (name == "Helvetica")
    name = "Arial";
  std::snprintf(entry->faceName, sizeof entry->faceName, "%s", name.c_str());
  const char* face = entry->faceName;

  for (const auto& cached : fontCache_)
    if (SameBytes(cached->key, entry->key)) return cached.get();

  // Moves the entry into the cache, so the local pointer is empty afterwards and must not be used
  // again.
  auto store = [&]() -> FontCacheEntry* {
    fontCache_.push_back(std::move(entry));
    return fontCache_.back().get();
  };

  // A font file named exactly like the face in the temporary folder.
  if (IsPlainFileName(name)) {
    const std::string path = win::GetTempFolder() + "/" + name;
    std::error_code error;
    // With the error code argument a failed lookup does not throw; it counts as no file.
    if (std::filesystem::is_regular_file(path, error)) {
      LogSpl2Pdf("Temp File Found: %s\n", face);
      auto file = std::make_unique<PDFFontFile>();
      // Once such a file exists, failing to load it ends the request; the system fonts are not
      // tried instead.
      if (!file->LoadFromFile(path.c_str(), 0)) return nullptr;
      entry->ascent = file->winAscent;
      entry->descent = file->winDescent;
      entry->unitsPerEm = file->unitsPerEm;
      entry->font = CreateFontFromFile(path.c_str(), file.get(), face, 0);
      if (!entry->font) {
        LogSpl2Pdf("Font can't be created from file #2: %s\n", face);
        return nullptr;
      }
      entry->fontFile = std::move(file);
      return store();
    }
  }

  if (sysFonts_.empty()) CollectSysFonts();
  // A copy, because scoring and erasing must leave the shared list whole for the next request.
  std::vector<SysFontEntry> candidates = sysFonts_;
  const std::uint32_t mask = CharsetMask(lf.lfCharSet);

  std::string alternative;
  // The leading space matters: "Arial BoldItalic" does not end in " Italic" and so reaches the
  // last branch, which cuts 11 characters and leaves "Arial".
  if (EndsWith(name, " Bold") && lf.lfWeight == 700)
    alternative = name.substr(0, name.size() - 5);
  else if (EndsWith(name, " Italic") && lf.lfItalic)
    alternative = name.substr(0, name.size() - 7);
  else if (EndsWith(name, " BoldItalic") && lf.lfWeight == 700 && lf.lfItalic)
    alternative = name.substr(0, name.size() - 11);

  // There is no limit on how bad the best score may be, so some font is chosen whenever the list
  // has one.
  std::int32_t best = INT32_MAX;
  for (SysFontEntry& c : candidates) {
    c.score = Score(lf, name, alternative, mask, c);
    best = std::min(best, c.score);
  }
  std::erase_if(candidates, [&](const SysFontEntry& c) { return c.score != best; });
  if (candidates.size() > 1) {
    const char* defaultFace = (lf.lfPitchAndFamily & 1) || (lf.lfPitchAndFamily & 0xF0) == kFamilyModern
                                  ? "Courier New"
                              : (lf.lfPitchAndFamily & 0xF0) == kFamilyRoman ? "Times New Roman"
                                                                             : "Arial";
    auto isDefault = [&](const SysFontEntry& c) { return strcasecmp(c.logFont.faceName, defaultFace) == 0; };
    // Narrowing a tie without this test could leave no candidates at all.
    if (std::any_of(candidates.begin(), candidates.end(), isDefault))
      std::erase_if(candidates, [&](const SysFontEntry& c) { return !isDefault(c); });
  }
  // Reached just when no system fonts were collected, since at least one candidate has the best
  // score.
  if (candidates.empty()) {
    LogSpl2Pdf("Font not matched #3: %s\n", face);
    return nullptr;
  }
  if (candidates.size() > 1) {
    LogSpl2Pdf("Fonts matched more than one (%s) -> %d\n", face, static_cast<int>(candidates.size()));
    for (const SysFontEntry& c : candidates) LogSpl2Pdf("\t%s\n", c.logFont.faceName);
  }
  // If a tie remains, the order of the system font list decides, as erasing keeps that order.
  const SysFontEntry& chosen = candidates.front();
  if (name != chosen.logFont.faceName)
    LogSpl2Pdf("Font name changed: %s -> %s\n", face, chosen.logFont.faceName);
  if (chosen.logFont.weight != lf.lfWeight)
    LogSpl2Pdf("Font weight changed: %s (%d -> %d)\n", face, lf.lfWeight, chosen.logFont.weight);
  if (chosen.logFont.italic != lf.lfItalic)
    LogSpl2Pdf("Italic changed: %s (%d -> %d)\n", face, lf.lfItalic, chosen.logFont.italic);
  entry->systemFont = chosen.logFont;

  // Different requests can end at the same system font. They share its entry, so that the font is
  // not created in the document twice.
  for (const auto& cached : fontCache_)
    if (SameBytes(cached->systemFont, entry->systemFont)) return cached.get();

  InstalledFont installed;
  bool found = false;
  fontEnumerator_.FindFont(chosen.logFont.faceName, chosen.logFont.weight, chosen.logFont.italic != 0,
                           &installed, &found);
  if (found) {
    auto file = std::make_unique<PDFFontFile>();
    // A file that does not load leaves fontFile null. That is tolerated for an embeddable font,
    // but ends the request below for one that can't be embedded.
    if (file->LoadFromFile(installed.filePath, installed.faceIndex)) entry->fontFile = std::move(file);
    entry->ascent = installed.winAscent;
    entry->descent = installed.winDescent;
    entry->unitsPerEm = installed.unitsPerEm;
  } else {
    LogSpl2Pdf("Font not matched #1: %s\n", face);
  }

  if (chosen.cantEmbed != 0) {
    if (!entry->fontFile) {
      LogSpl2Pdf("Font file needed: %s\n", face);
      return nullptr;
    }
    const char* base =
        installed.postScriptName && *installed.postScriptName ? installed.postScriptName : face;
    entry->font = CreateFontFromFile(installed.filePath, entry->fontFile.get(), base, chosen.cantEmbed);
    if (!entry->font) {
      LogSpl2Pdf("Font can't be created from file #2: %s\n", face);
      return nullptr;
    }
  } else {
    entry->font = CreateFromSysFont(*entry);
    if (!entry->font) {
      LogSpl2Pdf("Font not matched #2: %s\n", face);
      return nullptr;
    }
  }
  return store();
}

// Completes each font in a fixed order: subset, widths, ToUnicode map, embedding. If one of the
// first three fails, the rest is skipped for that font and the loop goes on to the next. Cache
// entries are gone afterwards, so pointers from AcquireFont no longer hold.
void PDFPrinter::FinishFonts() {
  for (const auto& entry : fontCache_) {
    pdfl::PdfWriterFont* font = entry->font;
    if (!font) continue;
    // A font whose use count is zero skips subsetting but still goes through the steps after it.
    if (entry->useCount > 0 && !font->SubsetNow()) {
      LogSpl2Pdf("Font subset error: %s\n", font->error().c_str());
      continue;
    }
    int need = font->GetCreateNeedFlags();
    // A font that reports no needs gets all three steps.
    if (need == 0) need = pdfl::kFontNeedWidths | pdfl::kFontNeedToUnicode | pdfl::kFontNeedEmbed;
    if ((need & pdfl::kFontNeedWidths) && !font->CreateWidthsNow()) continue;
    if ((need & pdfl::kFontNeedToUnicode) && !font->CreateToUnicodeNow()) continue;
    if (need & pdfl::kFontNeedEmbed) font->EmbedNow();
  }
  ReleaseFonts();
}

void PDFPrinter::ReleaseFonts() {
  // The fonts themselves belong to the document; the entries go, and with
  // them every state's pointer to them must go too.
  fontCache_.clear();
  // Emptying the list makes the next AcquireFont that needs a system font collect them anew.
  sysFonts_.clear();
}

}  // namespace spl2pdf
