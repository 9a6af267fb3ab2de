/*
 * Builds lines of text as chained runs in a domain, with plain arithmetic in place of real font
 * metrics, and reads the chains back. AddLine makes one run per word with a space run between
 * words and links them through next and prev. A run without prev therefore starts a line, which
 * LineHeads relies on, and JoinedGroups later follows the same links to see which lines a layout
 * step has merged.
 */
#include "tests/pagemodel/FlowLineSupport.h"

#include <fstream>
#include <set>
#include <stdexcept>

std::unique_ptr<PDFObjectDomain> MakeFlowDomain(int32_t height) {
  auto d = std::make_unique<PDFObjectDomain>();
  d->pageWidth = 12240;
  d->pageHeight = height;
  return d;
}

namespace {

std::unique_ptr<PDFTextRun> MakeRun(const TextRunFont& font, const LineSpec& line, int32_t x, int32_t width,
                                    std::u16string text, int32_t sequenceId) {
  auto r = std::make_unique<PDFTextRun>();
  r->text = std::move(text);
  r->font = &font;
  r->size = line.size;
  r->fontSize = pdfl::IntToFixed(line.size / 20);
  r->hScale = pdfl::IntToFixed(100);
  r->originX = x;
  r->baseline = line.baseline;
  r->spaceWidth = line.size / 2;
  r->attributes.filled = 1;
  // For size 200 the box runs from 192 above the baseline to 40 below it, 240 twips in all.
  const int32_t top = line.baseline - line.size * 96 / 100;
  const int32_t bottom = line.baseline + line.size * 20 / 100;
  r->corners = {IntPoint{x, top}, IntPoint{x + width, top}, IntPoint{x + width, bottom}, IntPoint{x, bottom}};
  r->lineBox = r->corners;
  r->hasLineBox = 1;
  // A negative ascent, the default, leaves the run without a glyph box.
  if (line.glyphAscent >= 0) {
    const int32_t gt = line.baseline - line.glyphAscent;
    const int32_t gb = line.baseline + line.glyphDescent;
    r->glyphBoxTwips = {IntPoint{x, gt}, IntPoint{x + width, gt}, IntPoint{x + width, gb}, IntPoint{x, gb}};
    r->hasGlyphBox = 1;
  }
  r->sequenceId = sequenceId;
  r->RecomputeBounds();
  return r;
}

}  // namespace

PDFTextRun* AddLine(PDFObjectDomain& domain, const TextRunFont& font, const LineSpec& line) {
  static const std::u16string kLetters = u"abcdefghijklmnopqrstuvwxyz";
  const int32_t charWidth = line.size / 2;
  int32_t x = line.x;
  PDFTextRun* head = nullptr;
  PDFTextRun* prev = nullptr;
  auto append = [&](std::unique_ptr<PDFTextRun> run) {
    // The plain pointer is taken before AddObject receives the owner, because the links need it
    // afterwards.
    PDFTextRun* raw = run.get();
    if (!domain.AddObject(run)) throw std::runtime_error("no room");
    if (prev != nullptr) {
      prev->next = raw;
      raw->prev = prev;
    } else {
      head = raw;
    }
    prev = raw;
  };
  for (size_t w = 0; w < line.words.size(); ++w) {
    const int32_t width = line.words[w] * charWidth;
    // The start letter moves on by one per word, so neighbouring words differ. The text stops at z
    // while the width keeps the full count: a word of 80 at size 200 has 26 letters in a box 8000
    // twips wide.
    append(MakeRun(font, line, x, width, kLetters.substr(w % 20, line.words[w]), domain.GetCount()));
    x += width;
    if (w + 1 < line.words.size()) {
      const int32_t gap = w < line.gaps.size() ? line.gaps[w] : charWidth;
      auto space = MakeRun(font, line, x, gap, u" ", domain.GetCount());
      // The part of the gap beyond one character width, negative for a narrow gap: at size 200 a
      // gap of 150 gives 50.
      space->trailingSpacing = gap - charWidth;
      append(std::move(space));
      x += gap;
    }
  }
  return head;
}

std::vector<LineSpec> LoadLineSpecs(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  const nlohmann::json j = nlohmann::json::parse(in);
  std::vector<LineSpec> out;
  for (const auto& l : j.at("lines")) {
    LineSpec s;
    s.x = l.at("x");
    s.baseline = l.at("baseline");
    s.words = l.at("words").get<std::vector<int>>();
    if (l.contains("gaps")) s.gaps = l.at("gaps").get<std::vector<int>>();
    if (l.contains("size")) s.size = l.at("size");
    out.push_back(s);
  }
  return out;
}

std::vector<PDFTextRun*> LineHeads(const PDFObjectDomain& domain) {
  std::vector<PDFTextRun*> heads;
  for (const auto& c : domain.objects)
    if (c && !c->removed && c->prev == nullptr && c->GetType() == PDFOBJ_TEXTRUN)
      heads.push_back(static_cast<PDFTextRun*>(c.get()));
  return heads;
}

std::vector<int> JoinedGroups(const std::vector<PDFTextRun*>& originalHeads) {
  const std::set<const PDFObject*> heads(originalHeads.begin(), originalHeads.end());
  std::vector<int> groups;
  for (PDFTextRun* h : originalHeads) {
    // A head that gained a prev was joined to another line and is counted in that chain. If the
    // second of three lines is joined to the first, the result is [2, 1].
    if (h->prev != nullptr) continue;
    int n = 0;
    for (const PDFObject* o = h; o != nullptr; o = o->next)
      if (heads.count(o)) ++n;
    groups.push_back(n);
  }
  return groups;
}
