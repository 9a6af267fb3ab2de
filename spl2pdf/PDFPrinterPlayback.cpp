// The record loop of one EMF page and its dispatch table.
#include <chrono>
#include <thread>
#include <vector>

#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/Spl2PdfLog.h"

namespace spl2pdf {

// Walks the records of a page in the spool file and hands each to its handler. PlayRecords reads a
// record whole, checks its size, passes it to PlayRecord and seeks to the next. PlayRecord first
// gives queued bitmaps a chance to flush, then stores a value in the current DC or calls a Play
// method. Types without a case go to Unsupported, which logs them and counts those below
// kEmrNameCount. The spool must stand at the page's first record, and pageEnd is an offset in the
// same file.
void PDFPrinter::Unsupported(std::uint32_t type, std::uint32_t size, int recordIndex) {
  if (type < kEmrNameCount) {
    LogSpl2Pdf("EMF unsupported(%04d): %s (s=%d)\n", recordIndex, EmrTypeName(type), static_cast<int>(size));
    ++unsupported_[type];
  } else {
    LogSpl2Pdf("EMF unsupported(%04d): %d (s=%d)\n", recordIndex, static_cast<int>(type),
               static_cast<int>(size));
  }
}

void PDFPrinter::PlayRecords(std::FILE* spool, long pageEnd) {
  unsupported_.fill(0);
  int index = 0;
  for (;;) {
    // Taken before the reads, as the next record is found from here and not from where the reads
    // stop.
    const long start = std::ftell(spool);
    if (start < 0 || start >= pageEnd) break;
    std::uint8_t head[8];
    if (std::fread(head, 1, 8, spool) != 8) break;
    const std::uint32_t type = ReadU32(head, 0);
    std::uint32_t size = ReadU32(head, 4);
    long next;
    if (type == 0) {
      // A zero word is 4 bytes of padding.
      size = 4;
      next = start + 4;
    } else {
      // A record shorter than its own header, or reaching past the page,
      // cannot be played and leaves no way to find the next one.
      if (size < 8 || static_cast<long long>(size) > static_cast<long long>(pageEnd) - start) {
        LogSpl2Pdf("EMF record %04d of type %u has a bad size %u; page stopped.\n", index, type, size);
        break;
      }
      next = start + static_cast<long>(size);
    }
    // Padding has also brought in 8 bytes of head, so the buffer takes them all and is cut to 4
    // below.
    std::vector<std::uint8_t> record(type == 0 ? 8 : size);
    std::copy(head, head + 8, record.begin());
    // A short read ends the page without playing the partial record.
    if (type != 0 && size > 8 && std::fread(record.data() + 8, 1, size - 8, spool) != size - 8) break;
    if (type == 0) record.resize(4);
    PlayRecord(record, index);
    // Padding needs this step back: at offset 100 the head read stops at 108, while the next
    // record starts at 104.
    if (std::fseek(spool, next, SEEK_SET) != 0) break;
    ++index;
  }
  // A page cut short of its EMR_EOF still draws what it queued.
  if (current_) FlushPendingBitmaps(EMR_EOF);
  if (pagePause_) {
    int types = 0;
    // Counts types, not records: five records of one type and one of another make the pause 102
    // ms.
    for (int c : unsupported_) types += c > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + types));
  }
}

void PDFPrinter::PlayRecord(std::span<const std::uint8_t> r, int index) {
  const std::uint32_t type = r.size() >= 4 ? ReadU32(r, 0) : 0;
  // Padding arrives as 4 bytes without a size word, so its size is set here and not read.
  const std::uint32_t size = type == 0 ? 4 : ReadU32(r, 4);
  if (!current_) return;
  // Runs before the dispatch so that bitmaps queued by earlier records can be drawn ahead of this
  // record.
  FlushPendingBitmaps(type);
  if (!current_) return;
  // Taken after the flush and used only by the cases below that store a field themselves.
  DCState& s = *current_;
  // w0 and i0 are the same four bytes, unsigned for handles and colours, signed for coordinates
  // and modes.
  const std::uint32_t w0 = ReadU32(r, 8);
  const std::int32_t i0 = ReadI32(r, 8), i1 = ReadI32(r, 12), i2 = ReadI32(r, 16), i3 = ReadI32(r, 20);
  switch (type) {
    // Sets the page matrix, so it has to come before records that draw or that choose a map mode
    // built on the device size.
    case EMR_HEADER:
      PlayHeader(r);
      break;
    case EMR_POLYBEZIER:
      PlayPolyBezier(r, false);
      break;
    case EMR_POLYBEZIER16:
      PlayPolyBezier(r, true);
      break;
    case EMR_POLYGON:
      PlayPolygon(r, false);
      break;
    case EMR_POLYGON16:
      PlayPolygon(r, true);
      break;
    case EMR_POLYLINE:
      PlayPolyline(r, false);
      break;
    case EMR_POLYLINE16:
      PlayPolyline(r, true);
      break;
    case EMR_POLYBEZIERTO:
      PlayPolyBezierTo(r, false);
      break;
    case EMR_POLYBEZIERTO16:
      PlayPolyBezierTo(r, true);
      break;
    case EMR_POLYLINETO:
      PlayPolylineTo(r, false);
      break;
    case EMR_POLYLINETO16:
      PlayPolylineTo(r, true);
      break;
    case EMR_POLYPOLYLINE:
      PlayPolyPolyline(r, false);
      break;
    case EMR_POLYPOLYLINE16:
      PlayPolyPolyline(r, true);
      break;
    case EMR_POLYPOLYGON:
      PlayPolyPolygon(r, false);
      break;
    case EMR_POLYPOLYGON16:
      PlayPolyPolygon(r, true);
      break;
    case EMR_POLYDRAW:
      PlayPolyDraw(r, false);
      break;
    case EMR_POLYDRAW16:
      PlayPolyDraw(r, true);
      break;
    case EMR_SETWINDOWEXTEX:
      PlaySetWindowExtEx(i0, i1);
      break;
    case EMR_SETVIEWPORTEXTEX:
      PlaySetViewportExtEx(i0, i1);
      break;
    case EMR_SETMAPMODE:
      PlaySetMapMode(i0);
      break;
    case EMR_SCALEVIEWPORTEXTEX:
      PlayScaleViewportExtEx(i0, i1, i2, i3);
      break;
    case EMR_SCALEWINDOWEXTEX:
      PlayScaleWindowExtEx(i0, i1, i2, i3);
      break;
    case EMR_SETWORLDTRANSFORM:
      PlaySetWorldTransform(Xform::Parse(r, 8));
      break;
    case EMR_MODIFYWORLDTRANSFORM:
      // The transform is six 4-byte floats at 8 to 31, so the mode follows at 32.
      PlayModifyWorldTransform(Xform::Parse(r, 8), ReadU32(r, 32));
      break;
    case EMR_SETWINDOWORGEX:
      s.windowOrgX = i0;
      s.windowOrgY = i1;
      // Origins apply in every map mode, unlike settable extents. Without the rebuild, points
      // would still go through the old combined transform.
      UpdateMapping();
      break;
    case EMR_SETVIEWPORTORGEX:
      s.viewportOrgX = i0;
      s.viewportOrgY = i1;
      UpdateMapping();
      break;
    case EMR_SETBRUSHORGEX:
      s.brushOrgX = i0;
      s.brushOrgY = i1;
      break;
    case EMR_SETBKMODE:
      s.backgroundMode = i0;
      break;
    case EMR_SETPOLYFILLMODE:
      // Only stored here. The fill bit is chosen when a path is painted, so a change made inside a
      // bracket counts for the whole path.
      s.polyFillMode = i0;
      break;
    case EMR_SETROP2:
      s.rop2 = i0;
      break;
    case EMR_SETSTRETCHBLTMODE:
      s.stretchBltMode = i0;
      break;
    case EMR_SETTEXTALIGN:
      s.textAlign = w0;
      break;
    case EMR_SETTEXTCOLOR:
      s.textColor = w0;
      break;
    case EMR_SETBKCOLOR:
      s.backgroundColor = w0;
      break;
    case EMR_SETARCDIRECTION:
      s.arcDirection = i0;
      break;
    case EMR_SETMITERLIMIT:
      // Stored as read; EmitPath replaces a value below 1 with 10.
      s.miterLimit = ReadF32(r, 8);
      break;
    case EMR_SETICMMODE:
      s.icmMode = i0;
      break;
    case EMR_SAVEDC:
      PlaySaveDC();
      break;
    case EMR_RESTOREDC:
      PlayRestoreDC(i0);
      break;
    case EMR_SELECTOBJECT:
      PlaySelectObject(w0);
      break;
    case EMR_CREATEPEN:
      PlayCreatePen(r);
      break;
    case EMR_CREATEBRUSHINDIRECT:
      PlayCreateBrushIndirect(r);
      break;
    case EMR_DELETEOBJECT:
      PlayDeleteObject(w0);
      break;
    case EMR_CREATEMONOBRUSH:
      PlayCreatePatternBrush(r, 5);
      break;
    case EMR_CREATEDIBPATTERNBRUSHPT:
      PlayCreatePatternBrush(r, 6);
      break;
    case EMR_EXTCREATEPEN:
      PlayExtCreatePen(r);
      break;
    case EMR_SETPIXELV:
      PlaySetPixel(r);
      break;
    case EMR_MOVETOEX:
      PlayMoveTo(r);
      break;
    case EMR_RECTANGLE:
      PlayRectangle(r);
      break;
    case EMR_LINETO:
      PlayLineTo(r);
      break;
    case EMR_BEGINPATH:
      PlayBeginPath();
      break;
    case EMR_CLOSEFIGURE:
      PlayCloseFigure();
      break;
    case EMR_ABORTPATH:
      PlayAbortPath();
      break;
    case EMR_ARC:
      PlayArc(r);
      break;
    case EMR_ARCTO:
      PlayArcTo(r);
      break;
    case EMR_CHORD:
      PlayChord(r);
      break;
    case EMR_PIE:
      PlayPie(r);
      break;
    case EMR_ELLIPSE:
      PlayEllipse(r);
      break;
    case EMR_ANGLEARC:
      PlayAngleArc(r);
      break;
    case EMR_ROUNDRECT:
      PlayRoundRect(r);
      break;
    case EMR_INTERSECTCLIPRECT:
      PlayIntersectClipRect(r);
      break;
    case EMR_SELECTCLIPPATH:
      PlaySelectClipPath(r);
      break;
    case EMR_EXTSELECTCLIPRGN:
      PlayExtSelectClipRgn(r);
      break;
    case EMR_FLATTENPATH:
      PlayFlattenPath();
      break;
    case EMR_WIDENPATH:
      PlayWidenPath();
      break;
    case EMR_BITBLT:
      PlayBitBlt(r);
      break;
    case EMR_STRETCHBLT:
      PlayStretchBlt(r);
      break;
    case EMR_MASKBLT:
      PlayMaskBlt(r);
      break;
    case EMR_PLGBLT:
      PlayPlgBlt(r);
      break;
    case EMR_SETDIBITSTODEVICE:
      PlaySetDIBitsToDevice(r);
      break;
    case EMR_STRETCHDIBITS:
      PlayStretchDIBits(r);
      break;
    case EMR_ALPHABLEND:
      PlayAlphaBlend(r);
      break;
    case EMR_TRANSPARENTBLT:
      PlayTransparentBlt(r);
      break;
    case EMR_ENDPATH:
      // Closes the bracket but keeps the gathered path, which a later fill or stroke record can
      // paint.
      pathBracket_ = false;
      break;
    case EMR_FILLPATH:
      // A paint record inside an open bracket is ignored and the path goes on gathering, so
      // EMR_ENDPATH must come first.
      if (!pathBracket_) PlayFillPath();
      break;
    case EMR_STROKEANDFILLPATH:
      if (!pathBracket_) PlayStrokeAndFillPath();
      break;
    case EMR_STROKEPATH:
      if (!pathBracket_) PlayStrokePath();
      break;
    case EMR_EXTCREATEFONTINDIRECTW:
      PlayExtCreateFontIndirectW(r);
      break;
    case EMR_EXTTEXTOUTW:
      PlayExtTextOutW(r);
      break;
    case EMR_SMALLTEXTOUT:
      PlaySmallTextOut(r);
      break;
    case EMR_SETLINKEDUFIS:
      LogSpl2Pdf("LinkedUFIs:uNumLinkedUFI=%u\n", w0);
      break;
    // The flush above has already run with the EMR_EOF type, and the record loop goes on to
    // pageEnd, so nothing is left to do here. The other types in this group are skipped without a
    // log line or a count.
    case EMR_EOF:
    case EMR_EXTTEXTOUTA:
    case EMR_POLYTEXTOUTA:
    case EMR_POLYTEXTOUTW:
    case EMR_CREATECOLORSPACE:
      break;
    default:
      // Everything else: the records this converter does not draw.
      Unsupported(type, size, index);
      break;
  }
}

}  // namespace spl2pdf
