/*
 * Turns a library error during a conversion into a plain false, and writes the caller's outputs,
 * either of which may be null, only after success.
 */
#include "pdfreader/PDFColorConverter.h"

#include "pdfreader/PDFColorCollector.h"
#include "platform/pdfl/Error.h"

bool PDFColorConverter::ConvertToRGB(const pdfl::ColorSpec& color, const std::string& renderingIntent,
                                     int32_t* colorRef, int32_t* family) {
  PDFColorCollector collector(transforms_);
  int32_t c = 0;
  const bool ok = pdfl::Try([&] { return collector.ConvertToRGB(color, &c, renderingIntent); }, false);
  if (!ok) return false;
  if (colorRef) *colorRef = c;
  if (family) *family = collector.family();
  return true;
}
