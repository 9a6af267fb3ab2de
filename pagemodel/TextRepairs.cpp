// Three repairs of text that Word would otherwise show badly: free-standing
// chains cut into pieces of one character format, rows of underscores that
// draw a rule turned into a real line, and runs whose glyphs had no Unicode
// value decoded once more through their font.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"
#include "pagemodel/TextRunFont.h"
#include "writers/MSWordWriter.h"

namespace {

// A line of underscores becomes a rule only from this many characters on;
// shorter rows are more likely blanks to fill in than drawn lines.
constexpr size_t kMinUnderscoreRun = 5;
// Stroke width of the rule: 0.25 pt in EMU.
constexpr int32_t kRuleWidthEmu = 3175;

PDFTextRun* AsRun(PDFObject* o) {
  return o && o->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(o) : nullptr;
}

PDFObjectDomain* AsDomain(PDFObject* o) {
  return o && !o->removed && o->GetType() == PDFOBJ_DOMAIN ? static_cast<PDFObjectDomain*>(o) : nullptr;
}

bool IsSurrogatePair(const std::u16string& text) {
  return text.size() == 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
}

// Live free-standing chain heads among the domain's children, in child order.
std::vector<PDFTextRun*> FreeStandingHeads(const PDFObjectDomain& domain) {
  std::vector<PDFTextRun*> heads;
  for (const auto& child : domain.objects) {
    PDFTextRun* r = AsRun(child.get());
    if (r && !r->removed && r->prev == nullptr && r->attributes.freeStanding) heads.push_back(r);
  }
  return heads;
}

// Cuts the chain link from a to b (b following a).
void CutLink(PDFTextRun* a, PDFTextRun* b) {
  if (a->next == b) a->next = nullptr;
  if (b->prev == a) b->prev = nullptr;
}

bool SameCharFormat(const MSWordCharFormat& a, const MSWordCharFormat& b) {
  return a.size == b.size && std::strncmp(a.faceName, b.faceName, sizeof(a.faceName)) == 0 &&
         std::memcmp(a.panose, b.panose, sizeof(a.panose)) == 0 && a.familyClass == b.familyClass &&
         std::memcmp(a.fontSignature.fsUsb, b.fontSignature.fsUsb, sizeof(a.fontSignature.fsUsb)) == 0 &&
         std::memcmp(a.fontSignature.fsCsb, b.fontSignature.fsCsb, sizeof(a.fontSignature.fsCsb)) == 0 &&
         a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
         a.smallCaps == b.smallCaps && a.caps == b.caps && a.shadow == b.shadow &&
         a.subscript == b.subscript && a.superscript == b.superscript && a.shadowColor == b.shadowColor &&
         a.shadowDx == b.shadowDx && a.shadowDy == b.shadowDy && a.raise == b.raise &&
         a.spacing == b.spacing && a.scale == b.scale && a.fixedPitch == b.fixedPitch && a.color == b.color &&
         a.hyperlink == b.hyperlink && a.fontMetric == b.fontMetric;
}

// The run's character format without the two fields that vary along a line
// of one look (character spacing and raise); spacing receives the spacing.
MSWordCharFormat ComparableFormat(const PDFTextRun& run, int32_t* spacing) {
  MSWordCharFormat f;
  run.GetCharFormat(&f, run.baseline);
  if (spacing) *spacing = f.spacing;
  f.spacing = 0;
  f.raise = 0;
  return f;
}

// Cuts a free-standing chain where the format changes, and after a run
// whose trailing gap exceeds half its size. The walk follows the chain as
// it was, so the pieces cut off are handled as their own chains.
void SplitChain(PDFTextRun* head) {
  MSWordCharFormat reference = ComparableFormat(*head, nullptr);
  PDFTextRun* previous = nullptr;
  for (PDFTextRun* run = head; run != nullptr;) {
    PDFTextRun* following = AsRun(run->next);
    int32_t spacing = 0;
    const MSWordCharFormat f = ComparableFormat(*run, &spacing);
    if (!SameCharFormat(f, reference)) {
      reference = f;
      if (previous) CutLink(previous, run);
    } else if (following && static_cast<int64_t>(f.size) * 5 < spacing) {
      CutLink(run, following);
    }
    previous = run;
    run = following;
  }
}

// Removes blank runs from both ends of a chain; a run that is empty or has
// no Unicode value stops the trimming, as does any other character.
void TrimChainEnds(PDFTextRun* head) {
  while (head && head->IsBlank(false)) {
    PDFTextRun* following = AsRun(head->next);
    head->Remove();
    head = following;
  }
  for (PDFTextRun* last = head ? PDFTextRun::ChainTail(head) : nullptr; last && last->IsBlank(false);) {
    PDFTextRun* before = AsRun(last->prev);
    last->Remove();
    last = before;
  }
}

// The runs of the chain when every one is exactly one underscore; empty
// otherwise.
std::vector<PDFTextRun*> UnderscoreChain(PDFTextRun* head) {
  std::vector<PDFTextRun*> chain;
  for (PDFObject* o = head; o != nullptr; o = o->next) {
    PDFTextRun* r = AsRun(o);
    if (r == nullptr || r->text != u"_") return {};
    chain.push_back(r);
  }
  return chain;
}

// A stroked rule under the chain: from the head's origin to the end of the
// chain, a sixth of the size below the baseline, in the text's colour.
// Null when the shape cannot be made.
std::unique_ptr<PDFShape> MakeRule(const PDFTextRun& head) {
  auto shape = std::make_unique<PDFShape>();
  shape->synthetic = 1;
  if (!shape->Reserve(2)) return nullptr;
  const int32_t y = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(head.baseline) + head.size / 6, INT32_MIN, INT32_MAX));
  const int32_t right = PDFTextRun::GetChainBounds(&head, false).maxX;
  if (!shape->AddSegment(tPathSegment::TwipsSegment(kSegMoveTo, {IntPoint{head.originX, y}}), true) ||
      !shape->AddSegment(tPathSegment::TwipsSegment(kSegLineTo, {IntPoint{right, y}}), true))
    return nullptr;
  shape->paintOp = kPaintStroke;
  const int32_t color = head.attributes.textColor;
  shape->strokeColor = color;
  shape->fillColor = kNoColorValue;
  shape->strokeWidth = kRuleWidthEmu;
  PDFGraphicState state;
  state.strokeColor = color;
  state.fillColor = kNoColorValue;
  state.miterLimit = 8 * pdfl::kFixedOne;
  shape->ApplyGraphicState(&state, pdfl::kFixedOne, pdfl::kFixedOne);
  shape->sequenceId = head.sequenceId;
  // The corners follow the twips points (a null matrix maps nothing), so
  // that the bounds cover the rule.
  shape->Transform(nullptr, 1.0);
  shape->RecomputeBounds();
  return shape;
}

}  // namespace

void PDFObjectDomain::SplitFreeStandingChains() {
  for (auto& child : objects)
    if (PDFObjectDomain* d = AsDomain(child.get())) d->SplitFreeStandingChains();
  for (PDFTextRun* head : FreeStandingHeads(*this)) SplitChain(head);
  for (PDFTextRun* head : FreeStandingHeads(*this)) TrimChainEnds(head);
  Purge();
}

bool PDFObjectDomain::ConvertUnderscoreLines() {
  if (isTextBox) return false;
  const bool isFlow = IsSingleColumn();
  bool madeHere = false;
  bool madeBelow = false;
  // By index: a rule goes to the root, which may be this domain.
  for (size_t i = 0; i < objects.size(); ++i) {
    PDFObject* child = objects[i].get();
    if (child == nullptr || child->removed) continue;
    if (PDFObjectDomain* d = AsDomain(child)) {
      if (d->ConvertUnderscoreLines()) madeBelow = true;
      continue;
    }
    PDFTextRun* head = AsRun(child);
    if (!isFlow || head == nullptr || head->prev != nullptr || head->attributes.freeStanding ||
        head->orientation != kTextHorizontal)
      continue;
    const std::vector<PDFTextRun*> chain = UnderscoreChain(head);
    if (chain.size() < kMinUnderscoreRun) continue;
    std::unique_ptr<PDFShape> rule = MakeRule(*head);
    PDFObjectDomain* target = root != nullptr ? root : this;
    if (!rule || !target->AddObject(rule)) continue;
    for (PDFTextRun* r : chain) r->Remove();
    madeHere = true;
  }
  if (madeHere) Purge();
  return madeHere || madeBelow;
}

void PDFObjectDomain::RedecodeRunText() {
  for (auto& child : objects) {
    if (PDFObjectDomain* d = AsDomain(child.get())) {
      d->RedecodeRunText();
      continue;
    }
    PDFTextRun* run = AsRun(child.get());
    if (run == nullptr || run->removed || !run->noUnicode || run->font == nullptr) continue;
    bool unreliable = true;
    std::optional<std::u16string> decoded = run->font->CodeToUnicode(run->charCode, unreliable);
    if (!decoded || decoded->empty()) continue;
    bool smallCaps = false;
    std::u16string text = run->font->NormalizeUnicode(std::move(*decoded), smallCaps);
    // As when the page was read, a character beyond the basic plane keeps
    // its placeholder.
    if (IsSurrogatePair(text)) continue;
    if (smallCaps) run->attributes.smallCaps = 1;
    run->text = std::move(text);
    run->noUnicode = unreliable ? 1 : 0;
  }
}
