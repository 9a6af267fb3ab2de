// The ruled-table detector: finds tables drawn with ruling lines among a
// page's line segments. One context serves one page: construct, Detect once,
// GetTables, destroy. The records returned point into matrices that the
// context owns, so they must not be used after the context is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tabledetect/CellDesc.h"
#include "tabledetect/LineOps.h"
#include "tabledetect/RulingLine.h"
#include "tabledetect/SpanMatrix.h"
#include "tabledetect/TableDesc.h"
#include "tabledetect/TableRegion.h"

class TableDetector {
 public:
  // Input larger than this is not examined: the page code hands over at most
  // 5000 segments, and the later stages cost the product of line counts.
  static constexpr std::size_t kMaxSegments = 20000;
  // Coordinates are clamped to this magnitude on input, far beyond any page
  // (a PDF page is at most 288000 twips wide), so that sums and midpoints of
  // a few coordinates stay inside int32.
  static constexpr std::int32_t kMaxCoordinate = 1 << 26;
  // A region whose H x V line pairs exceed this is too dense to be a table;
  // its crossings are not searched.
  static constexpr std::size_t kMaxCrossingPairs = 1000000;
  // Candidate cells of one region beyond this are no table a document can
  // hold; the region then yields no cells.
  static constexpr std::size_t kMaxCells = 5000;
  // Work limit of the corner search of one region (pairs probed).
  static constexpr std::uint64_t kMaxCornerProbes = 50000000;

  TableDetector() = default;
  ~TableDetector();
  TableDetector(const TableDetector&) = delete;
  TableDetector& operator=(const TableDetector&) = delete;

  // Runs one detection on the page's segments (not changed). True when the
  // result list holds a record afterwards; the caller need not look at it.
  bool Detect(std::int32_t pageWidth, std::int32_t pageHeight, const RulingLines& segments, double scale);
  // A copy of the result list in the order the records were produced.
  std::vector<tTableDesc> GetTables() const { return results_; }
  // Empties every list except the protruding references and the matrices.
  void Reset();

  // Segment preparation and classification.
  void DropWhiteSegments(RulingLines& segments);
  void DropWhiteLines(RulingLines& lines);
  void ClassifyLines(const RulingLines& segments);
  void AttachShortSegments();

  // Joining and clean-up of the page's line lists.
  void PruneLinesByColour(RulingLines& lines, bool horizontal);
  void JoinHorizontalLines();
  void JoinVerticalLines();
  void DropThickHLinesNearRules(const std::vector<std::int32_t>& hHeights, const std::vector<std::int32_t>& vWidths);
  void DropThickVLinesNearRules(const std::vector<std::int32_t>& hHeights, const std::vector<std::int32_t>& vWidths);
  void MergeCoincidentLines();
  void MergeStackedLines();
  void DropTinyLines(RulingLines& lines);

  // Region search.
  void FindRegionsRowsFirst(const std::vector<tArea>& startAreas);
  void FindRegionsColumnsFirst(const std::vector<tArea>& startAreas);
  void FindRowGutters(const tArea& area);
  void FindColumnGutters(const tArea& area);
  void SplitAtGutters(const RulingLines& gutters, std::vector<tArea>& out, const tArea& area);
  std::size_t CollectHLinesInside(RulingLines& out, const tArea& rect) const;
  std::size_t CollectVLinesInside(RulingLines& out, const tArea& rect) const;

  // Per-region analysis and table assembly.
  void AnalyseRegions(std::vector<tTableRegion>& regions);
  void TrimHLinesAboveGrid(RulingLines& hLines, const RulingLines& vLines);
  void TrimVLinesAboveGrid(RulingLines& vLines, const RulingLines& hLines);
  void DropShortHLines(RulingLines& hLines, const RulingLines& vLines);
  void JoinCollinearLines(RulingLines& hLines, RulingLines& vLines);
  void BuildTable(tTableRegion& region);
  void MergeDuplicateLines(RulingLines& hLines, RulingLines& vLines);
  void MergeHRulePairs(RulingLines& hLines);
  void KeepMainColourVLines(const std::vector<tColourGroup>& groups, RulingLines& vLines);
  void KeepOutermostCells(std::vector<tCellDesc>& cells);
  void GroupCells(std::vector<std::vector<tCellDesc>>& groups, const std::vector<tCellDesc>& cells);
  static bool HasMergedCells(const tSpanMatrix* matrix);
  void SplitDroppedRefs(tTableDesc& record);

  // Candidate cells.
  void BuildCells(std::vector<tCellDesc>& cells, RulingLines& hLines, RulingLines& vLines);
  void CloseOpenFrame(RulingLines& hLines, RulingLines& vLines, std::int32_t hThick, std::int32_t vThick);
  void DropEnclosingCell(std::vector<tCellDesc>& cells);

  // Grid stage and its reference lists.
  void BuildGrid();
  void CollectGridLines(const tSpanMatrix& matrix, RulingLines& gridLines) const;
  void CollectProtrudingLines(const tSpanMatrix& matrix, const RulingLines& gridLines);
  void CollectBorderRefs(const tSpanMatrix* matrix);

  // The context's lists, for the stages above and for inspection.
  std::int32_t Status() const { return status_; }
  void SetStatus(std::int32_t status) { status_ = status; }
  RulingLines& AllSegments() { return allSegments_; }
  RulingLines& ShortSegments() { return shortSegments_; }
  RulingLines& HLines() { return hLines_; }
  RulingLines& VLines() { return vLines_; }
  const RulingLines& RowGutters() const { return rowGutters_; }
  const RulingLines& ColumnGutters() const { return columnGutters_; }
  std::vector<tTableRegion>& Regions() { return regions_; }
  std::vector<tCellDesc>& Cells() { return cells_; }
  std::vector<std::int32_t>& DroppedRefs() { return droppedRefs_; }
  std::vector<std::int32_t>& TableRefs() { return tableRefs_; }
  const std::vector<std::int32_t>& ProtrudingRefs() const { return protrudingRefs_; }
  const std::vector<tTableDesc>& Results() const { return results_; }
  const tSpanMatrix* SpanMatrix() const { return spanMatrix_; }

 private:
  void FindRegions(const std::vector<tArea>& startAreas, bool rowsFirst);
  void AppendBoxRecord(const tTableRegion& region);
  // Index of the first all-segment line holding ref (any of its references,
  // or only its first one); -1 when none does.
  std::int64_t FindSegmentWithRef(std::int32_t ref, bool firstRefOnly) const;

  std::vector<std::unique_ptr<tSpanMatrix>> matrices_;
  std::vector<tTableDesc> results_;
  std::int32_t status_ = TD_NONE;
  std::int32_t pageWidth_ = 0;
  std::int32_t pageHeight_ = 0;
  tSpanMatrix* spanMatrix_ = nullptr;
  std::vector<std::int32_t> tableRefs_;
  std::vector<std::int32_t> droppedRefs_;
  RulingLines allSegments_;
  RulingLines shortSegments_;
  RulingLines hLines_;
  RulingLines vLines_;
  RulingLines rowGutters_;
  RulingLines columnGutters_;
  std::vector<tArea> pieces_;
  std::vector<tTableRegion> regions_;
  std::vector<tCellDesc> cells_;
  std::vector<std::int32_t> protrudingRefs_;
};
