#include "pdfreader/InstalledFontCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/win/KnownFolders.h"

namespace {

// The first bytes of a cache file; the digit changes with the format (and
// whenever what is recorded per face changes meaning).
constexpr char kMagic[8] = {'Q', 'F', 'O', 'N', 'T', 'S', '0', '1'};

// A face record holds far fewer bytes than this; a count beyond what the
// remaining bytes could hold marks a damaged file.
constexpr size_t kMinFaceBytes = 3 + 7 * 4 + 10 + 3 + 3 * 4 + 6 * 4;

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    out_ += s;
  }
  void OptStr(const std::optional<std::string>& s) {
    U8(s ? 1 : 0);
    if (s) Str(*s);
  }
  void Raw(const void* data, size_t size) { out_.append(static_cast<const char*>(data), size); }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : data_(bytes) {}
  bool ok() const { return ok_; }
  size_t remaining() const { return data_.size() - pos_; }

  uint8_t U8() {
    if (!Need(1)) return 0;
    return static_cast<uint8_t>(data_[pos_++]);
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(U8()) << (8 * i);
    return v;
  }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  std::string Str() {
    const uint32_t size = U32();
    if (!Need(size)) return {};
    std::string s = data_.substr(pos_, size);
    pos_ += size;
    return s;
  }
  std::optional<std::string> OptStr() {
    const uint8_t present = U8();
    if (present > 1) ok_ = false;
    if (!present || !ok_) return std::nullopt;
    return Str();
  }
  void Raw(void* out, size_t size) {
    if (!Need(size)) return;
    std::memcpy(out, data_.data() + pos_, size);
    pos_ += size;
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || remaining() < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const std::string& data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

void WriteFace(Writer& w, const ScannedFontFace& scanned) {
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

ScannedFontFace ReadFace(Reader& r) {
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

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

}  // namespace

std::optional<FontFileStamp> StampFontFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FontFileStamp{static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim),
                       static_cast<uint64_t>(st.st_ino)};
}

std::string InstalledFontCache::DefaultPath(const std::string& folderSetting) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const std::string home = win::GetHomeFolder();
    if (home.empty()) return {};
    base = home + "/.cache";
  }
  // One file per font folder, so that runs with another folder setting
  // (tests) do not replace the system's cache.
  std::string name = "installed-fonts";
  if (!folderSetting.empty()) {
    std::ostringstream hex;
    hex << std::hex << std::hash<std::string>{}(folderSetting);
    name += "-" + hex.str();
  }
  return base + "/quarnel/" + name + ".cache";
}

std::string InstalledFontCache::Serialize() const {
  Writer w;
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
  Reader r(bytes);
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
    if (!r.ok() || faces > r.remaining() / kMinFaceBytes) return std::nullopt;
    for (uint32_t k = 0; k < faces && r.ok(); ++k) entry.faces.push_back(ReadFace(r));
    cache.entries_[std::move(path)] = std::move(entry);
  }
  if (!r.ok() || r.remaining() != 0) return std::nullopt;
  return cache;
}

InstalledFontCache InstalledFontCache::Load(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(bytes).value_or(InstalledFontCache{});
}

bool InstalledFontCache::Save(const std::string& path) const {
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && !win::CreateFolders(path.substr(0, slash))) return false;
  std::random_device random;
  const std::string temporary = path + "." + std::to_string(random()) + ".tmp";
  const std::string bytes = Serialize();
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = ::close(fd) == 0 && done == bytes.size();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

const std::vector<ScannedFontFace>* InstalledFontCache::Find(const std::string& path,
                                                             const FontFileStamp& stamp) const {
  auto it = entries_.find(path);
  if (it == entries_.end() || !(it->second.stamp == stamp)) return nullptr;
  return &it->second.faces;
}

void InstalledFontCache::Put(const std::string& path, const FontFileStamp& stamp,
                             std::vector<ScannedFontFace> faces) {
  entries_[path] = Entry{stamp, std::move(faces)};
}
