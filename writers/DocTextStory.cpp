#include "writers/DocTextStory.h"

#include "writers/DocSprms.h"

DocWriterText::DocWriterText() = default;

bool DocWriterText::Append(std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(kMaxCharacters - count_)) return false;
  const std::size_t end = static_cast<std::size_t>(count_) + text.size();
  while (pages_.size() * DocWriterTextPage::kUnits < end) pages_.push_back(std::make_unique<DocWriterTextPage>());
  std::size_t pos = static_cast<std::size_t>(count_);
  for (char16_t c : text) {
    pages_[pos / DocWriterTextPage::kUnits]->units[pos % DocWriterTextPage::kUnits] = c;
    ++pos;
  }
  count_ = static_cast<std::int32_t>(end);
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
  const auto pos = static_cast<std::size_t>(cp);
  return pages_[pos / DocWriterTextPage::kUnits]->units[pos % DocWriterTextPage::kUnits];
}

void DocWriterText::Replace(std::int32_t cp, char16_t c) {
  if (cp < 0 || cp >= count_) return;
  const auto pos = static_cast<std::size_t>(cp);
  pages_[pos / DocWriterTextPage::kUnits]->units[pos % DocWriterTextPage::kUnits] = c;
}

std::u16string DocWriterText::Text() const {
  std::u16string s;
  s.reserve(static_cast<std::size_t>(count_));
  for (std::int32_t i = 0; i < count_; ++i) s.push_back(At(i));
  return s;
}

void DocWriterText::AddCharRun(std::unique_ptr<CHPX> run) {
  if (CHPX* last = chpx_.Last()) {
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

void DocWriterText::WriteText(std::vector<std::uint8_t>& out) const {
  out.reserve(out.size() + 2 * static_cast<std::size_t>(count_));
  for (std::int32_t i = 0; i < count_; ++i) {
    const char16_t c = At(i);
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}
