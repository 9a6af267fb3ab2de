// The state of one spool-to-PDF conversion: the PDF document being written
// and its current page, the device-context state stack, the GDI object table
// and the page matrix. The record handlers of the playback loop work on it.
//
// Life: construct, CreateDocument, then per spool page BeginPage,
// PlayRecords, EndPage; SaveDocument; CloseDocument (also run by the
// destructor). A page that cannot be created closes the document, so every
// later page and the save fail as well.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/pdfl/PdfWriterContent.h"
#include "spl2pdf/Bitmaps.h"
#include "spl2pdf/Hyperlinks.h"
#include "spl2pdf/DCState.h"
#include "spl2pdf/EmfRecords.h"
#include "spl2pdf/FontCache.h"
#include "spl2pdf/FontEnumerator.h"

class PrintPdfSettings;

namespace pdfl {
class PdfWriterDocument;
struct PdfEncryption;
}  // namespace pdfl

namespace spl2pdf {

// Device units to PDF points with the y axis turned up:
// X = x a + y c + e, Y = x b + y d + f.
struct PageMatrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The security the settings ask for, as the standard security handler takes
// it; none when the settings' encryption level is 0.
std::unique_ptr<pdfl::PdfEncryption> SecurityFromSettings(const PrintPdfSettings& settings);

// The product's producer text written into every PDF.
std::string ProducerText();

class PDFPrinter {
 public:
  PDFPrinter();
  virtual ~PDFPrinter();
  PDFPrinter(const PDFPrinter&) = delete;
  PDFPrinter& operator=(const PDFPrinter&) = delete;

  // Document life.
  bool CreateDocument();
  // width and height in 16.16 fixed-point points.
  bool BeginPage(int width, int height);
  bool EndPage();
  // creator: the spool file's document name as UTF-16 (may be null).
  bool SaveDocument(const char* outputPdf, const PrintPdfSettings* settings, const char16_t* creator);
  void CloseDocument();

  // Plays the EMF records from the file's position up to pageEnd.
  void PlayRecords(std::FILE* spool, long pageEnd);
  // Dispatches one whole record (header included) to its handler.
  void PlayRecord(std::span<const std::uint8_t> record, int recordIndex);

  // Device-context state and objects.
  void PlaySaveDC();
  void PlayRestoreDC(std::int32_t relative);
  void PlayCreatePen(std::span<const std::uint8_t> record);
  void PlayExtCreatePen(std::span<const std::uint8_t> record);
  void PlayCreateBrushIndirect(std::span<const std::uint8_t> record);
  void PlayCreatePatternBrush(std::span<const std::uint8_t> record, std::uint32_t style);
  void PlaySelectObject(std::uint32_t handle);
  void PlayDeleteObject(std::uint32_t handle);
  void SelectStockFont(int n);
  // Font choice for a logical font; null when no font can be had. May set
  // the request's lfCharSet.
  FontCacheEntry* AcquireFont(LogFontW& logFont);
  void AddSysFont(SysFontEntry& entry);
  // A Type0 font over the file's face; null (logged) on failure.
  pdfl::PdfWriterFont* CreateFontFromFile(const char* path, PDFFontFile* file, const char* baseFont, int cantEmbed);

  // Text.
  void PlayExtCreateFontIndirectW(std::span<const std::uint8_t> record);
  void PlayExtTextOutW(std::span<const std::uint8_t> record);
  void PlaySmallTextOut(std::span<const std::uint8_t> record);
  // True when a text object was added. text holds count 16-bit units, or
  // count bytes with ETO_SMALL_CHARS; dx, when given, count (ETO_PDY: 2 x
  // count) values. The caller has checked that both lie inside the record.
  bool OutputText(int x, int y, const void* text, const std::int32_t* dx, std::uint32_t count,
                  std::uint32_t options, const RectL* rect, int graphicsMode);
  // A logical rectangle through the effective transform and the page
  // matrix: 16.16 points, left, bottom, right, top.
  std::array<std::int32_t, 4> GetTransformedBounds(int left, int top, int right, int bottom) const;

  // Coordinate mapping.
  void PlayHeader(std::span<const std::uint8_t> record);
  void UpdateMapping();
  void PlaySetWindowExtEx(std::int32_t cx, std::int32_t cy);
  void PlaySetViewportExtEx(std::int32_t cx, std::int32_t cy);
  void PlayScaleWindowExtEx(std::int32_t xNum, std::int32_t xDenom, std::int32_t yNum, std::int32_t yDenom);
  void PlayScaleViewportExtEx(std::int32_t xNum, std::int32_t xDenom, std::int32_t yNum, std::int32_t yDenom);
  void PlaySetMapMode(std::int32_t mode);
  void PlaySetWorldTransform(const Xform& xform);
  void PlayModifyWorldTransform(const Xform& xform, std::uint32_t mode);
  void AdjustIsotropic();
  void TransformPoint(bool skipDcTransform, PathElement* element) const;

  // Paths, lines, polygons and rectangles.
  void PlayMoveTo(std::span<const std::uint8_t> record);
  void PlayLineTo(std::span<const std::uint8_t> record);
  void PlayPolyline(std::span<const std::uint8_t> record, bool points16);
  void PlayPolylineTo(std::span<const std::uint8_t> record, bool points16);
  void PlayPolygon(std::span<const std::uint8_t> record, bool points16);
  void PlayPolyPolyline(std::span<const std::uint8_t> record, bool points16);
  void PlayPolyPolygon(std::span<const std::uint8_t> record, bool points16);
  void PlayPolyBezier(std::span<const std::uint8_t> record, bool points16);
  void PlayPolyBezierTo(std::span<const std::uint8_t> record, bool points16);
  void PlayPolyDraw(std::span<const std::uint8_t> record, bool points16);
  void PlayRectangle(std::span<const std::uint8_t> record);
  void PlaySetPixel(std::span<const std::uint8_t> record);
  void PlayBeginPath();
  void PlayCloseFigure();
  void PlayFillPath();
  void PlayStrokePath();
  void PlayStrokeAndFillPath();
  void PlayAbortPath();
  void EmitPath(int paintOp, const PointArray& path);
  double GetPenWidth() const;
  void AppendRectanglePath(PointArray& out, int left, int top, int right, int bottom) const;
  void TransformPathPoints(bool skipDcTransform, PointArray& path) const;
  void PaintShape(PointArray& path, bool fill);

  // Arcs, ellipses, chords, pies and round rectangles.
  enum ArcKind : int { kArcOpen = 0, kArcChord = 1, kArcPie = 2, kArcTo = -1 };
  struct ArcBox {
    double left, top, right, bottom;
  };
  void PlayArc(std::span<const std::uint8_t> record);
  void PlayArcTo(std::span<const std::uint8_t> record);
  void PlayChord(std::span<const std::uint8_t> record);
  void PlayPie(std::span<const std::uint8_t> record);
  void PlayEllipse(std::span<const std::uint8_t> record);
  void PlayAngleArc(std::span<const std::uint8_t> record);
  void PlayRoundRect(std::span<const std::uint8_t> record);
  void AppendArcPath(PointArray& out, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                     int yEnd, int kind) const;
  // startMode 6 puts a moveto to the arc's start first, 2 a lineto, 0 nothing.
  void AppendArcSegment(PointArray& out, const ArcBox& box, int startMode, double a, double b) const;
  void MapUnitCirclePoint(double u, double v, const ArcBox& box, std::int32_t out[2]) const;

  // Clipping. Every path, text run and image goes between BeginElement and
  // EndElement: BeginElement puts the current state's clip in force (the
  // content keeps one clip open for a run of elements that share it) and
  // saves the graphics state for the element; EndElement restores it.
  void BeginElement();
  void EndElement();
  // Makes the top of the stack current; with rebuild, makes its clip anew
  // from its clip paths.
  void RebuildClip(bool rebuild);
  void PlaySelectClipPath(std::span<const std::uint8_t> record);
  void PlayExtSelectClipRgn(std::span<const std::uint8_t> record);
  void PlayIntersectClipRect(std::span<const std::uint8_t> record);

  // Flattening and widening the open path.
  void PlayFlattenPath();
  void PlayWidenPath();
  // Appends the inner points of one cubic Bezier (points in PDF points) as
  // transformed linetos; the caller appends the end point.
  static void FlattenCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                           PointArray& out);

  // Bitmap records and drawing.
  void PlayBitBlt(std::span<const std::uint8_t> record);
  void PlayStretchBlt(std::span<const std::uint8_t> record);
  void PlayMaskBlt(std::span<const std::uint8_t> record);
  void PlayPlgBlt(std::span<const std::uint8_t> record);
  void PlaySetDIBitsToDevice(std::span<const std::uint8_t> record);
  void PlayStretchDIBits(std::span<const std::uint8_t> record);
  void PlayAlphaBlend(std::span<const std::uint8_t> record);
  void PlayTransparentBlt(std::span<const std::uint8_t> record);
  // Takes over the item's bitmap and mask: queues the item, or with drawNow
  // draws it at once.
  void DrawBitmap(BlitItem item, bool drawNow);
  // A source bitmap drawn through a 1-bit mask bitmap taken from (xMask,
  // yMask); both are taken over.
  void DrawMaskedBitmap(PackedDib bitmap, PackedDib maskBitmap, std::int32_t xDest, std::int32_t yDest,
                        std::int32_t cxDest, std::int32_t cyDest, std::int32_t xSrc, std::int32_t ySrc,
                        std::int32_t xMask, std::int32_t yMask, const Xform& sourceTransform, std::uint32_t rop,
                        bool drawNow);
  // Draws the pending bitmaps unless the record type is one of the blits
  // that queue.
  void FlushPendingBitmaps(std::uint32_t recordType);
  const std::vector<BlitItem>& pendingBitmaps() const { return pending_; }

  // Hyperlinks from the links file. The text output looks up its colour
  // with FindLink, draws the text in the colour it returns and then calls
  // LinkTextDrawn with the text's box.
  void LoadLinksFile(const char* path);
  // The link record whose marker colour (24 bits) is color, or null;
  // isTarget tells whether the colour marks a bookmark's text, drawColor is
  // the colour to draw the text in.
  const DOC_HYPERLINK_INFO* FindLink(std::uint32_t color, bool* isTarget, std::uint32_t* drawColor) const;
  void LinkTextDrawn(const DOC_HYPERLINK_INFO& record, bool isTarget, const LinkBox& box);
  void AddUriLink(const char* uri, const LinkBox& box);
  // The new annotation's id, -1 when none could be made.
  int AddInternalLink(const LinkBox& box);
  void SetLinkDest(int annotation, int page, std::int32_t left, std::int32_t top);
  void PlaceInternalLink(const DOC_HYPERLINK_INFO& record, bool isTarget, const LinkBox& box);
  const LinkMap& links() const { return links_; }
  const LinkTargetMap& linkTargets() const { return linkTargets_; }
  const PendingLinkMap& pendingLinks() const { return pendingLinks_; }

  // Read access for tests and the other handlers.
  DCState* current() { return current_; }
  const DCState* current() const { return current_; }
  size_t stackDepth() const { return stack_.size(); }
  const std::vector<GdiObjectEntry>& objects() const { return objects_; }
  const PageMatrix& pageMatrix() const { return pageMatrix_; }
  double xScale() const { return xScale_; }
  double yScale() const { return yScale_; }
  bool pathBracket() const { return pathBracket_; }
  bool hasDocument() const { return document_ != nullptr; }
  bool hasPage() const { return page_ >= 0; }
  // The content stream built so far for the current page.
  const std::string& pageContent() const { return content_.str(); }
  // Number of records of each type below 123 that the page left unsupported.
  const std::array<int, kEmrNameCount>& unsupportedCounts() const { return unsupported_; }
  const std::vector<std::unique_ptr<FontCacheEntry>>& fontCache() const { return fontCache_; }
  const CFontEnumerator& fontEnumerator() const { return fontEnumerator_; }
  // Pause after each page in milliseconds; tests set 0.
  void SetPagePause(bool on) { pagePause_ = on; }
  // Fixed file identifier (reproducible output for tests).
  void SetStaticId(bool on) { staticId_ = on; }

 private:
  void PushDefaultState();
  // EMR_ARC, EMR_CHORD and EMR_PIE: the arc of that kind.
  void PlayArcRecord(std::span<const std::uint8_t> record, int kind);
  // Ends the clip the content keeps open, if any.
  void CloseClipGroup();
  // Puts one image (cropped, 24-bit) on the page.
  void PlaceImage(const BlitItem& item, bool invert);
  // Fills the destination with the current brush (or a stock brush) for the
  // raster operations that draw no bitmap.
  void FillDestination(const BlitItem& item, int stockBrush);
  void ResetObjects();
  void Unsupported(std::uint32_t type, std::uint32_t size, int recordIndex);
  int StrokeOp() const;
  int ClosedShapeOp() const;
  // Maps an array and then appends it to the open path or emits it.
  void Finish(PointArray& path, int paintOp);
  // Subsets, measures and embeds the fonts that drew text, then drops the
  // font cache; ReleaseFonts only drops it.
  void FinishFonts();
  void ReleaseFonts();
  void CollectSysFonts();
  pdfl::PdfWriterFont* CreateFromSysFont(const FontCacheEntry& entry);

  std::unique_ptr<pdfl::PdfWriterDocument> document_;
  int page_ = -1;
  pdfl::PdfContentBuilder content_;
  PageMatrix pageMatrix_;
  std::vector<std::unique_ptr<DCState>> stack_;
  DCState* current_ = nullptr;
  double xScale_ = 1.0, yScale_ = 1.0;
  bool pathBracket_ = false;
  std::vector<GdiObjectEntry> objects_;
  EmfHeader header_;
  LinkMap links_;
  PendingLinkMap pendingLinks_;
  LinkTargetMap linkTargets_;
  std::array<int, kEmrNameCount> unsupported_{};
  std::vector<BlitItem> pending_;
  std::shared_ptr<const pdfl::PdfClip> activeClip_;  // the clip the content has open
  bool pagePause_ = true;
  bool staticId_ = false;
  std::vector<std::unique_ptr<FontCacheEntry>> fontCache_;
  std::vector<SysFontEntry> sysFonts_;
  CFontEnumerator fontEnumerator_;
};

}  // namespace spl2pdf
