/*
 * Collects the text of the document's stories together with the runs, sections, fields and
 * bookmarks that describe it. Text and marks are appended to the current story, and the characters
 * added are then covered by a character run; paragraph and section properties are opened before
 * their text and closed after the mark that ends them. A page becomes a section of its own, and a
 * hyperlink becomes a field wrapped around the text written while the link is set. FinishText must
 * come before the output methods, since it ends an open page, adds the closing marks and gives the
 * stories their final cp bases. The output methods then walk the stories in array order, which is
 * the order those bases assume.
 */
#include "writers/DocTextStories.h"

#include <algorithm>
#include <cstring>

#include "writers/DocSprms.h"
#include "writers/PaperSizes.h"
#include "writers/Windows1252.h"

namespace {

constexpr char16_t kParagraphMark = 13;
constexpr char16_t kSectionMark = 12;
constexpr std::u16string_view kBookmarkScheme = u"bkm://";

// Folds A to Z and leaves other letters alone, so accented capitals stay different from their
// small forms.
char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return FoldCase(x) == FoldCase(y);
         });
}

std::uint16_t PageOperand(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, DocTextStories::kMaxPageTwips)); }
// Margins may be negative, so they pass through a signed 16-bit value: -100 is stored as 0xFF9C.
std::uint16_t MarginOperand(int v) {
  return static_cast<std::uint16_t>(
      static_cast<std::int16_t>(std::clamp(v, -DocTextStories::kMaxPageTwips, DocTextStories::kMaxPageTwips)));
}

// Adds run as the character properties of what the story took since start.
// A closed run ends at a mark: no later run is merged into it.
void AddRunSince(DocWriterText& story, std::unique_ptr<CHPX> run, std::int32_t start, bool closed) {
  // The end is read from the story, so this must follow the append: one mark written at position
  // 41 gives a run from 41 to 42.
  run->startCp = start;
  run->endCp = story.CharacterCount();
  run->closed = closed;
  story.AddCharRun(std::move(run));
}

// A run with the default character properties, for the marks that take no
// formatting of the caller's.
std::unique_ptr<CHPX> DefaultMarkRun() {
  auto run = std::make_unique<CHPX>(DocGrpprl::Kind::kChpx);
  AddDefaultCharSprms(*run);
  return run;
}

}  // namespace

std::u16string HyperlinkInstruction(const std::u16string& target) {
  std::u16string_view t = target;
  std::u16string out = u" HYPERLINK ";
  if (t.starts_with(kBookmarkScheme)) {
    out += u"\\l ";
    t.remove_prefix(kBookmarkScheme.size());
  }
  out += u'"';
  for (char16_t c : t) {
    // Characters below 32 include the paragraph, cell and field marks, which would break the
    // structure of the story if they stood in the instruction.
    if (c < 32)
      out += u' ';
    else if (c == u'"')
      out += u"%22";  // a quote would end the argument
    else if (c == u'\\')
      out += u"\\\\";  // the field's escape character
    else
      out += c;
  }
  out += u"\" ";
  return out;
}

DocTextStories::DocTextStories() { Reset(); }

// Also serves as the constructor's initialisation. The stories get new text objects, and the
// fonts, sections, bookmarks and field tables are emptied along with them, since their indices and
// positions refer to the old text.
void DocTextStories::Reset() {
  for (auto& s : stories_) s = std::make_unique<DocWriterText>();
  current_ = kMainStory;
  fonts_.Reset();
  format_.reset();
  formatLink_.reset();
  fontIndex_ = 0;
  eastAsianFontIndex_ = -1;
  pageCount_ = pageWidth_ = pageHeight_ = 0;
  pageOpen_ = false;
  sections_.Clear();
  bookmarks_.Clear();
  mainFields_.Clear();
  textBoxFields_.Clear();
  linkTarget_.reset();
  fieldBegun_ = separatorWritten_ = false;
}

// An index out of range is ignored and the current story stays.
void DocTextStories::SetCurrentStory(int story) {
  if (story >= 0 && story < kStoryCount) current_ = story;
}

// Null drops the format, so later text gets a run without sprms. Otherwise the font indices are
// registered here once and reused for the runs that follow.
void DocTextStories::SetCharFormat(MSWordCharFormat* format) {
  if (!format) {
    format_.reset();
    formatLink_.reset();
    return;
  }
  fontIndex_ = fonts_.Register(*format);
  eastAsianFontIndex_ = fonts_.RegisterEastAsian(*format);
  format_ = *format;
  // Keep our own copy of the link: the caller's string may not outlive the
  // page it belongs to.
  if (format->hyperlink)
    formatLink_ = std::string(format->hyperlink);
  else
    formatLink_.reset();
  // The struct copy above still holds the caller's pointer. It is redirected to our own string,
  // and this must come after formatLink_ is assigned, because the assignment may move the
  // characters.
  format_->hyperlink = formatLink_ ? formatLink_->c_str() : nullptr;
}

// A box that merely touches an edge counts as on the page: with a width of 11906, left 11906
// passes and 11907 does not. EndPage sets the size to 0, so between pages a box with a positive
// left or top is rejected.
bool DocTextStories::IsBoxOnPage(int left, int top, int right, int bottom) const {
  return !(right < 0 || bottom < 0 || left > pageWidth_ || top > pageHeight_);
}

// Needs paragraph properties that are already open and does nothing without them. inTable has no
// effect on a framed paragraph.
void DocTextStories::BeginParagraph(const MSWordParaFormat& format, bool inFlowArea, bool inTable) {
  PAPX* papx = Current().OpenParagraph();
  if (!papx) return;
  if (inFlowArea)
    AddFlowParagraphSprms(*papx, format, inTable);
  else
    AddFrameParagraphSprms(*papx, format);
}

// The run has no position yet; AddRunSince sets it once the characters are in the story.
std::unique_ptr<CHPX> DocTextStories::CurrentFormatRun() const {
  auto run = std::make_unique<CHPX>(DocGrpprl::Kind::kChpx);
  if (format_) AddCharFormatSprms(*run, *format_, fontIndex_, eastAsianFontIndex_);
  return run;
}

void DocTextStories::AppendMark(char16_t mark, std::unique_ptr<CHPX> run, bool closed) {
  DocWriterText& story = Current();
  const std::int32_t start = story.CharacterCount();
  // A refused mark drops its run too. Callers notice by comparing CharacterCount before and after.
  if (!story.Append(std::u16string_view(&mark, 1))) return;
  AddRunSince(story, std::move(run), start, closed);
}

// Returns the length of the input in UTF-16 units, or 0 for null, empty or refused text.
int DocTextStories::WriteText(const char16_t* text) {
  if (!text || !*text) return 0;
  // Must run before start is read: it may write field characters, which have runs of their own and
  // must not fall into this one.
  HandleHyperlink();
  DocWriterText& story = Current();
  const std::u16string_view view(text);
  auto run = CurrentFormatRun();
  const std::int32_t start = story.CharacterCount();
  if (!story.AppendUserText(view)) return 0;
  AddRunSince(story, std::move(run), start, false);
  return static_cast<int>(view.size());
}

void DocTextStories::HandleHyperlink() {
  const char* link = format_ ? format_->hyperlink : nullptr;
  if (!link) {
    CloseHyperlink();
    return;
  }
  // Field positions are recorded for these two stories alone, so a link elsewhere is written as
  // plain text.
  if (current_ != kMainStory && current_ != kTextBoxStory) return;
  const std::u16string target = Windows1252ToUtf16(link);
  // The same target keeps the field open, so that text written in several pieces forms one link.
  if (linkTarget_ && EqualIgnoringCase(*linkTarget_, target)) return;
  CloseHyperlink();
  BeginHyperlink(target);
}

// Writes the begin character, the instruction and the separator. The visible text follows through
// WriteText, and CloseHyperlink adds the end character.
void DocTextStories::BeginHyperlink(const std::u16string& target) {
  if (fieldBegun_) WriteFieldChar(kFieldEnd, separatorWritten_ ? kFldEndWithSeparator : kFldEndWithoutSeparator);
  WriteFieldChar(kFieldBegin, kFltHyperlink);
  fieldBegun_ = true;
  separatorWritten_ = false;

  DocWriterText& story = Current();
  const std::int32_t start = story.CharacterCount();
  // The instruction is ordinary text, so its run carries no sprms; the special-character property
  // belongs to the field characters alone.
  if (story.Append(HyperlinkInstruction(target)))
    AddRunSince(story, std::make_unique<CHPX>(DocGrpprl::Kind::kChpx), start, false);
  WriteFieldChar(kFieldSeparator, kFldSeparatorByte);
  separatorWritten_ = true;
  linkTarget_ = target;
}

// Calling this without an open link writes nothing, so the paragraph, page and mark writers call
// it unconditionally before their own mark.
void DocTextStories::CloseHyperlink() {
  if (linkTarget_ && fieldBegun_)
    WriteFieldChar(kFieldEnd, separatorWritten_ ? kFldEndWithSeparator : kFldEndWithoutSeparator);
  fieldBegun_ = separatorWritten_ = false;
  linkTarget_.reset();
}

void DocTextStories::WriteFieldChar(char16_t ch, std::uint8_t value) {
  const std::int32_t cp = Current().CharacterCount();
  auto run = std::make_unique<CHPX>(DocGrpprl::Kind::kChpx);
  AddFieldCharSprms(*run);
  AppendMark(ch, std::move(run), false);
  // Without this return the field table would hold a position that has no field character in the
  // text.
  if (Current().CharacterCount() == cp) return;  // the story is full
  if (current_ == kMainStory)
    mainFields_.Add(cp, ch, value);
  else if (current_ == kTextBoxStory)
    textBoxFields_.Add(cp, ch, value);
}

void DocTextStories::EndParagraph(bool continued, bool inFlowArea, bool textBoxOpen, bool tableOpen) {
  CloseHyperlink();
  // A continued paragraph in a flow area gets no mark, so the next piece joins it. In a text box
  // outside a table the mark is written all the same.
  if (continued && inFlowArea && (!textBoxOpen || tableOpen)) return;
  DocWriterText& story = Current();
  const std::int32_t start = story.CharacterCount();
  // The mark belongs to the paragraph it ends, so it is appended before the properties are closed.
  if (!story.Append(std::u16string_view(&kParagraphMark, 1))) return;
  story.CloseParagraphProperties();
  AddRunSince(story, CurrentFormatRun(), start, true);
}

// Ends a paragraph with default properties, whatever format the caller has set.
void DocTextStories::StoryParagraphMark() {
  DocWriterText& story = Current();
  AddDefaultParagraphSprms(story.BeginParagraphProperties());
  const std::int32_t start = story.CharacterCount();
  if (!story.Append(std::u16string_view(&kParagraphMark, 1))) return;
  story.CloseParagraphProperties();
  AddRunSince(story, DefaultMarkRun(), start, true);
}

// Opens the paragraph and section properties that EndPage closes, and starts the page's bookmark
// at the current position.
void DocTextStories::BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight,
                               int marginBottom) {
  pageWidth_ = width;
  pageHeight_ = height;
  DocWriterText& story = Current();
  story.BeginParagraphProperties();

  SEPX& s = story.BeginSectionProperties();
  s.AddSprm8(sprm::kSFEndnote, 0);
  bool landscape = false;
  const std::int32_t paper = MatchPaperSize(width, height, landscape);
  // A size that matches no known paper gets no paper code; the width and height below still
  // describe the page.
  if (paper >= 0) {
    s.AddSprm16(sprm::kSDmPaperReq, static_cast<std::uint16_t>(paper));
    if (landscape) s.AddSprm8(sprm::kSBOrientation, 2);
  }
  s.AddSprm16(sprm::kSPgnStart97, 1);
  s.AddSprm16(sprm::kSXaPage, PageOperand(width));
  s.AddSprm16(sprm::kSYaPage, PageOperand(height));
  s.AddSprm16(sprm::kSDxaLeft, MarginOperand(marginLeft));
  s.AddSprm16(sprm::kSDxaRight, MarginOperand(marginRight));
  s.AddSprm16(sprm::kSDyaTop, MarginOperand(marginTop));
  s.AddSprm16(sprm::kSDyaBottom, MarginOperand(marginBottom));
  s.AddSprm16(sprm::kSDzaGutter, 0);

  // The name uses the count before it is raised: the first page is named with 0, and EndPage finds
  // it again as pageCount_ - 1.
  bookmarks_.Add(PageBookmarkName(pageCount_), story.CharacterCount());
  ++pageCount_;
  pageOpen_ = true;
}

// Ends a page with a section mark, or with a paragraph mark on the last page. FinishText also uses
// it to write the final mark of the closing story.
void DocTextStories::EndPage(bool last) {
  CloseHyperlink();
  DocWriterText& story = Current();
  // The mark needs a paragraph to belong to, and the closing-story branch below dereferences the
  // open one.
  if (!story.OpenParagraph()) story.BeginParagraphProperties();
  const char16_t mark = last ? kParagraphMark : kSectionMark;
  const std::int32_t start = story.CharacterCount();
  const bool appended = story.Append(std::u16string_view(&mark, 1));
  // Comes after the append so that the section includes its own mark. The closing story has no
  // section of its own.
  if (current_ != kClosingStory) story.CloseSectionProperties();
  if (appended) AddRunSince(story, DefaultMarkRun(), start, true);
  if (current_ == kClosingStory) {
    // The closing paragraph looks like the main text's last one.
    if (const PAPX* mainLast = Story(kMainStory).ParagraphRuns().Last())
      story.OpenParagraph()->bytes = mainLast->bytes;
  }
  story.CloseParagraphProperties();
  // Story 7's positions are not the main text's: the page bookmark ends only
  // in the story it began in.
  if (current_ != kClosingStory && pageCount_ > 0)
    bookmarks_.End(PageBookmarkName(pageCount_ - 1), story.CharacterCount());
  if (current_ != kClosingStory) pageOpen_ = false;
  pageWidth_ = pageHeight_ = 0;
}

bool DocTextStories::Failed() const {
  return std::any_of(stories_.begin(), stories_.end(), [](const auto& s) { return s->Failed(); });
}

std::int32_t DocTextStories::TotalCharacters() const {
  std::int32_t total = 0;
  for (const auto& s : stories_) total += s->CharacterCount();
  return total;
}

// Completes the text after the last page or after a cancel. The order matters: page and text-box
// marks first, then the closing mark, which depends on whether other stories hold text, and last
// the bases, which need the final counts.
void DocTextStories::FinishText(const std::function<void()>& textBoxStoryEnd) {
  // A page left open by a cancel is ended as the last page, so that the
  // document ends with a paragraph mark inside its last section.
  if (pageOpen_) {
    current_ = kMainStory;
    EndPage(true);
  }
  // A cancel between pages leaves a section break as the last character:
  // the last section then ends with a paragraph mark instead.
  DocWriterText& main = Story(kMainStory);
  if (main.CharacterCount() > 0 && main.At(main.CharacterCount() - 1) == kSectionMark)
    main.Replace(main.CharacterCount() - 1, kParagraphMark);

  if (Story(kTextBoxStory).CharacterCount() > 0) {
    current_ = kTextBoxStory;
    Current().BeginParagraphProperties();
    ForgetCharFormat();
    StoryParagraphMark();
    // Runs while the text-box story is still current and already holds its extra paragraph mark.
    if (textBoxStoryEnd) textBoxStoryEnd();
  }
  current_ = kMainStory;
  // An empty document still needs one paragraph mark.
  if (TotalCharacters() == 0) EndPage(true);
  // When a story besides the main one has text, Word expects one more paragraph mark after all of
  // them.
  if (TotalCharacters() > Story(kMainStory).CharacterCount()) {
    current_ = kClosingStory;
    Current().BeginParagraphProperties();
    EndPage(true);
  }
  // Stories of 100, 0 and 20 characters get the bases 0, 100 and 100.
  std::int32_t base = 0;
  for (auto& s : stories_) {
    s->SetCpBase(base);
    base += s->CharacterCount();
  }
  current_ = kMainStory;
}

void DocTextStories::WriteText(const std::function<void(std::span<const std::uint8_t>)>& sink) const {
  // Text that cannot be read back leaves its story failed (Failed).
  for (const auto& s : stories_) s->WriteText(sink);
}

std::vector<std::uint8_t> DocTextStories::TextBytes() const {
  std::vector<std::uint8_t> out;
  WriteText([&](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
  return out;
}

DocFormatPages DocTextStories::BuildFormatPages(std::int32_t textFc, std::uint32_t firstPageOffset,
                                                std::vector<std::uint8_t>& data, DocFormatPages::PageSink sink) const {
  DocFormatPages pages(textFc, firstPageOffset, std::move(sink));
  // Story after story: the runs continue on the open page. Runs that cannot
  // be read back leave the store failed (Failed).
  for (const auto& s : stories_) s->CharRuns().ForEach([&](const CHPX& run) { pages.AddCharRun(run); });
  // Character pages are completed before the first paragraph run is added, so the two kinds do not
  // mix.
  pages.FinishCharPages();
  for (const auto& s : stories_)
    s->ParagraphRuns().ForEach([&](const PAPX& run) { pages.AddParaRun(run, data); });
  pages.FinishParaPages();
  return pages;
}

std::vector<std::uint8_t> DocTextStories::BuildSections(std::uint32_t offset) {
  std::vector<std::uint8_t> out;
  // Emptied first, so that a repeated call does not list the sections twice.
  sections_.Clear();
  for (const auto& s : stories_) {
    std::vector<const SEPX*> list;
    for (const auto& r : s->SectionRuns()) list.push_back(r.get());
    sections_.AddSections(list, offset, out);
  }
  return out;
}
