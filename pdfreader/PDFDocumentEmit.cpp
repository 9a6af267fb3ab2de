// The emission: walks a finished page domain and drives the writer with
// text boxes, flow areas, paragraphs, WordArt, paths, pictures and the debug
// outlines. Every vertical coordinate handed to the writer gets flowOffset
// added (non-zero only in the continuous output).
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/Paragraphs.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/PageGeometry.h"
#include "pagemodel/DecomposeMatrix.h"
#include "pdfreader/ImageEncoding.h"
#include "platform/image/Image.h"
#include "writers/MSWordWriter.h"

namespace {

constexpr int32_t kDegree = pdfl::kFixedOne;  // one degree in 16.16

// Debug outline colours (COLORREF).
constexpr COLORREF kPageAreaColor = 0x0080FF;
constexpr COLORREF kSyntheticRunColor = 0xC000C0;
constexpr COLORREF kRemovedRunColor = 0x0000C0;
constexpr COLORREF kChainHeadColor = 0x00C000;
constexpr COLORREF kBlankRunColor = 0xC00000;
constexpr COLORREF kRunColor = 0x00C0C0;
constexpr COLORREF kBaselineMarkColor = 0x00007F;
constexpr COLORREF kGlyphBoxColor = 0xC0C000;
constexpr COLORREF kTextBoxColor = 0xFFFF00;
constexpr COLORREF kFlowBlockSingleColor = 0x00FFFF;
constexpr COLORREF kFlowBlockColor = 0x0080FF;
constexpr COLORREF kBlockSingleColor = 0x80FF80;
constexpr COLORREF kBlockColor = 0xC000C0;
constexpr COLORREF kTableExtentColor = 0xC00000;
// Side of the square that marks a run's baseline origin (twips).
constexpr int32_t kBaselineMarkSize = 30;

// Highlight opacities (16.16): the outline half, the fill an eighth.
constexpr int32_t kHighlightLineOpacity = 0x8000;
constexpr int32_t kHighlightFillOpacity = 0x2000;
constexpr int32_t kHighlightLineWidth = 12700;  // one point in EMU

// Style defaults of SetWriterStyles.
constexpr COLORREF kDefaultFillColor = 0xFFFFFF;
constexpr int32_t kDefaultJoin = 1;
constexpr int32_t kDefaultCap = 2;
constexpr int32_t kDefaultMiter = 8 * pdfl::kFixedOne;
constexpr int32_t kNoPictureKind = 2;

// A paragraph box reaches this far past the line's right end so that Word
// does not wrap the last character.
constexpr int32_t kParagraphRightSlack = 10;

constexpr char16_t kArabicComma = 0x060C;

bool IsRightToLeftChar(char16_t c) { return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F); }

PDFTextRun* NextRun(const PDFObject* object) {
  PDFObject* next = object->next;
  return next && next->GetType() == PDFOBJ_TEXTRUN ? static_cast<PDFTextRun*>(next) : nullptr;
}

// The runs of a chain from its head, in chain order. A chain that loops back
// on itself (a damaged model) ends where it would repeat.
std::vector<PDFTextRun*> ChainRuns(PDFTextRun* head) {
  std::vector<PDFTextRun*> runs;
  for (PDFTextRun* run = head; run; run = NextRun(run)) {
    if (std::find(runs.begin(), runs.end(), run) != runs.end()) break;
    runs.push_back(run);
  }
  return runs;
}

struct ChildFlags {
  bool asTextBox = false;
  bool asFlowArea = false;
};

// The flow block is a flow area; a single-column flow a text box with
// flowing text; anything else contributes only what is not text.
ChildFlags ChildDomainFlags(const PDFObjectDomain& child) {
  if (child.flowBlock) return {false, true};
  if (child.IsSingleColumn()) return {true, true};
  return {false, false};
}

// Splits text into the pieces written one by one: single UTF-16 units, a
// surrogate pair kept whole.
std::vector<std::u16string> SplitCharacters(const std::u16string& text) {
  std::vector<std::u16string> pieces;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      pieces.push_back(text.substr(i, 2));
      ++i;
    } else {
      pieces.emplace_back(1, c);
    }
  }
  return pieces;
}

bool IsSeparatorRun(const PDFTextRun& run) {
  if (run.text.empty()) return false;
  if (run.text.size() == 1 && run.text[0] == kArabicComma) return true;
  return std::all_of(run.text.begin(), run.text.end(), IsWhitespaceChar);
}

// The order in which a paragraph writes a chain's runs: as they stand, or,
// for a chain with right-to-left text, with every group between separators
// that holds right-to-left letters reversed.
std::vector<PDFTextRun*> ParagraphOrder(PDFTextRun* head) {
  std::vector<PDFTextRun*> runs = ChainRuns(head);
  if (PDFTextRun::CountRightToLeftChars(head) <= 0) return runs;
  std::vector<PDFTextRun*> ordered;
  ordered.reserve(runs.size());
  std::vector<PDFTextRun*> group;
  auto flush = [&]() {
    const bool rtl = std::any_of(group.begin(), group.end(), [](const PDFTextRun* r) {
      return std::any_of(r->text.begin(), r->text.end(), IsRightToLeftChar);
    });
    if (rtl) std::reverse(group.begin(), group.end());
    ordered.insert(ordered.end(), group.begin(), group.end());
    group.clear();
  };
  for (PDFTextRun* run : runs) {
    if (IsSeparatorRun(*run)) {
      flush();
      ordered.push_back(run);
    } else {
      group.push_back(run);
    }
  }
  flush();
  return ordered;
}

// The WordArt text of a chain: its characters in order; with right-to-left
// text every stretch between blank runs reversed.
std::u16string WordArtText(PDFTextRun* head) {
  std::vector<PDFTextRun*> runs = ChainRuns(head);
  std::u16string text;
  if (PDFTextRun::CountRightToLeftChars(head) <= 0) {
    for (const PDFTextRun* run : runs) text += run->text;
    return text;
  }
  size_t insertAt = 0;
  for (const PDFTextRun* run : runs) {
    if (run->IsBlank(false)) {
      text += run->text;
      insertAt = text.size();
    } else {
      for (char16_t c : run->text) text.insert(text.begin() + static_cast<std::ptrdiff_t>(insertAt), c);
    }
  }
  return text;
}

IntQuad RectQuad(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return IntQuad{IntPoint{left, top}, IntPoint{right, top}, IntPoint{right, bottom}, IntPoint{left, bottom}};
}

// The text box of a domain, moved down to the current page's place in the
// flow.
MSWordTextBox FlowTextBox(PDFObjectDomain& domain, int32_t flowOffset) {
  MSWordTextBox box;
  domain.GetTextBoxInfo(&box);
  // A box that shows nothing of itself is written a little wider than its
  // lines, so that text set again by the word processor does not wrap out
  // of sight (its paragraphs' indents count from the wider edge).
  const int32_t room = WrittenBoxRoom(domain);
  box.shapeRight = ClampToInt32(static_cast<int64_t>(box.shapeRight) + room);
  box.textRight = ClampToInt32(static_cast<int64_t>(box.textRight) + room);
  box.shapeTop += flowOffset;
  box.shapeBottom += flowOffset;
  box.textTop += flowOffset;
  box.textBottom += flowOffset;
  return box;
}

}  // namespace

namespace {

void EmitParagraphRuns(PDFDocument& doc, MSWordWriter* writer, PDFTextRun* head, int32_t referenceBaseline);

void EmitWordArt(PDFDocument& doc, MSWordWriter* writer, PDFTextRun* head) {
  int32_t left, top, right, bottom;
  if (head->orientation == kTextHorizontal) {
    const PDFTextRun::ChainRange range = PDFTextRun::GetChainBounds(head, false);
    left = range.minX;
    top = range.minY;
    right = range.maxX;
    bottom = range.maxY;
  } else {
    const PDFTextRun::ChainGeometry g = PDFTextRun::GetChainGeometry(head);
    int32_t width = g.length;
    int32_t height = g.height;
    if (IsSidewaysAngle(head->rotation)) std::swap(width, height);
    left = g.midpoint.x - width / 2;
    right = g.midpoint.x + width / 2;
    top = g.midpoint.y - height / 2;
    bottom = g.midpoint.y + height / 2;
  }
  const std::u16string text = WordArtText(head);
  doc.SetWriterStyles(writer, doc.scale, head);
  MSWordCharFormat format;
  head->GetCharFormat(&format, head->baseline);
  writer->DrawWordArt(left, top + doc.flowOffset, right, bottom + doc.flowOffset, &format, head->rotation, head->sequenceId,
                      text.c_str(), head->link);
}

void EmitParagraph(PDFDocument& doc, MSWordWriter* writer, PDFObjectDomain* domain, PDFTextRun* head,
                   bool inTextBox) {
  const FLOWING_LINE_DESC& line = *head->lineDesc;
  MSWordParaFormat para;
  para.left = line.left;
  para.top = line.top + doc.flowOffset;
  para.right = line.right + kParagraphRightSlack;
  para.bottom = line.bottom + doc.flowOffset;
  para.firstIndent = line.firstIndent;
  para.leftIndent = line.leftIndent;
  para.rightIndent = line.rightIndent;
  para.spaceBefore = line.spaceBefore;
  para.spaceAfter = line.spaceAfter;
  para.lineSpacing = line.lineSpacing;
  para.direction = head->orientation;
  para.alignment = domain->alignmentOverride >= 0 ? domain->alignmentOverride : line.alignment;
  if (!writer->BeginParagraph(&para)) return;
  const bool continued = inTextBox ? false : line.lastInFlow != 0;
  EmitParagraphRuns(doc, writer, head, line.pdfBaseline);
  writer->EndParagraph(continued);
}

void EmitProvisionalParagraph(PDFDocument& doc, MSWordWriter* writer, PDFObjectDomain* domain, PDFTextRun* head) {
  const PDFTextRun::ChainRange range = PDFTextRun::GetChainBounds(head, false);
  int32_t baseline = head->baseline;
  int32_t largest = 0;
  PDFTextRun::GetChainMainBaseline(head, &baseline, &largest);
  // The frame is as high as the line: a substitute font that sets the text
  // wider must not wrap its last word out of sight. The frame gets a quarter
  // of the line's width and two font sizes more, up to the page's right edge.
  const int64_t width = static_cast<int64_t>(range.maxX) - range.minX;
  int64_t right = range.maxX + kParagraphRightSlack + std::max<int64_t>(0, width / 4) + 2 * int64_t{largest};
  const int32_t pageRight = domain && domain->root ? domain->root->pageWidth : 0;
  if (pageRight > range.maxX + kParagraphRightSlack) right = std::min<int64_t>(right, pageRight);
  MSWordParaFormat para;
  para.left = range.minX;
  para.top = range.minY + doc.flowOffset;
  para.right = static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX));
  para.bottom = range.maxY + doc.flowOffset;
  para.direction = head->orientation;
  para.alignment = 0;
  para.lineSpacing = 0;  // single spacing
  if (!writer->BeginParagraph(&para)) return;
  EmitParagraphRuns(doc, writer, head, baseline);
  writer->EndParagraph(false);
}

void EmitParagraphRuns(PDFDocument& doc, MSWordWriter* writer, PDFTextRun* head, int32_t referenceBaseline) {
  for (PDFTextRun* run : ParagraphOrder(head)) {
    for (PDFObject* anchoredObject : run->anchoredObjects) doc.EmitObject(anchoredObject, writer);
    doc.SetWriterStyles(writer, doc.scale, run);
    MSWordCharFormat format;
    run->GetCharFormat(&format, referenceBaseline);
    const std::vector<std::u16string> pieces = SplitCharacters(run->text);
    if (pieces.size() >= 2) {
      // The extra spacing belongs after the run: only its last character
      // carries it.
      MSWordCharFormat inner = format;
      inner.spacing = 0;
      writer->SetCharFormat(&inner);
      for (size_t k = 0; k + 1 < pieces.size(); ++k) writer->WriteText(pieces[k].c_str());
      writer->SetCharFormat(&format);
      writer->WriteText(pieces.back().c_str());
    } else {
      writer->SetCharFormat(&format);
      if (!pieces.empty()) writer->WriteText(pieces.front().c_str());
    }
  }
}

// A text box of vertical writing: its columns from right to left, each one
// paragraph read from the top, the column pitch as exact line spacing and a
// column's start below the box's top as its indent. Inside another text box,
// where boxes do not nest, the columns are written as paragraphs in the same
// order without a box of their own.
void EmitVerticalText(PDFDocument& doc, MSWordWriter* writer, PDFObjectDomain* domain) {
  int32_t pitch = 0;
  const std::vector<std::vector<PDFTextRun*>> columns = domain->GetVerticalColumns(&pitch);
  if (columns.empty()) return;
  std::vector<IntRect> boxes;
  for (const auto& column : columns) {
    IntRect box = GetQuadBounds(column.front()->corners);
    for (const PDFTextRun* r : column) {
      const IntRect b = GetQuadBounds(r->corners);
      box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
             std::max(box.bottom, b.bottom)};
    }
    boxes.push_back(box);
  }

  const MSWordTextBox box = FlowTextBox(*domain, doc.flowOffset);
  const bool nested = doc.openTextBoxes > 0;
  if (!nested) {
    writer->BeginTextBox(&box);
    ++doc.openTextBoxes;
  }
  const int32_t boxTop = domain->corners[0].y;
  for (size_t i = 0; i < columns.size(); ++i) {
    const IntRect& g = boxes[i];
    MSWordParaFormat para;
    para.left = g.left;
    para.top = g.top + doc.flowOffset;
    para.right = g.right;
    para.bottom = g.bottom + doc.flowOffset;
    para.leftIndent = std::max(g.top - boxTop, 0);
    para.lineSpacing = pitch;
    para.direction = kTextVertical1;
    para.alignment = 0;
    if (!writer->BeginParagraph(&para)) continue;
    const std::vector<PDFTextRun*>& column = columns[i];
    for (size_t k = 0; k < column.size(); ++k) {
      PDFTextRun* run = column[k];
      doc.SetWriterStyles(writer, doc.scale, run);
      MSWordCharFormat format;
      run->GetCharFormat(&format, run->baseline);
      // What the pitch down to the next character adds to this one's em.
      format.spacing = 0;
      if (k + 1 < column.size()) {
        const int64_t step = static_cast<int64_t>(GetQuadBounds(column[k + 1]->corners).top) -
                              GetQuadBounds(run->corners).top;
        format.spacing = ClampToInt32(std::max<int64_t>(step - run->size, -run->size / 2));
      }
      writer->SetCharFormat(&format);
      for (const std::u16string& piece : SplitCharacters(run->text)) writer->WriteText(piece.c_str());
    }
    writer->EndParagraph(false);
  }
  if (!nested) {
    writer->EndTextBox();
    --doc.openTextBoxes;
  }
}

// A table: a text box around its cells (except in the continuous output),
// then row by row its cells with their content as flow areas. In the Word
// outputs a cell spanning columns is one cell record reaching to the right
// edge of the last column it covers.
void EmitTable(PDFDocument& doc, MSWordWriter* writer, PDFObjectDomain* domain, PDFTable* table) {
  IntRect extent{};
  if (!table->GetCellsExtent(&extent)) return;
  const bool wordOutput = doc.outputType == 0 || doc.outputType == 1;
  const bool boxed = doc.outputType != 5;
  const int32_t h = static_cast<int32_t>((static_cast<int64_t>(table->GetMaxBorderWidth()) + 1) / 2);
  const auto grow = [](int32_t v, int64_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) + by, INT32_MIN, INT32_MAX));
  };
  MSWordTextBox box;
  box.shapeLeft = box.textLeft = grow(extent.left, -h);
  box.shapeTop = box.textTop = grow(extent.top, static_cast<int64_t>(doc.flowOffset) - h);
  box.shapeRight = box.textRight = grow(extent.right, h);
  box.shapeBottom = box.textBottom = grow(extent.bottom, static_cast<int64_t>(doc.flowOffset) + h);
  box.marginLeft = box.marginTop = box.marginRight = box.marginBottom = h;
  box.shapeId = domain->shapeId;
  box.fitShapeToText = 1;

  if (wordOutput) table->PropagateSpans();
  if (boxed) {
    writer->BeginTextBox(&box);
    ++doc.openTextBoxes;
  }
  int32_t originX = extent.left;
  int32_t originY = extent.top;
  table->GetOriginCellBorders(&originX, &originY);
  writer->BeginTable(originX, originY + doc.flowOffset);
  for (int32_t r = 0; r < table->rowCount; ++r) {
    writer->BeginTableRow();
    const int32_t count = table->GetRowCellCount(r);
    for (int32_t c = 0; c < count;) {
      const int32_t index = table->FindCell(r, c);
      if (index < 0) {
        ++c;
        continue;
      }
      table->currentCell = index;
      CTableCell& cell = *table->cells[static_cast<size_t>(index)];
      MSWordTableCell record;
      cell.GetBorderInfo(&record);
      int32_t step = 1;
      if (wordOutput && cell.colSpan > 1) {
        const int32_t endIndex = table->FindCell(r, static_cast<int32_t>(std::min<int64_t>(
                                                        static_cast<int64_t>(c) + cell.colSpan - 1, INT32_MAX)));
        if (endIndex >= 0) {
          table->currentCell = endIndex;
          MSWordTableCell end;
          table->GetCurrentBorderInfo(&end);
          record.right = end.right;
          record.rightWidth = end.rightWidth;
          record.rightColor = end.rightColor;
          record.hasRight = end.hasRight;
          table->currentCell = index;
        }
        step = cell.colSpan;
      }
      record.left = grow(record.left, -static_cast<int64_t>(originX));
      record.right = grow(record.right, -static_cast<int64_t>(originX));
      writer->BeginTableCell();
      IntRect cellBox{};
      if (table->GetCurrentCellBox(&cellBox)) doc.EmitDomain(writer, cell.content.get(), false, true, &cellBox);
      writer->EndTableCell(&record);
      c = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(c) + step, INT32_MAX));
    }
    writer->EndTableRow(table->GetRowHeight(r), r == table->rowCount - 1);
  }
  writer->EndTable();
  if (boxed) {
    writer->EndTextBox();
    --doc.openTextBoxes;
  }
}

}  // namespace

void PDFDocument::EmitDomain(MSWordWriter* writer, PDFObjectDomain* domain, bool asTextBox, bool asFlowArea,
                             const IntRect* area) {
  if (!writer || !domain || !area) return;
  if (domain->verticalText) {
    EmitVerticalText(*this, writer, domain);
    return;
  }

  if (asTextBox) {
    const MSWordTextBox box = FlowTextBox(*domain, flowOffset);
    writer->BeginTextBox(&box);
    ++openTextBoxes;
  } else if (asFlowArea) {
    writer->BeginFlowArea(area->left, area->top + flowOffset, area->right, area->bottom + flowOffset);
  }

  auto emitRun = [&](PDFTextRun* head) {
    if (head->attributes.freeStanding) {
      EmitWordArt(*this, writer, head);
      return;
    }
    if (head->lineDesc) {
      if (asFlowArea) EmitParagraph(*this, writer, domain, head, asTextBox);
      return;
    }
    // A line that the flow layout has not described yet: written as one
    // positioned paragraph at its bounds, so that its text is not lost.
    EmitProvisionalParagraph(*this, writer, domain, head);
  };

  // Objects chained after another, and objects anchored in a run, are
  // written with their chain head or their run.
  for (int32_t i = 0; i < domain->GetCount(); ++i) {
    PDFObject* object = domain->GetObjectAt(i);
    if (!object || object->removed || object->prev || object->anchored) continue;
    switch (object->GetType()) {
      case PDFOBJ_SHAPE:
      case PDFOBJ_IMAGE:
        EmitObject(object, writer);
        break;
      case PDFOBJ_TEXTRUN:
        emitRun(static_cast<PDFTextRun*>(object));
        break;
      case PDFOBJ_TABLE:
        EmitTable(*this, writer, domain, static_cast<PDFTable*>(object));
        break;
      case PDFOBJ_DOMAIN: {
        auto* child = static_cast<PDFObjectDomain*>(object);
        const ChildFlags flags = ChildDomainFlags(*child);
        EmitDomain(writer, child, flags.asTextBox, flags.asFlowArea, area);
        break;
      }
      default:
        break;
    }
  }

  if (asTextBox) {
    writer->EndTextBox();
    --openTextBoxes;
  } else if (asFlowArea)
    writer->EndFlowArea();

  // The content of text boxes anchored in the lines: their shapes were made
  // inside the paragraphs above (EmitObject); the text follows here.
  for (int32_t i = 0; i < domain->GetCount(); ++i) {
    PDFObject* object = domain->GetObjectAt(i);
    if (!object || object->removed || object->prev || object->GetType() != PDFOBJ_TEXTRUN) continue;
    for (PDFTextRun* run : ChainRuns(static_cast<PDFTextRun*>(object))) {
      for (PDFObject* anchoredObject : run->anchoredObjects) {
        if (!anchoredObject || anchoredObject->removed || anchoredObject->GetType() != PDFOBJ_DOMAIN) continue;
        auto* child = static_cast<PDFObjectDomain*>(anchoredObject);
        const ChildFlags flags = ChildDomainFlags(*child);
        EmitDomain(writer, child, flags.asTextBox, flags.asFlowArea, area);
      }
    }
  }

  if (domain->pageLevel && debugPageArea) {
    const IntQuad quad = RectQuad(area->left, area->top, area->right, area->bottom);
    EmitHighlight(writer, quad.data(), kPageAreaColor);
  }
}

void PDFDocument::EmitObject(PDFObject* object, MSWordWriter* writer) {
  if (!object || !writer || object->removed) return;
  switch (object->GetType()) {
    case PDFOBJ_SHAPE:
      EmitShape(writer, static_cast<PDFShape*>(object));
      break;
    case PDFOBJ_IMAGE:
      EmitImage(static_cast<PDFImage*>(object), writer);
      break;
    case PDFOBJ_DOMAIN: {
      auto* domain = static_cast<PDFObjectDomain*>(object);
      const MSWordTextBox box = FlowTextBox(*domain, flowOffset);
      // Only the shape is made here, inside the paragraph; the domain's
      // content follows with this id once the flow area is closed.
      domain->shapeId = writer->BeginTextBox(&box);
      break;
    }
    default:
      break;
  }
}

void PDFDocument::EmitShape(MSWordWriter* writer, PDFShape* shape) {
  if (!writer || !shape) return;
  if (!shape->IsFilled() && !shape->IsStroked()) return;
  SetWriterStyles(writer, scale, shape);
  writer->BeginPath();
  std::vector<const PDFShape*> seen;
  for (const PDFObject* object = shape; object && object->GetType() == PDFOBJ_SHAPE; object = object->next) {
    const auto* part = static_cast<const PDFShape*>(object);
    if (std::find(seen.begin(), seen.end(), part) != seen.end()) break;
    seen.push_back(part);
    for (const tPathSegment& segment : part->Segments()) {
      const auto& p = segment.twipsPoints;
      const int32_t dy = flowOffset;
      switch (segment.type) {
        case kSegMoveTo:
          writer->MoveTo(p[0].x, p[0].y + dy);
          break;
        case kSegLineTo:
          writer->LineTo(p[0].x, p[0].y + dy);
          break;
        case kSegCurveTo:
          writer->CurveTo(p[1].x, p[1].y + dy, p[2].x, p[2].y + dy, p[3].x, p[3].y + dy);
          break;
        case kSegRectangle:
          writer->MoveTo(p[0].x, p[0].y + dy);
          writer->LineTo(p[1].x, p[1].y + dy);
          writer->LineTo(p[2].x, p[2].y + dy);
          writer->LineTo(p[3].x, p[3].y + dy);
          writer->ClosePath();
          break;
        case kSegClosePath:
          writer->ClosePath();
          break;
        default:
          break;
      }
    }
  }
  writer->EndPath(true, shape->link);
}

void PDFDocument::EmitImage(PDFImage* image, MSWordWriter* writer) {
  if (!image || !writer) return;
  PDF_IMAGE_DATA* data = image->GetData();
  if (!data || !EncodePendingImage(*data) || data->encoded.empty()) return;

  DecomposedMatrix parts;
  DecomposeMatrix(image->matrix.a, image->matrix.b, image->matrix.c, image->matrix.d, &parts);
  int32_t angle = parts.angle;
  bool mirrored = parts.mirrored;
  if (angle == 180 * kDegree && mirrored) {
    // Turned half-way and mirrored is the same as flipped vertically.
    angle = 0;
    mirrored = false;
  }

  const IntQuad& c = image->corners;
  const int32_t cx = Midpoint(c[0].x, c[2].x);
  const int32_t cy = Midpoint(c[0].y, c[2].y);
  const int32_t sideA = PointDistance(c[2], c[3]);
  const int32_t sideB = PointDistance(c[3], c[0]);
  const bool sideways = IsSidewaysAngle(angle);
  const int32_t width = sideways ? sideB : sideA;
  const int32_t height = sideways ? sideA : sideB;

  // Mirrored, quarter-turned and DIB pictures are decoded so that the
  // pixels themselves are flipped and turned (the picture then needs no
  // rotation) and a DIB becomes PNG. What cannot be decoded or re-encoded
  // keeps its bytes and is written with its rotation and mirror values.
  const uint8_t* bytes = data->encoded.data();
  size_t byteCount = data->encoded.size();
  int32_t kind = data->kind;
  int32_t pixelWidth = data->width, pixelHeight = data->height;
  std::vector<uint8_t> reencoded;
  const bool quarterTurn = angle == 90 * kDegree || angle == 180 * kDegree || angle == 270 * kDegree;
  if (mirrored || quarterTurn || kind == kImageKindDib) {
    std::optional<imaging::Image> pixels = DecodeImageData(kind, data->encoded);
    if (pixels) {
      bool flipped = false, turned = false;
      if (mirrored) {
        pixels->Mirror();
        flipped = true;
      }
      if (angle == 90 * kDegree)
        turned = pixels->RotateLeft();
      else if (angle == 270 * kDegree)
        turned = pixels->RotateRight();
      else if (angle == 180 * kDegree) {
        pixels->Rotate180();
        turned = true;
      }
      if (flipped || turned || kind == kImageKindDib) {
        const int32_t newKind = kind == kImageKindDib ? kImageKindPng : kind;
        if (std::optional<std::vector<uint8_t>> encoded = EncodeImage(newKind, *pixels, imageEncodings_.get())) {
          reencoded = std::move(*encoded);
          bytes = reencoded.data();
          byteCount = reencoded.size();
          kind = newKind;
          pixelWidth = pixels->GetWidth();
          pixelHeight = pixels->GetHeight();
          if (flipped) mirrored = false;
          if (turned) angle = 0;
        }
      }
    }
  }

  SetWriterStyles(writer, 1.0, image);
  MSWordPicture picture;
  picture.left = cx - width / 2;
  picture.right = cx + width / 2;
  picture.top = cy - height / 2 + flowOffset;
  picture.bottom = cy + height / 2 + flowOffset;
  picture.pixelWidth = pixelWidth;
  picture.pixelHeight = pixelHeight;
  picture.kind = kind;
  picture.data = bytes;
  picture.size = static_cast<int32_t>(std::min<size_t>(byteCount, INT32_MAX));
  picture.flipH = 0;
  picture.flipV = mirrored ? 1 : 0;
  picture.rotation = angle;
  picture.transparentColor = static_cast<COLORREF>(data->transparentColor);
  picture.zOrder = image->sequenceId;
  picture.inFront = image->inFront;
  writer->DrawPicture(&picture, image->link);
}

void PDFDocument::SetWriterStyles(MSWordWriter* writer, double lineScale, PDFObject* object) {
  if (!writer || !object) return;
  bool fillOn = false;
  COLORREF fillColor = kDefaultFillColor;
  bool lineOn = false;
  COLORREF lineColor = 0;
  int32_t width = 0, dash = 0, join = kDefaultJoin, cap = kDefaultCap, miter = kDefaultMiter;
  PDF_IMAGE_DATA* picture = nullptr;
  bool styled = true;

  switch (object->GetType()) {
    case PDFOBJ_SHAPE: {
      auto* shape = static_cast<PDFShape*>(object);
      fillOn = shape->IsFilled();
      lineOn = shape->IsStroked();
      picture = shape->fillPattern;
      fillColor = static_cast<COLORREF>(shape->fillColor);
      lineColor = static_cast<COLORREF>(shape->strokeColor);
      break;
    }
    case PDFOBJ_IMAGE:
      // A frame around the picture when it has a stroke colour.
      lineOn = object->strokeColor != kNoColorValue;
      fillColor = static_cast<COLORREF>(object->fillColor);
      lineColor = static_cast<COLORREF>(object->strokeColor);
      break;
    case PDFOBJ_TEXTRUN: {
      auto* run = static_cast<PDFTextRun*>(object);
      fillOn = run->IsFilled();
      lineOn = run->IsStroked();
      fillColor = static_cast<COLORREF>(run->graphicState.fillColor);
      lineColor = static_cast<COLORREF>(run->graphicState.strokeColor);
      break;
    }
    default:
      styled = false;
      break;
  }
  if (styled) {
    if (fillColor == kNoColor) fillOn = false;
    if (lineColor == kNoColor) lineOn = false;
    if (lineOn) {
      PDFGraphicState* state = object->GetGraphicState();
      width = TruncateToInt32(static_cast<double>(object->strokeWidth) * lineScale);
      dash = GetLineDashStyle(state);
      // PDF joins miter, round, bevel; the writer's bevel, miter, round.
      static constexpr int32_t kJoins[3] = {1, 2, 0};
      join = state->lineJoin >= 0 && state->lineJoin <= 2 ? kJoins[state->lineJoin] : 2;
      // PDF caps butt, round, square; the writer's round, square, flat.
      static constexpr int32_t kCaps[3] = {2, 0, 1};
      cap = state->lineCap >= 0 && state->lineCap <= 2 ? kCaps[state->lineCap] : 2;
      miter = state->miterLimit;
    }
  }
  writer->SetLineStyle(width, dash, join, cap, miter, lineOn, lineColor, object->strokeOpacity);
  // A fill pattern is a square picture: its one size serves both sides.
  if (picture) EncodePendingImage(*picture);
  const int32_t pictureSize = picture ? picture->width : 0;
  writer->SetFillStyle(fillOn, fillColor, fillOn ? object->fillOpacity : 0, pictureSize, pictureSize,
                       picture ? picture->kind : kNoPictureKind,
                       picture && !picture->encoded.empty() ? picture->encoded.data() : nullptr,
                       picture ? static_cast<int32_t>(std::min<size_t>(picture->encoded.size(), INT32_MAX)) : 0);
}

void PDFDocument::EmitHighlight(MSWordWriter* writer, const IntPoint points[4], COLORREF color) {
  if (!writer || !points) return;
  const COLORREF inverted = (color ^ 0xFFFFFFu) & 0xFFFFFFu;
  writer->SetLineStyle(kHighlightLineWidth, 0, 0, 0, 0, true, inverted, kHighlightLineOpacity);
  writer->SetFillStyle(true, color, kHighlightFillOpacity, 0, 0, kNoPictureKind, nullptr, 0);
  writer->BeginPath();
  writer->MoveTo(points[0].x, points[0].y + flowOffset);
  for (int k : {1, 2, 3, 0}) writer->LineTo(points[k].x, points[k].y + flowOffset);
  writer->EndPath(false, nullptr);
}

void PDFDocument::DrawDebugOverlay(MSWordWriter* writer, PDFObjectDomain* domain) {
  if (!writer || !domain) return;
  for (int32_t i = 0; i < domain->GetCount(); ++i) {
    PDFObject* object = domain->GetObjectAt(i);
    if (!object) continue;
    switch (object->GetType()) {
      case PDFOBJ_TEXTRUN: {
        auto* run = static_cast<PDFTextRun*>(object);
        if (debugRunBoxes) {
          COLORREF color = kRunColor;
          if (run->synthetic)
            color = kSyntheticRunColor;
          else if (run->removed)
            color = kRemovedRunColor;
          else if (!run->prev)
            color = kChainHeadColor;
          else if (run->IsBlank(false))
            color = kBlankRunColor;
          EmitHighlight(writer, run->corners.data(), color);
          const int32_t h = kBaselineMarkSize / 2;
          const IntQuad mark = RectQuad(run->originX - h, run->baseline - h, run->originX + h, run->baseline + h);
          EmitHighlight(writer, mark.data(), kBaselineMarkColor);
        }
        if (debugGlyphBoxes && run->hasGlyphBox) EmitHighlight(writer, run->glyphBoxTwips.data(), kGlyphBoxColor);
        break;
      }
      case PDFOBJ_DOMAIN: {
        auto* child = static_cast<PDFObjectDomain*>(object);
        DrawDebugOverlay(writer, child);
        if (debugTextBoxes && child->isTextBox) {
          EmitHighlight(writer, child->corners.data(), kTextBoxColor);
        } else if (debugBlocks) {
          const bool single = child->IsSingleColumn();
          const COLORREF color = child->flowBlock ? (single ? kFlowBlockSingleColor : kFlowBlockColor)
                                                  : (single ? kBlockSingleColor : kBlockColor);
          EmitHighlight(writer, child->corners.data(), color);
        }
        break;
      }
      case PDFOBJ_TABLE: {
        IntRect extent{};
        if (debugTextBoxes && static_cast<PDFTable*>(object)->GetCellsExtent(&extent)) {
          const IntQuad quad = RectQuad(extent.left, extent.top, extent.right, extent.bottom);
          EmitHighlight(writer, quad.data(), kTableExtentColor);
        }
        break;
      }
      default:
        break;
    }
  }
}
