/*
 * Collects one story's text as byte pairs and ties formatting to it by character position. The
 * running count is the shared clock: paragraph and section properties take their start and end
 * from it, so text must be appended before the properties covering it are closed. Character runs
 * bring their own positions. Rebasing comes last, since later runs would again be counted from the
 * story's start.
 */
#include "writers/DocTextStory.h"

#include <algorithm>

#include "writers/DocSprms.h"

namespace {

// Characters read back from the text buffer at a time.
constexpr std::size_t kReadCharacters = 32 * 1024;

}  // namespace

DocWriterText::DocWriterText() = default;

bool DocWriterText::Append(std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(kMaxCharacters - count_)) return false;
  std::uint8_t bytes[2 * 256];
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), sizeof bytes / 2);
    for (std::size_t i = 0; i < n; ++i) {
      // Low byte first, whatever the host's byte order: U+20AC is stored as AC 20.
      bytes[2 * i] = static_cast<std::uint8_t>(text[i]);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    text_.Append(bytes, 2 * n);
    count_ += static_cast<std::int32_t>(n);
    text.remove_prefix(n);
  }
  return true;
}

bool DocWriterText::AppendUserText(std::u16string_view text) {
  std::u16string clean(text);
  for (char16_t& c : clean)
    if (c < 32) c = u' ';
  return Append(clean);
}

char16_t DocWriterText::At(std::int32_t cp) const {
  if (cp < 0 || cp >= count_) return 0;
  std::uint8_t b[2];
  text_.Read(2 * static_cast<std::uint64_t>(cp), b, 2);
  return static_cast<char16_t>(b[0] | (b[1] << 8));
}

void DocWriterText::Replace(std::int32_t cp, char16_t c) {
  if (cp < 0 || cp >= count_) return;
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)};
  text_.Overwrite(2 * static_cast<std::uint64_t>(cp), b, 2);
}

std::u16string DocWriterText::Text() const {
  std::u16string s;
  s.reserve(static_cast<std::size_t>(count_));
  WriteText([&](std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      s.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  });
  return s;
}

void DocWriterText::AddCharRun(std::unique_ptr<CHPX> run) {
  if (CHPX* last = chpx_.Last()) {
    // With equal bytes, runs 0-5 and 5-9 become 0-9; a closed last run keeps them apart.
    if (!last->closed && last->endCp == run->startCp && last->bytes == run->bytes) {
      last->endCp = run->endCp;
      last->closed = run->closed;
      return;
    }
  }
  chpx_.Append(std::move(run));
}

PAPX& DocWriterText::BeginParagraphProperties() {
  openPapx_ = std::make_unique<PAPX>(DocGrpprl::Kind::kPapx);
  openPapx_->startCp = count_;
  return *openPapx_;
}

void DocWriterText::CloseParagraphProperties() {
  if (!openPapx_) BeginParagraphProperties();
  if (openPapx_->bytes.size() < 2) AddDefaultParagraphSprms(*openPapx_);
  openPapx_->endCp = count_;
  papx_.Append(std::move(openPapx_));
  // The next paragraph starts at the CP where this one ended, so the runs leave no gap.
  BeginParagraphProperties();
}

SEPX& DocWriterText::BeginSectionProperties() {
  openSepx_ = std::make_unique<SEPX>(DocGrpprl::Kind::kSepx);
  openSepx_->startCp = count_;
  return *openSepx_;
}

void DocWriterText::CloseSectionProperties() {
  if (!openSepx_) return;
  openSepx_->endCp = count_;
  sepx_.push_back(std::move(openSepx_));
}

void DocWriterText::SetCpBase(std::int32_t base) {
  // Runs already carry the old base, so only the difference is added: moving from 100 to 40 shifts
  // by -60. Properties still open are not shifted.
  const std::int32_t shift = base - cpBase_;
  cpBase_ = base;
  if (shift == 0) return;
  chpx_.Shift(shift);
  papx_.Shift(shift);
  for (auto& r : sepx_) {
    r->startCp += shift;
    r->endCp += shift;
  }
}

bool DocWriterText::WriteText(const std::function<void(std::span<const std::uint8_t>)>& sink) const {
  std::vector<std::uint8_t> block;
  for (std::uint64_t at = 0; at < text_.size();) {
    // The block size stays even, so no character is split between pieces: 40000 characters go out
    // as 65536 and 14464 bytes. The block is reused, so a sink must copy what it keeps.
    block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(2 * kReadCharacters, text_.size() - at)));
    if (!text_.Read(at, block.data(), block.size())) return false;
    sink(block);
    at += block.size();
  }
  return true;
}
