// Paragraph building: consecutive lines of a single-column flow grouped
// into paragraphs with an alignment and edges (the pass itself is
// PDFObjectDomain::BuildParagraphs).
#pragma once

#include <cstdint>

#include "pagemodel/FlowingLineDesc.h"
#include "pagemodel/PageGeometry.h"

class PDFObjectDomain;

// The word processor sets text again with its own rounding of glyph
// advances, kerning and spacing, which can make a line a little wider than
// its measured width and wrap its last word onto a line of its own. Flows,
// text boxes and paragraphs get at least this much more width than their
// lines take (twips), a quarter of the text's size for large type; a
// paragraph only as much as lets no line's next word fit.
inline constexpr int32_t kRewrapSlack = 60;
int32_t RewrapRoom(int32_t textSize);

// How much wider than its text-box record a domain is written when it goes
// out as a text box: a box without border or fill shows nothing of itself,
// so it gets the room against rewrapping of its largest text on the right;
// others none.
int32_t WrittenBoxRoom(const PDFObjectDomain& domain);

// Alignment of a paragraph candidate.
enum tParagraphAlignment : int32_t {
  kParagraphUndecided = 0,
  kParagraphLeft = 1,
  kParagraphCentred = 2,
  kParagraphRight = 3,
  kParagraphJustified = 4,
};

// One paragraph candidate: lineCount consecutive entries of the domain's
// line list, starting at lines (not owned).
struct tParagraph {
  FLOWING_LINE_DESC* const* lines = nullptr;
  int32_t lineCount = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t alignment = kParagraphUndecided;
};

// A candidate pair of edges shared by several paragraphs.
struct ParagraphLRPair {
  int32_t left = 0;
  int32_t right = 0;
  int32_t score = 0;
};

// The alignment of the writer's paragraph format for a candidate's
// alignment (0 left, 1 centred, 2 right, 3 justified; -1 for undecided).
int32_t ParagraphFormatAlignment(int32_t alignment);

// Sets paragraph.alignment from its lines against the reference box; unless
// keepEdges, first sets its edges (and top and bottom) from the lines.
void ClassifyParagraph(const PDFObjectDomain& domain, const IntRect& box, tParagraph& paragraph, bool keepEdges);
