// The layout pass sequence: what runs over a page domain, in which order
// and under which gates, once the page reader has filled it.
//
// The sequence lives in the page model; the steps that belong to the PDF
// reader (image normalisation and merging, clipping, clip reduction, page
// rasterisation) are handed down through LayoutReaderSteps, so that the
// page model never depends on the reader.
#pragma once

#include <cstdint>

#include "pagemodel/PageGeometry.h"
#include "platform/pdfl/Fixed.h"

class PDFObjectDomain;

// The document's options that gate passes.
struct LayoutOptions {
  bool debugClipPaths = false;  // show only the clip paths, coloured by container
  bool useCropOverride = false;
  IntRect cropOverride{};  // twips, already mapped by the reader
  bool extraCleanup = false;
  bool mergeImages = true;
  bool chainShapes = true;
  int32_t layoutMode = 0;  // 2: plain layout
  int32_t outputType = 7;
};

// What the page reader passes about the page.
struct LayoutPage {
  int32_t pageIndex = 0;
  int32_t width = 0;  // twips; the page box is (0, 0, width, height)
  int32_t height = 0;
  pdfl::ASFixedMatrix rotation;  // only handed on to the rasterisation
  // Margins as distances from the page edges (twips). defaultMargins: the
  // most a computed margin may be; pageMargins: written by the margin
  // steps. Either may be null; not owned.
  const IntRect* defaultMargins = nullptr;
  IntRect* pageMargins = nullptr;
};

// The document's page-class counters.
struct PageClassCounters {
  int32_t scannedPages = 0;
  int32_t markedScannedPages = 0;
  int32_t emptyPages = 0;
};

// Steps of the sequence, in order; reported to LayoutReaderSteps::StepRan
// as each one runs (gated steps only when their gate lets them).
enum class LayoutStep {
  TextBoxesLast,
  TransformObjects,
  SetSwitches,
  SetRootDomain,
  ReduceClipContainers,
  DebugClipPaths,
  CropOverride,
  NormalizeImages,         // 1
  ApplyClipPaths,          // 2
  RemoveDuplicateText,     // 3
  ComposeAccents,          // 4
  RemoveOverlappingBlanks, // 5
  BreakWideGaps,           // 6
  CollapseBlankRuns,       // 7 and 39
  RemoveStraySpaces,       // 8
  RemoveHiddenObjects,     // 9
  MergeImages,             // 10
  ClipToPage,              // 11
  BuildVerticalTextBoxes,  // after 11: columns of vertical writing become text boxes
  FirstMargins,            // 12
  RasterizePageIfNeeded,   // 13
  ChainAdjacentRuns,       // 14
  ClassifyPage,            // 15
  ApplyLinks,              // 16
  SortBySequence,          // 17
  DetectFramedPictures,    // 18
  DetectBoxGridTables,     // 19
  DetectRuledTables,       // 20
  DetectFramedBoxes,       // 21
  RemoveInvisibleRects,    // 22
  CopyForAlternative,      // 23
  MarkOccupiedRegions,     // 24
  SetParentLinks,          // 25
  CutCrossDomainChains,    // 26
  WrapLinesInDomains,      // 27
  BuildLines,              // 28
  ChainSimilarShapes,      // 29
  SortReadingOrder,        // 30
  ConvertUnderscoreLines,  // 31
  RemoveBlankLines,        // 32 and 43
  SplitDropCaps,           // 33
  FitToContent,            // 34 and 41
  SplitMultiColumnDomains, // 35 and 47
  DetectColumns,           // 36 and 44
  SplitFreeStandingChains, // 37
  MarkFlowBlock,           // 38 and 44
  TrimLineEnds,            // 40
  RedecodeRunText,         // 42
  AlternativeLayout,       // 45, when the copy is examined
  AlternativeAccepted,     // 45, when the copy replaces the primary result
  RemoveLeadingBlanks,     // 46
  TrimTrailingBlanks,      // 48
  MarginsAndFlows,         // 49
  ComputeTextBoxMargins,   // 50
  LineWidthsAndParagraphs, // 51
  AnchorObjectsToFlow,     // 52
};

// The reader's share of the sequence. Every step does nothing by default.
class LayoutReaderSteps {
 public:
  virtual ~LayoutReaderSteps() = default;
  // The clip containers of the clip domain reduced to the page box.
  virtual void ReduceClipContainers() {}
  // Images turned upright and resampled.
  virtual void NormalizeImages() {}
  // Images, shapes and text runs cut by their clips (gated by the reader's
  // own clipImages option).
  virtual void ApplyClipPaths() {}
  // Adjacent image strips or tiles joined (only with mergeImages).
  virtual void MergeImages() {}
  // The page replaced by one picture when it holds too much to lay out.
  virtual void RasterizePageIfNeeded(const LayoutPage& /*page*/) {}
  // Told about every step as it runs; for logging and tests.
  virtual void StepRan(LayoutStep /*step*/) {}
};

// Runs the sequence over the page domain (the clip domain is transformed
// with it). Passes do not fail: one that runs out of memory leaves the part
// it did not reach as it was, and the sequence goes on. Throws
// LayoutCancelledError when the calling thread's analysis is cancelled
// (LayoutCancel.h).
void RunLayoutPasses(PDFObjectDomain& page, PDFObjectDomain& clipDomain, const pdfl::ASFixedMatrix& docMatrix,
                     const LayoutOptions& options, const LayoutPage& pageInfo, LayoutReaderSteps& readerSteps,
                     PageClassCounters& counters);
