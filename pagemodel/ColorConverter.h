// How the graphic state turns the library's colours into COLORREF values.
//
// The colour machinery (colour spaces, profiles, the document's cache of
// colour transforms) belongs to the PDF reader; the page model only asks it
// through this interface, which the reader implements over its per-document
// transform collection.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pdfl/GraphicState.h"

class ColorConverter {
 public:
  virtual ~ColorConverter() = default;

  // Converts one colour, in the given rendering intent (its name, empty for
  // none), to a COLORREF (0x00BBGGRR). On success writes the colour and the
  // colour-space family code (1 DeviceGray ... 11 DeviceN) and returns true;
  // on any failure returns false and leaves both untouched. Never throws.
  virtual bool ConvertToRGB(const pdfl::ColorSpec& color, const std::string& renderingIntent,
                            int32_t* colorRef, int32_t* family) = 0;
};
