/*
 * Copies table regions and empties them, passing each line to FreeRulingLine before its list is
 * cleared; the rectangle stays unchanged.
 */
#include "tabledetect/TableRegion.h"

tTableRegion CopyTableRegion(const tTableRegion& region) { return region; }

void FreeTableRegion(tTableRegion& region) {
  for (tRulingLine& line : region.vLines) FreeRulingLine(line);
  region.vLines.clear();
  region.vLines.shrink_to_fit();
  for (tRulingLine& line : region.hLines) FreeRulingLine(line);
  region.hLines.clear();
  region.hLines.shrink_to_fit();
}
