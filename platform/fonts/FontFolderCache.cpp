/*
 * Decides whether a stored font listing still holds, and turns a listing into bytes and back. A
 * listing counts as current only while the settings string and a fresh stat of each recorded path
 * match exactly. ChangedSince looks at the recorded times instead and touches no disk. Serialize
 * and Parse must name the same fields in the same order, because the format carries no field tags:
 * a change to one needs the same change in the other, and a new kMagic.
 */
#include "platform/fonts/FontFolderCache.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/fonts/FontCacheFile.h"

namespace fonts {
namespace {

// The first bytes of a listing file; the digit changes with the format.
constexpr char kMagic[8] = {'Q', 'F', 'O', 'L', 'D', 'R', '0', '1'};

// A stamp takes 2 + 4 * 8 bytes and each path or name at least 4: a count
// beyond what the remaining bytes could hold marks a damaged file.
constexpr size_t kMinStampBytes = 4 + 2 + 4 * 8;
constexpr size_t kMinNameBytes = 4;

// The seconds are widened before the multiplication, so 2 s and 5 ns give 2000000005 even where
// time_t is 32 bits.
int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

void WriteNames(CacheWriter& w, const std::vector<std::string>& names) {
  w.U32(static_cast<uint32_t>(names.size()));
  for (const std::string& name : names) w.Str(name);
}

bool ReadNames(CacheReader& r, std::vector<std::string>& names) {
  const uint32_t count = r.U32();
  // Checked before reserve, so that a damaged count cannot ask for a huge allocation: with 40
  // bytes left, at most 10 names pass.
  if (!r.ok() || count > r.remaining() / kMinNameBytes) return false;
  names.reserve(count);
  for (uint32_t i = 0; i < count && r.ok(); ++i) names.push_back(r.Str());
  return r.ok();
}

}  // namespace

PathStamp StampPath(const std::string& path) {
  PathStamp stamp;
  struct stat st;
  // A failed stat yields the default stamp, so a path missing then and now compares equal, and one
  // that has appeared since does not.
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.folder = S_ISDIR(st.st_mode);
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.modified = Nanoseconds(st.st_mtim);
  stamp.changed = Nanoseconds(st.st_ctim);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  return stamp;
}

bool FontFolderListing::IsCurrent(const std::string& currentEnvironment) const {
  if (environment != currentEnvironment) return false;
  for (const auto& [path, stamp] : stamps) {
    if (!(StampPath(path) == stamp)) return false;
  }
  return true;
}

bool FontFolderListing::ChangedSince(int64_t time) const {
  for (const auto& [path, stamp] : stamps) {
    // A missing path has no times to compare. A time equal to the limit counts as changed.
    if (stamp.exists && (stamp.modified >= time || stamp.changed >= time)) return true;
  }
  return false;
}

std::string FontFolderListing::Serialize() const {
  CacheWriter w;
  w.Raw(kMagic, sizeof kMagic);
  w.Str(environment);
  w.U32(static_cast<uint32_t>(stamps.size()));
  for (const auto& [path, stamp] : stamps) {
    w.Str(path);
    w.U8(stamp.exists ? 1 : 0);
    w.U8(stamp.folder ? 1 : 0);
    w.I64(stamp.size);
    w.I64(stamp.modified);
    w.I64(stamp.changed);
    w.U64(stamp.inode);
  }
  WriteNames(w, files);
  WriteNames(w, families);
  return std::move(w.bytes());
}

std::optional<FontFolderListing> FontFolderListing::Parse(const std::string& bytes) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  CacheReader r(bytes);
  char magic[sizeof kMagic];
  r.Raw(magic, sizeof magic);
  FontFolderListing listing;
  listing.environment = r.Str();
  const uint32_t count = r.U32();
  if (!r.ok() || count > r.remaining() / kMinStampBytes) return std::nullopt;
  listing.stamps.reserve(count);
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    std::string path = r.Str();
    PathStamp stamp;
    const uint8_t exists = r.U8();
    const uint8_t folder = r.U8();
    // Serialize writes only 0 or 1 here, so another value means damaged bytes.
    if (exists > 1 || folder > 1) r.Fail();
    stamp.exists = exists != 0;
    stamp.folder = folder != 0;
    stamp.size = r.I64();
    stamp.modified = r.I64();
    stamp.changed = r.I64();
    stamp.inode = r.U64();
    listing.stamps.emplace_back(std::move(path), stamp);
  }
  if (!r.ok() || !ReadNames(r, listing.files) || !ReadNames(r, listing.families)) return std::nullopt;
  // Bytes left over after the last name mean that this is not exactly one listing.
  if (r.remaining() != 0) return std::nullopt;
  return listing;
}

}  // namespace fonts
