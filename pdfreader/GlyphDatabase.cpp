/*
 * Reads a file of reference glyphs into one process-wide Database and answers lookups by bitmap,
 * by code and by name. LoadLocked checks the file, decodes its records, counts each bitmap's ink
 * and fills two KeyIndex tables; the lookups call it under the lock, so the first one pays for the
 * load. A bitmap search narrows the records by advance, then by ink count, and runs
 * CompareGlyphBitmaps on the rest. Returned names point into a static table and outlive
 * FreeGlyphDatabase.
 */
#include "pdfreader/GlyphDatabase.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "glyphdb/GlyphDatabaseFile.h"
#include "pdfreader/Crc32.h"
#include "platform/win/KnownFolders.h"

namespace {

constexpr const char* kFileName = "RecData.bin";
// Size window of a lookup: the advance +- 5 %.
constexpr int32_t kWindowPercent = 5;

// The first record of each key: (key, record) pairs sorted by key, one per
// key, looked up by binary search.
class KeyIndex {
 public:
  using Key = std::pair<int32_t, int32_t>;
  void Reserve(size_t count) { entries_.reserve(count); }
  void Add(Key key, int32_t record) { entries_.emplace_back(key, record); }
  // Sorts the pairs and keeps the first record added for each key.
  void Seal() {
    // Records are added in increasing order, so sorting by key and record
    // puts the first record of each key first.
    std::sort(entries_.begin(), entries_.end());
    // Of ((2,65),4) and ((2,65),9) only the first stays. Find relies on the sorted order, so an
    // Add after this needs another Seal.
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const Entry& a, const Entry& b) { return a.first == b.first; }),
                   entries_.end());
    entries_.shrink_to_fit();
  }
  // The record of key, or -1.
  int32_t Find(Key key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, const Key& k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? it->second : -1;
  }
  void clear() {
    entries_.clear();
    entries_.shrink_to_fit();
  }

 private:
  using Entry = std::pair<Key, int32_t>;
  std::vector<Entry> entries_;
};

// records and pixelCounts run in parallel, and both indexes hold positions in them. bitmaps points
// into image, so image must not be resized or replaced while loaded is true. path is a setting and
// survives Unload.
struct Database {
  bool loaded = false;
  std::string path;  // empty: beside the program
  std::vector<uint8_t> image;
  std::vector<GLYPH_RECORD> records;
  std::vector<uint32_t> pixelCounts;
  const uint8_t* bitmaps = nullptr;  // into image
  // First record of a (set, code) and of a (set, name index).
  KeyIndex byCode;
  KeyIndex byName;
};

// Never destroyed: FreeGlyphDatabase runs at exit, and may have been
// registered before the first lookup made these.
std::recursive_mutex& Lock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

Database& Db() {
  static auto* db = new Database;
  return *db;
}

int16_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}

// Ink pixels per byte value (a table: the load counts every glyph's pixels).
constexpr std::array<uint8_t, 256> kBitCounts = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(i)));
  return t;
}();

// Counts whole bytes, padding bits at the row ends included, so the result is the ink only when
// the padding is zero.
uint32_t PopCount(const uint8_t* bytes, size_t count) {
  uint32_t n = 0;
  for (size_t i = 0; i < count; ++i) n += kBitCounts[bytes[i]];
  return n;
}

size_t BitmapBytes(int32_t width, int32_t height) {
  return static_cast<size_t>(GlyphBitmapPitch(width)) * static_cast<size_t>(height);
}

// Also runs after a failed load, which can leave half-filled indexes behind. clear alone would
// keep the vectors' memory.
void Unload(Database& db) {
  db.loaded = false;
  db.image.clear();
  db.image.shrink_to_fit();
  db.records.clear();
  db.records.shrink_to_fit();
  db.pixelCounts.clear();
  db.pixelCounts.shrink_to_fit();
  db.bitmaps = nullptr;
  db.byCode.clear();
  db.byName.clear();
}

std::string DatabasePath(const Database& db) {
  if (!db.path.empty()) return db.path;
  const std::string folder = win::GetModuleFolder();
  if (folder.empty()) return std::string();
  return folder + "/" + kFileName;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size > 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(static_cast<size_t>(size));
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

// The caller must hold the lock, and must call Unload when this gives false: a bad record ends the
// loop with pairs already in byCode and byName. The vectors built here move into db only after
// every record has passed.
bool LoadLocked(Database& db) {
  if (db.loaded) return true;
  Unload(db);
  const std::string path = DatabasePath(db);
  if (path.empty()) return false;
  std::vector<uint8_t> image;
  if (!ReadWholeFile(path, image)) return false;
  // Damage checks: the record table and the bitmap area each against the
  // CRC-32 of our file.
  if (image.size() < size_t{kGlyphRecordBytes} + kGlyphBitmapBytes) return false;
  if (Crc32Update(kGlyphRecordBytes, image.data()) != kGlyphRecordCrc) return false;
  if (Crc32Update(kGlyphBitmapBytes, image.data() + kGlyphRecordBytes) != kGlyphBitmapCrc) return false;

  std::vector<GLYPH_RECORD> records(static_cast<size_t>(kGlyphRecordCount));
  std::vector<uint32_t> counts(records.size());
  db.byCode.Reserve(records.size());
  db.byName.Reserve(records.size());
  const uint8_t* bitmaps = image.data() + kGlyphRecordBytes;
  for (size_t i = 0; i < records.size(); ++i) {
    const uint8_t* p = image.data() + i * sizeof(GLYPH_RECORD);
    GLYPH_RECORD& r = records[i];
    r.xOffset = static_cast<int8_t>(p[0]);
    r.yOffset = static_cast<int8_t>(p[1]);
    r.width = p[2];
    r.height = p[3];
    r.sizeKey = ReadInt16(p + 4);
    r.code = static_cast<uint16_t>(ReadInt16(p + 6));
    r.fontSet = ReadInt16(p + 8);
    r.nameIndex = ReadInt16(p + 10);
    r.bitmapOffset = ReadInt32(p + 12);
    const size_t bytes = BitmapBytes(r.width, r.height);
    // A record must point into the bitmap area and at names and sets the
    // program knows.
    if (r.bitmapOffset < 0 || size_t(r.bitmapOffset) + bytes > kGlyphBitmapBytes) return false;
    if (r.nameIndex < 0 || r.nameIndex >= kGlyphDatabaseNameCount) return false;
    if (r.fontSet < 0 || r.fontSet >= kGlyphFontSetCount) return false;
    // Must follow the range check on bitmapOffset, as it reads the bitmap.
    counts[i] = PopCount(bitmaps + r.bitmapOffset, bytes);
    db.byCode.Add({r.fontSet, r.code}, static_cast<int32_t>(i));
    db.byName.Add({r.fontSet, r.nameIndex}, static_cast<int32_t>(i));
  }
  db.byCode.Seal();
  db.byName.Seal();
  db.image = std::move(image);
  db.bitmaps = db.image.data() + kGlyphRecordBytes;
  db.records = std::move(records);
  db.pixelCounts = std::move(counts);
  db.loaded = true;
  return true;
}

// The name index of a glyph name; -1 when the list does not hold it.
int32_t NameIndex(const char* name) {
  // Built on the first call from the static name list, so Unload need not touch it. emplace
  // ignores a repeated name, which leaves the lowest index.
  static const std::map<std::string, int32_t> index = [] {
    std::map<std::string, int32_t> m;
    for (int32_t i = 0; i < kGlyphDatabaseNameCount; ++i) m.emplace(kGlyphDatabaseNames[i], i);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

// Pixels outside the bitmap count as blank, which lets bitmaps of different size or place be
// compared over their joint area. x = 10 reads byte 1 of the row with mask 0x80 >> 2 = 0x20.
bool HasInk(const uint8_t* bitmap, int32_t pitch, int32_t width, int32_t height, int32_t x, int32_t row) {
  if (x < 0 || x >= width || row < 0 || row >= height) return false;
  return bitmap[static_cast<size_t>(row) * pitch + (x >> 3)] & (0x80 >> (x & 7));
}

}  // namespace

bool LoadGlyphDatabase() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Database& db = Db();
  if (LoadLocked(db)) return true;
  Unload(db);
  return false;
}

void FreeGlyphDatabase() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Unload(Db());
}

void SetGlyphDatabasePath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Unload(Db());
  Db().path = path;
}

// Bitmaps of equal geometry are compared byte by byte; when a value is off by one, pixel by pixel
// in coordinates of the glyph origin. distance stays unwritten when the geometry or a too short
// glyph bitmap rules the pair out.
bool CompareGlyphBitmaps(const RenderedGlyph& glyph, const GLYPH_RECORD& record, const uint8_t* recordBitmap,
                         int32_t allowed, int32_t* distance) {
  const int32_t dl = std::abs(glyph.left - record.xOffset), dt = std::abs(glyph.top - record.yOffset);
  const int32_t dw = std::abs(glyph.width - record.width), dh = std::abs(glyph.height - record.height);
  int32_t d = 0;
  if (dl == 0 && dt == 0 && dw == 0 && dh == 0) {
    const size_t bytes = BitmapBytes(glyph.width, glyph.height);
    if (glyph.bitmap.size() < bytes) return false;
    for (size_t i = 0; i < bytes; ++i)
      d += std::popcount(static_cast<uint8_t>(glyph.bitmap[i] ^ recordBitmap[i]));
  } else if (dl <= 1 && dt <= 1 && dw <= 1 && dh <= 1) {
    if (glyph.bitmap.size() < BitmapBytes(glyph.width, glyph.height)) return false;
    const int32_t pitchA = GlyphBitmapPitch(glyph.width), pitchB = GlyphBitmapPitch(record.width);
    // The joint rectangle of both bitmaps. With left 2 and width 10 against xOffset 1 and width
    // 11, x runs from 1 to 11; with top 20 and height 15 against 21 and 16, y runs from 21 down to
    // 6.
    const int32_t x0 = std::min<int32_t>(glyph.left, record.xOffset);
    const int32_t x1 = std::max<int32_t>(glyph.left + glyph.width, record.xOffset + record.width);
    const int32_t yTop = std::max<int32_t>(glyph.top, record.yOffset);
    const int32_t yBottom = std::min<int32_t>(glyph.top - glyph.height, record.yOffset - record.height);
    // Rows run from the top (y above the baseline) down; a bitmap's row r
    // lies at y = top - r.
    for (int32_t y = yTop; y > yBottom && d <= allowed; --y) {
      for (int32_t x = x0; x < x1; ++x) {
        const bool a =
            HasInk(glyph.bitmap.data(), pitchA, glyph.width, glyph.height, x - glyph.left, glyph.top - y);
        const bool b =
            HasInk(recordBitmap, pitchB, record.width, record.height, x - record.xOffset, record.yOffset - y);
        // The break leaves only the row; the outer condition then ends the walk. With allowed at 0
        // or more, a pair rejected here reports allowed + 1, not its full distance.
        if (a != b && ++d > allowed) break;
      }
    }
  } else {
    return false;
  }
  if (distance) *distance = d;
  return d <= allowed;
}

const char* FindGlyphByBitmap(const RenderedGlyph& glyph, int32_t* fontSet, int32_t* code, int32_t* resume,
                              int32_t* distance, int32_t tolerance) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Database& db = Db();
  // Read before *resume becomes -1, so that each early return below tells the caller there is
  // nothing more.
  const int32_t start = resume ? *resume : 0;
  if (resume) *resume = -1;
  if (!LoadLocked(db)) {
    Unload(db);
    return nullptr;
  }
  const int32_t count = static_cast<int32_t>(db.records.size());
  if (glyph.bitmap.empty() || glyph.width <= 0 || glyph.height <= 0) return nullptr;
  if (start < 0 || start >= count) return nullptr;
  if (glyph.left < -128 || glyph.left > 127 || glyph.top < -128 || glyph.top > 127) return nullptr;
  if (glyph.width > 255 || glyph.height > 255) return nullptr;
  if (glyph.bitmap.size() < BitmapBytes(glyph.width, glyph.height) || tolerance <= 0) return nullptr;

  // An advance of 1000 gives 950..1050. The division truncates, so an advance from 0 to 19 must
  // match exactly.
  const int64_t lower = glyph.advance - int64_t{glyph.advance} * kWindowPercent / 100;
  const int64_t upper = glyph.advance + int64_t{glyph.advance} * kWindowPercent / 100;
  int32_t index = start;
  if (start == 0) {
    // The binary search relies on the records being sorted by sizeKey, and so does the loop's stop
    // at upper. A resumed search skips this and goes on from its index, so it needs the same glyph
    // as before.
    auto first = std::lower_bound(db.records.begin(), db.records.end(), lower,
                                  [](const GLYPH_RECORD& r, int64_t key) { return r.sizeKey < key; });
    index = static_cast<int32_t>(first - db.records.begin());
  }
  const int64_t pixels = PopCount(glyph.bitmap.data(), BitmapBytes(glyph.width, glyph.height));
  if (pixels == 0) return nullptr;
  // 400 ink pixels with tolerance 20 allow 20 differing pixels; fewer ink pixels than tolerance
  // allow none.
  const int32_t allowed = static_cast<int32_t>(pixels / tolerance);
  // A match overwrites *fontSet, so a caller resuming a search over all sets must put -1 back
  // first.
  const int32_t wanted = fontSet ? *fontSet : -1;
  for (; index < count && db.records[index].sizeKey <= upper; ++index) {
    const GLYPH_RECORD& r = db.records[index];
    // Bitmaps whose ink counts differ by n differ in at least n pixels, so this cheap test drops
    // no match: 425 against 400 with 20 allowed cannot pass.
    if (std::llabs(int64_t{db.pixelCounts[index]} - pixels) > allowed) continue;
    if (wanted != -1 && wanted != r.fontSet) continue;
    int32_t d = 0;
    if (!CompareGlyphBitmaps(glyph, r, db.bitmaps + r.bitmapOffset, allowed, &d)) continue;
    // May equal count after a match on the last record; the range test on start then ends the next
    // call.
    if (resume) *resume = index + 1;
    if (fontSet) *fontSet = r.fontSet;
    if (code) *code = r.code;
    if (distance) *distance = d;
    return kGlyphDatabaseNames[r.nameIndex];
  }
  return nullptr;
}

const char* GetGlyphName(int32_t code, int32_t fontSet) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Database& db = Db();
  if (!LoadLocked(db)) {
    Unload(db);
    return nullptr;
  }
  const int32_t record = db.byCode.Find({fontSet, code});
  return record < 0 ? nullptr : kGlyphDatabaseNames[db.records[record].nameIndex];
}

// Tests the arguments before loading, so a bad call reads no file. A name in the list but absent
// from the set also gives -1.
int32_t FindGlyphCode(int32_t fontSet, const char* name) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Database& db = Db();
  if (fontSet < 0 || !name) return -1;
  if (!LoadLocked(db)) {
    Unload(db);
    return -1;
  }
  const int32_t nameIndex = NameIndex(name);
  if (nameIndex < 0) return -1;
  const int32_t record = db.byName.Find({fontSet, nameIndex});
  return record < 0 ? -1 : db.records[record].code;
}

// A key of 768 is 12 pixels, a quarter of the 48-pixel em, and gives 768 * 125 / 384 = 250. The
// division truncates.
int32_t GetSpaceWidth(int32_t fontSet) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Database& db = Db();
  if (fontSet < 0) return -1;
  if (!LoadLocked(db)) {
    Unload(db);
    return -1;
  }
  const int32_t nameIndex = NameIndex("space");
  const int32_t record = nameIndex < 0 ? -1 : db.byName.Find({fontSet, nameIndex});
  if (record < 0) return -1;
  // The size key is an advance in 1/64 pixel at 48 pixels per em:
  // key / 64 / 48 em, in 1/1000 em key * 125 / 384.
  return db.records[record].sizeKey * 125 / 384;
}
