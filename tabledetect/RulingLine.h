// One ruling segment of a page, in integer twips with y growing downwards,
// and the small helpers every stage of the table detector shares: orderings,
// colour comparison, rectangle union and source-reference bookkeeping.
#pragma once

#include <cstdint>
#include <vector>

struct tRulingLine {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
  std::int32_t r = -1;  // colour components 0..255, -1 when the line has none
  std::int32_t g = -1;
  std::int32_t b = -1;
  std::uint8_t flag = 0;
  // Identities of the page objects the line was made from. The detector
  // copies, merges and hands them back; it never interprets them.
  std::vector<std::int32_t> indices;

  std::int64_t Width() const { return std::int64_t{right} - left; }
  std::int64_t Height() const { return std::int64_t{bottom} - top; }
  std::int64_t Area() const { return Width() * Height(); }
};

// Deep copy, reference list included.
tRulingLine CopyRulingLine(const tRulingLine& line);
// Releases the reference list; the coordinates stay as they are.
void FreeRulingLine(tRulingLine& line);

using RulingLines = std::vector<tRulingLine>;

bool SameColour(const tRulingLine& a, const tRulingLine& b);
bool IsWhite(const tRulingLine& line);
bool IsBlack(const tRulingLine& line);

// a becomes the smallest rectangle holding a and b; colour, flag and
// references of a do not change.
void UniteRect(tRulingLine& a, const tRulingLine& b);
// Appends every reference of from to to.
void AppendRefs(tRulingLine& to, const tRulingLine& from);
// Appends the references of from that to does not hold yet.
void AppendNewRefs(tRulingLine& to, const tRulingLine& from);

// The two line orderings, both ascending and stable for equal keys.
bool LessTopLeft(const tRulingLine& a, const tRulingLine& b);
bool LessLeftTop(const tRulingLine& a, const tRulingLine& b);
void SortTopLeft(RulingLines& lines);
void SortLeftTop(RulingLines& lines);
