/*
 * Loads font programs from PDF streams or installed files, finds one already loaded, and answers
 * glyph, name and metric queries from their parsed tables. A request enters through fontprogram,
 * goes to the collection, and on a miss builds a PDFFontFile, which joins the list only after its
 * load succeeds. Queries then work on the tables that parsing filled, so a program has to be
 * loaded before it is asked anything. The collection's mutex covers its list and index but is not
 * held during parsing. Returned pointers are borrowed and end with RemoveAll or the collection.
 */
#include "pdfreader/PDFFontPrograms.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "pdfreader/GlyphList.h"
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFontCharMap.h"
#include "platform/pdfl/Error.h"

namespace {

// A font program is a few megabytes at most (large CJK fonts reach ~30 MB);
// this bounds what a hostile stream or file can make us hold.
constexpr size_t kMaxProgramBytes = size_t{64} << 20;

// The name before a '.' suffix ("a.sc" -> "a").
std::string_view BaseName(std::string_view name) {
  // The result is a view into the argument, so the string behind it must outlive it. The cut is at
  // the first dot: "a.sc.alt" gives "a", and ".notdef" gives an empty name.
  const size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// An empty result stands for failure as well as for a stream without data; ReadStream rejects both
// alike.
std::vector<uint8_t> DecodedStream(const pdfl::CosObj& stream) {
  return pdfl::Try([&] { return stream.DecodedData(kMaxProgramBytes); }, std::vector<uint8_t>());
}

// The length as the stream dictionary states it, before decoding. It is -1 when the entry is
// absent or not an integer, so two streams without a length still compare equal here and are told
// apart by content.
int64_t RawLength(const pdfl::CosObj& stream) {
  return pdfl::Try([&] { return stream.StreamDict().Get("Length").AsInteger64().value_or(-1); }, int64_t{-1});
}

// A direct object has no number to be recognised by; -1 sends it to the comparison by content.
int32_t CosNumber(const pdfl::CosObj& stream) { return stream.IsIndirect() ? stream.ObjNum() : -1; }

}  // namespace

// Defined here rather than in the header because charMaps owns objects of a type the header only
// declares, and destroying them needs the complete type.
PDFFontFile::PDFFontFile() = default;
PDFFontFile::~PDFFontFile() = default;

bool PDFFontFile::Load(int32_t set, bool recognizeGlyphs, int32_t encoding, const pdfl::CosObj& stream) {
  const int32_t number = CosNumber(stream);
  // The number is kept even if reading fails, but GetFontFile then drops the whole object, so a
  // later request for the stream tries again.
  if (number != -1) cosNumbers.push_back(number);
  fontSet = set;
  recognize = recognizeGlyphs;
  encodingKind = encoding;
  return ReadStream(stream);
}

bool PDFFontFile::ReadStream(const pdfl::CosObj& stream) {
  rawLength = RawLength(stream);
  // The decoded bytes stay after parsing because IsSameProgram compares other streams with them.
  bytes = DecodedStream(stream);
  if (bytes.empty() || !ParseProgram(bytes)) {
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
  }
  return true;
}

bool PDFFontFile::LoadFromFile(const std::string& path, int32_t face) {
  fontSet = -1;
  recognize = false;
  // Only the stored path is cut to 259 bytes; the size check and the parsing use the full one.
  installedPath = path.substr(0, 259);
  // Has to be set before ParseInstalledFile, which takes only the path and reads the face index
  // from this member.
  faceIndex = face;
  std::error_code error;
  // The overload with an error code reports a missing or unreadable file without throwing.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kMaxProgramBytes) return false;
  bytes.clear();
  return ParseInstalledFile(path);
}

bool PDFFontFile::IsSameProgram(const pdfl::CosObj& stream) const {
  // Comparing lengths first avoids decoding the candidate in most mismatches. A program without
  // bytes, such as an installed face, matches nothing.
  if (bytes.empty() || RawLength(stream) != rawLength) return false;
  return DecodedStream(stream) == bytes;
}

const PDFFontCharMap* PDFFontFile::SymbolRangeMap() const {
  for (const auto& map : charMaps) {
    if (map->IsSymbolRange()) return map.get();
  }
  return nullptr;
}

// The first match in charMaps order wins, with no ranking among the accepted kinds. A platform 3,
// encoding 0 map is accepted too, so a font with only that map still gets an answer.
const PDFFontCharMap* PDFFontFile::UnicodeMap() const {
  for (const auto& map : charMaps) {
    const int16_t p = map->platformId(), e = map->encodingId();
    if ((p == 0 && e < 4) || (p == 2 && e == 1) || (p == 3 && (e == 1 || e == 0)) ||
        map->encoding() == 0x756E6963 /* 'unic' */) {
      return map.get();
    }
  }
  return nullptr;
}

int32_t PDFFontFile::SymbolCodeToGlyph(int32_t code) const {
  // Tested before the map is looked up, so a code from 256 gives -2 even without a symbol map. The
  // null branch of fontprogram::SymbolCodeToGlyph keeps the same order.
  if (code >= 256) return -2;
  const PDFFontCharMap* map = SymbolRangeMap();
  if (!map) return -3;
  if (code < 0) return -1;
  // Symbol maps place one-byte codes in the range from 0xF000, so code 0x41 is looked up as
  // 0xF041.
  return map->FindGlyph(static_cast<uint32_t>(code) | 0xF000);
}

int32_t PDFFontFile::UnicodeToGlyph(int32_t unicode) const {
  const PDFFontCharMap* map = UnicodeMap();
  if (!map) return -3;
  if (unicode < 0) return -1;
  return map->FindGlyph(static_cast<uint32_t>(unicode));
}

double PDFFontFile::GetCharAdvance(int32_t code, bool strict) const {
  // -3 means that no map could be asked, and stays fatal even when not strict; other negative
  // values mean a missing character.
  int32_t glyph = -3;
  // A symbol map excludes the Unicode map: a code it lacks is not tried there.
  if (const PDFFontCharMap* map = SymbolRangeMap()) {
    glyph = code >= 0 && code < 256 ? map->FindGlyph(static_cast<uint32_t>(code) | 0xF000) : -1;
  } else if (code >= 0) {
    glyph = UnicodeToGlyph(code);
  }
  if (glyph == -3) return -1;
  if (glyph < 0) {
    if (strict) return -1;
    // Lenient callers get the advance of glyph 0, the missing glyph, in place of a failure.
    glyph = 0;
  }
  return static_cast<size_t>(glyph) < MetricsCount() ? Advance(glyph) : -1;
}

int32_t PDFFontFile::GetGlyphMetrics(int32_t glyph, std::array<int32_t, 4>* box) const {
  // Cleared before the range check, so the caller's box is defined even for a glyph outside the
  // program.
  if (box) box->fill(0);
  if (glyph < 0 || glyph >= glyphCount) return 0;
  if (box) *box = Box(glyph);
  // The cast drops the fraction: an advance of 0.5566 em becomes 556.
  return static_cast<int32_t>(Advance(glyph) * 1000);
}

int32_t PDFFontFile::GetNameMetrics(const std::string& name, bool* byName) const {
  if (byName) *byName = false;
  const int32_t unicode = LookupGlyphList(name.c_str());
  if (unicode >= 0) {
    const int32_t glyph = UnicodeToGlyph(unicode);
    // A name with a Unicode value that the font does not map falls through to the search by name.
    if (glyph >= 0) return glyph;
  }
  const std::string_view base = BaseName(name);
  for (size_t g = 0; g < glyphNames.size(); ++g) {
    // Both sides lose their suffix, so "a.sc" can find a glyph called "a" or "a.alt", whichever
    // has the lower index. Unnamed glyphs are skipped.
    if (!glyphNames[g].empty() && BaseName(glyphNames[g]) == base) {
      if (byName) *byName = true;
      return static_cast<int32_t>(g);
    }
  }
  return -1;
}

int32_t PDFFontFile::GetCodeMetrics(int32_t code) const {
  if (code < 0 || code >= 256) return -1;
  const int32_t glyph = SymbolCodeToGlyph(code);
  return glyph >= 0 ? glyph : -1;
}

std::optional<std::string> PDFFontFile::GlyphName(int32_t glyph) const {
  if (glyph < 0) return std::nullopt;
  const size_t g = static_cast<size_t>(glyph);
  if (g < derivedNames.size() && !derivedNames[g].empty()) return derivedNames[g];
  if (g < glyphNames.size() && !glyphNames[g].empty()) return glyphNames[g];
  return std::nullopt;
}

std::optional<std::string> PDFFontFile::GetCodeGlyphName(int32_t code) const {
  if (code < 0 || static_cast<size_t>(code) >= codeToGlyph.size()) return std::nullopt;
  return GlyphName(codeToGlyph[code]);
}

int32_t PDFFontFile::GlyphNameToCode(const std::string& name) const {
  for (size_t g = 0; g < glyphNames.size(); ++g) {
    if (glyphNames[g] != name) continue;
    for (size_t c = 0; c < codeToGlyph.size(); ++c) {
      if (codeToGlyph[c] == static_cast<int32_t>(g)) return static_cast<int32_t>(c);
    }
    // Only the first glyph of that name counts; if no code leads to it, later glyphs with the same
    // name are not tried.
    return -2;
  }
  return -2;
}

std::optional<std::string> PDFFontFile::MapGlyphName(const std::string& name) const {
  for (size_t g = 0; g < glyphNames.size(); ++g) {
    if (glyphNames[g] != name) continue;
    // Unlike FindRecognizedName, the match is on the full name, and a glyph without a derived name
    // returns its own, so nullopt means the name is not in the font.
    if (g < derivedNames.size() && !derivedNames[g].empty()) return derivedNames[g];
    return glyphNames[g];
  }
  return std::nullopt;
}

std::optional<std::string> PDFFontFile::FindRecognizedName(const std::string& name) const {
  if (glyphNames.empty() || derivedNames.empty()) return std::nullopt;
  const std::string_view base = BaseName(name);
  for (size_t g = 0; g < glyphNames.size() && g < derivedNames.size(); ++g) {
    if (glyphNames[g].empty() || BaseName(glyphNames[g]) != base) continue;
    // A derived name equal to the requested one tells the caller nothing new, so the search moves
    // on to other glyphs with the same base.
    if (!derivedNames[g].empty() && derivedNames[g] != name) return derivedNames[g];
  }
  return std::nullopt;
}

bool PDFFontFile::GetPanose(uint8_t out[10]) const {
  bool any = false;
  for (uint8_t b : panose) any = any || b != 0;
  // out is left untouched here, so a caller that ignores the result must have initialised it.
  if (!any) return false;
  for (int i = 0; i < 10; ++i) out[i] = panose[i];
  return true;
}

bool PDFFontFile::HasNumericGlyphNames() const {
  bool any = false;
  // Glyph 0 is left out because it is normally the missing glyph, with a name of its own. "G12"
  // passes, while "G" or "G1A" makes the whole font fail.
  for (size_t g = 1; g < glyphNames.size(); ++g) {
    const std::string& n = glyphNames[g];
    if (n.empty()) continue;
    if (n.size() < 2 || n[0] != 'G') return false;
    for (size_t i = 1; i < n.size(); ++i) {
      if (n[i] < '0' || n[i] > '9') return false;
    }
    any = true;
  }
  // False when no glyph has a name, so an unnamed font does not count as numeric.
  return any;
}

PDFFontFileCollection::PDFFontFileCollection() = default;
PDFFontFileCollection::~PDFFontFileCollection() { RemoveAll(); }

int32_t PDFFontFileCollection::FindFontFile(const pdfl::CosObj& stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t number = CosNumber(stream);
  // Numbers are compared first because that costs no decoding; content is compared only when no
  // program carries the number.
  if (number != -1) {
    for (size_t i = 0; i < files_.size(); ++i) {
      for (int32_t n : files_[i]->cosNumbers) {
        if (n == number) return static_cast<int32_t>(i);
      }
    }
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i]->faceIndex < 0 && files_[i]->IsSameProgram(stream)) {
      // Remembering the number lets the next request for this stream end in the first loop.
      if (number != -1) files_[i]->cosNumbers.push_back(number);
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

PDFFontFile* PDFFontFileCollection::GetFontFile(int32_t fontSet, bool recognize, int32_t encoding,
                                                PDFDocument* document, const pdfl::CosObj& stream,
                                                bool textFromToUnicode) {
  // A program already loaded is returned as it is: the font set, recognition flag, encoding and
  // ToUnicode flag of this call matter only when it loads the program.
  const int32_t found = FindFontFile(stream);
  // The index stays valid after the lock is released because files are only appended until
  // RemoveAll.
  if (found >= 0) return at(static_cast<size_t>(found));
  try {
    auto file = std::make_unique<PDFFontFile>();
    // Glyph recognition may ask the OCR plug-in, whose paths the document
    // knows.
    if (document) {
      file->ocrPaths = OcrPathsCallback;
      file->ocrUser = document;
    }
    // Like the OCR callback, this has to be set before Load, which does the parsing.
    file->textFromToUnicode = textFromToUnicode;
    if (!file->Load(fontSet, recognize, encoding, stream)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // The list holds owning pointers, so the returned address survives growth of the vector.
    files_.push_back(std::move(file));
    return files_.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t PDFFontFileCollection::FindByPath(const std::string& path, int32_t faceIndex) const {
  // Embedded programs carry index -1 and must not be found by path.
  if (faceIndex < 0) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i]->faceIndex == faceIndex && files_[i]->installedPath == path) return static_cast<int32_t>(i);
  }
  return -1;
}

PDFFontFile* PDFFontFileCollection::GetFontFileByPath(int32_t faceIndex, const std::string& path) {
  try {
    InstalledFace* face = nullptr;
    if (faceIndex >= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The index entry is made under the list's mutex, which is released before waiting on the
      // face. A slow read therefore blocks only callers of the same face.
      std::unique_ptr<InstalledFace>& entry = installed_[{path, faceIndex}];
      if (!entry) entry = std::make_unique<InstalledFace>();
      face = entry.get();
    }
    std::unique_lock<std::mutex> reading;
    if (face) {
      // Held until return, so a second caller waits here and then finds the file set. The order is
      // this lock first, then mutex_; taking them the other way round could deadlock.
      reading = std::unique_lock<std::mutex>(face->reading);
      if (face->file) return face->file;
    }
    auto file = std::make_unique<PDFFontFile>();
    // A failure leaves the entry's file null, which lets the next call try again.
    if (!file->LoadFromFile(path, faceIndex)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(std::move(file));
    if (face) face->file = files_.back().get();
    return files_.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Every pointer handed out earlier becomes invalid, and no thread may still be reading a face,
// since its lock is destroyed here. The index goes first because its entries point into files_.
void PDFFontFileCollection::RemoveAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  installed_.clear();
  files_.clear();
}

size_t PDFFontFileCollection::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.size();
}

// The index is not checked; it must be below size().
PDFFontFile* PDFFontFileCollection::at(size_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_[i].get();
}

namespace fontprogram {

PDFFontFile* GetEmbedded(PDFFontFileCollection* files, const pdfl::CosObj& stream, int32_t fontSet, bool recognize,
                         int32_t encodingKind, PDFDocument* document, bool textFromToUnicode) {
  return files ? files->GetFontFile(fontSet, recognize, encodingKind, document, stream, textFromToUnicode) : nullptr;
}
PDFFontFile* GetByPath(PDFFontFileCollection* files, int32_t faceIndex, const std::string& path) {
  return files ? files->GetFontFileByPath(faceIndex, path) : nullptr;
}

int32_t FontSet(const PDFFontFile* p) { return p ? p->fontSet : -1; }
int32_t Weight(const PDFFontFile* p) { return p ? p->weight : 0; }
int32_t WidthClass(const PDFFontFile* p) { return p ? p->widthClass : 0; }
bool IsFixedPitch(const PDFFontFile* p) { return p && p->fixedPitch; }
bool HasStraightOutlines(const PDFFontFile* p) { return p && p->straightOutlines; }
bool HasItalicAngle(const PDFFontFile* p) { return p && p->italic; }
int32_t CapHeight(const PDFFontFile* p) { return p ? p->capHeight : 0; }
int32_t XHeight(const PDFFontFile* p) { return p ? p->xHeight : 0; }
std::array<uint8_t, 10> Panose(const PDFFontFile* p) {
  std::array<uint8_t, 10> out{};
  // The result can be ignored because out starts as zeros and is written only when the font has
  // PANOSE data.
  if (p) p->GetPanose(out.data());
  return out;
}
int32_t SpaceWidth(const PDFFontFile* p) { return p ? p->spaceWidth : -1; }

bool HasGlyphNames(const PDFFontFile* p) { return p && !p->glyphNames.empty(); }
int32_t GlyphNameToCode(const PDFFontFile* p, const std::string& name) { return p ? p->GlyphNameToCode(name) : -2; }
std::optional<std::string> FindRecognizedName(const PDFFontFile* p, const std::string& name) {
  return p ? p->FindRecognizedName(name) : std::nullopt;
}
std::string MapGlyphName(const PDFFontFile* p, const std::string& name) {
  if (!p) return name;
  // A name the font does not know comes back unchanged, so callers always have a name to use.
  return p->MapGlyphName(name).value_or(name);
}
std::optional<std::string> CodeGlyphName(const PDFFontFile* p, int32_t code) {
  return p ? p->GetCodeGlyphName(code) : std::nullopt;
}
std::optional<std::string> GlyphName(const PDFFontFile* p, int32_t glyph) {
  return p ? p->GlyphName(glyph) : std::nullopt;
}
bool HasGlyph(const PDFFontFile* p, int32_t glyph) { return p && glyph >= 0 && glyph < p->glyphCount; }
double GlyphAdvance(const PDFFontFile* p, int32_t glyph) {
  return p ? p->Advance(glyph) : 0;
}
std::array<int32_t, 4> GlyphBox(const PDFFontFile* p, int32_t glyph) {
  std::array<int32_t, 4> box{};
  // Null programs and glyphs out of range both end in the zero box.
  if (p) p->GetGlyphMetrics(glyph, &box);
  return box;
}
int32_t GlyphOfName(const PDFFontFile* p, const std::string& name) { return p ? p->GetNameMetrics(name) : -1; }
int32_t UnicodeToGlyph(const PDFFontFile* p, int32_t unicode) { return p ? p->UnicodeToGlyph(unicode) : -3; }
int32_t SymbolCodeToGlyph(const PDFFontFile* p, int32_t code) {
  if (!p) return code >= 256 ? -2 : -3;
  return p->SymbolCodeToGlyph(code);
}
int32_t CodeTableGlyph(const PDFFontFile* p, int32_t code) {
  // The table may hold fewer than 256 codes, so its own size is checked as well.
  if (!p || code < 0 || code >= 256 || static_cast<size_t>(code) >= p->codeToGlyph.size()) return -1;
  const int32_t glyph = p->codeToGlyph[static_cast<size_t>(code)];
  // Entries of kNoGlyph, and glyph numbers beyond the font's count, also come out as -1.
  return glyph > 0 && HasGlyph(p, glyph) ? glyph : -1;  // glyph 0 is the missing glyph
}

}  // namespace fontprogram
