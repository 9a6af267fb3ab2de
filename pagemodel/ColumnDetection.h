// The block list of the column merging (PDFObjectDomain::DetectColumns) and
// of the flow-block choice: one entry per candidate block domain.
#pragma once

#include <cstdint>
#include <vector>

#include "pagemodel/PageGeometry.h"

class PDFObjectDomain;

struct tBlockEntry {
  // The block's box: first corner x and y, second corner x, third corner y.
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  double charCount = 0;  // characters in the block's line chains
  PDFObjectDomain* domain = nullptr;  // the block; not owned
  bool isFlow = false;     // its children form a single-column flow
  bool candidate = false;  // marked as a merge candidate in the current step

  IntRect Box() const { return {left, top, right, bottom}; }
};

// How an entry meets a rectangle.
struct tBlockOverlap {
  bool overlaps = false;
  double area = 0;  // square twips
};

// The entry's box, flow flag and count taken again from its domain.
void RefreshBlockEntry(tBlockEntry& entry);

// How the entry meets rect: no overlap when its domain is removed or the
// two share no area of positive width and height.
tBlockOverlap OverlapOf(const tBlockEntry& entry, const IntRect& rect);

// For each entry whose domain is not removed and whose box meets rect with a
// positive width and height: overlaps, with the area they share.
std::vector<tBlockOverlap> ComputeOverlapAreas(const std::vector<tBlockEntry>& entries, const IntRect& rect);

// True when the two blocks stand side by side (their vertical extents
// overlap, their horizontal ones do not) and both hold wrapped text: most
// of their line breaks, and at least two, follow a line of several words
// whose next line's first word would not have fitted after it within the
// block. Such blocks are columns of running text; lines that share a
// baseline across them belong to different paragraphs.
bool AreTextColumns(const PDFObjectDomain& a, const PDFObjectDomain& b);
