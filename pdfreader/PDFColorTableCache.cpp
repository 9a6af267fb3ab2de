/*
 * Keeps sampled colour tables on disk so that a transform can be rebuilt without sampling the
 * profiles again. MakeCachedTransform drives it: it derives a digest with Key, asks Read for the
 * table, and on a miss has the transform made and passes the new table to Write. Serialize and
 * Parse are two halves of one file layout and must change together. The digest serves both as file
 * name and as a field inside the file. Write ends with DropOldest, which goes by the modification
 * times that Read refreshes.
 */
#include "pdfreader/PDFColorTableCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fonts/FontCacheFile.h"
#include "platform/win/FileSignature.h"

namespace {

constexpr char kMagic[4] = {'Q', 'C', 'L', 'T'};
// Goes into the key as well as the file, so raising it changes every file name; files of the
// former format are then no longer looked up and age out through DropOldest.
constexpr uint32_t kFormatVersion = 1;
constexpr const char* kExtension = ".clut";
// Larger files are no table of ours and are not read (the largest table,
// of four million values, takes 8 MiB).
constexpr std::uintmax_t kMaxFileBytes = 9u << 20;

// Feeds the number low byte first whatever the host's byte order, so equal inputs give equal keys.
void HashU32(Sha256& h, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  h.Update(bytes);
}

// The length goes first so that neighbouring fields cannot run together: "ab" then "c" hashes
// differently from "a" then "bc".
void HashBytes(Sha256& h, std::span<const uint8_t> bytes) {
  HashU32(h, static_cast<uint32_t>(bytes.size()));
  h.Update(bytes);
}

// Digests only the first size bytes, which lets Parse leave out the digest stored at the end of
// the file.
Sha256::Digest DigestOf(const std::string& bytes, size_t size) {
  return Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), size));
}

}  // namespace

PDFColorTableCache PDFColorTableCache::FromSettings() {
  if (const char* configured = std::getenv(kColorTableCacheSetting)) return PDFColorTableCache(configured);
  const std::string catalogue = fonts::CatalogueCachePath();
  const size_t slash = catalogue.rfind('/');
  if (catalogue.empty() || slash == std::string::npos) return PDFColorTableCache("");
  // The slash is kept by the + 1: a catalogue at /a/b/fonts gives /a/b/colour-tables.
  return PDFColorTableCache(catalogue.substr(0, slash + 1) + "colour-tables");
}

Sha256::Digest PDFColorTableCache::Key(const pdfl::ColorProfile& source, const pdfl::ColorProfile& destination,
                                       pdfl::RenderingIntent intent) {
  Sha256 h;
  const std::string engine = pdfl::ColorTransform::EngineSignature();
  HashU32(h, kFormatVersion);
  HashBytes(h, std::span(reinterpret_cast<const uint8_t*>(engine.data()), engine.size()));
  HashU32(h, static_cast<uint32_t>(intent));
  pdfl::PixelFormat in = pdfl::PixelFormat::kRGB8, out = pdfl::PixelFormat::kRGB8;
  // A profile without an input format still contributes a fixed marker, so the sequence of hashed
  // fields keeps its shape.
  HashU32(h, source.InputFormat(&in) ? static_cast<uint32_t>(in) : 0xFFFFFFFFu);
  HashU32(h, destination.InputFormat(&out) ? static_cast<uint32_t>(out) : 0xFFFFFFFFu);
  HashBytes(h, source.identity());
  HashBytes(h, destination.identity());
  return h.Finish();
}

std::string PDFColorTableCache::PathOf(const Sha256::Digest& key) const {
  if (folder_.empty()) return {};
  return folder_ + "/" + win::ToHex(key) + kExtension;
}

// Layout: magic, format version, key, grid points, inputs, outputs, value count, the 16-bit values
// low byte first, then a digest of all the bytes before it.
std::string PDFColorTableCache::Serialize(const Sha256::Digest& key, const pdfl::ColorLookupTable& table) {
  fonts::CacheWriter w;
  w.Raw(kMagic, sizeof kMagic);
  w.U32(kFormatVersion);
  w.Raw(key.data(), key.size());
  w.U32(table.gridPoints);
  w.U32(table.inputs);
  w.U32(table.outputs);
  w.U32(static_cast<uint32_t>(table.values.size()));
  std::string values(table.values.size() * 2, '\0');
  for (size_t i = 0; i < table.values.size(); ++i) {
    values[2 * i] = static_cast<char>(table.values[i] & 0xFF);
    values[2 * i + 1] = static_cast<char>(table.values[i] >> 8);
  }
  w.Raw(values.data(), values.size());
  // Must be taken before the digest itself is appended, since Parse recomputes it over the body
  // alone.
  const Sha256::Digest check = DigestOf(w.bytes(), w.bytes().size());
  w.Raw(check.data(), check.size());
  return std::move(w.bytes());
}

std::optional<pdfl::ColorLookupTable> PDFColorTableCache::Parse(const std::string& bytes, const Sha256::Digest& key) {
  constexpr size_t kCheckSize = sizeof(Sha256::Digest);
  if (bytes.size() < kCheckSize) return std::nullopt;
  const size_t body = bytes.size() - kCheckSize;
  // Checked before any field is read, so a truncated or altered file is turned away here and the
  // later checks deal with whole files of another format or key.
  if (std::memcmp(DigestOf(bytes, body).data(), bytes.data() + body, kCheckSize) != 0) return std::nullopt;
  fonts::CacheReader r(bytes);
  char magic[sizeof kMagic] = {};
  r.Raw(magic, sizeof magic);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0 || r.U32() != kFormatVersion) return std::nullopt;
  Sha256::Digest stored{};
  r.Raw(stored.data(), stored.size());
  // Catches an intact file that sits under another key's name.
  if (!r.ok() || stored != key) return std::nullopt;
  pdfl::ColorLookupTable table;
  table.gridPoints = r.U32();
  table.inputs = r.U32();
  table.outputs = r.U32();
  const uint32_t count = r.U32();
  // The reader still has the closing digest ahead of it, hence kCheckSize. The count must account
  // for exactly the bytes left, which also bounds the resize below by the real file size: a count
  // of 10 needs 20 bytes plus the digest.
  if (!r.ok() || r.remaining() != static_cast<size_t>(count) * 2 + kCheckSize) return std::nullopt;
  // The values end where the body ends, so their start is found by counting back from there.
  const auto* values = reinterpret_cast<const uint8_t*>(bytes.data() + (body - static_cast<size_t>(count) * 2));
  table.values.resize(count);
  for (size_t i = 0; i < count; ++i)
    table.values[i] = static_cast<uint16_t>(values[2 * i] | (values[2 * i + 1] << 8));
  if (!table.IsWellFormed()) return std::nullopt;
  return table;
}

std::optional<pdfl::ColorLookupTable> PDFColorTableCache::Read(const Sha256::Digest& key) const {
  if (folder_.empty()) return std::nullopt;
  const std::string path = PathOf(key);
  const std::optional<std::string> bytes = fonts::ReadCacheFile(path, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  std::optional<pdfl::ColorLookupTable> table = Parse(*bytes, key);
  // A table in use counts as new when the oldest are dropped.
  if (table) ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  return table;
}

bool PDFColorTableCache::Write(const Sha256::Digest& key, const pdfl::ColorLookupTable& table) const {
  // Parse refuses a table that is not well formed, so writing one would only leave a file that
  // can't be used.
  if (folder_.empty() || !table.IsWellFormed()) return false;
  if (!fonts::WriteCacheFile(PathOf(key), Serialize(key, table))) return false;
  DropOldest(key);
  return true;
}

// Considers only regular files with the table extension, so anything else in the folder is neither
// counted nor removed. Files that vanish meanwhile, perhaps through another process, are skipped,
// and a failed removal is ignored.
void PDFColorTableCache::DropOldest(const Sha256::Digest& kept) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<int64_t, fs::path>> tables;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != kExtension || path == PathOf(kept)) continue;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    tables.emplace_back(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, path);
  }
  // The table just written is kept whatever its time says (files written
  // within one clock tick share their time).
  if (tables.size() + 1 <= kMaxEntries) return;
  // Pairs sort by time first and by path second, which puts the oldest at the front and settles
  // equal times by name.
  std::sort(tables.begin(), tables.end());
  // Leaves kMaxEntries - 1 tables besides the one just written. With 33 others, i = 0 and 1
  // satisfy i + 32 <= 33, so two go and 31 remain, 32 with the new one.
  for (size_t i = 0; i + kMaxEntries <= tables.size(); ++i) fs::remove(tables[i].second, ec);
}

std::unique_ptr<pdfl::ColorTransform> MakeCachedTransform(const pdfl::ColorProfile& source,
                                                          const pdfl::ColorProfile& destination,
                                                          pdfl::RenderingIntent intent,
                                                          const PDFColorTableCache& cache) {
  pdfl::PixelFormat in, out;
  // Without an identity a profile can't be told apart in a key, and without both pixel formats a
  // stored table can't be turned back into a transform. The tests also fill in and out, in this
  // order, before either is used.
  if (!cache.enabled() || source.identity().empty() || destination.identity().empty() ||
      !source.InputFormat(&in) || !destination.InputFormat(&out) || !pdfl::ColorTransform::UsesLookupTable(in)) {
    return pdfl::ColorTransform::Make(source, destination, intent);
  }
  const Sha256::Digest key = PDFColorTableCache::Key(source, destination, intent);
  if (const std::optional<pdfl::ColorLookupTable> table = cache.Read(key)) {
    // A table that the engine does not accept falls through to a full build, whose result then
    // replaces the file.
    if (auto transform = pdfl::ColorTransform::FromLookupTable(*table, in, out, intent)) return transform;
  }
  pdfl::ColorLookupTable table;
  auto transform = pdfl::ColorTransform::Make(source, destination, intent, &table);
  // gridPoints is still 0 when Make produced no table. The result of Write is ignored because the
  // transform is usable whether or not its table could be kept.
  if (transform && table.gridPoints != 0) cache.Write(key, table);
  return transform;
}
