// Compound files (the structured-storage container of Office documents),
// written from the published format: version 3, 512-byte sectors, a mini
// stream for streams under 4096 bytes, DIFAT sectors for large files.
//
// Everything is held until CompoundFile::Commit, so several streams may be
// open and written at once, with seeks, and streams can be removed before
// the file is written. A large stream is held in a temporary file rather
// than in memory (SpillBuffer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/SpillBuffer.h"

namespace storage {

// One stream of a storage. Owned by its storage; the pointer stays valid
// until the stream is removed or the file is destroyed.
class Stream {
 public:
  // A version 3 compound file records stream sizes in 32 bits.
  static constexpr std::uint64_t kMaxSize = 0xFFFFFFFFu;

  explicit Stream(std::u16string name) : name_(std::move(name)) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Writes at the current position, growing the stream (a gap left by a seek
  // beyond the end is zero-filled). False, and nothing written, when the
  // stream would grow beyond kMaxSize.
  bool Write(const void* data, std::size_t size);
  // Moves the position; positions beyond the end are allowed.
  void Seek(std::uint64_t position) { position_ = position; }
  void SeekToEnd() { position_ = data_.size(); }
  std::uint64_t Tell() const { return position_; }
  std::uint64_t Size() const { return data_.size(); }
  // Truncates or zero-extends the stream; false beyond kMaxSize.
  bool SetSize(std::uint64_t size);
  // Copies size bytes at offset (within the stream) into out.
  bool Read(std::uint64_t offset, void* out, std::size_t size) const { return data_.Read(offset, out, size); }
  // The bytes from offset to the end (for small streams and tests).
  std::vector<std::uint8_t> Bytes(std::uint64_t offset = 0) const;
  // Whether a write was lost (the temporary file refused it): the stream
  // must not be committed.
  bool Failed() const { return data_.failed(); }

  const std::u16string& Name() const { return name_; }

 private:
  std::u16string name_;
  SpillBuffer data_;
  std::uint64_t position_ = 0;
};

// A storage: a folder of streams and storages with unique names.
class Storage {
 public:
  // Longest element name the directory can hold: 31 UTF-16 code units plus
  // the terminating zero fill its 64-byte name field.
  static constexpr std::size_t kMaxNameLength = 31;

  explicit Storage(std::u16string name) : name_(std::move(name)) {}

  // Create a new element. Null when the name is empty, too long, contains
  // '/', '\\', ':' or '!', or an element of that name (compared without case)
  // already exists.
  Stream* CreateStream(std::u16string_view name);
  Storage* CreateStorage(std::u16string_view name);
  // Null when there is no such element (or it is of the other kind).
  Stream* OpenStream(std::u16string_view name);
  Storage* OpenStorage(std::u16string_view name);
  // Removes an element and everything under it; false when there is none.
  bool Remove(std::u16string_view name);

  const std::u16string& Name() const { return name_; }
  const std::vector<std::unique_ptr<Stream>>& Streams() const { return streams_; }
  const std::vector<std::unique_ptr<Storage>>& Storages() const { return storages_; }

 private:
  bool NameUsable(std::u16string_view name) const;

  std::u16string name_;
  std::vector<std::unique_ptr<Stream>> streams_;
  std::vector<std::unique_ptr<Storage>> storages_;
};

// A compound file being written at a path.
class CompoundFile {
 public:
  // Creates (or truncates) the file at the UTF-8 path so that a path that
  // cannot be written is reported now. Null on failure, with a message in
  // *error when error is given.
  static std::unique_ptr<CompoundFile> Create(const std::string& path, std::string* error = nullptr);

  Storage& Root() { return root_; }
  const std::string& Path() const { return path_; }

  // Writes the whole file: into a temporary file beside the target, then
  // renamed over it, so the target never holds a half-written file. False on
  // an I/O failure, also one of a stream's temporary file (the target then
  // keeps what it held before).
  bool Commit();

  // The bytes of a compound file holding the given root storage (empty when
  // a stream's temporary file failed).
  static std::vector<std::uint8_t> Serialize(const Storage& root);

 private:
  using Sink = std::function<bool(std::uint64_t offset, const std::uint8_t* data, std::size_t size)>;
  using Resize = std::function<bool(std::uint64_t size)>;
  static bool WriteFile(const Storage& root, const Sink& sink, const Resize& resize);

  explicit CompoundFile(std::string path) : path_(std::move(path)), root_(u"Root Entry") {}

  std::string path_;
  Storage root_;
};

}  // namespace storage
