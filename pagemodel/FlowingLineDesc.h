// FLOWING_LINE_DESC: the description of one line of a single-column flow
// (its box, baseline and paragraph format). The head run of the line owns
// it; PDFTextRun::BuildLineDesc makes it, the flow and paragraph passes
// fill in the layout, and the emission writes one paragraph per record.
#pragma once

#include <cstdint>

class PDFTextRun;

struct FLOWING_LINE_DESC {
  int32_t left = 0;       // left end of the line
  int32_t textLeft = 0;   // left of the text after a list marker
  int32_t right = 0;      // right end of the line
  int32_t textRight = 0;  // right end of the last run that is not blank
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t spaceBefore = 0;
  int32_t spaceAfter = 0;
  int32_t lineSpacing = -1;
  int32_t firstIndent = 0;
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
  int32_t pdfBaseline = 0;    // baseline in the page
  int32_t lineBaseline = -1;  // baseline at which the line is laid out
  int32_t innerTop = 0;       // lowest top the line box may shrink to
  int32_t innerBottom = 0;    // highest bottom the line box may shrink to
  int32_t maxSize = 0;        // twips
  int32_t maxTextSize = 0;    // twips
  int32_t alignment = -1;     // 0 left, 1 centred, 2 right, 3 justified; -1 none
  uint8_t adjusted = 0;
  uint8_t lastInFlow = 0;
  uint8_t startsParagraph = 1;
  uint8_t endsParagraph = 1;
  PDFTextRun* headRun = nullptr;  // not owned
};
