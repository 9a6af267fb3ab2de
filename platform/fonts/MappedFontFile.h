// An installed font file mapped read-only into memory, for FreeType to read
// its tables where they lie. The pages touched stay resident while the file
// is open; ReleaseResidentPages lets the system take them back (they are
// read from the file again when next touched), so that the large East Asian
// faces measured a glyph block at a time do not keep every page they ever
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fonts {

class MappedFontFile {
 public:
  // Null when the file cannot be opened or mapped, or is empty.
  static std::unique_ptr<MappedFontFile> Open(const std::string& path);
  ~MappedFontFile();
  MappedFontFile(const MappedFontFile&) = delete;
  MappedFontFile& operator=(const MappedFontFile&) = delete;

  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  size_t size() const { return size_; }

  // Drops the resident pages; the bytes read stay the same. Safe while
  // other threads read the mapping.
  void ReleaseResidentPages() const;

 private:
  MappedFontFile(void* data, size_t size) : data_(data), size_(size) {}
  void* data_;
  size_t size_;
};

}  // namespace fonts
