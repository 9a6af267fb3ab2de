// Box-grid tables: tables whose grid some producers draw as small corner
// boxes, horizontal bars and vertical bars, cell by cell in one drawing
// order (PDFObjectDomain::DetectBoxGridTables and BuildBoxGridTable).
#pragma once

#include <cstdint>

struct tRuleRect;

// What a ruling rectangle is to the box-grid reader. "Small" is at most 150
// twips wide and high.
enum tBoxGridClass : int32_t {
  kBoxGridBox = 0,         // a small box
  kBoxGridPair = 1,        // a small box and the next, of its x and width, stacked on it
  kBoxGridHorizontal = 2,  // a bar at most 150 twips high and wider
  kBoxGridVertical = 3,    // a bar at most 150 twips wide and higher
  kBoxGridOther = 4,       // used, both sides over 150 twips, or no record
};

// The class of q and the record after it: the one after q, or after the
// second box of a pair, with the used records that follow skipped. next
// may be null; it is set to null for q null.
tBoxGridClass ClassifyRuleRect(const tRuleRect* q, tRuleRect** next);
