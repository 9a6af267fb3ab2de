// Helpers for reading the OpenDocument files LibreOffice makes of our
// output in the end-to-end tests.
#pragma once

#include <string>

namespace testsupport {

// An ODF length ("1.5in", "2.54cm", "10mm", "12pt") in points.
inline double OdfLengthToPoints(const std::string& length) {
  const double v = std::stod(length);
  if (length.ends_with("in")) return v * 72;
  if (length.ends_with("cm")) return v * 72 / 2.54;
  if (length.ends_with("mm")) return v * 72 / 25.4;
  return v;  // pt
}

}  // namespace testsupport
