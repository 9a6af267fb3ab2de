// The line and fill parameters of the PDF graphic state that every page
// object carries: colours and their colour-space families, dash, line width,
// miter limit, flatness, cap, join, blend mode, fill overprint and the two
// opacities.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pdfl/Fixed.h"
#include "platform/pdfl/GraphicState.h"

class ColorConverter;

// Blend modes, as indices into the name table (BlendModeName).
enum PDFBlendMode : int32_t {
  kBlendCompatible = 0,
  kBlendNormal = 1,
  kBlendMultiply = 2,
  kBlendModeCount = 17,
};

// The name of a blend-mode index ("Compatible", "Normal", "Multiply", ...),
// or null outside 0..16.
const char* BlendModeName(int32_t index);
// The index of a blend-mode name (exact, case-sensitive), or 0 when unknown.
int32_t BlendModeFromName(const char* name);

class PDFGraphicState {
 public:
  // The fill colour as the library gave it, kept unchanged so that two
  // states can be compared exactly: the library's set-flags word and the
  // fill colour's components and colour objects.
  struct RawFill {
    uint32_t setFlags = 0;
    pdfl::ColorValue value;
    friend bool operator==(const RawFill&, const RawFill&) = default;
  };

  PDFGraphicState() { Reset(); }
  virtual ~PDFGraphicState() = default;
  PDFGraphicState(const PDFGraphicState&) = default;
  PDFGraphicState& operator=(const PDFGraphicState&) = default;

  // Every field to its default: colours -1, line width 1.0, miter limit
  // 10.0, opacities 1.0, everything else 0.
  void Reset();

  // Fills the state from the library's record of one element. Colours go
  // through the converter (none: every colour is -1); a colour that cannot
  // be converted becomes -1. Values of the ExtGState are read in order up
  // to the first one the library could not give. Never fails.
  void SetFromPDE(const pdfl::GraphicState& record, ColorConverter* colors);

  // Field by field, all fields.
  friend bool operator==(const PDFGraphicState&, const PDFGraphicState&) = default;

  RawFill rawFill;
  int32_t fillColor = -1;
  int32_t fillSpace = 0;
  int32_t strokeColor = -1;
  int32_t strokeSpace = 0;
  pdfl::ASFixed dashPhase = 0;
  int32_t dashCount = 0;
  std::array<pdfl::ASFixed, pdfl::kMaxDashes> dashes{};
  pdfl::ASFixed lineWidth = pdfl::kFixedOne;
  pdfl::ASFixed miterLimit = 10 * pdfl::kFixedOne;
  pdfl::ASFixed flatness = 0;
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  int32_t blendMode = 0;
  int16_t overprintFill = 0;
  pdfl::ASFixed fillOpacity = pdfl::kFixedOne;
  pdfl::ASFixed strokeOpacity = pdfl::kFixedOne;
};

// Elements and runs drawn under one graphic state share its record: the
// state the last record gave is kept, and a record met again is copied
// instead of converted again. The records must outlive the reader.
class LastGraphicState {
 public:
  // state.SetFromPDE(record, colors), or its copy when record was the last.
  void Set(const pdfl::GraphicState& record, ColorConverter* colors, PDFGraphicState& state) {
    if (&record == record_) {
      state = state_;
      return;
    }
    state.SetFromPDE(record, colors);
    record_ = &record;
    state_ = state;
  }

 private:
  const pdfl::GraphicState* record_ = nullptr;
  PDFGraphicState state_;
};

// OfficeArt line-dashing code 0..10 for the state's dash pattern, measured
// in multiples of the line width (0 solid, 1 system dash, 2 system dot, ...,
// 10 long dash-dot-dot). A pattern that repeats its first dash and gap is
// rewritten to those two (the state's dashCount becomes 2).
int32_t GetLineDashStyle(PDFGraphicState* state);
