// The OfficeArt drawing builder shared by the .doc and .xls writers: it
// records paths, keeps the current line and fill style, builds the shape
// records of freeforms, pictures, WordArt and text boxes with their
// property tables, keeps the picture store (entries identified by the MD4
// digest of their bytes), and writes everything into the drawing
// containers of each file format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "writers/MSWordWriter.h"
#include "platform/storage/AppendBuffer.h"
#include "platform/storage/SpillBuffer.h"
#include "writers/OfficeArtRecords.h"

class OfficeDrawing {
 public:
  // Segment types of the recorded path (top 3 bits of a point's info word).
  enum SegmentType : std::uint16_t {
    kLineTo = 0,
    kCurveTo = 1,
    kMoveTo = 2,
    kClose = 3,
    kEnd = 4,
    kControl = 7,  // a control point or a point merged into a later segment
  };
  struct PathPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t info = 0;  // type << 13 | count
    std::uint16_t Type() const { return static_cast<std::uint16_t>(info >> 13); }
    std::uint16_t Count() const { return static_cast<std::uint16_t>(info & kMaxSegmentCount); }
  };

  // Largest count of one merged segment (13 bits).
  static constexpr std::uint16_t kMaxSegmentCount = 0x1FFF;
  // Freeforms with more vertices than this are written but the output is
  // reported incomplete.
  static constexpr std::size_t kCompleteVertexLimit = 9216;
  // The vertex and segment arrays count their elements in 16 bits; larger
  // freeforms are written without geometry.
  static constexpr std::size_t kMaxVertices = 65535;
  static constexpr std::size_t kMaxSegments = 65528;
  // The recorded path starts with room for this many points and doubles;
  // it never holds more than kMaxPathPoints (points beyond are dropped).
  static constexpr std::size_t kInitialPathPoints = 1024;
  // Property-table entries reserved for a freeform shape.
  static constexpr std::size_t kFreeformProperties = 16;
  static constexpr std::size_t kMaxPathPoints = std::size_t{1} << 24;
  // The drawing's group shape and background shape; shapes start after.
  static constexpr std::int32_t kGroupShapeId = 1024;
  static constexpr std::int32_t kBackgroundShapeId = 1025;

  struct LineStyle {
    std::int32_t width = 9525;  // EMU
    std::int32_t dashing = 0;
    bool on = true;
    COLORREF color = 0;
    std::int32_t opacity = 0x10000;
    std::int32_t join = 2;
    std::int32_t miterLimit = 0x80000;
    std::int32_t cap = 2;
  };
  struct FillStyle {
    bool on = true;
    COLORREF color = 0xFFFFFF;
    std::int32_t opacity = 0x10000;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    std::int32_t pictureKind = 2;
    std::vector<std::uint8_t> picture;  // the fill picture's bytes, empty for none
  };

  // Where an Excel drawing wants one shape, and where its container went.
  struct ExcelShapePosition {
    std::int32_t shapeId = 0;
    std::uint64_t position = 0;
  };

  // With encodeDocShapes (the .doc writer) every finished shape but a text
  // box is encoded into its .doc shape container at once and kept in a
  // buffer that moves to a temporary file past its threshold, so that the
  // shapes of a long document are not all objects until Close. Such a
  // drawing can only be written with WriteDocContent, and its encoded
  // shapes are null in Shapes().
  explicit OfficeDrawing(bool encodeDocShapes = false);
  virtual ~OfficeDrawing();
  OfficeDrawing(const OfficeDrawing&) = delete;
  OfficeDrawing& operator=(const OfficeDrawing&) = delete;

  // --- Path recorder -------------------------------------------------------
  void ResetPath();
  void MoveTo(std::int32_t x, std::int32_t y);
  void LineTo(std::int32_t x, std::int32_t y);
  void CurveTo(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
               std::int32_t y3);
  void ClosePath();
  const std::vector<PathPoint>& Path() const { return path_; }

  // --- Styles --------------------------------------------------------------
  void SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on, COLORREF color,
                    int opacity);
  // Copies the fill picture's bytes; a null picture or size 0 means none.
  void SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight, int pictureKind,
                    const unsigned char* pictureData, int pictureSize);
  const LineStyle& Line() const { return line_; }
  const FillStyle& Fill() const { return fill_; }

  // --- Shape builders (nullopt: no shape made) -----------------------------
  // A freeform from the recorded path, which is emptied in every case.
  // Relative: the vertical position counts from referenceTop.
  std::optional<officeart::Fspa> BuildFreeform(bool relative, std::int32_t referenceTop, bool behindText,
                                               const char* hyperlink, std::span<const std::uint8_t> clientAnchor);
  // A picture frame; the picture's bytes are copied into the picture store.
  std::optional<officeart::Fspa> BuildPicture(const MSWordPicture& picture, const char* hyperlink);
  // Plain-text WordArt, always on the page; nothing without text.
  std::optional<officeart::Fspa> BuildWordArt(const char* hyperlink, const MSWordCharFormat* format,
                                              std::int32_t left, std::int32_t top, std::int32_t right,
                                              std::int32_t bottom, std::int32_t rotation, const char16_t* text,
                                              std::uint32_t clientAnchor);
  // A text box; its style becomes the current line and fill style. textLink
  // -1 writes no lTxid.
  std::optional<officeart::Fspa> BuildTextBox(const MSWordTextBox& box, bool relative, std::int32_t referenceTop,
                                              std::span<const std::uint8_t> clientAnchor, std::int32_t textLink);

  // Points the text-box shape with this id at a text (its lTxid and client
  // text-box value), or removes its text link for textLink -1. False when
  // there is no such text-box shape.
  bool SetTextLink(std::int32_t shapeId, std::int32_t textLink);
  // The shape with this id gets an 18-byte Excel anchor and no client data.
  bool SetExcelClientAnchor(std::int32_t shapeId, std::span<const std::uint8_t> anchor);

  bool IsComplete() const { return complete_; }
  // Whether encoded shapes were lost in their temporary file (a full disk):
  // the document must not be written.
  bool Failed() const { return encodedShapes_.failed(); }
  std::int32_t LastShapeId() const { return lastShapeId_; }
  std::int32_t TextBoxShapeCount() const { return textBoxCount_; }
  const std::vector<std::unique_ptr<officeart::ShapeRecord>>& Shapes() const { return shapes_; }
  const std::vector<officeart::BlipEntry>& PictureStore() const { return store_; }

  // --- Drawing containers --------------------------------------------------
  // The BLIP records of a .doc, into "WordDocument" at its current end.
  void WriteDocBlips(officeart::Output& wordDocument);
  // The OfficeArt content of a .doc (drawing group, the byte 0, the main
  // document's drawing) into the table stream.
  void WriteDocContent(officeart::Output& table);
  // The drawing-group data of an .xls workbook.
  void WriteExcelDrawingGroup(officeart::Output& out);
  // One sheet's drawing with the listed shapes, in list order; each entry
  // receives its container's position. Nothing for an empty list.
  void WriteExcelDrawing(officeart::Output& out, std::span<ExcelShapePosition> shapes);

 private:
  officeart::ShapeRecord& NewShape(std::uint16_t type, std::uint32_t flags);
  // Encodes the last shape when shapes are encoded and it is no text box.
  void EncodeLastShape();
  // Copies the encoded shape container at *offset to out and moves *offset
  // past it.
  void CopyEncodedShape(officeart::Output& out, std::uint64_t* offset) const;
  // Copies the bytes into a new picture-store entry; its 1-based index, or
  // 0 for an unknown kind or no bytes.
  std::uint32_t AddPicture(std::int32_t kind, std::span<const std::uint8_t> bytes);
  void AddFillProperties(officeart::PropertyTable& t);
  void AddLineProperties(officeart::PropertyTable& t);
  // False when the hyperlink could not be built (the shape goes without).
  bool AddHyperlink(officeart::PropertyTable& t, const char* hyperlink);
  void AppendPoint(PathPoint p);

  void WriteDggContainer(officeart::Output& out, bool excel);
  void WriteDrawingHead(officeart::Output& out);
  void WriteShapeContainer(officeart::Output& out, const officeart::ShapeRecord& shape, bool excel);

  std::vector<std::unique_ptr<officeart::ShapeRecord>> shapes_;
  bool encodeDocShapes_ = false;
  // The .doc containers of the shapes that are null in shapes_, in order.
  storage::AppendBuffer encodedShapes_;
  officeart::BufferOutput encodeBuffer_;  // the shape being encoded (EncodeLastShape)
  std::vector<officeart::BlipEntry> store_;
  // The bytes of the pictures in store_ not written yet, in memory or, for a
  // document with many pictures, in a temporary file.
  storage::SpillBuffer pictures_;
  LineStyle line_;
  FillStyle fill_;
  std::vector<PathPoint> path_;
  bool complete_ = true;
  std::int32_t lastShapeId_ = kBackgroundShapeId;
  std::int32_t textBoxCount_ = 0;
};
