// Lines of text built directly in twips for the flow, paragraph and line
// fitting tests: one run per word, separated by space runs, in a font that
// measures every character at half an em.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTextRun.h"
#include "tests/pagemodel/FakeFont.h"

class MeasuringFont : public FakeFont {
 public:
  MeasuringFont() {
    ascent = 62915;    // 0.96 em: a 10 pt line box is 240 twips high
    descent = -13107;  // -0.2 em
    spaceWidth = 500;  // a space is as wide as a character
  }
  double MeasureText(bool, const char16_t* text, bool) const override {
    double n = 0;
    for (const char16_t* p = text; *p; ++p) n += 0.5;
    return n;
  }
};

struct LineSpec {
  int32_t x = 0;
  int32_t baseline = 0;
  std::vector<int> words;  // word lengths in characters
  std::vector<int> gaps;   // space widths between the words; 100 when absent
  int32_t size = 200;      // twips
  // Glyph extent (above and below the baseline) when the runs have one.
  int32_t glyphAscent = -1;
  int32_t glyphDescent = -1;
};

// A domain of page size 12240 x height with the given flags.
std::unique_ptr<PDFObjectDomain> MakeFlowDomain(int32_t height = 15840);

// Appends the line's runs, chained, to the domain; returns the head.
PDFTextRun* AddLine(PDFObjectDomain& domain, const TextRunFont& font, const LineSpec& line);

// Lines from a JSON fixture: { "lines": [ { "x": .., "baseline": ..,
// "words": [..], "gaps": [..], "size": .. }, ... ] }.
std::vector<LineSpec> LoadLineSpecs(const std::string& path);

// The line heads of the domain in child order.
std::vector<PDFTextRun*> LineHeads(const PDFObjectDomain& domain);
// For each chain head among the given original heads, how many of them
// its chain holds (so [3, 1] means the first three lines were joined).
std::vector<int> JoinedGroups(const std::vector<PDFTextRun*>& originalHeads);
