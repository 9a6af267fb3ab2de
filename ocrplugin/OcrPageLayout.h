// One recognised page as the plug-in writes it: Tesseract's layout analysis
// (blocks, paragraphs, lines and words with their boxes, confidences and
// sizes) and the regions that are pictures, in pixels of the page's image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace ocrplugin {

struct PixelBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};

struct OcrWord {
  std::string text;  // UTF-8
  PixelBox box;
  float confidence = 0;  // 0 to 100
};

struct OcrLine {
  std::vector<OcrWord> words;
  PixelBox box;
  int32_t baseline = 0;  // y of the baseline at the line's left end
  float rowHeight = 0;   // x-height plus ascenders, pixels
  float descenders = 0;  // below the baseline, pixels (positive)
};

struct OcrParagraph {
  std::vector<OcrLine> lines;
  PixelBox box;
};

struct OcrBlock {
  bool picture = false;  // a region that is not text: kept as a picture
  PixelBox box;
  std::vector<OcrParagraph> paragraphs;
  // Mean confidence of the block's words, weighted by their letters and
  // digits, and how many letters and digits it has.
  float confidence = 0;
  int32_t letters = 0;
};

struct OcrPage {
  int32_t width = 0, height = 0;  // pixels
  std::vector<OcrBlock> blocks;

  bool HasText() const;
};

// Reads the recognised page out of the engine (after Recognize).
OcrPage ReadRecognisedPage(tesseract::TessBaseAPI& engine, int32_t width, int32_t height);

// The confidence rule. Words without letters or digits read with low
// confidence (specks, rules, smudges) go. A text block then stays text
// when its words' mean confidence (weighted by letters and digits) reaches
// the threshold and it has a word of two letters or digits read with high
// confidence; otherwise it is no text: with keepPictures it becomes a
// picture of its region, else it is dropped. Strict is for documents whose
// pages are not all grey scans (photographs and posters read as garbage
// there): a higher threshold and two sure words. Pictures with a side under
// minPictureSide pixels (specks) are dropped.
struct ConfidenceRule {
  float textBlock = 20;      // relaxed threshold
  float strictTextBlock = 35;
  float sureWord = 60;       // what a sure word is read with
  int32_t strictSureWords = 2;
  float noiseWord = 30;      // below it, a word without letters or digits goes
};
void ApplyConfidenceRule(OcrPage& page, bool strict, bool keepPictures, int32_t minPictureSide,
                         const ConfidenceRule& rule = {});

// Letters and digits of UTF-8 text (every non-ASCII character counts as one).
int32_t CountLetters(const std::string& text);

}  // namespace ocrplugin
