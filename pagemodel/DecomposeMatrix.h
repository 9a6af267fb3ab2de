// Angle, scales and mirroring of the linear part of a 16.16 matrix, as the
// emission and the text reader need them to place rotated pictures and
// text.
#pragma once

#include "platform/pdfl/Fixed.h"

struct DecomposedMatrix {
  pdfl::ASFixed angle = 0;   // of the x axis, 16.16 degrees, 0 <= angle < 360
  pdfl::ASFixed xScale = 0;  // length of the x axis, 16.16, truncated
  pdfl::ASFixed yScale = 0;  // length of the y axis, 16.16, truncated
  bool mirrored = false;     // the y axis lies clockwise of the x axis
};

// Splits the matrix [a b; c d] into the outputs (always written). True when
// the two axes are perpendicular within 0.03 radians; false for a skewed
// matrix, whose outputs then describe its x axis.
bool DecomposeMatrix(pdfl::ASFixed a, pdfl::ASFixed b, pdfl::ASFixed c, pdfl::ASFixed d, DecomposedMatrix* out);

// True for angles whose box is turned on its side: [45, 135) and [225, 315)
// degrees (16.16 degrees, 0 <= angle < 360).
bool IsSidewaysAngle(pdfl::ASFixed angle);
