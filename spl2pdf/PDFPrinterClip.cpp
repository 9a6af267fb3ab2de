// Clipping: clip paths in page space whose intersection is the clip, and the
// clip each element of the page is drawn under.
#include <memory>

#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

namespace {

constexpr std::uint32_t kRgnAnd = 1;
constexpr std::uint32_t kRgnOr = 2;
constexpr std::uint32_t kRgnXor = 3;
constexpr std::uint32_t kRgnDiff = 4;
constexpr std::uint32_t kRgnCopy = 5;

// RGNDATA: a 32-byte header (dwSize, iType, nCount, nRgnSize, rcBound),
// then nCount rectangles of 16 bytes.
constexpr std::size_t kRgnHeaderSize = 32;
constexpr std::size_t kRgnRectSize = 16;
// In EMR_EXTSELECTCLIPRGN: cbRgnData at 8, iMode at 12, the RGNDATA from 16.
constexpr std::size_t kRgnDataAt = 16;

bool Ignored(std::uint32_t mode) { return mode == kRgnOr || mode == kRgnXor || mode == kRgnDiff; }

}  // namespace

void PDFPrinter::CloseClipGroup() {
  if (activeClip_) content_.RestoreState();
  activeClip_.reset();
}

void PDFPrinter::BeginElement() {
  const std::shared_ptr<const pdfl::PdfClip> clip = current_ ? current_->clip : nullptr;
  if (clip != activeClip_) {
    CloseClipGroup();
    if (clip) {
      content_.SaveState();
      clip->ApplyTo(content_);
      activeClip_ = clip;
    }
  }
  content_.SaveState();
}

void PDFPrinter::EndElement() { content_.RestoreState(); }

void PDFPrinter::RebuildClip(bool rebuild) {
  if (stack_.empty()) return;
  current_ = stack_.back().get();
  if (!rebuild) return;
  DCState& s = *current_;
  s.clip.reset();
  if (!s.clipPaths || s.clipPaths->empty()) return;
  auto clip = std::make_shared<pdfl::PdfClip>();
  for (const PointArray& path : *s.clipPaths) {
    if (path.empty()) continue;
    pdfl::PdfContentBuilder ops;
    WritePathOperators(path, ops);
    // A clip path without a start point encloses nothing.
    clip->AddPath(HasStartPoint(path) ? ops.str() : "0 0 m\nh\n");
  }
  s.clip = std::move(clip);
}

namespace {

// The list with one more path: lists are shared between saved states and so
// are replaced, not changed.
std::shared_ptr<const ClipPathList> With(const std::shared_ptr<const ClipPathList>& list,
                                         const PointArray& path) {
  auto out = list ? std::make_shared<ClipPathList>(*list) : std::make_shared<ClipPathList>();
  out->emplace_back();
  out->back().Assign(path);
  return out;
}

}  // namespace

void PDFPrinter::PlaySelectClipPath(std::span<const std::uint8_t> r) {
  if (!current_ || pathBracket_) return;
  DCState& s = *current_;
  if (s.path.empty()) return;
  const std::uint32_t mode = ReadU32(r, 8);
  if (Ignored(mode)) return;
  if (mode == kRgnCopy) s.clipPaths.reset();
  s.clipPaths = With(s.clipPaths, s.path);
  RebuildClip(true);
  pathBracket_ = false;
  current_->path.Clear();
}

void PDFPrinter::PlayExtSelectClipRgn(std::span<const std::uint8_t> r) {
  if (!current_) return;
  const std::uint32_t cbRgnData = ReadU32(r, 8), mode = ReadU32(r, 12);
  if (Ignored(mode)) return;
  std::uint32_t count = 0;
  if (cbRgnData != 0) {
    // The region must lie inside the record and hold the rectangles it
    // counts; a record that does not is left out whole.
    const std::size_t room = r.size() > kRgnDataAt ? r.size() - kRgnDataAt : 0;
    count = ReadU32(r, kRgnDataAt + 8);
    if (cbRgnData > room || cbRgnData < kRgnHeaderSize ||
        count > (cbRgnData - kRgnHeaderSize) / kRgnRectSize) {
      LogSpl2Pdf(
          "EMR_EXTSELECTCLIPRGN: a region of %u rectangles in %u bytes does not fit the record (s=%zu); "
          "skipped\n",
          count, cbRgnData, r.size());
      return;
    }
  }
  DCState& s = *current_;
  if (mode == kRgnCopy) s.clipPaths.reset();
  if (cbRgnData != 0) {
    PointArray region;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = kRgnDataAt + kRgnHeaderSize + std::size_t{i} * kRgnRectSize;
      AppendRectanglePath(region, ReadI32(r, at), ReadI32(r, at + 4), ReadI32(r, at + 8),
                          ReadI32(r, at + 12));
    }
    // Region coordinates are device units: only the page matrix applies.
    TransformPathPoints(true, region);
    if (!region.empty()) s.clipPaths = With(s.clipPaths, region);
  }
  RebuildClip(true);
}

void PDFPrinter::PlayIntersectClipRect(std::span<const std::uint8_t> r) {
  if (!current_) return;
  PointArray rect;
  AppendRectanglePath(rect, ReadI32(r, 8), ReadI32(r, 12), ReadI32(r, 16), ReadI32(r, 20));
  TransformPathPoints(false, rect);
  current_->clipPaths = With(current_->clipPaths, rect);
  RebuildClip(true);
}

}  // namespace spl2pdf
