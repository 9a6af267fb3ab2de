/*
 * Stores scanned font faces per file path in one binary cache file and hands them back while the
 * font file's stamp is unchanged. Load reads the bytes and Parse rebuilds the map; callers then
 * use Find, record fresh scans with Put and write everything out with Save, which goes through
 * Serialize. Writer and reader must agree field by field, because the format carries no field
 * tags.
 */
#include "pdfreader/InstalledFontCache.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/fonts/FontCacheFile.h"

namespace {

// The first bytes of a cache file; the digit changes with the format (and
// whenever what is recorded per face changes meaning).
constexpr char kMagic[8] = {'Q', 'F', 'O', 'N', 'T', 'S', '0', '1'};

// A face record holds far fewer bytes than this; a count beyond what the
// remaining bytes could hold marks a damaged file.
constexpr size_t kMinFaceBytes = 3 + 7 * 4 + 10 + 3 + 3 * 4 + 6 * 4;

// ReadFace takes the fields in exactly this order and width. A change here needs the same change
// there and a new kMagic, or old files would be misread.
void WriteFace(fonts::CacheWriter& w, const ScannedFontFace& scanned) {
  w.OptStr(scanned.postScriptName);
  w.OptStr(scanned.macFullName);
  w.OptStr(scanned.familyName);
  const WINDOWS_FONT& f = scanned.face;
  for (int32_t v : {f.faceIndex, f.ascender, f.descender, f.winAscent, f.winDescent, f.unitsPerEm, f.glyphCount})
    w.I32(v);
  w.Raw(f.panose, sizeof f.panose);
  w.U8(f.italicByAngle);
  w.U8(f.italicByStyle);
  w.U8(f.boldByStyle);
  for (int32_t v : {f.weight, f.widthClass, f.charSet}) w.I32(v);
  for (uint32_t v : f.unicodeRanges) w.U32(v);
  for (uint32_t v : f.codePageRanges) w.U32(v);
}

ScannedFontFace ReadFace(fonts::CacheReader& r) {
  ScannedFontFace scanned;
  scanned.postScriptName = r.OptStr();
  scanned.macFullName = r.OptStr();
  scanned.familyName = r.OptStr();
  WINDOWS_FONT& f = scanned.face;
  for (int32_t* v : {&f.faceIndex, &f.ascender, &f.descender, &f.winAscent, &f.winDescent, &f.unitsPerEm,
                     &f.glyphCount})
    *v = r.I32();
  r.Raw(f.panose, sizeof f.panose);
  f.italicByAngle = r.U8();
  f.italicByStyle = r.U8();
  f.boldByStyle = r.U8();
  for (int32_t* v : {&f.weight, &f.widthClass, &f.charSet}) *v = r.I32();
  for (uint32_t& v : f.unicodeRanges) v = r.U32();
  for (uint32_t& v : f.codePageRanges) v = r.U32();
  return scanned;
}

// Whole seconds are widened to 64 bits before the multiplication, which would overflow 32 bits
// from the third second on.
int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

}  // namespace

std::optional<FontFileStamp> StampFontFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FontFileStamp{static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim),
                       static_cast<uint64_t>(st.st_ino)};
}

std::string InstalledFontCache::DefaultPath(const std::string& folderSetting) {
  return fonts::DefaultCatalogueCachePath(folderSetting);
}

// The map iterates in path order, so equal contents give equal bytes whatever the order of the Put
// calls.
std::string InstalledFontCache::Serialize() const {
  fonts::CacheWriter w;
  w.Raw(kMagic, sizeof kMagic);
  w.U32(static_cast<uint32_t>(entries_.size()));
  for (const auto& [path, entry] : entries_) {
    w.Str(path);
    w.I64(entry.stamp.size);
    w.I64(entry.stamp.modified);
    w.I64(entry.stamp.changed);
    w.U64(entry.stamp.inode);
    w.U32(static_cast<uint32_t>(entry.faces.size()));
    for (const ScannedFontFace& face : entry.faces) WriteFace(w, face);
  }
  return std::move(w.bytes());
}

std::optional<InstalledFontCache> InstalledFontCache::Parse(const std::string& bytes) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  fonts::CacheReader r(bytes);
  // The magic was compared above; reading it again only moves the reader past it to the file
  // count.
  char magic[sizeof kMagic];
  r.Raw(magic, sizeof magic);
  InstalledFontCache cache;
  const uint32_t files = r.U32();
  for (uint32_t i = 0; i < files && r.ok(); ++i) {
    std::string path = r.Str();
    Entry entry;
    entry.stamp.size = r.I64();
    entry.stamp.modified = r.I64();
    entry.stamp.changed = r.I64();
    entry.stamp.inode = r.U64();
    const uint32_t faces = r.U32();
    // Checked before any face is read, so a damaged count cannot drive a huge loop. kMinFaceBytes
    // is 3 + 28 + 10 + 3 + 12 + 24 = 80, so 800 remaining bytes admit at most 10 faces.
    if (!r.ok() || faces > r.remaining() / kMinFaceBytes) return std::nullopt;
    for (uint32_t k = 0; k < faces && r.ok(); ++k) entry.faces.push_back(ReadFace(r));
    cache.entries_[std::move(path)] = std::move(entry);
  }
  // Leftover bytes mean the counts and the contents disagree, so the whole cache is rejected, not
  // just its tail.
  if (!r.ok() || r.remaining() != 0) return std::nullopt;
  return cache;
}

InstalledFontCache InstalledFontCache::Load(const std::string& path) {
  const std::optional<std::string> bytes = fonts::ReadCacheFile(path);
  if (!bytes) return {};
  return Parse(*bytes).value_or(InstalledFontCache{});
}

bool InstalledFontCache::Save(const std::string& path) const { return fonts::WriteCacheFile(path, Serialize()); }

// The pointer leads into the map: adding other paths leaves it valid, but a Put for the same path
// or the end of the cache does not. A file recorded with no faces gives an empty vector, not null.
const std::vector<ScannedFontFace>* InstalledFontCache::Find(const std::string& path,
                                                             const FontFileStamp& stamp) const {
  auto it = entries_.find(path);
  if (it == entries_.end() || !(it->second.stamp == stamp)) return nullptr;
  return &it->second.faces;
}

// Replaces whatever was held for the path, so an outdated stamp and its faces disappear together.
void InstalledFontCache::Put(const std::string& path, const FontFileStamp& stamp,
                             std::vector<ScannedFontFace> faces) {
  entries_[path] = Entry{stamp, std::move(faces)};
}
