#include "writers/DocRunStore.h"

#include <algorithm>
#include <cstring>

#include "writers/DocWriterFormat.h"

namespace {

using docformat::Get32;
using docformat::Put32;

// One encoded run: the byte count (32 bits), start and end CP (32 bits
// each), a flag byte (kind, closed, tableRow), then the bytes.
constexpr std::size_t kHeaderSize = 13;
constexpr std::uint8_t kClosedFlag = 1;
constexpr std::uint8_t kTableRowFlag = 2;
constexpr int kKindShift = 2;

// Bytes read back at a time.
constexpr std::size_t kReadBlock = 64 * 1024;

// Reads the encoded bytes in order, a block at a time.
class EncodedReader {
 public:
  explicit EncodedReader(const storage::AppendBuffer& buffer) : buffer_(buffer) {}

  // Bytes not yet taken.
  std::uint64_t Remaining() const { return buffer_.size() - offset_ + (block_.size() - at_); }

  // Copies the next size bytes to out; false at the end or on a read error.
  bool Take(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
      if (at_ == block_.size() && !Refill()) return false;
      const std::size_t n = std::min(size, block_.size() - at_);
      std::memcpy(out, block_.data() + at_, n);
      at_ += n;
      out += n;
      size -= n;
    }
    return true;
  }

 private:
  bool Refill() {
    if (offset_ == buffer_.size()) return false;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBlock, buffer_.size() - offset_));
    block_.resize(n);
    at_ = 0;
    if (!buffer_.Read(offset_, block_.data(), n)) return false;
    offset_ += n;
    return true;
  }

  const storage::AppendBuffer& buffer_;
  std::vector<std::uint8_t> block_;
  std::size_t at_ = 0;
  std::uint64_t offset_ = 0;
};

}  // namespace

DocRunStore::DocRunStore(std::size_t threshold) : encoded_(threshold) {}

void DocRunStore::Append(std::unique_ptr<DocGrpprl> run) {
  if (last_) Encode(*last_);
  last_ = std::move(run);
  ++count_;
}

void DocRunStore::Shift(std::int32_t delta) {
  shift_ += delta;
  if (last_) {
    last_->startCp += delta;
    last_->endCp += delta;
  }
}

void DocRunStore::Encode(const DocGrpprl& run) {
  std::uint8_t header[kHeaderSize];
  Put32(header, static_cast<std::uint32_t>(run.bytes.size()));
  Put32(header + 4, static_cast<std::uint32_t>(run.startCp - shift_));
  Put32(header + 8, static_cast<std::uint32_t>(run.endCp - shift_));
  header[12] = static_cast<std::uint8_t>((run.closed ? kClosedFlag : 0) | (run.tableRow ? kTableRowFlag : 0) |
                                         (static_cast<int>(run.kind) << kKindShift));
  encoded_.Append(header, kHeaderSize);
  encoded_.Append(run.bytes.data(), run.bytes.size());
}

bool DocRunStore::ForEach(const std::function<void(const DocGrpprl&)>& visit) const {
  if (Failed()) return false;
  EncodedReader reader(encoded_);
  DocGrpprl run(DocGrpprl::Kind::kPapx);
  std::uint8_t header[kHeaderSize];
  for (std::size_t i = 0; i + 1 < count_; ++i) {
    // A size beyond the bytes there is a damaged file, not a run.
    bool read = reader.Take(header, kHeaderSize) && Get32(header) <= reader.Remaining();
    if (read) {
      run.bytes.resize(Get32(header));
      read = reader.Take(run.bytes.data(), run.bytes.size());
    }
    if (!read) {
      unreadable_ = true;
      return false;
    }
    run.startCp = static_cast<std::int32_t>(Get32(header + 4)) + shift_;
    run.endCp = static_cast<std::int32_t>(Get32(header + 8)) + shift_;
    run.closed = (header[12] & kClosedFlag) != 0;
    run.tableRow = (header[12] & kTableRowFlag) != 0;
    run.kind = static_cast<DocGrpprl::Kind>(header[12] >> kKindShift);
    visit(run);
  }
  if (last_) visit(*last_);
  return true;
}

std::vector<DocGrpprl> DocRunStore::All() const {
  std::vector<DocGrpprl> runs;
  runs.reserve(count_);
  if (!ForEach([&](const DocGrpprl& run) { runs.push_back(run); })) runs.clear();
  return runs;
}
