// Free functions of the table detector that work on a line list handed to
// them: colour groups, thickness and spacing measures, alignment of lines
// onto common positions and the outer extent of a line set.
#pragma once

#include <cstdint>
#include <vector>

#include "tabledetect/RulingLine.h"

// The lines of one exact colour (-1 counting as a value).
struct tColourGroup {
  std::int32_t red = -1;
  std::int32_t green = -1;
  std::int32_t blue = -1;
  std::int32_t count = 0;
  RulingLines lines;                  // copies, in the order of the grouped list
  std::vector<std::int32_t> positions; // index of each line in the grouped list
};

// Groups in the order their colour first occurs in the list.
std::vector<tColourGroup> GroupLinesByColour(const RulingLines& lines);
// Colour-group order: most lines first, first appearance among equals.
void SortColourGroups(std::vector<tColourGroup>& groups);

struct tDominantColour {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  std::int32_t count = 0;
};
// The most frequent colour (the earliest among equals); all 0 for no lines.
tDominantColour GetDominantColour(const RulingLines& lines);

// Keeps H lines under 115 twips high and V lines under 115 twips wide.
void DropOverThickLines(RulingLines& hLines, RulingLines& vLines);

// Appends heights (horizontal) or widths (vertical) in list order.
void CollectLineThicknesses(std::vector<std::int32_t>& out, const RulingLines& lines, bool horizontal);

// Mean distance between successive tops (horizontal) or lefts (vertical),
// counting only distances over 40 twips; 0 when none counts.
double AverageLineSpacing(const RulingLines& lines, bool horizontal);

// Integer mean truncated toward zero; 0 for an empty list.
std::int32_t AverageOfInts(const std::vector<std::int32_t>& values);

// Moves clusters of nearly equal tops (lefts) onto their mean. The H list is
// expected and left in (top, left) order, the V list in (left, top) order.
void AlignHorizontalLines(RulingLines& hLines);
void AlignVerticalLines(RulingLines& vLines);

struct tLinesExtent {
  std::int32_t left = -1;
  std::int32_t top = -1;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
};
// Smallest left and top, largest right and bottom; all -1 for no lines.
tLinesExtent GetLinesExtent(const RulingLines& lines);

// Evens out the ends of the first and last H lines and V lines of a table.
void AlignOuterLines(RulingLines& hLines, RulingLines& vLines);
