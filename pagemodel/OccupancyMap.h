// PDFMap: the occupancy map of a page, a grid of one-point cells into which
// the page's text and ruling strips are painted. Rectangular regions grown
// over the text cells become the page's text blocks
// (PDFObjectDomain::MarkOccupiedRegions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PDFObject;

class PDFMap {
 public:
  // Cell values.
  enum Cell : uint8_t {
    kFree = 0,
    kText = 1,
    kRuleStrip = 2,
    kOutside = 3,   // beyond the occupied area found by TrimMargins
    kInRegion = 4,  // taken by a region already found
  };
  // Side of a cell in twips.
  static constexpr int32_t kCellSize = 20;
  // Closing distance (cells) before the average font size is known, and
  // the range it is kept in.
  static constexpr int32_t kDefaultCloseDistance = 6;
  static constexpr int32_t kMinCloseDistance = 2;
  static constexpr int32_t kMaxCloseDistance = 12;
  // Rows looked at above and below a region while it grows.
  static constexpr int32_t kVerticalCloseDistance = 2;

  // A region in cells, every bound inclusive.
  struct Region {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const Region&, const Region&) = default;
  };

  PDFMap() = default;
  virtual ~PDFMap();

  // Drops any old grid, sizes the grid for the page (ceil(size / 20) cells
  // each way), clears the counters and zeroes every cell. False for an empty
  // page or when the grid cannot be allocated; the map is empty then.
  bool Init(int32_t pageWidth, int32_t pageHeight);
  // Marks the cells under a text run (its glyph box, else its corners) as
  // text and adds it to the size average. Other objects, free-standing runs
  // and blank runs are passed over.
  void PaintText(const PDFObject* object);
  // Marks the cells of a ruling strip (a rectangle at least twice as long
  // as it is wide, and not more than 40 twips thick). A strip that would
  // cover text or anything but free cells and other strips is not painted
  // and counted in blockedStrips.
  void PaintRuleStrip(int32_t x, int32_t y, int32_t width, int32_t height);
  // Works out the closing distance, trims the margins and grows the
  // regions, then merges regions that overlap.
  void FindRegions();
  // Marks every cell outside the occupied area (the smallest box of cells
  // holding all non-free cells) as outside.
  void TrimMargins();
  // Grows a region from the text cell at (row, column) and appends it.
  void GrowRegion(int32_t row, int32_t column);

  uint8_t At(int32_t row, int32_t column) const {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
  }

  std::vector<uint8_t> cells;  // row after row
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t firstColumn = 0;
  int32_t lastColumn = -1;
  int32_t firstRow = 0;
  int32_t lastRow = -1;
  std::vector<Region> regions;
  int32_t closeDistance = kDefaultCloseDistance;
  int64_t sizeSum = 0;    // font size (twips) times length over the painted runs
  int64_t charCount = 0;  // length over the painted runs
  int32_t blockedStrips = 0;

 private:
  uint8_t& CellAt(int32_t row, int32_t column) {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
  }
  void MergeRegions();
};
