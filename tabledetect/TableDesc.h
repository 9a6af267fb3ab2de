// The detector's result records and the codes that serve both as record
// type and as the detector's status.
#pragma once

#include <cstdint>
#include <vector>

#include "tabledetect/TableRegion.h"

struct tSpanMatrix;

enum TableDescType : std::int32_t {
  TD_NONE = 0,      // status after a reset
  TD_GRID = 1,      // a grid table: the page code builds a table from it
  TD_NOT_GRID = 2,  // a group of cells that forms no grid
  TD_TOO_FEW = 3,   // status: too few lines, regions or cells
  TD_BOX = 4,       // a ruled box: lines too few or too close for a table
};

struct tTableDesc {
  // The grid stage's matrix of the record's cells; null for a box. Owned by
  // the detector, valid until it is destroyed.
  const tSpanMatrix* matrix = nullptr;
  std::int32_t type = TD_NONE;
  // References of the lines bounding the cells, ascending without repeats,
  // then the small dropped lines moved here.
  std::vector<std::int32_t> borderRefs;
  // References of lines set aside since the previous table record.
  std::vector<std::int32_t> droppedRefs;
  tTableRegion region;
  bool hasMergedCells = false;
  // Only with hasMergedCells: the regular matrix with spans; owned by the
  // detector like matrix.
  const tSpanMatrix* spanMatrix = nullptr;
  // References of lines that reach more than 150 twips beyond a grid table,
  // gathered over all grid tables of the detection so far.
  std::vector<std::int32_t> protrudingRefs;
};
