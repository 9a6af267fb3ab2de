/*
 * Turns the engine's word-by-word results into a tree of blocks, paragraphs, lines and words, then
 * decides which blocks count as text. The reading pass walks the iterator once, opening a new node
 * at each level boundary, and afterwards prunes what received no words. The confidence pass then
 * edits that same tree in place: weak text blocks lose their paragraphs and become pictures, and
 * pictures that are unwanted or too small are erased. The text query relies on this pruning, since
 * it looks for paragraphs and not for words.
 */
#include "ocrplugin/OcrPageLayout.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace ocrplugin {
namespace {

using tesseract::PageIteratorLevel;

PixelBox BoxAt(const tesseract::PageIterator& it, PageIteratorLevel level) {
  PixelBox box;
  it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
  return box;
}

// An empty box counts as nothing, so a new paragraph's zero box does not pull the union to the
// page's origin.
PixelBox Union(const PixelBox& a, const PixelBox& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

int32_t CountLetters(const std::string& text) {
  int32_t n = 0;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      // Continuation bytes (10xxxxxx) are skipped, so the two bytes C3 A9 count once. Non-ASCII
      // punctuation counts too, which exempts it from the noise rule.
      if ((c & 0xC0) != 0x80) ++n;  // the first byte of a non-ASCII character
    } else if (std::isalnum(c)) {
      ++n;
    }
  }
  return n;
}

bool OcrPage::HasText() const {
  for (const OcrBlock& block : blocks)
    if (!block.picture && !block.paragraphs.empty()) return true;
  return false;
}

OcrPage ReadRecognisedPage(tesseract::TessBaseAPI& engine, int32_t width, int32_t height) {
  OcrPage page;
  page.width = width;
  page.height = height;
  std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
  if (!it) return page;
  using tesseract::RIL_BLOCK;
  using tesseract::RIL_PARA;
  using tesseract::RIL_TEXTLINE;
  using tesseract::RIL_WORD;
  // These point into growing vectors: each is set again right after its vector grows, and the
  // levels below are cleared, so none is used after a reallocation.
  OcrBlock* block = nullptr;
  OcrParagraph* paragraph = nullptr;
  OcrLine* line = nullptr;
  do {
    if (it->IsAtBeginningOf(RIL_BLOCK)) {
      page.blocks.emplace_back();
      block = &page.blocks.back();
      block->box = BoxAt(*it, RIL_BLOCK);
      block->picture = PTIsImageType(it->BlockType()) || PTIsLineType(it->BlockType());
      paragraph = nullptr;
      line = nullptr;
      // In a do-while, continue still evaluates the condition, so the iterator moves on.
      if (block->picture) continue;
    }
    if (!block || block->picture) continue;
    if (it->IsAtBeginningOf(RIL_PARA) || !paragraph) {
      block->paragraphs.emplace_back();
      paragraph = &block->paragraphs.back();
      line = nullptr;
    }
    if (it->IsAtBeginningOf(RIL_TEXTLINE) || !line) {
      paragraph->lines.emplace_back();
      line = &paragraph->lines.back();
      line->box = BoxAt(*it, RIL_TEXTLINE);
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      line->baseline = it->Baseline(RIL_TEXTLINE, &x1, &y1, &x2, &y2) ? y1 : line->box.bottom;
      float ascenders = 0;
      it->RowAttributes(&line->rowHeight, &line->descenders, &ascenders);
      line->descenders = std::abs(line->descenders);
      paragraph->box = Union(paragraph->box, line->box);
    }
    std::unique_ptr<char[]> text(it->GetUTF8Text(RIL_WORD));
    if (!text || text[0] == 0) continue;
    OcrWord word;
    word.text = text.get();
    word.box = BoxAt(*it, RIL_WORD);
    word.confidence = it->Confidence(RIL_WORD);
    line->words.push_back(std::move(word));
  } while (it->Next(RIL_WORD));

  // Empty lines, paragraphs and text blocks go; a block's box is its text's.
  for (OcrBlock& b : page.blocks) {
    // The order runs from the inside out, because losing its lines is what makes a paragraph
    // empty, and likewise for blocks.
    for (OcrParagraph& p : b.paragraphs)
      std::erase_if(p.lines, [](const OcrLine& l) { return l.words.empty(); });
    std::erase_if(b.paragraphs, [](const OcrParagraph& p) { return p.lines.empty(); });
  }
  std::erase_if(page.blocks, [](const OcrBlock& b) { return !b.picture && b.paragraphs.empty(); });
  return page;
}

void ApplyConfidenceRule(OcrPage& page, bool strict, bool keepPictures, int32_t minPictureSide,
                         const ConfidenceRule& rule) {
  for (OcrBlock& block : page.blocks) {
    if (block.picture) continue;
    double weighted = 0;
    int32_t letters = 0;
    int32_t sure = 0;
    for (OcrParagraph& p : block.paragraphs)
      for (OcrLine& l : p.lines) {
        std::erase_if(l.words, [&](const OcrWord& w) {
          return w.confidence < rule.noiseWord && CountLetters(w.text) == 0;
        });
        for (const OcrWord& w : l.words) {
          const int32_t n = CountLetters(w.text);
          weighted += static_cast<double>(w.confidence) * n;
          letters += n;
          if (n >= 2 && w.confidence >= rule.sureWord) ++sure;
        }
      }
    block.letters = letters;
    // A word of 5 letters at 90 and one of 2 at 20 give (450 + 40) / 7 = 70. Without letters the
    // result is 0, which avoids dividing by zero.
    block.confidence = letters > 0 ? static_cast<float>(weighted / letters) : 0.f;
    const float threshold = strict ? rule.strictTextBlock : rule.textBlock;
    // With the default rule, a mean of 30 and one sure word pass when relaxed but fail when
    // strict.
    if (letters > 0 && sure >= (strict ? rule.strictSureWords : 1) && block.confidence >= threshold) {
      for (OcrParagraph& p : block.paragraphs)
        std::erase_if(p.lines, [](const OcrLine& l) { return l.words.empty(); });
      std::erase_if(block.paragraphs, [](const OcrParagraph& p) { return p.lines.empty(); });
      continue;
    }
    block.paragraphs.clear();
    block.picture = true;  // no text here: what is there stays a picture
  }
  // Specks and smudges are no pictures.
  std::erase_if(page.blocks, [&](const OcrBlock& b) {
    if (!b.picture) return b.paragraphs.empty();
    // This also covers text blocks just turned into pictures above.
    return !keepPictures || b.box.Width() < minPictureSide || b.box.Height() < minPictureSide;
  });
}

}  // namespace ocrplugin
