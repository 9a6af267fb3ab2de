// The elements of page content: what the content interpreter makes of the
// operators of one content stream (a page's, a form XObject's).
//
// Every element has a kind, a matrix, and (for the painting kinds) the
// graphic state and the clip in force when it was drawn. The matrix maps the
// element's own space to the space of the content that holds it: for the
// page's content that is the page's user space; for a form's content, the
// form's space (the caller applies the form's matrix and the matrix of the
// form element). Path coordinates, text matrices and quads are in the
// element's own space, so they are mapped by the element's matrix.
//
// Elements are immutable once made and shared: a clip holds the path and
// text elements it is made of, and those are also elements of the content.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Fixed.h"
#include "platform/pdfl/GraphicState.h"

namespace pdfl {

class Content;
class Clip;

namespace internal {
struct InterpreterContext;  // defined in ContentInternal.h
struct InheritedState;      // defined in ContentInternal.h
}  // namespace internal

// The kinds, numbered as the walk dispatches on them.
enum class ElementKind : int32_t {
  kContent = 0,     // a nested content (not made by the interpreter)
  kText = 1,        // the text shown between BT and ET
  kPath = 2,        // one painted (or only clipping) path
  kImage = 3,       // an image XObject or an inline image
  kForm = 4,        // a form XObject drawn with Do
  kPlace = 10,      // a marked-content point (MP, DP)
  kContainer = 12,  // marked content (BMC/BDC .. EMC)
  kShading = 16,    // the sh operator
  kGroup = 17,      // a plain group of elements (not made by the interpreter)
};

class Element {
 public:
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  ElementKind kind() const { return kind_; }
  // The element's matrix in 16.16 (saturated) and in doubles.
  ASFixedMatrix matrix() const { return ToFixed(matrix_); }
  const FloatMatrix& floatMatrix() const { return matrix_; }
  // The graphic state when the element was drawn; null for the kinds that
  // have none (containers, places, groups). For text, the first run's.
  virtual const GraphicState* gstate() const { return gstate_.get(); }
  // The clip in force, shared by every element drawn under the same clip
  // (one object per clipping operation); null when nothing clips.
  const std::shared_ptr<const Clip>& clip() const { return clip_; }

 protected:
  Element(ElementKind kind, const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate,
          std::shared_ptr<const Clip> clip)
      : kind_(kind), matrix_(matrix), gstate_(std::move(gstate)), clip_(std::move(clip)) {}

 private:
  ElementKind kind_;
  FloatMatrix matrix_;
  std::shared_ptr<const GraphicState> gstate_;
  std::shared_ptr<const Clip> clip_;
};

// The clip in force for an element: the intersection of every entry, each a
// path element (its paint operation tells the fill rule) or a text element
// whose runs use a clipping render mode. Entries are in the order in which
// they were added. The interpreter makes a new Clip at each W/W* and at the
// ET of clipping text; Q goes back to the earlier object.
class Clip {
 public:
  explicit Clip(std::vector<std::shared_ptr<const Element>> entries) : entries_(std::move(entries)) {}
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // Null outside 0 .. Count()-1.
  const Element* At(int32_t index) const;
  const std::vector<std::shared_ptr<const Element>>& entries() const { return entries_; }

 private:
  std::vector<std::shared_ptr<const Element>> entries_;
};

// ---- paths ----

enum class PathOp : int32_t {
  kMoveTo = 0,
  kLineTo = 1,
  kCurveTo = 2,   // c: two control points and the end point
  kCurveToV = 3,  // v: first control point is the current point
  kCurveToY = 4,  // y: second control point is the end point
  kRect = 5,      // re: corner, then (width, height) in point 1
  kClosePath = 6,
};

struct PathSegment {
  PathOp op = PathOp::kMoveTo;
  // moveto/lineto: points[0]; curveto: all three; v and y: points[0] and
  // points[1] (control point and end point); rect: points[0] = corner,
  // points[1] = width and height; closepath: none.
  std::array<ASFixedPoint, 3> points{};
};

// Paint operation bits.
inline constexpr int32_t kPaintInvisible = 0;
inline constexpr int32_t kPaintStroke = 1;
inline constexpr int32_t kPaintFill = 2;
inline constexpr int32_t kPaintEoFill = 4;

// Clip operation of a path (W or W* before the painting operator).
enum class ClipOp : int32_t { kNone = 0, kNonZero = 1, kEvenOdd = 2 };

class PathElement : public Element {
 public:
  PathElement(const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate, std::shared_ptr<const Clip> clip,
              std::vector<PathSegment> segments, int32_t paintOp, ClipOp clipOp)
      : Element(ElementKind::kPath, matrix, std::move(gstate), std::move(clip)),
        segments_(std::move(segments)), paintOp_(paintOp), clipOp_(clipOp) {}

  // The segments in the element's own (user) space, as the content gave them.
  const std::vector<PathSegment>& segments() const { return segments_; }
  // kPaintStroke | kPaintFill or kPaintEoFill; kPaintInvisible for n.
  int32_t paintOp() const { return paintOp_; }
  ClipOp clipOp() const { return clipOp_; }

 private:
  std::vector<PathSegment> segments_;
  int32_t paintOp_;
  ClipOp clipOp_;
};

// ---- text ----

enum class TextShowOp : int32_t { kTj, kTJ, kQuote, kDoubleQuote };

// The text state in force for one showing operation.
struct TextState {
  CosObj font;           // the font dictionary; null when none was set or found
  std::string fontName;  // its resource name (Tf operand)
  double fontSize = 0;
  double charSpacing = 0;   // Tc
  double wordSpacing = 0;   // Tw
  double horizontalScale = 1;  // Tz / 100
  double leading = 0;       // TL
  double rise = 0;          // Ts
  int32_t renderMode = 0;   // Tr, 0..7
  int32_t writingMode = 0;  // 0 horizontal, 1 vertical (from the font's CMap)
};

// One character (one code) of a showing operation.
struct TextChar {
  uint32_t code = 0;  // the string's bytes, big-endian
  // The CID a CID font's CMap gives the code; the code for other fonts.
  uint32_t cid = 0;
  uint8_t byteCount = 1;  // bytes of the string the code took
  // The glyph's width in text space for a font size of 1 (the font's width
  // divided by 1000, or through the Type3 font matrix); for vertical fonts
  // the vertical displacement (negative going down).
  double width = 0;
  // The displacement after the glyph in text space, all spacing, the size
  // and the horizontal scale applied (tx, or ty for vertical writing).
  double advance = 0;
  // Text space -> element space at the glyph's origin (the text matrix Tm
  // at the glyph, before the advance); size, scale and rise not included.
  FloatMatrix textMatrix;
  // The glyph's box (width x ascent..descent) through the text rendering
  // matrix, in element space: bottom left, bottom right, top right, top left.
  std::array<ASFixedPoint, 4> quad{};
};

// One showing operation (Tj, TJ, ', ").
struct TextRun {
  TextShowOp op = TextShowOp::kTj;
  TextState state;
  std::shared_ptr<const GraphicState> gstate;
  // The text matrix at the start of the run (after the line move of ' and ").
  FloatMatrix textMatrix;
  // The string's bytes; for TJ, the strings of the array joined.
  std::string codes;
  std::vector<TextChar> chars;
  // For TJ: the adjustment (thousandths of text space) before each char;
  // empty for the other operators.
  std::vector<double> adjustments;
};

class TextElement : public Element {
 public:
  TextElement(const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate, std::shared_ptr<const Clip> clip)
      : Element(ElementKind::kText, matrix, std::move(gstate), std::move(clip)) {}

  const std::vector<TextRun>& runs() const { return runs_; }
  int32_t RunCount() const { return static_cast<int32_t>(runs_.size()); }
  // Whether some run uses a clipping render mode (4..7).
  bool ClipsText() const;

  // Made by the interpreter only.
  std::vector<TextRun>& mutableRuns() { return runs_; }

 private:
  std::vector<TextRun> runs_;
};

// ---- images ----

class ColorSpace;

class ImageElement : public Element {
 public:
  struct Attributes {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerComponent = 0;  // 1 for image masks
    bool imageMask = false;
    bool interpolate = false;
    bool isInline = false;
    // The colour space (null for image masks, or when it cannot be read)
    // and its Cos object (a name or an array; null when absent).
    std::shared_ptr<const ColorSpace> colorSpace;
    CosObj colorSpaceObj;
    std::vector<double> decode;  // empty when absent
    CosObj mask;                 // /Mask: an array of ranges or a stencil stream
    CosObj softMask;             // /SMask stream
    CosObj filter;               // /Filter (name or array), null when none
  };

  ImageElement(const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate, std::shared_ptr<const Clip> clip,
               Attributes attributes, CosObj stream, std::string resourceName)
      : Element(ElementKind::kImage, matrix, std::move(gstate), std::move(clip)),
        attributes_(std::move(attributes)), stream_(std::move(stream)), resourceName_(std::move(resourceName)) {}
  // An inline image: its dictionary (keys in full form) and its bytes.
  ImageElement(const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate, std::shared_ptr<const Clip> clip,
               Attributes attributes, CosObj dict, std::vector<uint8_t> inlineData)
      : Element(ElementKind::kImage, matrix, std::move(gstate), std::move(clip)),
        attributes_(std::move(attributes)), dict_(std::move(dict)), inlineData_(std::move(inlineData)) {}

  const Attributes& attributes() const { return attributes_; }
  // The image XObject stream; null for an inline image.
  const CosObj& stream() const { return stream_; }
  // The image's dictionary (the stream's, or the inline image's).
  CosObj dict() const { return stream_.IsNull() ? dict_ : stream_.StreamDict(); }
  // The XObject's resource name; empty for inline images.
  const std::string& resourceName() const { return resourceName_; }

  // The data before its filters. Throws Error: kLimitExceeded when longer
  // than maxBytes, kFileIO when it cannot be read.
  std::vector<uint8_t> RawData(size_t maxBytes) const;
  // The data through its filters (all of them, DCT included). Same errors.
  // expectedBytes, when known, sizes the buffer once.
  std::vector<uint8_t> DecodedData(size_t maxBytes, size_t expectedBytes = 0) const;

 private:
  Attributes attributes_;
  CosObj stream_;
  CosObj dict_;
  std::vector<uint8_t> inlineData_;
  std::string resourceName_;
};

// ---- forms ----

class FormElement : public Element {
 public:
  FormElement(const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate, std::shared_ptr<const Clip> clip,
              CosObj stream, std::string resourceName, std::shared_ptr<internal::InterpreterContext> context,
              std::shared_ptr<const internal::InheritedState> inherited);
  ~FormElement() override;

  // The form XObject's stream (its dictionary holds Matrix, BBox, Group...).
  const CosObj& stream() const { return stream_; }
  const std::string& resourceName() const { return resourceName_; }
  // The form's "Matrix" and "BBox" as given (identity / nullopt when absent
  // or not six / four numbers).
  FloatMatrix FormMatrix() const;
  std::optional<ASFixedRect> BBox() const;

  // Interprets the form's content, starting from the graphic state in
  // force at the Do (the form's matrix is not applied). The caller owns the
  // result. Throws Error: kLimitExceeded when the form is drawn inside
  // itself (directly or through other forms), when forms nest deeper than
  // kMaxFormDepth, or when the page's budget of form contents is used up;
  // kFileIO when the stream cannot be read.
  std::unique_ptr<Content> AcquireContent() const;

 private:
  CosObj stream_;
  std::string resourceName_;
  std::shared_ptr<internal::InterpreterContext> context_;
  std::shared_ptr<const internal::InheritedState> inherited_;
};

// ---- marked content ----

class ContainerElement : public Element {
 public:
  ContainerElement(std::string tag, CosObj properties, std::unique_ptr<Content> content);
  ~ContainerElement() override;

  const std::string& tag() const { return tag_; }
  // The property dictionary (inline, or the named /Properties resource);
  // null for BMC.
  const CosObj& properties() const { return properties_; }
  // The elements between BMC/BDC and EMC; owned by the container.
  const Content& content() const { return *content_; }

 private:
  std::string tag_;
  CosObj properties_;
  std::unique_ptr<Content> content_;
};

class PlaceElement : public Element {
 public:
  PlaceElement(std::string tag, CosObj properties)
      : Element(ElementKind::kPlace, FloatMatrix{}, nullptr, nullptr), tag_(std::move(tag)),
        properties_(std::move(properties)) {}
  const std::string& tag() const { return tag_; }
  const CosObj& properties() const { return properties_; }

 private:
  std::string tag_;
  CosObj properties_;
};

class GroupElement : public Element {
 public:
  explicit GroupElement(std::unique_ptr<Content> content);
  ~GroupElement() override;
  const Content& content() const { return *content_; }

 private:
  std::unique_ptr<Content> content_;
};

// ---- shadings ----

class ShadingElement : public Element {
 public:
  ShadingElement(const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate, std::shared_ptr<const Clip> clip,
                 CosObj shading)
      : Element(ElementKind::kShading, matrix, std::move(gstate), std::move(clip)), shading_(std::move(shading)) {}

  // A shading element for a shading dictionary (or stream) and a matrix, as
  // a shading pattern paints it. Null when shading is neither a dictionary
  // nor a stream or has no integer ShadingType.
  static std::unique_ptr<ShadingElement> CreateFromCosObj(const CosObj& shading, const ASFixedMatrix& matrix);

  // The shading dictionary (or stream, for types 4 to 7).
  const CosObj& shading() const { return shading_; }
  int32_t ShadingType() const { return shading_.GetInteger("ShadingType", 0); }

 private:
  CosObj shading_;
};

}  // namespace pdfl
