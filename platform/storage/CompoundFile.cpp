#include "platform/storage/CompoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
constexpr std::uint32_t kDifSect = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr std::size_t kEntriesPerSector = kSectorSize / 4;  // FAT, mini FAT
constexpr std::size_t kHeaderDifatEntries = 109;
// Bytes of a large stream copied into the file at a time.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;
constexpr std::size_t kDirEntrySize = 128;

enum : std::uint8_t { kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };
enum : std::uint8_t { kRed = 0, kBlack = 1 };

char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

// Directory order: shorter names first, then code unit by code unit after
// folding to upper case.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

struct DirEntry {
  std::u16string name;
  std::uint8_t type = 0;
  std::uint8_t color = kBlack;
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
  std::uint32_t start = kEndOfChain;
  std::uint64_t size = 0;
  const Stream* data = nullptr;
};

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds a red-black tree over the sorted sibling ids [lo, hi): the middle
// element is the root of each part, so the subtree sizes differ by at most
// one and every level above the last is full. Nodes of the last, partly
// filled level are red, all others black: every path then has the same
// number of black nodes and no red node has a red child.
std::uint32_t BuildTree(std::vector<DirEntry>& entries, const std::vector<std::uint32_t>& ids,
                        std::size_t lo, std::size_t hi, int depth, int fullLevels) {
  if (lo >= hi) return kNoStream;
  std::size_t mid = lo + (hi - lo) / 2;
  std::uint32_t id = ids[mid];
  entries[id].color = depth >= fullLevels ? kRed : kBlack;
  entries[id].left = BuildTree(entries, ids, lo, mid, depth + 1, fullLevels);
  entries[id].right = BuildTree(entries, ids, mid + 1, hi, depth + 1, fullLevels);
  return id;
}

void AddChildren(const Storage& storage, std::uint32_t parent, std::vector<DirEntry>& entries) {
  struct Child {
    std::u16string_view name;
    const Stream* stream;
    const Storage* storage;
  };
  std::vector<Child> children;
  for (const auto& s : storage.Streams()) children.push_back({s->Name(), s.get(), nullptr});
  for (const auto& s : storage.Storages()) children.push_back({s->Name(), nullptr, s.get()});
  if (children.empty()) return;
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return CompareNames(a.name, b.name) < 0; });

  std::vector<std::uint32_t> ids;
  for (const Child& c : children) {
    DirEntry e;
    e.name = std::u16string(c.name);
    if (c.stream) {
      e.type = kTypeStream;
      e.size = c.stream->Size();
      e.data = c.stream;
    } else {
      e.type = kTypeStorage;
      e.start = 0;
    }
    ids.push_back(static_cast<std::uint32_t>(entries.size()));
    entries.push_back(std::move(e));
  }
  int fullLevels = 0;
  while ((std::size_t{1} << (fullLevels + 1)) - 1 <= children.size()) ++fullLevels;
  entries[parent].child = BuildTree(entries, ids, 0, ids.size(), 0, fullLevels);

  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i].storage) AddChildren(*children[i].storage, ids[i], entries);
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

bool Stream::Write(const void* data, std::size_t size) {
  if (size == 0) return true;
  if (position_ > kMaxSize || size > kMaxSize - position_) return false;
  const std::uint64_t end = position_ + size;
  data_.Write(position_, data, size);
  position_ = end;
  return true;
}

bool Stream::SetSize(std::uint64_t size) {
  if (size > kMaxSize) return false;
  data_.Resize(size);
  return true;
}

std::vector<std::uint8_t> Stream::Bytes(std::uint64_t offset) const {
  std::vector<std::uint8_t> out(offset < Size() ? Size() - offset : 0);
  if (!out.empty()) data_.Read(offset, out.data(), out.size());
  return out;
}

bool Storage::NameUsable(std::u16string_view name) const {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  for (const auto& s : streams_)
    if (CompareNames(s->Name(), name) == 0) return false;
  for (const auto& s : storages_)
    if (CompareNames(s->Name(), name) == 0) return false;
  return true;
}

Stream* Storage::CreateStream(std::u16string_view name) {
  if (!NameUsable(name)) return nullptr;
  streams_.push_back(std::make_unique<Stream>(std::u16string(name)));
  return streams_.back().get();
}

Storage* Storage::CreateStorage(std::u16string_view name) {
  if (!NameUsable(name)) return nullptr;
  storages_.push_back(std::make_unique<Storage>(std::u16string(name)));
  return storages_.back().get();
}

Stream* Storage::OpenStream(std::u16string_view name) {
  for (const auto& s : streams_)
    if (CompareNames(s->Name(), name) == 0) return s.get();
  return nullptr;
}

Storage* Storage::OpenStorage(std::u16string_view name) {
  for (const auto& s : storages_)
    if (CompareNames(s->Name(), name) == 0) return s.get();
  return nullptr;
}

bool Storage::Remove(std::u16string_view name) {
  auto match = [&](const auto& p) { return CompareNames(p->Name(), name) == 0; };
  if (auto it = std::find_if(streams_.begin(), streams_.end(), match); it != streams_.end()) {
    streams_.erase(it);
    return true;
  }
  if (auto it = std::find_if(storages_.begin(), storages_.end(), match); it != storages_.end()) {
    storages_.erase(it);
    return true;
  }
  return false;
}

// Writes the file of root through sink, which receives every byte range
// that is not zero (the file is totalBytes long; the rest are zeros). False
// when the sink or a stream fails.
bool CompoundFile::WriteFile(const Storage& root, const Sink& sink, const Resize& resize) {
  std::vector<DirEntry> entries(1);
  entries[0].name = u"Root Entry";
  entries[0].type = kTypeRoot;
  AddChildren(root, 0, entries);

  // Mini stream: streams under the cutoff, 64-byte mini sectors.
  std::uint64_t miniSectors = 0;
  std::uint64_t bigSectors = 0;
  for (DirEntry& e : entries) {
    if (e.type != kTypeStream || e.size == 0) continue;
    if (e.size < kMiniStreamCutoff) {
      e.start = static_cast<std::uint32_t>(miniSectors);
      miniSectors += CeilDiv(e.size, kMiniSectorSize);
    } else {
      bigSectors += CeilDiv(e.size, kSectorSize);
    }
  }
  const std::uint64_t dirSectors = CeilDiv(entries.size() * kDirEntrySize, kSectorSize);
  const std::uint64_t miniFatSectors = CeilDiv(miniSectors, kEntriesPerSector);
  const std::uint64_t miniStreamSectors = CeilDiv(miniSectors * kMiniSectorSize, kSectorSize);
  const std::uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;

  // FAT and DIFAT sectors cover themselves too: iterate to the fixed point.
  std::uint64_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    std::uint64_t total = dataSectors + fatSectors + difatSectors;
    std::uint64_t f = CeilDiv(total, kEntriesPerSector);
    std::uint64_t d = f > kHeaderDifatEntries ? CeilDiv(f - kHeaderDifatEntries, kEntriesPerSector - 1) : 0;
    if (f == fatSectors && d == difatSectors) break;
    fatSectors = f;
    difatSectors = d;
  }
  const std::uint64_t totalSectors = dataSectors + fatSectors + difatSectors;

  std::vector<std::uint32_t> fat(fatSectors * kEntriesPerSector, kFreeSect);
  std::uint32_t next = 0;
  auto chain = [&](std::uint64_t count) -> std::uint32_t {
    if (count == 0) return kEndOfChain;
    std::uint32_t first = next;
    for (std::uint64_t i = 0; i < count; ++i, ++next) fat[next] = (i + 1 == count) ? kEndOfChain : next + 1;
    return first;
  };
  for (std::uint64_t i = 0; i < fatSectors; ++i) fat[next++] = kFatSect;
  const std::uint32_t firstDifat = difatSectors ? next : kEndOfChain;
  for (std::uint64_t i = 0; i < difatSectors; ++i) fat[next++] = kDifSect;
  const std::uint32_t firstDir = chain(dirSectors);
  const std::uint32_t firstMiniFat = chain(miniFatSectors);
  const std::uint32_t firstMiniStream = chain(miniStreamSectors);
  for (DirEntry& e : entries)
    if (e.type == kTypeStream && e.size >= kMiniStreamCutoff) e.start = chain(CeilDiv(e.size, kSectorSize));
  entries[0].start = miniSectors ? firstMiniStream : kEndOfChain;
  entries[0].size = miniSectors * kMiniSectorSize;

  if (!resize(kSectorSize * (1 + totalSectors))) return false;
  // Everything but the streams' contents is laid out in memory, in the
  // sectors from the first FAT sector to the end of the mini stream (they
  // are contiguous, in this order), and written at once.
  const std::uint64_t metaSectors = fatSectors + difatSectors + dirSectors + miniFatSectors + miniStreamSectors;
  std::vector<std::uint8_t> out(kSectorSize * (1 + metaSectors), 0);
  auto sector = [&](std::uint64_t s) { return out.data() + kSectorSize * (1 + s); };

  // Header.
  std::uint8_t* h = out.data();
  static const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(h, kSignature, 8);
  Put16(h + 24, 0x003E);  // minor version
  Put16(h + 26, 0x0003);  // major version 3
  Put16(h + 28, 0xFFFE);  // byte order
  Put16(h + 30, 9);       // 512-byte sectors
  Put16(h + 32, 6);       // 64-byte mini sectors
  Put32(h + 44, static_cast<std::uint32_t>(fatSectors));
  Put32(h + 48, firstDir);
  Put32(h + 56, static_cast<std::uint32_t>(kMiniStreamCutoff));
  Put32(h + 60, firstMiniFat);
  Put32(h + 64, static_cast<std::uint32_t>(miniFatSectors));
  Put32(h + 68, firstDifat);
  Put32(h + 72, static_cast<std::uint32_t>(difatSectors));
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    Put32(h + 76 + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(i) : kFreeSect);

  // DIFAT sectors: 127 FAT sector numbers and the next DIFAT sector.
  for (std::uint64_t d = 0; d < difatSectors; ++d) {
    std::uint8_t* p = sector(firstDifat + d);
    for (std::size_t i = 0; i < kEntriesPerSector - 1; ++i) {
      std::uint64_t fatIndex = kHeaderDifatEntries + d * (kEntriesPerSector - 1) + i;
      Put32(p + 4 * i, fatIndex < fatSectors ? static_cast<std::uint32_t>(fatIndex) : kFreeSect);
    }
    Put32(p + kSectorSize - 4, d + 1 < difatSectors ? static_cast<std::uint32_t>(firstDifat + d + 1) : kEndOfChain);
  }

  // FAT.
  for (std::size_t i = 0; i < fat.size(); ++i) Put32(sector(i / kEntriesPerSector) + 4 * (i % kEntriesPerSector), fat[i]);

  // Directory; unused entries have no siblings and no child.
  for (std::uint64_t i = 0; i < dirSectors * (kSectorSize / kDirEntrySize); ++i) {
    std::uint8_t* p = sector(firstDir) + i * kDirEntrySize;
    if (i >= entries.size()) {
      Put32(p + 68, kNoStream);
      Put32(p + 72, kNoStream);
      Put32(p + 76, kNoStream);
      continue;
    }
    const DirEntry& e = entries[i];
    for (std::size_t c = 0; c < e.name.size(); ++c) Put16(p + 2 * c, e.name[c]);
    Put16(p + 64, static_cast<std::uint16_t>(2 * (e.name.size() + 1)));
    p[66] = e.type;
    p[67] = e.color;
    Put32(p + 68, e.left);
    Put32(p + 72, e.right);
    Put32(p + 76, e.child);
    Put32(p + 116, e.start);
    Put32(p + 120, static_cast<std::uint32_t>(e.size));
  }

  // Mini FAT and mini stream, then the large streams.
  std::uint64_t miniIndex = 0;
  for (const DirEntry& e : entries) {
    if (e.type != kTypeStream || e.size == 0) continue;
    if (e.size < kMiniStreamCutoff) {
      std::uint64_t count = CeilDiv(e.size, kMiniSectorSize);
      for (std::uint64_t i = 0; i < count; ++i, ++miniIndex) {
        std::uint32_t link = (i + 1 == count) ? kEndOfChain : static_cast<std::uint32_t>(miniIndex + 1);
        Put32(sector(firstMiniFat + miniIndex / kEntriesPerSector) + 4 * (miniIndex % kEntriesPerSector), link);
      }
      if (!e.data->Read(0, sector(firstMiniStream) + kMiniSectorSize * e.start, e.size)) return false;
    }
  }
  for (std::uint64_t i = miniIndex; i < miniFatSectors * kEntriesPerSector; ++i)
    Put32(sector(firstMiniFat + i / kEntriesPerSector) + 4 * (i % kEntriesPerSector), kFreeSect);
  if (!sink(0, out.data(), out.size())) return false;

  // The large streams, piece by piece from wherever they are held. The
  // piece is no larger than the largest stream (a small document's are a
  // few kilobytes) and left uninitialised: each read fills what is written.
  std::uint64_t largest = 0;
  for (const DirEntry& e : entries)
    if (e.type == kTypeStream && e.size >= kMiniStreamCutoff) largest = std::max(largest, e.size);
  const std::size_t pieceSize = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, largest));
  const std::unique_ptr<std::uint8_t[]> piece(pieceSize ? new std::uint8_t[pieceSize] : nullptr);
  for (const DirEntry& e : entries) {
    if (e.type != kTypeStream || e.size < kMiniStreamCutoff) continue;
    if (e.data->Failed()) return false;
    const std::uint64_t at = kSectorSize * (1 + static_cast<std::uint64_t>(e.start));
    for (std::uint64_t done = 0; done < e.size;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, e.size - done));
      if (!e.data->Read(done, piece.get(), n) || !sink(at + done, piece.get(), n)) return false;
      done += n;
    }
  }
  return true;
}

std::vector<std::uint8_t> CompoundFile::Serialize(const Storage& root) {
  std::vector<std::uint8_t> out;
  const bool ok = WriteFile(
      root,
      [&out](std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
        std::memcpy(out.data() + offset, data, size);
        return true;
      },
      [&out](std::uint64_t size) {
        out.assign(size, 0);
        return true;
      });
  if (!ok) out.clear();
  return out;
}

std::unique_ptr<CompoundFile> CompoundFile::Create(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  ::close(fd);
  return std::unique_ptr<CompoundFile>(new CompoundFile(path));
}

bool CompoundFile::Commit() {
  std::string temp = path_ + ".partXXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = WriteFile(
      root_,
      [fd](std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
        return WriteAllAt(fd, data, size, offset);
      },
      [fd](std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; });
  // mkstemp creates the file private to its owner; give it the mode of the
  // file created at the path.
  struct stat target {};
  if (ok && ::stat(path_.c_str(), &target) == 0) ::fchmod(fd, target.st_mode & 07777);
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), path_.c_str()) != 0) ok = false;
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace storage
