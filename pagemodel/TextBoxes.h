// Frames of four ruling rectangles: how four lines are recognised as one
// rectangular frame, and when a frame is the border of a picture. The
// passes that turn frames into text boxes are PDFObjectDomain members
// (MakeFramedTextBox, DetectFramedBoxes).
#pragma once

#include <cstdint>

#include "pagemodel/PageGeometry.h"

class PDFObjectDomain;
struct tRuleRect;

// True when a, b, c and d (in any order, all of one colour) are the left,
// top, right and bottom lines of one rectangular frame of even thickness.
// Then outer receives the frame's outside edges, centre the box through the
// middle of its lines and width the line thickness (twips). On false the
// outputs are left as they were; null rectangles never match.
bool MatchFrameLines(const tRuleRect* a, const tRuleRect* b, const tRuleRect* c, const tRuleRect* d,
                     IntRect* outer, IntRect* centre, int32_t* width);

// True when the first object of domain, once the domain is sorted into
// drawing order, is a picture that fills the frame: each of its edges lies
// inside outer and at most width + 3 twips from it. Sorts the domain.
bool IsFramedPicture(PDFObjectDomain& domain, const IntRect& outer, int32_t width);
