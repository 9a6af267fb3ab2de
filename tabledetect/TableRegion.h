// A candidate table region: a rectangle of the page with its own copies of
// the horizontal and vertical lines that lie strictly inside it.
#pragma once

#include <cstdint>

#include "tabledetect/RulingLine.h"

struct tTableRegion {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
  RulingLines hLines;
  RulingLines vLines;
};

// Deep copy: rectangle and both line lists.
tTableRegion CopyTableRegion(const tTableRegion& region);
// Destroys the lines of both lists and frees the lists.
void FreeTableRegion(tTableRegion& region);

// A plain rectangle (top, left, right, bottom) of the region search.
struct tArea {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
};
