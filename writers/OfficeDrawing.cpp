// OfficeDrawing: the path recorder, the styles and the shape builders.
#include "writers/OfficeDrawing.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "writers/DocWriterFormat.h"
#include "writers/MD4.h"
#include "writers/OfficeHyperlink.h"
#include "writers/Windows1252.h"

using docformat::Append16;
using officeart::kBid;
using officeart::kComplex;

namespace {

// Property ids.
constexpr std::uint16_t kRotation = 0x0004;
constexpr std::uint16_t kLTxid = 0x0080;
constexpr std::uint16_t kDxTextLeft = 0x0081;
constexpr std::uint16_t kDyTextTop = 0x0082;
constexpr std::uint16_t kDxTextRight = 0x0083;
constexpr std::uint16_t kDyTextBottom = 0x0084;
constexpr std::uint16_t kTextFlow = 0x0088;
constexpr std::uint16_t kTextBooleans = 0x00BF;
constexpr std::uint16_t kGtextUnicode = 0x00C0;
constexpr std::uint16_t kGtextSize = 0x00C3;
constexpr std::uint16_t kGtextFont = 0x00C5;
constexpr std::uint16_t kGtextBooleans = 0x00FF;
constexpr std::uint16_t kPib = 0x0104;
constexpr std::uint16_t kPictureTransparent = 0x0107;
constexpr std::uint16_t kGeoRight = 0x0142;
constexpr std::uint16_t kGeoBottom = 0x0143;
constexpr std::uint16_t kShapePath = 0x0144;
constexpr std::uint16_t kPVertices = 0x0145;
constexpr std::uint16_t kPSegmentInfo = 0x0146;
constexpr std::uint16_t kFillType = 0x0180;
constexpr std::uint16_t kFillColor = 0x0181;
constexpr std::uint16_t kFillOpacity = 0x0182;
constexpr std::uint16_t kFillBlip = 0x0186;
constexpr std::uint16_t kFillBooleans = 0x01BF;
constexpr std::uint16_t kLineColor = 0x01C0;
constexpr std::uint16_t kLineOpacity = 0x01C1;
constexpr std::uint16_t kLineWidth = 0x01CB;
constexpr std::uint16_t kLineMiterLimit = 0x01CC;
constexpr std::uint16_t kLineDashing = 0x01CE;
constexpr std::uint16_t kLineJoinStyle = 0x01D6;
constexpr std::uint16_t kLineEndCapStyle = 0x01D7;
constexpr std::uint16_t kLineBooleans = 0x01FF;
constexpr std::uint16_t kShadowColor = 0x0201;
constexpr std::uint16_t kShadowOffsetX = 0x0205;
constexpr std::uint16_t kShadowOffsetY = 0x0206;
constexpr std::uint16_t kShadowBooleans = 0x023F;
constexpr std::uint16_t kPihlShape = 0x0382;
constexpr std::uint16_t kPosRelH = 0x0390;
constexpr std::uint16_t kPosRelV = 0x0392;
constexpr std::uint16_t kGroupShapeBooleans = 0x03BF;

constexpr std::uint16_t kShapeTypeFreeform = 0;
constexpr std::uint16_t kShapeTypePictureFrame = 75;
constexpr std::uint16_t kShapeTypeTextPlainText = 136;
constexpr std::uint16_t kShapeTypeTextBox = 202;

// Base flags for the shapes built here. BuildPicture adds the flip bits on top.
constexpr std::uint32_t kShapeFlags = officeart::kFspHaveAnchor | officeart::kFspHaveSpt;
constexpr std::uint32_t kMsoShapeComplex = 4;
constexpr std::uint32_t kPosRelPage = 1;
constexpr std::uint32_t kPosRelParagraph = 3;
// Boolean groups hold their values in the low 16 bits and, 16 bits higher, a mask telling which
// values are given. Here bit 3 is set and bit 19 marks it as given. A mask bit without its value
// bit turns the option off explicitly.
constexpr std::uint32_t kIsButton = 0x00080008;
constexpr std::uint32_t kBehindDocument = 0x00200020;
constexpr std::uint16_t kVertexElementSize = 0xFFF0;  // two 16-bit coordinates per element
// An inch has 914400 EMU and 1440 twips, which gives 635 EMU to a twip.
constexpr std::uint32_t kEmuPerTwip = 635;

// Picture kinds of MSWordPicture and their picture-store types.
constexpr std::uint8_t kBlipTypeOf[3] = {7 /* DIB */, 5 /* JPEG */, 6 /* PNG */};

// Packs the type into the top 3 bits and the count into the low 13, so Info(kCurveTo, 1) is
// 0x2001. The count must not exceed kMaxSegmentCount, or it would run into the type bits.
constexpr std::uint16_t Info(std::uint16_t type, std::uint16_t count) {
  return static_cast<std::uint16_t>((type << 13) | count);
}

// A product of twips and a factor, kept inside 32 bits.
std::uint32_t Scaled(std::int64_t value, std::int64_t factor) {
  // The product is formed in 64 bits and then limited, so an extreme measure becomes the largest
  // or smallest 32-bit value instead of wrapping. 1440 twips times 635 gives 914400.
  const std::int64_t v = std::clamp<std::int64_t>(value * factor, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max());
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// Turns a coordinate into its distance from the shape's left or top edge. min must be the smallest
// value on that axis so that the distance is not negative. The subtraction is done in 64 bits
// because two 32-bit coordinates can lie further apart than 32 bits can hold. A distance of 70000
// is written as 0xFFFF.
std::uint16_t Offset16(std::int32_t v, std::int32_t min) {
  const std::int64_t d = std::int64_t{v} - min;
  return d >= 0x10000 ? 0xFFFF : static_cast<std::uint16_t>(d);
}

// The terminating zero is part of the bytes, so a text of two code units yields 6 bytes and an
// empty one yields 2. Callers pass this full size on as the property's length.
std::vector<std::uint8_t> Utf16zBytes(std::u16string_view s) {
  std::vector<std::uint8_t> b;
  b.reserve(2 * (s.size() + 1));
  for (char16_t c : s) Append16(b, c);
  Append16(b, 0);
  return b;
}

// The horizontal position counts from the page in both cases; relative changes the vertical one
// alone. The argument must agree with the page or paragraph flag the builder puts in its Fspa,
// since both describe the same position.
void AddPosition(officeart::ShapeRecord& r, bool relative) {
  r.tertiary.Add(kPosRelH, kPosRelPage);
  r.tertiary.Add(kPosRelV, relative ? kPosRelParagraph : kPosRelPage);
}

}  // namespace

OfficeDrawing::OfficeDrawing(bool encodeDocShapes) : encodeDocShapes_(encodeDocShapes) {
  path_.reserve(kInitialPathPoints);
}

OfficeDrawing::~OfficeDrawing() = default;

// --- Path recorder ---------------------------------------------------------

void OfficeDrawing::ResetPath() { path_.clear(); }

// A point that finds the path full or memory exhausted is dropped without a report. push_back
// leaves the vector as it was when it throws, so the path stays usable.
void OfficeDrawing::AppendPoint(PathPoint p) {
  if (path_.size() >= kMaxPathPoints) return;
  try {
    path_.push_back(p);
  } catch (const std::bad_alloc&) {
    // The point is dropped; what was recorded stays.
  }
}

// A move-to carries the count 0, whereas line, curve and close segments start with 1, the count
// that BuildFreeform later adds up for lines and curves.
void OfficeDrawing::MoveTo(std::int32_t x, std::int32_t y) { AppendPoint({x, y, Info(kMoveTo, 0)}); }

// Drops a repeated end point and joins straight horizontal or vertical runs as they are recorded,
// which keeps the path short.
void OfficeDrawing::LineTo(std::int32_t x, std::int32_t y) {
  const PathPoint p{x, y, Info(kLineTo, 1)};
  const std::size_t n = path_.size();
  // Compares with a preceding line-to only. A line back to the point of a move-to is kept, so a
  // dot drawn that way still has its segment.
  if (n >= 1 && path_[n - 1].Type() == kLineTo && path_[n - 1].x == x && path_[n - 1].y == y) return;
  // Both earlier points must be line-tos, so the first line after a move-to or curve is not
  // joined. After a move to (0,0) and lines to (10,0) and (20,0), a line to (30,0) replaces
  // (20,0), and (10,0) stays.
  if (n >= 2 && path_[n - 1].Type() == kLineTo && path_[n - 2].Type() == kLineTo) {
    const PathPoint& a = path_[n - 2];
    const PathPoint& m = path_[n - 1];
    // The middle point must lie between its neighbours. Going from 10 to 20 and back to 15 on one
    // axis keeps the 20, since dropping it would cut off the part of the line beyond 15.
    auto between = [](std::int32_t v, std::int32_t e1, std::int32_t e2) {
      return v >= std::min(e1, e2) && v <= std::max(e1, e2);
    };
    const bool horizontal = a.y == m.y && m.y == y && between(m.x, a.x, x);
    const bool vertical = a.x == m.x && m.x == x && between(m.y, a.y, y);
    if (horizontal || vertical) {
      path_[n - 1] = p;
      return;
    }
  }
  AppendPoint(p);
}

void OfficeDrawing::CurveTo(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                            std::int32_t y3) {
  // All three or none: a curve without its end point would be malformed.
  if (path_.size() + 3 > kMaxPathPoints) return;
  try {
    // With the room reserved first, none of the three push_backs below has to allocate, so a lack
    // of memory cannot leave half a curve in the path.
    path_.reserve(path_.size() + 3);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The two control points carry no segment of their own. The end point holds the curve segment,
  // and all three are written as vertices.
  path_.push_back({x1, y1, Info(kControl, 0)});
  path_.push_back({x2, y2, Info(kControl, 0)});
  path_.push_back({x3, y3, Info(kCurveTo, 1)});
}

// The coordinates are placeholders. BuildFreeform leaves close points out of both the bounds and
// the vertex array, so (0,0) does not stretch the shape.
void OfficeDrawing::ClosePath() { AppendPoint({0, 0, Info(kClose, 1)}); }

// --- Styles ----------------------------------------------------------------

void OfficeDrawing::SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on,
                                 COLORREF color, int opacity) {
  line_.width = widthEmu;
  line_.dashing = dashing;
  line_.join = join;
  line_.cap = cap;
  line_.miterLimit = miterLimit;
  line_.on = on;
  line_.color = color;
  line_.opacity = opacity;
}

void OfficeDrawing::SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight,
                                 int pictureKind, const unsigned char* pictureData, int pictureSize) {
  fill_.on = on;
  fill_.color = color;
  fill_.opacity = opacity;
  fill_.pictureWidth = pictureWidth;
  fill_.pictureHeight = pictureHeight;
  fill_.pictureKind = pictureKind;
  // The old picture goes first, so when no bytes are given or the copy runs out of memory the fill
  // falls back to its plain color instead of keeping the previous picture.
  fill_.picture.clear();
  if (pictureData && pictureSize > 0) {
    try {
      fill_.picture.assign(pictureData, pictureData + pictureSize);
    } catch (const std::bad_alloc&) {
      fill_.picture.clear();
    }
  }
}

// --- Property groups -------------------------------------------------------

std::uint32_t OfficeDrawing::AddPicture(std::int32_t kind, std::span<const std::uint8_t> bytes) {
  // The kind indexes kBlipTypeOf, so it has to be checked before the lookup. 0 can stand for
  // failure because valid indexes start at 1.
  if (kind < 0 || kind > 2 || bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max() - 25)
    return 0;
  officeart::BlipEntry e;
  e.btWin32 = e.btMacOS = kBlipTypeOf[kind];
  MD4::Compute(bytes.size(), bytes.data(), e.uid.data());
  e.size = static_cast<std::uint32_t>(bytes.size());
  // The picture is appended at the current end of pictures_, and the entry remembers where its
  // bytes start.
  e.dataOffset = pictures_.size();
  e.pending = true;
  try {
    // The bytes are stored before the entry is added, so a failed write leaves no entry in store_
    // that points at bytes which are not there.
    if (!pictures_.Write(e.dataOffset, bytes.data(), bytes.size())) return 0;
    store_.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The size after the push is the new entry's 1-based index, so the first picture gets 1. Shapes
  // refer to their picture by this number.
  return static_cast<std::uint32_t>(store_.size());
}

// Writes just what differs from the FillStyle defaults; a property left out stands for its
// default. With a fill picture this also adds an entry to the picture store.
void OfficeDrawing::AddFillProperties(officeart::PropertyTable& t) {
  if (!fill_.on) {
    // Mask bit 20 without value bit 4 says explicitly that the shape is not filled. Leaving the
    // property out would mean the default, which is filled.
    t.Add(kFillBooleans, 0x00100000);
    return;
  }
  if (!fill_.picture.empty()) {
    // When the picture cannot be stored, the index is 0 and the shape keeps a plain fill, because
    // neither the fill type nor the picture reference is added.
    if (std::uint32_t index = AddPicture(fill_.pictureKind, fill_.picture)) {
      t.Add(kFillType, 3);
      t.Add(kFillBlip | kBid, index);
    }
  }
  if (fill_.color != 0xFFFFFF) t.Add(kFillColor, fill_.color);
  if (fill_.opacity != 0x10000) t.Add(kFillOpacity, static_cast<std::uint32_t>(fill_.opacity));
}

// Follows the same rule as the fill: values equal to the LineStyle defaults are left out. The
// constants tested here must stay in step with those defaults, or a changed style would be
// silently omitted.
void OfficeDrawing::AddLineProperties(officeart::PropertyTable& t) {
  if (!line_.on) {
    t.Add(kLineBooleans, 0x00080000);
    return;
  }
  if (line_.color != 0) t.Add(kLineColor, line_.color);
  if (line_.opacity != 0x10000) t.Add(kLineOpacity, static_cast<std::uint32_t>(line_.opacity));
  // 9525 EMU is three quarters of a point, at 12700 EMU to the point.
  if (line_.width != 9525) t.Add(kLineWidth, static_cast<std::uint32_t>(line_.width));
  if (line_.miterLimit != 0x80000) t.Add(kLineMiterLimit, static_cast<std::uint32_t>(line_.miterLimit));
  if (line_.dashing != 0) t.Add(kLineDashing, static_cast<std::uint32_t>(line_.dashing));
  if (line_.join != 2) t.Add(kLineJoinStyle, static_cast<std::uint32_t>(line_.join));
  if (line_.cap != 2) t.Add(kLineEndCapStyle, static_cast<std::uint32_t>(line_.cap));
  t.Add(kLineBooleans, 0x00080008);
}

// The result tells the builder whether to set the kIsButton bits. A missing or unusable link does
// not stop the shape from being made.
bool OfficeDrawing::AddHyperlink(officeart::PropertyTable& t, const char* hyperlink) {
  if (!hyperlink) return false;
  auto bytes = PersistShapeHyperlink(hyperlink);
  if (!bytes) return false;
  // The size is read before the call because the order in which arguments are evaluated is not
  // fixed, and the bytes are moved away in the same call.
  const auto size = static_cast<std::uint32_t>(bytes->size());
  t.AddComplex(kPihlShape | kBid, size, std::move(*bytes));
  return true;
}

// Does nothing for a shape that is already encoded, since its slot is null, so a repeated call
// cannot append it twice.
void OfficeDrawing::EncodeLastShape() {
  if (!encodeDocShapes_ || shapes_.empty() || !shapes_.back() || shapes_.back()->type == kShapeTypeTextBox)
    return;
  // A text box's text link is set at the end (SetTextLink); every other
  // shape is finished once the next one begins.
  // One buffer serves every shape: each is appended before the next begins.
  encodeBuffer_.Clear();
  WriteShapeContainer(encodeBuffer_, *shapes_.back(), false);
  encodedShapes_.Append(encodeBuffer_.Bytes().data(), encodeBuffer_.Bytes().size());
  // The slot stays in shapes_ as null, which keeps the drawing order. Code that walks the list
  // must test for null, as SetTextLink and SetExcelClientAnchor do.
  shapes_.back().reset();
}

// Call this only once the new shape is certain to be made, as it finishes the previous shape and
// uses up an id. The reference survives growth of the vector because the record lives on the heap,
// but when shapes are encoded the next NewShape may destroy the record, so don't keep it.
officeart::ShapeRecord& OfficeDrawing::NewShape(std::uint16_t type, std::uint32_t flags) {
  EncodeLastShape();
  auto r = std::make_unique<officeart::ShapeRecord>();
  r->type = type;
  // Counting starts from kBackgroundShapeId, so the first shape gets 1026.
  r->id = ++lastShapeId_;
  r->flags = flags;
  shapes_.push_back(std::move(r));
  return *shapes_.back();
}

// --- Builders --------------------------------------------------------------

std::optional<officeart::Fspa> OfficeDrawing::BuildFreeform(bool relative, std::int32_t referenceTop, bool behindText,
                                                            const char* hyperlink,
                                                            std::span<const std::uint8_t> clientAnchor) {
  std::vector<PathPoint> pts;
  pts.swap(path_);  // the path is emptied in every case
  path_.reserve(kInitialPathPoints);
  // Returns before NewShape, so a path too short to draw uses up no shape id. Ruling out a leading
  // close also ensures that at least one point sets the bounds below.
  if (pts.size() < 2 || pts.front().Type() == kClose) return std::nullopt;

  std::int32_t xmin = std::numeric_limits<std::int32_t>::max(), ymin = xmin;
  std::int32_t xmax = std::numeric_limits<std::int32_t>::min(), ymax = xmax;
  for (const PathPoint& p : pts) {
    if (p.Type() == kClose) continue;
    // Control points count too, so the bounds enclose each vertex that is written and no offset
    // from the top left corner is negative.
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }

  // Merge runs of line-tos and of curve-tos into one segment each.
  int prevType = -1;
  std::size_t prev = 0;
  // The merged count moves to the last point of a run. A move and three lines begin with the
  // counts 0, 1, 1, 1 and end as the move, two points marked kControl and one line segment with
  // count 3: four vertices but two segments.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const std::uint16_t type = pts[i].Type();
    if (type == kControl) continue;
    // Moves and closes are kept apart. A run too long for 13 bits is split, so 8192 line-tos
    // become a segment of 8191 and one of 1.
    if ((type == kLineTo || type == kCurveTo) && prevType == type &&
        pts[prev].Count() + pts[i].Count() <= kMaxSegmentCount) {
      pts[i].info = Info(type, static_cast<std::uint16_t>(pts[prev].Count() + pts[i].Count()));
      pts[prev].info = Info(kControl, 0);
    }
    prevType = type;
    prev = i;
  }
  std::size_t vertices = 0, segments = 0;
  for (const PathPoint& p : pts) {
    if (p.Type() != kClose) ++vertices;
    if (p.Type() != kControl) ++segments;
  }
  if (vertices > kCompleteVertexLimit) complete_ = false;

  officeart::ShapeRecord& r = NewShape(kShapeTypeFreeform, kShapeFlags);
  // Geometry, path, fill and line: room for what a freeform usually has.
  r.primary.Reserve(kFreeformProperties);
  r.clientAnchor.assign(clientAnchor.begin(), clientAnchor.end());
  officeart::Fspa fspa{r.id, xmin, ymin, xmax, ymax, officeart::kFspaPage | officeart::kFspaBelowText, 0};
  // Relative positions are taken in 64 bits, and the bottom edge gets one extra. With ymin 1500,
  // ymax 2500 and referenceTop 1000 the shape spans 500 to 1501.
  if (relative) {
    fspa.yaTop = static_cast<std::int32_t>(std::int64_t{ymin} - referenceTop);
    fspa.yaBottom = static_cast<std::int32_t>(std::int64_t{ymax} - referenceTop + 1);
    fspa.flags = officeart::kFspaParagraph | officeart::kFspaBelowText;
  }

  officeart::PropertyTable& t = r.primary;
  t.Add(kGeoRight, static_cast<std::uint32_t>(std::int64_t{xmax} - xmin));
  t.Add(kGeoBottom, static_cast<std::uint32_t>(std::int64_t{ymax} - ymin));
  t.Add(kShapePath, kMsoShapeComplex);
  if (vertices <= kMaxVertices && segments <= kMaxSegments) {
    std::vector<std::uint8_t> v;
    v.reserve(6 + 4 * vertices);
    // The array header holds the number of elements in use, the number allocated and the element
    // size. The first two are equal here.
    Append16(v, static_cast<std::uint16_t>(vertices));
    Append16(v, static_cast<std::uint16_t>(vertices));
    Append16(v, kVertexElementSize);
    std::vector<std::uint8_t> s;
    s.reserve(8 + 2 * segments);
    // One more than the counted segments, for the kEnd word appended after the loop.
    Append16(s, static_cast<std::uint16_t>(segments + 1));
    // Rounds the number of words, including kEnd, up to a multiple of four: 2 segments give 4, and
    // 4 segments give 8. With kMaxSegments this is 65532, which still fits 16 bits.
    Append16(s, static_cast<std::uint16_t>((segments + 4) / 4 * 4));
    Append16(s, 2);
    for (const PathPoint& p : pts) {
      if (p.Type() != kClose) {
        Append16(v, Offset16(p.x, xmin));
        Append16(v, Offset16(p.y, ymin));
      }
      if (p.Type() != kControl) Append16(s, p.info);
    }
    Append16(s, Info(kEnd, 0));
    // The vertex property counts its elements only, as Office writes it;
    // readers add the 6-byte array header.
    t.AddComplex(kPVertices | kBid, static_cast<std::uint32_t>(4 * vertices), std::move(v));
    // The 6-byte header, the segment words and the 2-byte kEnd add up to 2 * segments + 8, the
    // exact length of s.
    t.AddComplex(kPSegmentInfo | kBid, static_cast<std::uint32_t>(2 * segments + 8), std::move(s));
  }
  AddFillProperties(t);
  AddLineProperties(t);
  const bool linked = AddHyperlink(t, hyperlink);
  // Each constant brings its own mask bits, so the two can be combined freely. A linked shape
  // behind the text gets 0x00280028.
  const std::uint32_t group = (linked ? kIsButton : 0) | (behindText ? kBehindDocument : 0);
  if (group) t.Add(kGroupShapeBooleans, group);
  AddPosition(r, relative);
  return fspa;
}

std::optional<officeart::Fspa> OfficeDrawing::BuildPicture(const MSWordPicture& picture, const char* hyperlink) {
  if (!picture.data || picture.size <= 0 || picture.kind < 0 || picture.kind > 2) return std::nullopt;
  // The picture is stored before the shape is begun, so a failure here leaves no empty frame
  // behind and uses up no id.
  const std::uint32_t index =
      AddPicture(picture.kind, std::span(picture.data, static_cast<std::size_t>(picture.size)));
  if (index == 0) return std::nullopt;

  std::uint32_t flags = kShapeFlags;
  if (picture.flipH) flags |= officeart::kFspFlipH;
  if (picture.flipV) flags |= officeart::kFspFlipV;
  officeart::ShapeRecord& r = NewShape(kShapeTypePictureFrame, flags);

  const std::uint16_t below = picture.inFront ? 0 : officeart::kFspaBelowText;
  // One is added to the right and bottom edges. The relative case below keeps that: top 300,
  // bottom 700 and referenceTop 100 give 200 and 601.
  officeart::Fspa fspa{r.id,  picture.left, picture.top, picture.right + 1, picture.bottom + 1,
                       static_cast<std::uint16_t>(officeart::kFspaPage | below), 0};
  if (picture.relative) {
    fspa.yaTop = picture.top - picture.referenceTop;
    fspa.yaBottom = fspa.yaTop + (picture.bottom - picture.top) + 1;
    fspa.flags = static_cast<std::uint16_t>(officeart::kFspaParagraph | below);
  }

  officeart::PropertyTable& t = r.primary;
  // The angle is negated, while BuildWordArt passes its angle on unchanged. Widening to 64 bits
  // first lets even the smallest 32-bit value be negated without overflow.
  if (picture.rotation != 0)
    t.Add(kRotation, static_cast<std::uint32_t>(-static_cast<std::int64_t>(picture.rotation)));
  t.Add(kPib | kBid, index);
  if (picture.transparentColor != kNoColor) t.Add(kPictureTransparent, picture.transparentColor);
  AddLineProperties(t);
  const bool linked = AddHyperlink(t, hyperlink);
  const std::uint32_t group = (linked ? kIsButton : 0) | (picture.behindText ? kBehindDocument : 0);
  if (group) t.Add(kGroupShapeBooleans, group);
  AddPosition(r, picture.relative != 0);
  return fspa;
}

// Uses the current line and fill style, so a text box built earlier affects it unless the styles
// are set again. Without a format, no font, size or shadow is written.
std::optional<officeart::Fspa> OfficeDrawing::BuildWordArt(const char* hyperlink, const MSWordCharFormat* format,
                                                           std::int32_t left, std::int32_t top, std::int32_t right,
                                                           std::int32_t bottom, std::int32_t rotation,
                                                           const char16_t* text, std::uint32_t clientAnchor) {
  if (!text || !*text) return std::nullopt;
  officeart::ShapeRecord& r = NewShape(kShapeTypeTextPlainText, kShapeFlags);
  r.clientAnchor.resize(4);
  docformat::Put32(r.clientAnchor.data(), clientAnchor);
  const officeart::Fspa fspa{r.id, left, top, right, bottom, officeart::kFspaPage | officeart::kFspaBelowText, 0};

  officeart::PropertyTable& t = r.primary;
  if (rotation != 0) t.Add(kRotation, static_cast<std::uint32_t>(rotation));
  auto textBytes = Utf16zBytes(text);
  const auto textSize = static_cast<std::uint32_t>(textBytes.size());
  t.AddComplex(kGtextUnicode | kBid, textSize, std::move(textBytes));
  std::uint32_t gtextFlags = 0x40004000;  // fGtext
  if (format) {
    // Half-points * 32768 is the size in points as 16.16.
    if (format->size != kCharFormatSizeNotGiven && format->size > 0) t.Add(kGtextSize, Scaled(format->size, 32768));
    // The face name may fill its array without a terminator, so the search stops at the array's
    // end.
    const std::size_t nameLength = strnlen(format->faceName, sizeof(format->faceName));
    auto font = Utf16zBytes(Windows1252ToUtf16(std::string_view(format->faceName, nameLength)));
    const auto fontSize = static_cast<std::uint32_t>(font.size());
    t.AddComplex(kGtextFont | kBid, fontSize, std::move(font));
    auto flag = [&](std::int32_t on, int bit) {
      // Sets the value bit and its mask bit together, so bold, bit 5, adds 0x00200020. A style
      // that is off adds neither bit and is left unstated.
      if (on) gtextFlags |= (1u << bit) | (1u << (bit + 16));
    };
    flag(format->bold, 5);
    flag(format->italic, 4);
    flag(format->underline, 3);
    flag(format->strike, 0);
    flag(format->smallCaps, 1);
    flag(format->shadow, 2);
  }
  t.Add(kGtextBooleans, gtextFlags);
  AddFillProperties(t);
  AddLineProperties(t);
  if (format && format->shadow) {
    t.Add(kShadowColor, format->shadowColor);
    t.Add(kShadowOffsetX, static_cast<std::uint32_t>(format->shadowDx));
    t.Add(kShadowOffsetY, static_cast<std::uint32_t>(format->shadowDy));
    t.Add(kShadowBooleans, 0x00020002);
  }
  const bool linked = AddHyperlink(t, hyperlink);
  // WordArt is put behind the text with or without a link. The button bit is marked as given in
  // both cases, and its value is set only for a linked shape.
  t.Add(kGroupShapeBooleans, linked ? 0x00280028 : 0x00280020);
  AddPosition(r, false);
  return fspa;
}

std::optional<officeart::Fspa> OfficeDrawing::BuildTextBox(const MSWordTextBox& box, bool relative,
                                                           std::int32_t referenceTop,
                                                           std::span<const std::uint8_t> clientAnchor,
                                                           std::int32_t textLink) {
  officeart::ShapeRecord& r = NewShape(kShapeTypeTextBox, kShapeFlags);
  r.clientAnchor.assign(clientAnchor.begin(), clientAnchor.end());
  // The running number goes into the upper 16 bits: the first text box gets 0x10000, the second
  // 0x20000. SetTextLink can replace this provisional value later.
  r.clientTextbox = static_cast<std::int32_t>(Scaled(textBoxCount_ + 1, 65536));
  ++textBoxCount_;

  officeart::Fspa fspa{r.id, box.shapeLeft, box.shapeTop, box.shapeRight, box.shapeBottom,
                       officeart::kFspaPage | officeart::kFspaBelowText, 0};
  // Follows the same rule as BuildFreeform: the extra one at the bottom is added only in the
  // relative case.
  if (relative) {
    fspa.yaTop = static_cast<std::int32_t>(std::int64_t{box.shapeTop} - referenceTop);
    fspa.yaBottom = static_cast<std::int32_t>(std::int64_t{box.shapeBottom} - referenceTop + 1);
    fspa.flags = officeart::kFspaParagraph | officeart::kFspaBelowText;
  }

  officeart::PropertyTable& t = r.primary;
  if (textLink != -1) t.Add(kLTxid, static_cast<std::uint32_t>(textLink));
  t.Add(kDxTextLeft, Scaled(box.marginLeft, kEmuPerTwip));
  t.Add(kDyTextTop, Scaled(box.marginTop, kEmuPerTwip));
  t.Add(kDxTextRight, Scaled(box.marginRight, kEmuPerTwip));
  t.Add(kDyTextBottom, Scaled(box.marginBottom, kEmuPerTwip));
  // Top to bottom with upright East Asian characters (msotxflTtoBA).
  if (box.verticalText) t.Add(kTextFlow, 1);
  if (box.fitShapeToText) t.Add(kTextBooleans, 0x00020002);

  // The box's style becomes the current style.
  fill_ = FillStyle{};
  // The styles were reset as a whole, so a fill picture or dash pattern set earlier does not carry
  // over into this box.
  fill_.on = box.fillOn != 0;
  fill_.color = box.fillColor;
  line_ = LineStyle{};
  line_.on = box.lineOn != 0;
  line_.color = box.lineColor;
  // A width of 20 twips becomes 12700 EMU, one point.
  line_.width = static_cast<std::int32_t>(Scaled(box.lineWidth, kEmuPerTwip));
  // This join and the miter limit differ from the LineStyle defaults, so AddLineProperties writes
  // both whenever the box has a line.
  line_.join = 1;
  line_.miterLimit = 0xA0000;
  AddFillProperties(t);
  AddLineProperties(t);
  if (box.shadowOn) {
    t.Add(kShadowColor, box.shadowColor);
    t.Add(kShadowOffsetX, Scaled(box.shadowDx, kEmuPerTwip));
    t.Add(kShadowOffsetY, Scaled(box.shadowDy, kEmuPerTwip));
    t.Add(kShadowBooleans, 0x00020002);
  }
  AddPosition(r, relative);
  return fspa;
}

// Works after later shapes have been added, even when shapes are encoded, because EncodeLastShape
// leaves text boxes as objects.
bool OfficeDrawing::SetTextLink(std::int32_t shapeId, std::int32_t textLink) {
  for (auto& r : shapes_) {
    if (!r || r->id != shapeId || r->type != kShapeTypeTextBox) continue;
    // Both halves of the link go together: the property is removed and the client text-box value
    // is cleared.
    if (textLink == -1) {
      r->primary.Remove(kLTxid);
      r->clientTextbox = 0;
    } else {
      // lTxid is a text box's first property.
      if (!r->primary.Set(kLTxid, static_cast<std::uint32_t>(textLink)))
        r->primary.Prepend(kLTxid, static_cast<std::uint32_t>(textLink));
      r->clientTextbox = textLink;
    }
    return true;
  }
  return false;
}

// Accepts a shape of any type but needs its record to exist still. For a shape already encoded the
// slot is null, and the result is false.
bool OfficeDrawing::SetExcelClientAnchor(std::int32_t shapeId, std::span<const std::uint8_t> anchor) {
  for (auto& r : shapes_) {
    if (!r || r->id != shapeId) continue;
    r->clientAnchor.assign(anchor.begin(), anchor.end());
    r->clientData = -1;
    return true;
  }
  return false;
}
