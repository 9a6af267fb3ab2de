// The font caches' files: where they live, and the little binary format and
// the atomic writes they share.
//
// The installed-font catalogue keeps what it read from each font file in
// one cache file, and the font folder keeps what fontconfig (or the setting's
// folder) listed in another beside it. Both are plain caches: a file that is
// missing, damaged or of another format is treated as no cache and written
// anew, and a folder that cannot be written only costs the saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace fonts {

// The setting (an environment variable) that names the catalogue's cache
// file; set but empty, no cache file is used. Unset, the user's cache folder
// holds it (DefaultCatalogueCachePath).
inline constexpr const char* kFontCacheSetting = "QUARNEL_FONT_CACHE";

// The catalogue's cache file for a font-folder setting value (empty for the
// system's fonts): one file of the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache, then "quarnel") per value, so that runs with another folder
// setting (tests) do not replace the system's cache. Empty when no home
// folder is known.
std::string DefaultCatalogueCachePath(const std::string& folderSetting);

// The catalogue's cache file as the settings name it now; empty for none.
std::string CatalogueCachePath();

// The font folder's cache file for the settings environment (a string that
// names them, FontFolderCache.h): beside the catalogue's, "-folder-" and a
// hash of environment added to its name before the extension, one file per
// environment, so that runs under other settings (tests) do not replace each
// other's; empty when the catalogue has none.
std::string FolderCachePath(const std::string& catalogueCachePath, const std::string& environment);

// The whole file at path; nullopt when it cannot be read or holds more than
// maxBytes.
std::optional<std::string> ReadCacheFile(const std::string& path, size_t maxBytes = SIZE_MAX);

// Writes bytes to path through a temporary file renamed into place, so that
// a reader never sees half a file; creates the folder. False when it cannot.
bool WriteCacheFile(const std::string& path, const std::string& bytes);

// Little-endian fields, as the cache files hold them.
class CacheWriter {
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

// Reads what CacheWriter wrote. A read past the end (or a malformed field)
// gives zeros and empty strings and clears ok() for good.
class CacheReader {
 public:
  explicit CacheReader(const std::string& bytes) : data_(bytes) {}
  bool ok() const { return ok_; }
  size_t remaining() const { return data_.size() - pos_; }
  void Fail() { ok_ = false; }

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

}  // namespace fonts
