// The graphic state of one content element as the PDF library reports it.
//
// Plain data, filled by the content interpreter for every text, path and
// image element, in the library's own units: lengths in 16.16 user-space
// points, opacities and the miter limit in 16.16, colours as a colour space
// plus up to seven 16.16 components. The page model takes its values from
// here (PDFGraphicState::SetFromPDE); nothing in it refers to the backing
// parser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Fixed.h"

namespace pdfl {

// A prepared colour space of the content interpreter. Defined by the
// interpreter; the graphic state only carries a shared handle to it.
class ColorSpace;

// Capacity of the library's dash record: longer dash arrays are cut to it.
inline constexpr int kMaxDashes = 11;

// Capacity of a colour value: the most components any colour space of the
// library hands out (DeviceN spaces with more are cut to it).
inline constexpr int kMaxColorComponents = 7;

// The components of one colour in its colour space, and the identities of
// the colour objects that go with it (a pattern, a DeviceN colour-values
// object), 0 when there is none. The identities only need to be stable for
// one document: equal colours have equal identities.
struct ColorValue {
  std::array<ASFixed, kMaxColorComponents> components{};
  uint64_t colorObject = 0;
  uint64_t colorObject2 = 0;
  friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

// A colour space and a value in it. A null space means "no colour" (the
// element has none, or the space could not be read).
struct ColorSpec {
  std::shared_ptr<const ColorSpace> space;
  ColorValue value;
  // For a Pattern space: the pattern resource the colour names (a tiling
  // pattern stream or a shading-pattern dictionary); null otherwise.
  CosObj pattern;
};

// The dash pattern: phase and up to kMaxDashes lengths, 16.16 user-space
// units. count is the number of lengths used.
struct DashPattern {
  ASFixed phase = 0;
  int32_t count = 0;
  std::array<ASFixed, kMaxDashes> lengths{};
  friend bool operator==(const DashPattern&, const DashPattern&) = default;
};

// What the element's extended graphic state (ExtGState) gives. Each getter
// of the library may fail on a damaged resource; a value the interpreter
// could not read is left empty, and the reader of this record stops at the
// first empty value in the order below (opacityFill, opacityStroke,
// overprintFill, blendMode), keeping what it read before.
struct ExtGraphicState {
  std::optional<ASFixed> opacityFill;    // ca, 16.16, 1.0 = opaque
  std::optional<ASFixed> opacityStroke;  // CA, 16.16
  std::optional<bool> overprintFill;     // op (OP when op is absent)
  // The blend-mode name as written in the PDF ("Normal", "Multiply", ...);
  // for an array of names, the first one.
  std::optional<std::string> blendMode;
  bool overprintStroke = false;  // OP
  bool hasSoftMask = false;      // SMask present and not /None
};

// The library's graphic-state record of one element.
struct GraphicState {
  // Which values were set explicitly in the content (the library's flag
  // word); kept only so that two records can be told apart exactly.
  uint32_t setFlags = 0;
  ColorSpec fill;
  ColorSpec stroke;
  ASFixed lineWidth = kFixedOne;
  ASFixed miterLimit = 10 * kFixedOne;
  ASFixed flatness = 0;
  int32_t lineCap = 0;   // 0 butt, 1 round, 2 projecting square
  int32_t lineJoin = 0;  // 0 miter, 1 round, 2 bevel
  DashPattern dash;
  // Rendering-intent name ("RelativeColorimetric", ...); empty when none.
  std::string renderingIntent;
  // The element's ExtGState, when it has one.
  std::optional<ExtGraphicState> extGState;
};

}  // namespace pdfl
