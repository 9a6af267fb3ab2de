// The page model's colour converter over a document's transform cache: each
// call prepares a fresh PDFColorCollector for the colour's space.
#pragma once

#include <cstdint>
#include <string>

#include "pagemodel/ColorConverter.h"

class PDFColorTransformCollection;

class PDFColorConverter final : public ColorConverter {
 public:
  // transforms is not owned and may be null (no profiles are used then).
  explicit PDFColorConverter(PDFColorTransformCollection* transforms) : transforms_(transforms) {}

  bool ConvertToRGB(const pdfl::ColorSpec& color, const std::string& renderingIntent, int32_t* colorRef,
                    int32_t* family) override;

 private:
  PDFColorTransformCollection* transforms_;
};
