// What a flush of the pending bitmap list does to the drawings collected
// since the last one, before they are drawn: the three-step transparent
// drawing idiom becomes one image with a soft mask, and vertically adjacent
// strips of one picture become one image.
#pragma once

#include <vector>

#include "spl2pdf/Bitmaps.h"

namespace spl2pdf {

// Splits the items into runs with one destination rectangle, folds each run
// with FoldTransparentBlit and returns them in order.
std::vector<BlitItem> GroupAndFold(std::vector<BlitItem> pending);

// A group of three drawings on one destination, SRCINVERT of a picture,
// SRCAND of a 1-bit mask four times as large each way and SRCINVERT of the
// same picture, becomes one SRCCOPY drawing of the picture with a soft mask
// made of the mask's 4 x 4 blocks; when the two pictures differ the group is
// emptied. Every other group is left as it is.
void FoldTransparentBlit(std::vector<BlitItem>& group);

// Joins runs of strips (same source width and left edge, each strip's
// destination right below the one before, source origins at 0, same raster
// operation and transparent colour) into one 24-bit image held by the run's
// first item; the others keep their place without a bitmap.
void JoinBitmapStrips(std::vector<BlitItem>& items);

}  // namespace spl2pdf
