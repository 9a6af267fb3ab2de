/*
 * Builds shapes with OfficeDrawing, writes them to memory and decodes the bytes with the
 * independent reader in artdecode, so that writer and check share no layout code. A path is
 * recorded first, and a Build call then turns it or a picture, text box or WordArt text into a
 * shape and returns its placement. WriteContent parses the .doc form and lists the group shape
 * first, so index 1 is the first shape a test built. Current fill and line styles are state of the
 * drawing and have to be set before the shape is built. The container tests cover the record tree,
 * the id clusters and the picture store, for .doc and for Excel.
 */
#include "writers/OfficeDrawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/writers/OfficeArtDecoder.h"
#include "writers/MD4.h"

namespace {

using artdecode::Bytes;
using artdecode::Get16;
using artdecode::Get32;
using artdecode::Record;
using Point = OfficeDrawing::PathPoint;

// A placeholder client anchor of four bytes. The freeform test checks that these four bytes reach
// the shape, and the Excel test swaps them for a longer anchor.
constexpr std::uint8_t kAnchor[4] = {0, 0, 0, 0};

// The OfficeArt content of a .doc written from the drawing, decoded.
struct DocContent {
  std::vector<Record> records;  // dgg, then dg (the byte 0 between them is checked)
  std::vector<artdecode::Shape> shapes;  // group shape, the shapes, background
};

// Splits the output at the first record's end, which is its 8-byte header plus the length stored
// at offset 4. One zero byte follows, then the drawing container. A malformed tree makes the
// parser throw, which fails the test.
DocContent WriteContent(OfficeDrawing& d) {
  officeart::BufferOutput out(100);  // positions count from a base, as in a table stream
  d.WriteDocContent(out);
  const Bytes& b = out.Bytes();
  DocContent c;
  c.records = artdecode::ParseRecords(b, 0, 8 + Get32(b, 4));
  const std::size_t zero = 8 + Get32(b, 4);
  EXPECT_EQ(b.at(zero), 0u);
  auto rest = artdecode::ParseRecords(b, zero + 1, b.size());
  EXPECT_EQ(rest.size(), 1u);
  c.records.insert(c.records.end(), rest.begin(), rest.end());
  const Record& dg = c.records.back();
  EXPECT_EQ(dg.type, 0xF002);
  // The children of the group container come first and the background, a direct child of the
  // drawing container, comes last. With n shapes built, the list has n + 2 entries.
  for (const Record& sp : dg.Find(0xF003)->children) c.shapes.push_back(artdecode::DecodeShape(sp));
  for (const Record& sp : dg.children)
    if (sp.type == 0xF004) c.shapes.push_back(artdecode::DecodeShape(sp));
  return c;
}

// Leaves out the segment info, so that cases can be compared by points alone.
std::vector<std::pair<int, int>> Coordinates(const OfficeDrawing& d) {
  std::vector<std::pair<int, int>> out;
  for (const Point& p : d.Path()) out.emplace_back(p.x, p.y);
  return out;
}

TEST(OfficeDrawingPathTest, RecorderDropsRepeatsAndFoldsCollinearLines) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> lines;  // after a move-to to (0, 0)
    std::vector<std::pair<int, int>> expected;
  };
  const Case cases[] = {
      {"repeat dropped, horizontal run folded", {{100, 0}, {100, 0}, {200, 0}, {300, 0}}, {{0, 0}, {100, 0}, {300, 0}}},
      {"vertical run folded", {{0, 100}, {0, 200}, {0, 300}}, {{0, 0}, {0, 100}, {0, 300}}},
      {"turning back is kept", {{100, 0}, {200, 0}, {50, 0}}, {{0, 0}, {100, 0}, {200, 0}, {50, 0}}},
      {"corners are kept", {{100, 0}, {100, 100}, {0, 100}}, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfficeDrawing d;
    d.MoveTo(0, 0);
    // A line that goes on in the same direction moves the end of the previous line instead of
    // adding a point. The first line's end stays: after (100, 0) and (200, 0), the point (300, 0)
    // replaces (200, 0). A line that turns back, as from (200, 0) to (50, 0), must be kept, or the
    // far end would be lost.
    for (auto [x, y] : c.lines) d.LineTo(x, y);
    EXPECT_EQ(Coordinates(d), c.expected);
  }
}

TEST(OfficeDrawingPathTest, CurveAndCloseRecordTheirSegmentTypes) {
  OfficeDrawing d;
  d.MoveTo(1, 2);
  d.CurveTo(3, 4, 5, 6, 7, 8);
  d.ClosePath();
  const auto& p = d.Path();
  ASSERT_EQ(p.size(), 5u);
  // One info word per point: the move, the two control points, the curve's end and the close. The
  // close takes a point of its own, which makes five points for three calls.
  const std::uint16_t expected[] = {0x4000, 0xE000, 0xE000, 0x2001, 0x6001};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p[i].info, expected[i]) << i;
  d.ResetPath();
  EXPECT_TRUE(d.Path().empty());
}

struct FreeformCase {
  const char* name;
  void (*draw)(OfficeDrawing&);
  std::vector<std::uint32_t> segments;  // segment words with the end word
  // Closing adds a segment word but no vertex, so the rectangle has 4 vertices although its path
  // holds 5 points.
  std::size_t vertices;
};

// Runs of one segment type share a word whose low bits count them: three lines give 0x0003 and two
// curves 0x2002. The vertex count takes one for each move or line and three for each curve, so the
// two curves give 1 + 3 + 3 = 7 and the mixed path gives 1 + 1 + 3 + 1 + 1 + 1 = 8.
const FreeformCase kFreeforms[] = {
    {"rectangle",
     [](OfficeDrawing& d) {
       d.MoveTo(100, 200);
       d.LineTo(1100, 200);
       d.LineTo(1100, 700);
       d.LineTo(100, 700);
       d.ClosePath();
     },
     {0x4000, 0x0003, 0x6001, 0x8000},
     4},
    {"two curves merge",
     [](OfficeDrawing& d) {
       d.MoveTo(100, 200);
       d.CurveTo(200, 100, 300, 100, 400, 200);
       d.CurveTo(500, 300, 600, 300, 1100, 700);
     },
     {0x4000, 0x2002, 0x8000},
     7},
    {"line then curve then line",
     [](OfficeDrawing& d) {
       d.MoveTo(100, 200);
       d.LineTo(500, 700);
       d.CurveTo(600, 200, 700, 200, 800, 700);
       d.LineTo(1100, 300);
       d.MoveTo(100, 250);
       d.LineTo(300, 300);
     },
     {0x4000, 0x0001, 0x2001, 0x0001, 0x4000, 0x0001, 0x8000},
     8},
};

TEST(OfficeDrawingFreeformTest, GeometryDecodes) {
  for (const FreeformCase& c : kFreeforms) {
    SCOPED_TRACE(c.name);
    OfficeDrawing d;
    c.draw(d);
    auto fspa = d.BuildFreeform(false, 0, false, nullptr, kAnchor);
    ASSERT_TRUE(fspa);
    // Building uses up the path, so the next shape starts from an empty one.
    EXPECT_TRUE(d.Path().empty());
    // Ids 1024 and 1025 belong to the group shape and the background, which leaves 1026 for the
    // first shape.
    EXPECT_EQ(fspa->spid, 1026);
    EXPECT_EQ(fspa->xaLeft, 100);
    // The first letter of the name picks the expected top. The bounds include control points: in
    // the two curves a control point at y = 100 lies above the start at 200, so the top is 100,
    // while the other two paths have nothing above 200.
    EXPECT_EQ(fspa->yaTop, c.name[0] == 'l' ? 200 : 100 + (c.name[0] == 'r' ? 100 : 0));
    EXPECT_EQ(fspa->xaRight, 1100);
    EXPECT_EQ(fspa->yaBottom, 700);
    EXPECT_EQ(fspa->flags, 0x406A);

    DocContent content = WriteContent(d);
    ASSERT_EQ(content.shapes.size(), 3u);
    const artdecode::Shape& s = content.shapes[1];
    EXPECT_EQ(s.shapeType, 0u);
    EXPECT_EQ(s.spid, 1026u);
    EXPECT_EQ(s.flags, 0x0A00u);
    ASSERT_TRUE(s.clientAnchor);
    EXPECT_EQ(s.clientAnchor->size(), 4u);
    // The geometry's right edge is the width of the bounds, 1100 - 100.
    EXPECT_EQ(s.primary.Value(0x0142), 1000u);  // geoRight
    EXPECT_EQ(s.primary.Value(0x0144), 4u);     // msoshapeComplex
    const auto& vertices = s.primary.props.at(0x0145);
    EXPECT_TRUE(vertices.bid && vertices.complex);
    // The value of the vertex property counts only the elements, without the 6-byte array header.
    // The segment property below counts header and elements together, so the two checks differ on
    // purpose.
    EXPECT_EQ(vertices.value, 4 * c.vertices);
    EXPECT_EQ(artdecode::Vertices(vertices.complexData).size(), c.vertices);
    EXPECT_EQ(Get16(vertices.complexData, 4), 0xFFF0u);
    const auto& segments = s.primary.props.at(0x0146);
    EXPECT_EQ(segments.value, segments.complexData.size());
    EXPECT_EQ(artdecode::Words(segments.complexData), c.segments);
    // The allocated element count in the array header is rounded to a multiple of four.
    EXPECT_EQ(Get16(segments.complexData, 2) % 4, 0u);
    EXPECT_EQ(s.primary.Value(0x01FF), 0x00080008u);  // line on, default style
    EXPECT_FALSE(s.primary.Has(0x03BF));
    EXPECT_EQ(s.tertiary.Value(0x0390), 1u);
    EXPECT_EQ(s.tertiary.Value(0x0392), 1u);
  }
}

TEST(OfficeDrawingFreeformTest, RectangleVerticesCountFromTheBoundsCorner) {
  OfficeDrawing d;
  kFreeforms[0].draw(d);
  d.BuildFreeform(false, 0, false, nullptr, kAnchor);
  const auto s = WriteContent(d).shapes[1];
  // Vertices are stored relative to the top left of the bounds, here (100, 200), so the corner
  // (1100, 700) becomes (1000, 500).
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
  EXPECT_EQ(artdecode::Vertices(s.primary.props.at(0x0145).complexData), expected);
}

TEST(OfficeDrawingFreeformTest, TooFewPointsOrLeadingCloseMakeNothing) {
  OfficeDrawing d;
  d.MoveTo(1, 1);
  EXPECT_FALSE(d.BuildFreeform(false, 0, false, nullptr, kAnchor));
  // This close leads a path only if the refused build above has emptied the recorder; otherwise it
  // would follow the earlier move-to.
  d.ClosePath();
  d.MoveTo(1, 1);
  d.LineTo(5, 5);
  EXPECT_FALSE(d.BuildFreeform(false, 0, false, nullptr, kAnchor));
  EXPECT_TRUE(d.Path().empty());
  EXPECT_TRUE(d.Shapes().empty());
  // A refused build uses up no shape id.
  EXPECT_EQ(d.LastShapeId(), 1025);
}

TEST(OfficeDrawingFreeformTest, MoreThan9216VerticesClearsTheCompleteFlag) {
  for (std::size_t vertices : {9216u, 9217u}) {
    SCOPED_TRACE(vertices);
    OfficeDrawing d;
    d.MoveTo(0, 0);
    // The y values switch between 0 and 100, so no two lines in a row share a direction and
    // nothing is folded. The check on the path size makes sure of that before the limit is tested.
    for (std::size_t i = 1; i < vertices; ++i) d.LineTo(static_cast<int>(i), static_cast<int>(i % 2) * 100);
    ASSERT_EQ(d.Path().size(), vertices);
    // Above the limit the shape is still built; only the flag tells the caller that the drawing is
    // not complete.
    EXPECT_TRUE(d.BuildFreeform(false, 0, false, nullptr, kAnchor));
    EXPECT_EQ(d.IsComplete(), vertices <= 9216);
  }
}

TEST(OfficeDrawingFreeformTest, RelativeBehindTextAndLinkedShapes) {
  OfficeDrawing d;
  d.MoveTo(100, 6000);
  d.LineTo(900, 6500);
  auto fspa = d.BuildFreeform(true, 5000, true, "http://example.com/", kAnchor);
  ASSERT_TRUE(fspa);
  // With relative placement the reference top is subtracted: 6000 - 5000 = 1000.
  EXPECT_EQ(fspa->yaTop, 1000);
  // 6500 - 5000 gives 1500 and the relative bottom is one more, whereas the absolute freeforms
  // above end exactly on their bounds.
  EXPECT_EQ(fspa->yaBottom, 1501);
  // Against the 0x406A of an absolute shape, bits 3 and 4 change from 1 to 2. Relative pictures
  // and text boxes show the same value.
  EXPECT_EQ(fspa->flags, 0x4072);
  const auto s = WriteContent(d).shapes[1];
  EXPECT_EQ(s.tertiary.Value(0x0392), 3u);
  // In these boolean properties the high word says which bits are set on purpose and the low word
  // holds their values, so each flag appears twice.
  EXPECT_EQ(s.primary.Value(0x03BF), 0x00280028u);  // button and behind the document
  const auto& link = s.primary.props.at(0x0382);
  EXPECT_TRUE(link.bid && link.complex);
  // Makes sure the reads at offsets 0, 16 and 20 stay inside the data.
  ASSERT_GE(link.complexData.size(), 24u);
  // The standard hyperlink's class id, stream version 2, a URL moniker.
  EXPECT_EQ(Get32(link.complexData, 0), 0x79EAC9D0u);
  EXPECT_EQ(Get32(link.complexData, 16), 2u);
  EXPECT_EQ(Get32(link.complexData, 20), 0x17u);
}

TEST(OfficeDrawingFreeformTest, OverlongHyperlinkIsLeftOut) {
  OfficeDrawing d;
  d.MoveTo(0, 0);
  d.LineTo(10, 10);
  // The target has 19 + 2100 characters. The shape is still made, but without the link and without
  // the button flag that goes with it.
  const std::string target = "http://example.com/" + std::string(2100, 'a');
  d.BuildFreeform(false, 0, false, target.c_str(), kAnchor);
  const auto s = WriteContent(d).shapes[1];
  EXPECT_FALSE(s.primary.Has(0x0382));
  EXPECT_FALSE(s.primary.Has(0x03BF));
}

TEST(OfficeDrawingStyleTest, FillAndLinePropertiesDifferFromDefaultsOnly) {
  struct Case {
    const char* name;
    void (*style)(OfficeDrawing&);
    std::map<std::uint16_t, std::uint32_t> expected;  // style properties of the shape
  };
  // A style equal to the defaults writes nothing but the line flags. Turning fill or line off
  // writes the mask bit with a zero value, for example 0x00100000, and the other line values are
  // left out because nothing would be drawn with them. The last case gives most line arguments
  // different values, so that a swapped pair shows up.
  const Case cases[] = {
      {"defaults", [](OfficeDrawing&) {}, {{0x01FF, 0x00080008}}},
      {"no fill, no line",
       [](OfficeDrawing& d) {
         d.SetFillStyle(false, 0x123456, 0x10000, 0, 0, 2, nullptr, 0);
         d.SetLineStyle(25400, 3, 1, 0, 0x30000, false, 0xFF, 0x8000);
       },
       {{0x01BF, 0x00100000}, {0x01FF, 0x00080000}}},
      {"every line value",
       [](OfficeDrawing& d) {
         d.SetFillStyle(true, 0x00FF00, 0x8000, 0, 0, 2, nullptr, 0);
         d.SetLineStyle(25400, 3, 1, 0, 0x30000, true, 0xFF, 0x8000);
       },
       {{0x0181, 0x00FF00},
        {0x0182, 0x8000},
        {0x01C0, 0xFF},
        {0x01C1, 0x8000},
        {0x01CB, 25400},
        {0x01CC, 0x30000},
        {0x01CE, 3},
        {0x01D6, 1},
        {0x01D7, 0},
        {0x01FF, 0x00080008}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfficeDrawing d;
    c.style(d);
    d.MoveTo(0, 0);
    d.LineTo(10, 10);
    d.BuildFreeform(false, 0, false, nullptr, kAnchor);
    const auto s = WriteContent(d).shapes[1];
    // Only ids 0x0180 to 0x01FF, the fill and line properties, are compared; geometry and text ids
    // would differ for other reasons.
    std::map<std::uint16_t, std::uint32_t> got;
    for (std::uint16_t id : s.primary.order)
      if (id >= 0x0180 && id <= 0x01FF) got[id] = s.primary.Value(id);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(OfficeDrawingStyleTest, FillPictureGoesIntoThePictureStore) {
  OfficeDrawing d;
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  d.SetFillStyle(true, 0xFFFFFF, 0x10000, 4, 4, 2, png, sizeof png);
  d.MoveTo(0, 0);
  d.LineTo(10, 10);
  d.BuildFreeform(false, 0, false, nullptr, kAnchor);
  ASSERT_EQ(d.PictureStore().size(), 1u);
  EXPECT_EQ(d.PictureStore()[0].btWin32, 6);
  const auto s = WriteContent(d).shapes[1];
  EXPECT_EQ(s.primary.Value(0x0180), 3u);
  // Pictures are referred to by their place in the store, counted from 1, and the bid flag marks
  // the value as such a reference.
  EXPECT_EQ(s.primary.Value(0x0186), 1u);
  EXPECT_TRUE(s.primary.props.at(0x0186).bid);
}

// The result points into the given bytes and does not own them, so the vector must outlive it.
MSWordPicture Picture(const std::vector<std::uint8_t>& bytes, int kind) {
  MSWordPicture p;
  p.left = 1000;
  p.top = 2000;
  p.right = 3000;
  p.bottom = 2500;
  p.kind = kind;
  p.data = bytes.data();
  p.size = static_cast<int>(bytes.size());
  return p;
}

TEST(OfficeDrawingPictureTest, PictureRecordsAndStoreEntries) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  OfficeDrawing d;
  MSWordPicture front = Picture(bytes, 0);
  front.inFront = 1;
  // A 16.16 fixed-point angle of 90 degrees. With the horizontal flip the stored angle changes its
  // sign: 0xFFA60000 is -90 in the same format.
  front.rotation = 0x5A0000;
  front.flipH = 1;
  front.transparentColor = 0x00FFFFFF;
  auto f1 = d.BuildPicture(front, nullptr);
  MSWordPicture behind = Picture(bytes, 1);
  behind.behindText = 1;
  behind.relative = 1;
  behind.referenceTop = 1500;
  auto f2 = d.BuildPicture(behind, nullptr);
  ASSERT_TRUE(f1 && f2);
  // Being in front of the text leaves out the 0x4000 bit that the other shapes carry.
  EXPECT_EQ(f1->flags, 0x006A);
  // Right and bottom of a picture are one more than the values given, here 3000 + 1.
  EXPECT_EQ(f1->xaRight, 3001);
  EXPECT_EQ(f1->yaBottom, 2501);
  EXPECT_EQ(f2->flags, 0x4072);
  // 2000 - 1500 = 500, and the bottom is 2500 - 1500 + 1 = 1001.
  EXPECT_EQ(f2->yaTop, 500);
  EXPECT_EQ(f2->yaBottom, 1001);

  // Equal bytes: two entries, one identifier, the MD4 of the bytes.
  ASSERT_EQ(d.PictureStore().size(), 2u);
  MD4::Digest md4{};
  MD4::Compute(bytes.size(), bytes.data(), md4.data());
  // The store does not merge equal pictures. Each keeps its own entry, since the first shape
  // refers to entry 1 and the second to entry 2, even though the identifiers agree.
  EXPECT_EQ(d.PictureStore()[0].uid, md4);
  EXPECT_EQ(d.PictureStore()[1].uid, md4);
  EXPECT_EQ(d.PictureStore()[0].btWin32, 7);
  EXPECT_EQ(d.PictureStore()[1].btWin32, 5);

  const auto shapes = WriteContent(d).shapes;
  const artdecode::Shape& s1 = shapes[1];
  EXPECT_EQ(s1.shapeType, 75u);
  EXPECT_EQ(s1.flags, 0x0840u);  // no client anchor: fHaveAnchor is off; flipped
  EXPECT_FALSE(s1.clientAnchor);
  EXPECT_EQ(s1.primary.Value(0x0004), 0xFFA60000u);
  EXPECT_EQ(s1.primary.Value(0x0104), 1u);
  EXPECT_EQ(s1.primary.Value(0x0107), 0x00FFFFFFu);
  EXPECT_FALSE(s1.primary.Has(0x01BF));  // no fill properties
  EXPECT_FALSE(s1.primary.Has(0x03BF));
  const artdecode::Shape& s2 = shapes[2];
  EXPECT_EQ(s2.primary.Value(0x0104), 2u);
  // Without a link only the behind-the-text bit is present, unlike the 0x0028 of the linked
  // freeform.
  EXPECT_EQ(s2.primary.Value(0x03BF), 0x00200020u);
  EXPECT_EQ(s2.tertiary.Value(0x0392), 3u);
}

TEST(OfficeDrawingPictureTest, PictureWithoutBytesMakesNothing) {
  OfficeDrawing d;
  const std::vector<std::uint8_t> bytes = {1, 2};
  MSWordPicture none = Picture(bytes, 2);
  // A null pointer, a size of zero and an unknown kind are each refused before a shape or a store
  // entry is made.
  none.data = nullptr;
  EXPECT_FALSE(d.BuildPicture(none, nullptr));
  MSWordPicture empty = Picture(bytes, 2);
  empty.size = 0;
  EXPECT_FALSE(d.BuildPicture(empty, nullptr));
  MSWordPicture unknown = Picture(bytes, 7);
  EXPECT_FALSE(d.BuildPicture(unknown, nullptr));
  EXPECT_TRUE(d.Shapes().empty());
  EXPECT_TRUE(d.PictureStore().empty());
}

TEST(OfficeDrawingTextBoxTest, MarginsStyleAndTextLink) {
  OfficeDrawing d;
  MSWordTextBox box;
  box.shapeLeft = 100;
  box.shapeTop = 5200;
  box.shapeRight = 4000;
  box.shapeBottom = 6000;
  box.marginTop = 72;
  box.marginBottom = 72;
  box.lineOn = 1;
  box.lineColor = 0x0000FF;
  box.lineWidth = 20;
  box.fillOn = 0;
  box.shadowOn = 1;
  box.shadowDx = 10;
  box.shadowDy = 20;
  box.fitShapeToText = 1;
  auto fspa = d.BuildTextBox(box, true, 5000, kAnchor, 0x10000);
  ASSERT_TRUE(fspa);
  EXPECT_EQ(fspa->yaTop, 200);
  EXPECT_EQ(fspa->yaBottom, 1001);
  EXPECT_EQ(fspa->flags, 0x4072);
  EXPECT_EQ(d.TextBoxShapeCount(), 1);
  // The box's style is now the current style.
  EXPECT_EQ(d.Line().width, 20 * 635);
  EXPECT_EQ(d.Line().join, 1);
  EXPECT_FALSE(d.Fill().on);

  const auto s = WriteContent(d).shapes[1];
  EXPECT_EQ(s.shapeType, 202u);
  // Properties have to be in ascending id order, and 0x0080 is the lowest id a text box uses, so
  // the text link leads.
  EXPECT_EQ(s.primary.order.front(), 0x0080);
  EXPECT_EQ(s.primary.Value(0x0080), 0x10000u);
  EXPECT_EQ(s.primary.Value(0x0081), 0u);
  // 72 twips * 635 = 45720 EMU.
  EXPECT_EQ(s.primary.Value(0x0082), 45720u);
  EXPECT_EQ(s.primary.Value(0x0083), 0u);
  EXPECT_EQ(s.primary.Value(0x0084), 45720u);
  EXPECT_EQ(s.primary.Value(0x00BF), 0x00020002u);
  EXPECT_EQ(s.primary.Value(0x01BF), 0x00100000u);
  EXPECT_EQ(s.primary.Value(0x01C0), 0x0000FFu);
  EXPECT_EQ(s.primary.Value(0x01CB), 12700u);
  EXPECT_EQ(s.primary.Value(0x01CC), 0xA0000u);
  // The shadow offset is converted like the margins: 10 * 635 = 6350.
  EXPECT_EQ(s.primary.Value(0x0205), 6350u);
  EXPECT_EQ(s.primary.Value(0x023F), 0x00020002u);
  ASSERT_TRUE(s.clientTextbox);
  // The link is stored twice, as a property and as the client text box record, and both must
  // agree.
  EXPECT_EQ(Get32(*s.clientTextbox, 0), 0x10000u);
}

TEST(OfficeDrawingTextBoxTest, MarginsAreAlwaysWrittenInEmu) {
  struct Case {
    const char* name;
    std::int32_t margins[4];  // left, top, right, bottom (twips)
    std::uint8_t fit;
    std::uint32_t expected[4];  // dxTextLeft, dyTextTop, dxTextRight, dyTextBottom (EMU)
  } const cases[] = {
      // Zero margins must be written: a reader's defaults are 91440 and 45720.
      {"zero margins", {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
      {"margins 144 and 72", {144, 72, 144, 72}, 0, {91440, 45720, 91440, 45720}},
      {"box that grows with its text", {10, 20, 30, 40}, 1, {6350, 12700, 19050, 25400}},
  };
  // Each margin is multiplied by 635, so 144 gives 91440 and 30 gives 19050. The four values of
  // the last case all differ, so a mix-up of sides would be seen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfficeDrawing d;
    MSWordTextBox box;
    box.marginLeft = c.margins[0];
    box.marginTop = c.margins[1];
    box.marginRight = c.margins[2];
    box.marginBottom = c.margins[3];
    box.fitShapeToText = c.fit;
    ASSERT_TRUE(d.BuildTextBox(box, false, 0, kAnchor, 0x10000));
    const auto s = WriteContent(d).shapes[1];
    const std::uint16_t ids[4] = {0x0081, 0x0082, 0x0083, 0x0084};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(s.primary.Has(ids[i])) << ids[i];
      EXPECT_EQ(s.primary.Value(ids[i]), c.expected[i]) << ids[i];
    }
    // The fit flag is written only when it is on.
    EXPECT_EQ(s.primary.Has(0x00BF), c.fit != 0);
    // Properties stay in ascending id order.
    for (std::size_t i = 1; i < s.primary.order.size(); ++i)
      EXPECT_LT(s.primary.order[i - 1], s.primary.order[i]);
  }
}

TEST(OfficeDrawingTextBoxTest, TextLinkCanBeMovedOrRemoved) {
  OfficeDrawing d;
  MSWordTextBox box;
  auto a = d.BuildTextBox(box, false, 0, kAnchor, 0x10000);
  auto b = d.BuildTextBox(box, false, 0, kAnchor, -1);
  ASSERT_TRUE(a && b);
  // A link of -1 takes away both the property and the client text box record. Setting a link on a
  // box built without one has to put the property at the front, to keep the ids in order. An id
  // that no shape has gives false.
  EXPECT_TRUE(d.SetTextLink(a->spid, -1));
  EXPECT_TRUE(d.SetTextLink(b->spid, 0x20000));
  EXPECT_FALSE(d.SetTextLink(4711, 0x10000));
  const auto shapes = WriteContent(d).shapes;
  EXPECT_FALSE(shapes[1].primary.Has(0x0080));
  EXPECT_FALSE(shapes[1].clientTextbox);
  EXPECT_EQ(shapes[2].primary.order.front(), 0x0080);
  EXPECT_EQ(shapes[2].primary.Value(0x0080), 0x20000u);
  EXPECT_EQ(Get32(*shapes[2].clientTextbox, 0), 0x20000u);
}

TEST(OfficeDrawingWordArtTest, TextFontSizeAndFlags) {
  OfficeDrawing d;
  MSWordCharFormat f;
  f.size = 48;
  // A single-byte name with a character above 0x7F. It has to come out as the UTF-16 unit 0x00E9,
  // not as a sign-extended value.
  std::strcpy(f.faceName, "Caf\xE9");
  f.bold = 1;
  f.italic = 1;
  f.shadow = 1;
  f.shadowColor = 0x808080;
  // WordArt shadow offsets are stored as given, here 12700, while the text box's are converted
  // from twips.
  f.shadowDx = 12700;
  auto fspa = d.BuildWordArt("http://example.com", &f, 10, 20, 3000, 800, 0x5A0000, u"Hi", 3);
  ASSERT_TRUE(fspa);
  EXPECT_EQ(fspa->flags, 0x406A);
  // A null text makes no shape.
  EXPECT_FALSE(d.BuildWordArt(nullptr, &f, 0, 0, 1, 1, 0, nullptr, 4));

  const auto s = WriteContent(d).shapes[1];
  EXPECT_EQ(s.shapeType, 136u);
  EXPECT_EQ(Get32(*s.clientAnchor, 0), 3u);
  EXPECT_EQ(s.primary.Value(0x0004), 0x5A0000u);
  // Strings are stored as UTF-16 with the low byte first, and their terminating null is part of
  // the data.
  EXPECT_EQ(s.primary.props.at(0x00C0).complexData, (Bytes{'H', 0, 'i', 0, 0, 0}));
  // 48 half-points are 24 points, stored as 16.16 fixed point.
  EXPECT_EQ(s.primary.Value(0x00C3), 24u << 16);
  EXPECT_EQ(s.primary.props.at(0x00C5).complexData, (Bytes{'C', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(s.primary.Value(0x00FF), 0x40004000u | 0x00300030u | 0x00040004u);
  EXPECT_EQ(s.primary.Value(0x0201), 0x808080u);
  EXPECT_EQ(s.primary.Value(0x0205), 12700u);
  EXPECT_EQ(s.primary.Value(0x023F), 0x00020002u);
  EXPECT_EQ(s.primary.Value(0x03BF), 0x00280028u);
  EXPECT_EQ(s.tertiary.Value(0x0392), 1u);
}

// A .doc drawing that encodes its shapes as they are finished writes the
// same containers as one that keeps them all as objects, with the text
// boxes linked at the end, also when the encoded shapes went to their
// temporary file (a few megabytes of shapes).
TEST(OfficeDrawingContainerTest, EncodedDocShapesWriteTheSameContainers) {
  // Draws the same mix of shapes into either drawing. Styles, links and placement change with the
  // round number, so shapes encoded early must keep the state they were built with.
  auto draw = [](OfficeDrawing& d, int rounds) {
    MSWordCharFormat f;
    f.size = 24;
    std::strcpy(f.faceName, "Arial");
    MSWordTextBox box;
    std::vector<std::int32_t> boxes;
    for (int i = 0; i < rounds; ++i) {
      d.SetLineStyle(12700 + i, i % 3, 0, 1, 0x80000, true, static_cast<COLORREF>(i), 0x10000);
      d.MoveTo(i % 500, 100);
      for (int k = 0; k < 40; ++k) d.LineTo(200 + k * 37 + i % 7, 300 + (k % 2) * 450);
      d.ClosePath();
      d.BuildFreeform(i % 2 == 0, 50, i % 3 == 0, i % 4 == 0 ? "http://example.com/" : nullptr, kAnchor);
      // Text boxes start unlinked, and their ids are kept so that links can be set after all
      // shapes exist. This is why an encoding drawing has to hold them back as objects.
      if (i % 50 == 0) boxes.push_back(d.BuildTextBox(box, false, 0, kAnchor, -1)->spid);
      if (i % 70 == 0) d.BuildWordArt(nullptr, &f, 10, 20, 3000, 800, 0, u"Art", 3);
    }
    // Every second box stays without a link, so both outcomes of the late linking are compared.
    for (std::size_t k = 0; k < boxes.size(); ++k)
      d.SetTextLink(boxes[k], k % 2 ? -1 : static_cast<std::int32_t>(k + 1) << 16);
  };
  for (int rounds : {3, 12000}) {
    SCOPED_TRACE(rounds);
    OfficeDrawing objects;
    OfficeDrawing encoded(/*encodeDocShapes=*/true);
    draw(objects, rounds);
    draw(encoded, rounds);
    // Only the text boxes and the last shape stay objects.
    std::size_t kept = 0;
    // An encoded shape leaves a null entry in the list, so only the entries still held as objects
    // are counted.
    for (const auto& shape : encoded.Shapes()) kept += shape ? 1 : 0;
    // One box is made in every fiftieth round, starting at round 0: 3 rounds give 1 box and 12000
    // give 240. The 1 stands for the last shape, which is a freeform for both round counts; a
    // count that ends on a box round would need another formula.
    EXPECT_EQ(kept, static_cast<std::size_t>((rounds + 49) / 50 + 1));
    officeart::BufferOutput want(100), got(100);
    objects.WriteDocContent(want);
    encoded.WriteDocContent(got);
    EXPECT_FALSE(encoded.Failed());
    EXPECT_EQ(got.Bytes().size(), want.Bytes().size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of bytes.
    EXPECT_TRUE(got.Bytes() == want.Bytes());
  }
}

TEST(OfficeDrawingContainerTest, EmptyDrawingStillHasGroupAndBackground) {
  OfficeDrawing d;
  DocContent c = WriteContent(d);
  ASSERT_EQ(c.records.size(), 2u);
  const Record& dgg = c.records[0];
  EXPECT_EQ(dgg.type, 0xF000);
  ASSERT_EQ(dgg.children.size(), 2u);  // no picture store
  const Record& fdgg = dgg.children[0];
  EXPECT_EQ(fdgg.type, 0xF006);
  // Little-endian words: a maximum id of 0x0802, the cluster count plus one, one shape, one
  // drawing, and then a single cluster owned by drawing 1 with two ids in use, the group shape and
  // the background.
  EXPECT_EQ(fdgg.data, (Bytes{0x02, 0x08, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  const Record& colours = dgg.children[1];
  EXPECT_EQ(colours.type, 0xF11E);
  EXPECT_EQ(colours.instance, 4);
  EXPECT_EQ(Get32(colours.data, 12), 0x100000F7u);

  const Record& dg = c.records[1];
  const Record* fdg = dg.Find(0xF008);
  ASSERT_TRUE(fdg);
  EXPECT_EQ(fdg->instance, 1);
  EXPECT_EQ(Get32(fdg->data, 0), 1u);
  EXPECT_EQ(Get32(fdg->data, 4), 1025u);
  ASSERT_EQ(c.shapes.size(), 2u);
  EXPECT_EQ(c.shapes[0].spid, 1024u);
  EXPECT_EQ(c.shapes[0].flags, 5u);
  EXPECT_EQ(c.shapes[1].spid, 1025u);
  EXPECT_EQ(c.shapes[1].shapeType, 1u);
  EXPECT_EQ(c.shapes[1].flags, 0x0C00u);
  EXPECT_EQ(c.shapes[1].primary.Value(0x033F), 0x00010001u);
  EXPECT_EQ(c.shapes[1].primary.Value(0x0304), 9u);
  ASSERT_TRUE(c.shapes[1].clientData);
  EXPECT_EQ(Get32(*c.shapes[1].clientData, 0), 1u);
}

TEST(OfficeDrawingContainerTest, IdClustersFollowTheShapeCount) {
  struct Case {
    std::size_t shapes;
    std::uint32_t spidMax;
    std::vector<std::uint32_t> clusters;
  };
  // A cluster holds 1024 ids, and the group shape and the background take two of them. So 1022
  // shapes just fill the first cluster, 1023 open a second one with a single id, and 2049 need
  // 2051 ids: 1024 + 1024 + 3. The maximum id grows in steps, from 4098 to 8194 between the last
  // two cases.
  const Case cases[] = {{1, 4098, {3}}, {1022, 4098, {1024}}, {1023, 4098, {1024, 1}}, {2047, 4098, {1024, 1024, 1}},
                        {2049, 8194, {1024, 1024, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shapes);
    OfficeDrawing d;
    for (std::size_t i = 0; i < c.shapes; ++i) {
      d.MoveTo(0, 0);
      d.LineTo(1, 1);
      d.BuildFreeform(false, 0, false, nullptr, kAnchor);
    }
    const DocContent content = WriteContent(d);
    const Record& fdgg = content.records[0].children[0];
    EXPECT_EQ(Get32(fdgg.data, 0), c.spidMax);
    EXPECT_EQ(Get32(fdgg.data, 4), c.clusters.size() + 1);
    EXPECT_EQ(Get32(fdgg.data, 8), c.shapes + 1);
    // A head of 16 bytes, then 8 bytes for each cluster: its drawing and the number of ids used.
    ASSERT_EQ(fdgg.data.size(), 16 + 8 * c.clusters.size());
    for (std::size_t i = 0; i < c.clusters.size(); ++i) {
      EXPECT_EQ(Get32(fdgg.data, 16 + 8 * i), 1u);
      EXPECT_EQ(Get32(fdgg.data, 20 + 8 * i), c.clusters[i]);
    }
  }
}

TEST(OfficeDrawingContainerTest, DocBlipsAndPictureStore) {
  OfficeDrawing d;
  const std::vector<std::vector<std::uint8_t>> pictures = {{0xFF, 0xD8, 1, 2}, {0x89, 'P', 'N', 'G', 9}, {40, 0, 0}};
  const int kinds[] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.BuildPicture(Picture(pictures[static_cast<std::size_t>(i)], kinds[i]), nullptr));

  // The base of 4096 stands for content already in the stream, so that stored offsets can be told
  // from offsets into this buffer.
  officeart::BufferOutput wordDocument(4096);
  // The pictures go out before the drawing content, because the store entries written later
  // contain the positions they received here.
  d.WriteDocBlips(wordDocument);
  const Bytes& w = wordDocument.Bytes();
  auto blips = artdecode::ParseRecords(w, 0, w.size());
  ASSERT_EQ(blips.size(), 3u);
  const std::uint16_t types[] = {0xF01D, 0xF01E, 0xF01F};
  const std::uint16_t instances[] = {0x46A, 0x6E0, 0x7A8};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blips[i].type, types[i]);
    EXPECT_EQ(blips[i].instance, instances[i]);
    // Ahead of the picture bytes stand a 16-byte MD4 identifier and one tag byte, 17 in all.
    EXPECT_EQ(blips[i].length, pictures[i].size() + 17);
    EXPECT_EQ(blips[i].data.at(16), 0xFF);
    EXPECT_EQ(Bytes(blips[i].data.begin() + 17, blips[i].data.end()), pictures[i]);
    MD4::Digest md4{};
    MD4::Compute(pictures[i].size(), pictures[i].data(), md4.data());
    EXPECT_EQ(Bytes(blips[i].data.begin(), blips[i].data.begin() + 16), Bytes(md4.begin(), md4.end()));
  }
  // Written once.
  officeart::BufferOutput again(0);
  // A second call writes nothing, so the positions already noted stay valid.
  d.WriteDocBlips(again);
  EXPECT_TRUE(again.Bytes().empty());

  const DocContent content = WriteContent(d);
  const Record* store = content.records[0].Find(0xF001);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->instance, 3);
  // Each entry is an 8-byte header and 36 bytes of data, and 3 * 44 = 132. The pictures themselves
  // are not in the store here.
  EXPECT_EQ(store->length, 132u);
  ASSERT_EQ(store->children.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Record& fbse = store->children[i];
    EXPECT_EQ(fbse.type, 0xF007);
    EXPECT_EQ(fbse.ver, 2);
    EXPECT_EQ(fbse.instance, fbse.data[0]);
    EXPECT_EQ(Get16(fbse.data, 18), 255u);                         // tag
    // The record size is the picture plus 17 bytes of prefix and the 8-byte header.
    EXPECT_EQ(Get32(fbse.data, 20), pictures[i].size() + 25);      // size of the whole BLIP record
    EXPECT_EQ(Get32(fbse.data, 24), 1u);                           // cRef
    EXPECT_EQ(Get32(fbse.data, 28), 4096 + blips[i].offset);       // foDelay
  }
}

TEST(OfficeDrawingContainerTest, ExcelDrawingGroupEmbedsBlipsAndDrawingReportsPositions) {
  OfficeDrawing d;
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 9};
  ASSERT_TRUE(d.BuildPicture(Picture(png, 2), nullptr));
  d.MoveTo(0, 0);
  d.LineTo(100, 100);
  auto line = d.BuildFreeform(false, 0, false, nullptr, kAnchor);
  ASSERT_TRUE(line);
  const std::uint8_t anchor18[18] = {2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  // Replaces the four-byte placeholder with the 18-byte anchor that Excel uses. It is found by
  // shape id, so the shape has to be built first.
  EXPECT_TRUE(d.SetExcelClientAnchor(line->spid, anchor18));

  officeart::BufferOutput group;
  d.WriteExcelDrawingGroup(group);
  auto dgg = artdecode::ParseRecords(group.Bytes(), 0, group.Bytes().size());
  ASSERT_EQ(dgg.size(), 1u);
  const Record* fbse = dgg[0].Find(0xF007);
  ASSERT_TRUE(fbse);
  EXPECT_EQ(Get32(fbse->data, 20), png.size() + 25);
  // The picture is embedded right after the entry's 36 bytes, so there is no stream position to
  // give. The entry therefore holds 36 + 8 + 17 bytes and the picture.
  EXPECT_EQ(Get32(fbse->data, 28), 0u);
  ASSERT_EQ(fbse->data.size(), 36 + 8 + png.size() + 17);
  // Offset 38 is the type field in the header of the embedded record, two bytes past the entry's
  // fixed part.
  EXPECT_EQ(Get16(fbse->data, 38), 0xF01Eu);
  const Record* fopt = dgg[0].Find(0xF00B);
  ASSERT_TRUE(fopt);
  EXPECT_EQ(artdecode::ParseProperties(*fopt).Value(0x0181), 0x08000041u);

  // The list names the line first although the picture, 1026, was built first. The output follows
  // the list, not the order of building.
  std::vector<OfficeDrawing::ExcelShapePosition> list = {{line->spid, 0}, {1026, 0}};
  officeart::BufferOutput sheet(500);
  d.WriteExcelDrawing(sheet, list);
  auto dg = artdecode::ParseRecords(sheet.Bytes(), 0, sheet.Bytes().size());
  ASSERT_EQ(dg.size(), 1u);
  const Record* spgr = dg[0].Find(0xF003);
  ASSERT_EQ(spgr->children.size(), 3u);
  // Positions are filled in by the writer and count from the stream's base of 500. Child 0 is the
  // group shape, so the listed shapes start at child 1.
  EXPECT_EQ(list[0].position, 500 + spgr->children[1].offset);
  EXPECT_EQ(list[1].position, 500 + spgr->children[2].offset);
  const auto lineShape = artdecode::DecodeShape(spgr->children[1]);
  EXPECT_EQ(lineShape.spid, static_cast<std::uint32_t>(line->spid));
  EXPECT_EQ(lineShape.clientAnchor->size(), 18u);
  // The client data record is present but empty, as opposed to missing.
  EXPECT_TRUE(lineShape.clientData && lineShape.clientData->empty());
  // Writing the sheet takes its shapes out of the drawing.
  EXPECT_TRUE(d.Shapes().empty());
}

}  // namespace
