// Ruling rectangles: the page's lines and boxes as plain axis-aligned
// rectangles in twips, made from the vector shapes of a domain
// (PDFObjectDomain::CollectRuleRects). Each record remembers the path
// elements it came from, so that a pass that uses a rectangle up can make
// its shape stop drawing it (ReleaseUsedFrameNodes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pagemodel/PageGeometry.h"

class PDFShape;

// One path element of a shape: the shape and the element's index.
struct tRuleRectSegment {
  PDFShape* shape = nullptr;  // not owned
  int32_t index = 0;
};

struct tRuleRect {
  int32_t index = -1;       // position in the list after collection
  int32_t sequenceId = -1;  // of the shape it came from
  int32_t color = 0;        // fill colour (filled box) or stroke colour (line)
  int32_t x = 0;            // left
  int32_t y = 0;            // top
  int32_t width = 1;        // never 0
  int32_t height = 1;       // never 0
  bool used = false;        // consumed by a merge, the filter or a pass
  tRuleRect* prev = nullptr;
  tRuleRect* next = nullptr;
  std::vector<tRuleRectSegment> segments;
  int32_t work[4] = {0, 0, 0, 0};  // scratch of the frame passes
  bool visited = false;
  bool tableOwned = false;
  bool tableBorder = false;

  int64_t Right() const { return static_cast<int64_t>(x) + width; }
  int64_t Bottom() const { return static_cast<int64_t>(y) + height; }
};

// A doubly linked list of records it owns.
struct RuleRectList {
  tRuleRect* head = nullptr;
  tRuleRect* tail = nullptr;

  RuleRectList() = default;
  RuleRectList(const RuleRectList&) = delete;
  RuleRectList& operator=(const RuleRectList&) = delete;
  ~RuleRectList();
  bool IsEmpty() const { return head == nullptr; }
};

// A record for a filled rectangle: the bounding box of the four points.
std::unique_ptr<tRuleRect> NewFillRuleRect(const IntQuad& points, int32_t color, int32_t sequenceId);
// A record for a horizontal or vertical stroked segment of width w twips,
// centred on the segment; null for a segment that is neither.
std::unique_ptr<tRuleRect> NewLineRuleRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, tRuleRectSegment segment,
                                           int32_t color, int32_t w, int32_t sequenceId);
// Takes the record over and appends it.
void AppendRuleRect(RuleRectList& list, std::unique_ptr<tRuleRect> record);
// Frees every record; the list is empty afterwards.
void FreeRuleRects(RuleRectList& list);
// Every used record has its path elements neutralised, and is unlinked
// and freed.
void ReleaseUsedFrameNodes(RuleRectList& list);
// The merging steps of the collection, each over the list in order; the
// records merged into another are marked used (the caller takes them out).
// Two stacked pieces of one wide bar (widths over 150 twips, also divided
// by the domain's scale).
void MergeStackedRuleRects(RuleRectList& list, double scale);
// A top bar, a bottom bar and three pieces side by side between them.
void MergeFivePieceRuleRects(RuleRectList& list);
// Three pieces side by side of one tall bar.
void MergeThreePieceRuleRects(RuleRectList& list);
// A filled box followed by the four lines of its frame: the box takes the
// frame's centre-line box.
void MergeFramedRuleRects(RuleRectList& list);
// Joins pieces of one line drawn end to end (at most 3 twips apart, same
// thickness and colour), first along rows, then along columns.
void JoinCollinearRuleRects(RuleRectList& list);
// The records sorted by y then x (byRow) or by x then y; list order breaks
// ties.
std::vector<tRuleRect*> SortRuleRects(const RuleRectList& list, bool byRow);
