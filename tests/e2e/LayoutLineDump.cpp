#include "tests/e2e/LayoutLineDump.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFontInstalledFonts.h"
#include "platform/win/Unicode.h"

namespace e2e {

namespace {

// The converter's default page margins (twips), so that the passes that
// depend on margins run as they do in a conversion.
constexpr int32_t kDefaultMargins[4] = {1417, 1417, 720, 1417};
constexpr double kTwipsPerPoint = 20.0;

void AppendUtf8(std::string& out, std::u16string text) {
  // Tabs and line breaks inside a run would break the row format.
  for (char16_t& c : text)
    if (c < 0x20) c = u' ';
  out += win::Utf16ToUtf8(text);
}

// One row per line chain whose head lies in domain, recursively (into child
// domains and the cells of tables); the box
// is the union of the bounds of the chain's runs that show something.
void DumpDomain(const PDFObjectDomain& domain, int32_t page, std::ofstream& out) {
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    const PDFObject* o = domain.GetObjectAt(i);
    if (o == nullptr || o->removed) continue;
    if (const auto* table = dynamic_cast<const PDFTable*>(o)) {
      // A table's text lives in its cells.
      for (const auto& cell : table->cells) DumpDomain(*cell->content, page, out);
      continue;
    }
    if (const auto* child = dynamic_cast<const PDFObjectDomain*>(o)) {
      DumpDomain(*child, page, out);
      continue;
    }
    const auto* head = dynamic_cast<const PDFTextRun*>(o);
    if (head == nullptr || head->prev != nullptr) continue;
    // The paragraph pass chains the lines of a paragraph; every line keeps
    // its record on its first run, which starts a row of its own.
    const PDFTextRun* lineStart = head;
    while (lineStart != nullptr) {
      std::string text;
      int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
      const PDFTextRun* run = lineStart;
      const PDFTextRun* nextLine = nullptr;
      for (; run != nullptr; run = dynamic_cast<const PDFTextRun*>(run->next)) {
        if (run != lineStart && run->lineDesc) {
          nextLine = run;
          break;
        }
        AppendUtf8(text, run->text);
        // Blank and empty runs (line ends, anchors) show no ink.
        if (run->text.empty() || run->IsBlank(false)) continue;
        left = std::min(left, run->bounds.left);
        top = std::min(top, run->bounds.top);
        right = std::max(right, run->bounds.right);
        bottom = std::max(bottom, run->bounds.bottom);
      }
      if (left <= right) {  // an all-blank line shows nothing
        if (std::getenv("QUARNEL_DUMP_RUNS") != nullptr) {
          // Run by run, for looking into a line: text, x, advance, space
          // width, trailing spacing, size, baseline.
          for (const PDFTextRun* r = lineStart; r != nextLine; r = dynamic_cast<const PDFTextRun*>(r->next)) {
            std::string t;
            AppendUtf8(t, r->text);
            out << "#\t" << t << '\t' << r->originX << '\t' << (r->corners[1].x - r->corners[0].x) << '\t'
                << r->spaceWidth << '\t' << r->trailingSpacing << '\t' << r->size << '\t' << r->baseline << '\n';
          }
        }
        out << page << '\t' << left / kTwipsPerPoint << '\t' << top / kTwipsPerPoint << '\t' << right / kTwipsPerPoint
            << '\t' << bottom / kTwipsPerPoint << '\t' << text << '\n';
      }
      lineStart = nextLine;
    }
  }
}

}  // namespace

bool DumpLayoutLines(const std::filesystem::path& pdf, const std::filesystem::path& outPath, std::string* error) {
  // On the heap: the document embeds its writers and is large for a stack.
  auto doc = std::make_unique<PDFDocument>();
  if (!doc->Open(pdf.string())) {
    if (error) *error = "cannot open " + pdf.string();
    return false;
  }
  // The options and the installed-font catalogue of a console conversion.
  doc->readImages = doc->readPaths = doc->readText = doc->readShadings = true;
  doc->mergeImages = doc->chainShapes = doc->extraCleanup = doc->autoRotate = doc->clipImages = true;
  doc->layoutMode = 0;
  doc->useMediaBox = false;
  doc->outputType = 1;
  GetFontEnumerator().Build(nullptr);
  std::ofstream out(outPath);
  if (!out) {
    if (error) *error = "cannot write " + outPath.string();
    return false;
  }
  for (int32_t page = 0; page < doc->pageCount; ++page) {
    int32_t margins[4] = {kDefaultMargins[0], kDefaultMargins[1], kDefaultMargins[2], kDefaultMargins[3]};
    int32_t width = 0, height = 0;
    if (!doc->ReadPage(page, &width, &height, kDefaultMargins, margins)) {
      // The judge counts the page's lines as lost.
      out << "#unreadable\t" << page << '\n';
      continue;
    }
    // Whether the page ended as one flow block (the line building without
    // block segmentation was accepted), for the figures per kind of page.
    bool flowBlock = false;
    for (int32_t i = 0; i < doc->pageDomain.GetCount(); ++i) {
      const auto* d = dynamic_cast<const PDFObjectDomain*>(doc->pageDomain.GetObjectAt(i));
      if (d != nullptr && !d->removed && d->flowBlock) flowBlock = true;
    }
    out << "#page\t" << page << "\t" << (flowBlock ? 1 : 0) << '\n';
    DumpDomain(doc->pageDomain, page, out);
  }
  return static_cast<bool>(out);
}

}  // namespace e2e
