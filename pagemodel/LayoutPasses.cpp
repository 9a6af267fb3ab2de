/*
 * Takes a filled page domain through the layout in one fixed order: clean-up, tables and frames,
 * lines and blocks, then margins, flows and paragraphs. Before blocks are built a clone of the
 * page is set aside; if the main result has several blocks, the clone is laid out as plain lines
 * and takes the page's place when it forms a single column. Passes hand their results on through
 * the domain and the page margins, so each relies on what earlier ones left there. Reporting a
 * step is also the point where a cancelled page leaves the sequence.
 */
#include "pagemodel/LayoutPasses.h"

#include <memory>
#include <vector>

#include "pagemodel/ColumnDetection.h"
#include "pagemodel/PDFClipContainer.h"
#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/LayoutCancel.h"
#include "pagemodel/PDFTextRun.h"
#include "pagemodel/SingleColumnFlow.h"

namespace {

// Output types with a meaning of their own to the sequence.
constexpr int32_t kOutputPositioned = 2;  // everything kept where it stands
// Skips the underscore conversion and, near the end, line widths and paragraphs.
constexpr int32_t kOutputNoParagraphs = 3;
// The one type for which objects are anchored to the flow at the end.
constexpr int32_t kOutputFlowAnchored = 1;
// Takes no copy for the alternative layout, marks no flow block and merges no blocks into one.
constexpr int32_t kOutputContinuous = 5;
// Compared with layoutMode, not with outputType, although kOutputPositioned has the same value.
constexpr int32_t kLayoutPlain = 2;

// Colours that tell clip containers apart in the clip-path view.
constexpr int32_t kDebugColors[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0};

// A text run holds its colour in its attributes as well, so both are set; a domain hands the
// colour down to its children at every depth.
void PaintDebug(PDFObject& o, int32_t color) {
  o.fillColor = color;
  if (o.GetType() == PDFOBJ_TEXTRUN) static_cast<PDFTextRun&>(o).attributes.textColor = color;
  if (o.GetType() == PDFOBJ_DOMAIN)
    for (auto& child : static_cast<PDFObjectDomain&>(o).objects)
      if (child) PaintDebug(*child, color);
}

void MoveTextBoxesLast(PDFObjectDomain& page) {
  std::vector<std::unique_ptr<PDFObject>> boxes;
  for (int32_t i = 0; i < page.GetCount(); ++i) {
    PDFObject* o = page.GetObjectAt(i);
    if (o && !o->removed && o->GetType() == PDFOBJ_DOMAIN && static_cast<PDFObjectDomain*>(o)->isTextBox)
      boxes.push_back(page.DetachObjectAt(i));
  }
  // Appended only after the loop: it reads the count anew on each turn and would meet the moved
  // boxes again. Their order among themselves is kept.
  for (auto& box : boxes) page.AddObject(box);
  page.Purge();
}

void ShowClipPaths(PDFObjectDomain& page, PDFObjectDomain& clipDomain) {
  page.DeleteChildren();
  for (int32_t ci = 0; ci < clipDomain.GetCount(); ++ci) {
    PDFObject* o = clipDomain.GetObjectAt(ci);
    if (o == nullptr || o->GetType() != PDFOBJ_CLIPCONTAINER) continue;
    auto& container = static_cast<PDFClipContainer&>(*o);
    // The colour follows the index in the clip domain and repeats after eight entries: index 9
    // gets the colour of index 1. Entries that are no containers use up an index too.
    const int32_t color = kDebugColors[ci % 8];
    for (auto& child : container.children) {
      if (!child) continue;
      PaintDebug(*child, color);
      page.AddObject(child);  // on failure the container keeps it
    }
    container.Purge();
  }
}

bool IsVerticalTextBox(const PDFObject& o) {
  return o.GetType() == PDFOBJ_DOMAIN && static_cast<const PDFObjectDomain&>(o).verticalText;
}

// The page's blocks that are no boxes of vertical writing.
int CountTextBlocks(const PDFObjectDomain& page) {
  // With three flow domains, one of them a box of vertical writing, the result is two. A page with
  // one horizontal block and one vertical box therefore counts as one block and never tries the
  // alternative layout.
  int vertical = 0;
  for (const auto& child : page.objects)
    if (child && !child->removed && IsVerticalTextBox(*child)) ++vertical;
  return page.CountFlowDomains(nullptr) - vertical;
}

IntRect TextArea(const LayoutPage& p) {
  // Margins are distances from the edges, so a page 12000 wide with a right margin of 1400 has its
  // text area end at 10600. pageMargins is dereferenced unchecked; callers test it for null first.
  const IntRect& m = *p.pageMargins;
  return {m.left, m.top, p.width - m.right, p.height - m.bottom};
}

// Two blocks of the primary result that are columns of running text side
// by side: the copy would join their lines across the gutter.
bool HasTextColumns(const PDFObjectDomain& page) {
  std::vector<const PDFObjectDomain*> blocks;
  for (const auto& child : page.objects)
    if (child && !child->removed && child->GetType() == PDFOBJ_DOMAIN)
      blocks.push_back(static_cast<const PDFObjectDomain*>(child.get()));
  // Each pair is tried once, and the first pair of columns settles the answer.
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t j = i + 1; j < blocks.size(); ++j)
      if (AreTextColumns(*blocks[i], *blocks[j])) return true;
  return false;
}

// The alternative layout on the copy: lines without block segmentation.
// True when the copy replaced the page's children.
bool TryAlternativeLayout(PDFObjectDomain& page, std::unique_ptr<PDFObjectDomain> copy, int32_t outputType,
                          LayoutReaderSteps& steps) {
  steps.StepRan(LayoutStep::AlternativeLayout);
  // The copy was taken before the page's parent links were set, so it needs a root and links of
  // its own before the passes below work on it.
  copy->SetRootDomain(copy.get());
  copy->SetParentLinks();
  copy->CutCrossDomainChains();
  copy->BuildLines();
  if (outputType != kOutputNoParagraphs && outputType != kOutputPositioned) copy->ConvertUnderscoreLines();
  copy->RemoveBlankLines(false);
  copy->FitToContent(false);
  copy->SplitFreeStandingChains();
  // The copy as a whole is declared the flow block; MarkFlowBlock is not run on this path.
  copy->flowBlock = 1;
  copy->CollapseBlankRuns();
  copy->TrimLineEnds();
  copy->FitToContent(true);
  copy->RedecodeRunText();
  copy->RemoveBlankLines(true);

  // Boxes of vertical writing stand apart from the flow and stay as they are.
  std::vector<PDFObject*> children;
  for (auto& child : copy->objects)
    if (child && !IsVerticalTextBox(*child)) children.push_back(child.get());
  if (!IsSingleColumnFlow(children.data(), static_cast<int32_t>(children.size()), false)) return false;
  // Columns of running text whose lines share baselines pass the test only
  // because the copy joined their lines across the gutter.
  if (HasTextColumns(page)) return false;

  // HasTextColumns still reads the page's blocks, so they may be deleted only after both tests
  // have passed. Until here the page is untouched, and a false result simply drops the copy.
  page.DeleteChildren();
  page.MoveObjectsFrom(*copy);
  // AddObject takes an owner of the base type by reference, so ownership is moved into one first.
  std::unique_ptr<PDFObject> flow(copy.release());
  page.AddObject(flow);
  steps.StepRan(LayoutStep::AlternativeAccepted);
  return true;
}

}  // namespace

void RunLayoutPasses(PDFObjectDomain& page, PDFObjectDomain& clipDomain, const pdfl::ASFixedMatrix& docMatrix,
                     const LayoutOptions& options, const LayoutPage& pageInfo, LayoutReaderSteps& steps,
                     PageClassCounters& counters) {
  const int32_t out = options.outputType;
  const IntRect pageBox{0, 0, pageInfo.width, pageInfo.height};
  // After every step: a cancelled page stops here (LayoutCancelledError).
  auto ran = [&steps](LayoutStep s) {
    // The report comes before the check, so the step that was running when the flag was set is
    // still reported.
    steps.StepRan(s);
    if (LayoutCancelled()) throw LayoutCancelledError{};
  };

  // Preparation.
  MoveTextBoxesLast(page);
  ran(LayoutStep::TextBoxesLast);
  // Both domains go through the same matrix, so that clips and the objects they cut stay in one
  // coordinate system. The crop and page boxes used below are in the coordinates that result.
  page.TransformObjects(&docMatrix);
  clipDomain.TransformObjects(&docMatrix);
  ran(LayoutStep::TransformObjects);
  // The switches must be set before the passes that read them: plainLayout, for one, turns off the
  // removal of hidden objects and the search for text decorations.
  page.pageLevel = 1;
  page.chainShapes = options.chainShapes ? 1 : 0;
  page.plainLayout = options.layoutMode == kLayoutPlain ? 1 : 0;
  page.continuousOrder = out == kOutputContinuous ? 1 : 0;
  ran(LayoutStep::SetSwitches);
  page.SetRootDomain(&page);
  ran(LayoutStep::SetRootDomain);
  steps.ReduceClipContainers();
  ran(LayoutStep::ReduceClipContainers);
  if (options.debugClipPaths) {
    // From here the page holds the clip paths instead of its own content, and all later passes run
    // on those.
    ShowClipPaths(page, clipDomain);
    ran(LayoutStep::DebugClipPaths);
  }
  if (options.useCropOverride) {
    page.RemoveObjectsOutside(options.cropOverride);
    ran(LayoutStep::CropOverride);
  }

  // Steps 1 to 13: clean-up of the page as read.
  steps.NormalizeImages();
  ran(LayoutStep::NormalizeImages);
  steps.ApplyClipPaths();
  ran(LayoutStep::ApplyClipPaths);
  page.RemoveDuplicateText();
  ran(LayoutStep::RemoveDuplicateText);
  page.ComposeAccents();
  ran(LayoutStep::ComposeAccents);
  page.RemoveOverlappingBlanks();
  ran(LayoutStep::RemoveOverlappingBlanks);
  page.BreakWideGaps();
  ran(LayoutStep::BreakWideGaps);
  page.CollapseBlankRuns();
  ran(LayoutStep::CollapseBlankRuns);
  page.RemoveStraySpaces();
  ran(LayoutStep::RemoveStraySpaces);
  if (options.extraCleanup) {
    // Does nothing in plain layout, yet the step is reported all the same.
    page.RemoveHiddenObjects();
    ran(LayoutStep::RemoveHiddenObjects);
  }
  if (options.mergeImages) {
    steps.MergeImages();
    ran(LayoutStep::MergeImages);
  }
  page.ClipToPage(pageBox);
  ran(LayoutStep::ClipToPage);
  page.BuildVerticalTextBoxes();
  ran(LayoutStep::BuildVerticalTextBoxes);
  if (pageInfo.defaultMargins != nullptr && pageInfo.pageMargins != nullptr) {
    // Needs both margin sets: the defaults as limits and pageMargins as the place for the result.
    // Later passes may move or remove content, so the margins are computed again near the end.
    page.ComputeMargins(pageInfo.defaultMargins, pageInfo.pageMargins, pageBox);
    ran(LayoutStep::FirstMargins);
  }
  steps.RasterizePageIfNeeded(pageInfo);
  ran(LayoutStep::RasterizePageIfNeeded);

  // Steps 14 to 22: first chains, page class, links, tables and frames.
  page.ChainAdjacentRuns(true);
  ran(LayoutStep::ChainAdjacentRuns);
  // The class only feeds the counters here; scanned and empty pages go through the remaining
  // passes like others. A marked scanned page adds to both scanned counters, and a page that is
  // scanned is never counted as empty.
  const PageClass pageClass = page.ClassifyPage();
  if (pageClass.scanned) {
    ++counters.scannedPages;
    if (pageClass.markedScanned) ++counters.markedScannedPages;
  } else if (pageClass.empty) {
    ++counters.emptyPages;
  }
  ran(LayoutStep::ClassifyPage);
  page.ApplyLinks();
  ran(LayoutStep::ApplyLinks);
  page.SortBySequence();
  ran(LayoutStep::SortBySequence);
  page.DetectFramedBoxes(true);
  ran(LayoutStep::DetectFramedPictures);
  page.DetectBoxGridTables();
  ran(LayoutStep::DetectBoxGridTables);
  page.DetectRuledTables();
  ran(LayoutStep::DetectRuledTables);
  page.DetectFramedBoxes(false);
  ran(LayoutStep::DetectFramedBoxes);
  if (options.extraCleanup) {
    page.RemoveInvisibleRects();
    ran(LayoutStep::RemoveInvisibleRects);
  }

  // Step 23: the page as it stands, set aside for the alternative layout.
  std::unique_ptr<PDFObjectDomain> copy;
  // For these two types copy stays null, which also closes the gate of the alternative layout at
  // step 45.
  if (out != kOutputPositioned && out != kOutputContinuous) {
    std::unique_ptr<PDFObject> clone = page.Clone();  // null when out of memory
    // If cloning fails the sequence goes on with the main layout alone.
    if (clone) copy.reset(static_cast<PDFObjectDomain*>(clone.release()));
    ran(LayoutStep::CopyForAlternative);
  }

  // Steps 24 to 44: blocks, lines, reading order and columns.
  if (out != kOutputPositioned) {
    page.MarkOccupiedRegions(pageInfo.width, pageInfo.height);
    ran(LayoutStep::MarkOccupiedRegions);
  }
  page.SetParentLinks();
  ran(LayoutStep::SetParentLinks);
  page.CutCrossDomainChains();
  ran(LayoutStep::CutCrossDomainChains);
  if (out != kOutputPositioned) {
    page.WrapLinesInDomains();
    ran(LayoutStep::WrapLinesInDomains);
  }
  page.BuildLines();
  ran(LayoutStep::BuildLines);
  page.ChainSimilarShapes();  // reads the shape-chaining switch itself
  ran(LayoutStep::ChainSimilarShapes);
  page.SortReadingOrder();
  ran(LayoutStep::SortReadingOrder);
  if (out != kOutputNoParagraphs && out != kOutputPositioned) {
    page.ConvertUnderscoreLines();
    ran(LayoutStep::ConvertUnderscoreLines);
  }
  page.RemoveBlankLines(false);
  ran(LayoutStep::RemoveBlankLines);
  page.SplitDropCaps();
  ran(LayoutStep::SplitDropCaps);
  page.FitToContent(false);
  ran(LayoutStep::FitToContent);
  page.SplitMultiColumnDomains();
  ran(LayoutStep::SplitMultiColumnDomains);
  page.DetectColumns();
  ran(LayoutStep::DetectColumns);
  page.SplitFreeStandingChains();
  ran(LayoutStep::SplitFreeStandingChains);
  if (out != kOutputContinuous) {
    page.MarkFlowBlock();
    ran(LayoutStep::MarkFlowBlock);
  }
  page.CollapseBlankRuns();
  ran(LayoutStep::CollapseBlankRuns);
  page.TrimLineEnds();
  ran(LayoutStep::TrimLineEnds);
  page.FitToContent(true);
  ran(LayoutStep::FitToContent);
  page.RedecodeRunText();
  ran(LayoutStep::RedecodeRunText);
  const bool blankLinesRemoved = page.RemoveBlankLines(true);
  ran(LayoutStep::RemoveBlankLines);
  // Columns and flow block were worked out with the blank lines still in place, so both are done
  // again once some have gone.
  if (blankLinesRemoved) {
    page.DetectColumns();
    ran(LayoutStep::DetectColumns);
    if (out != kOutputContinuous) {
      page.MarkFlowBlock();
      ran(LayoutStep::MarkFlowBlock);
    }
  }

  // Step 45: the alternative layout, when the primary one made several
  // blocks.
  const int flowDomains = CountTextBlocks(page);
  // flowDomains keeps the main layout's count even if the copy is accepted here, so a value above
  // one still opens the merge into the flow block below.
  if (copy && flowDomains > 1) TryAlternativeLayout(page, std::move(copy), out, steps);
  // Frees a copy that was not handed over, before the remaining passes run.
  copy.reset();

  // Steps 46 to 52: line ends, margins, flows, paragraphs, anchoring.
  if (out != kOutputPositioned) {
    page.RemoveLeadingBlanks();
    ran(LayoutStep::RemoveLeadingBlanks);
  }
  page.SplitMultiColumnDomains();
  ran(LayoutStep::SplitMultiColumnDomains);
  page.TrimTrailingBlanks();
  ran(LayoutStep::TrimTrailingBlanks);
  if (pageInfo.pageMargins != nullptr) {
    const IntRect* defaults = pageInfo.defaultMargins;
    // Comes before the flows because TextArea reads the margins written here. Without defaults the
    // caller's pageMargins are used as they are.
    if (defaults) page.ComputeMargins(defaults, pageInfo.pageMargins, pageBox);
    page.LayoutFlows(TextArea(pageInfo));
    // A merge changes the blocks the margins and flows were based on, so both are worked out
    // again; when nothing was merged the first result stands.
    if (flowDomains > 1 && out != kOutputContinuous && page.MergeIntoFlowBlock() > 0) {
      if (defaults) page.ComputeMargins(defaults, pageInfo.pageMargins, pageBox);
      page.LayoutFlows(TextArea(pageInfo));
    }
    // Computed once more after the last flow layout, since the line widths and paragraphs below
    // take their text area from these margins.
    if (defaults) page.ComputeMargins(defaults, pageInfo.pageMargins, pageBox);
    ran(LayoutStep::MarginsAndFlows);
  }
  page.ComputeTextBoxMargins();
  ran(LayoutStep::ComputeTextBoxMargins);
  // Without pageMargins there is no text area to fit lines to, so line widths and paragraphs are
  // left out.
  if (pageInfo.pageMargins != nullptr && out != kOutputNoParagraphs) {
    page.FitLineWidths(TextArea(pageInfo));
    page.BuildParagraphs(TextArea(pageInfo));
    ran(LayoutStep::LineWidthsAndParagraphs);
  }
  if (out == kOutputFlowAnchored) {
    page.AnchorObjectsToFlow();
    ran(LayoutStep::AnchorObjectsToFlow);
  }
}
