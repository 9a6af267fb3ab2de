// The SaveDC stack and the GDI object table.
#include <gtest/gtest.h>

#include "PlaybackSupport.h"

using emffixture::Bytes;
using emffixture::PlaybackPrinter;

namespace {

// Drives the DC state and object table by playing single records into a PlaybackPrinter and
// reading back its current state, stack depth and object list. Objects are created by handle,
// copied into the state when selected, and dropped by a delete record or at the end of the page.
// The point array that holds path coordinates is tested directly. The constant is the high bit
// that marks a handle as a stock object; it is cast because record words are passed as signed
// values.
constexpr std::int32_t kStock = static_cast<std::int32_t>(0x80000000u);

TEST(Spl2PdfDCState, PointArrayGrowsInStepsOf16) {
  spl2pdf::PointArray a;
  EXPECT_EQ(a.capacity(), 0);
  a.AppendPoint(1.5, -2.25);
  EXPECT_EQ(a.capacity(), 16);
  // Coordinates are stored as 16.16 fixed point: 1.5 * 65536 = 98304 and -2.25 * 65536 = -147456.
  EXPECT_EQ(a[0].x0, 98304);
  EXPECT_EQ(a[0].y0, -147456);
  EXPECT_TRUE(a[0].transformed);
  // Sixteen more points make 17, one past the first block, so the capacity moves on to 32.
  for (int i = 0; i < 16; ++i) a.AppendPoint(0, 0);
  EXPECT_EQ(a.count(), 17);
  EXPECT_EQ(a.capacity(), 32);
  a.AppendAll(a);  // itself: nothing
  EXPECT_EQ(a.count(), 17);
  spl2pdf::PointArray b;
  b.Assign(a);
  EXPECT_EQ(b.count(), 17);

  // Points far off the page stay inside the fixed-point range.
  spl2pdf::PointArray far;
  // 1e12 * 65536 is far beyond 32 bits, so the value is clamped to the nearest limit instead of
  // wrapping to the other side of the page.
  far.AppendPoint(1e12, -1e12);
  EXPECT_EQ(far[0].x0, INT32_MAX);
  EXPECT_EQ(far[0].y0, INT32_MIN);
}

TEST(Spl2PdfDCState, SaveAndRestore) {
  struct Case {
    const char* name;
    int saves;
    std::int32_t restore;
    size_t depth;          // stack depth afterwards
    std::uint32_t colour;  // text colour afterwards
  };
  // Text colours: 1 at the start, each save is followed by a change to 2, 3...
  const Case cases[] = {
      {"one level back", 1, -1, 1, 1},
      {"two of three levels back", 3, -2, 2, 2},
      {"more levels than saved: one default state", 1, -5, 1, 0},
      {"zero removes nothing", 2, 0, 3, 3},
      {"positive removes nothing", 2, 1, 3, 3},
      {"most negative value", 2, INT32_MIN, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    p.Play(24, {1});
    for (int i = 0; i < c.saves; ++i) {
      p.Play(33, {});
      p.Play(24, {i + 2});
    }
    p.Play(34, {c.restore});
    EXPECT_EQ(p.printer.stackDepth(), c.depth);
    EXPECT_EQ(p.printer.current()->textColor, c.colour);
  }
}

TEST(Spl2PdfDCState, RestoreBeyondTheStackGivesDefaults) {
  PlaybackPrinter p;
  // Mode 1 differs from the default 2, so the check below can tell a fresh state from the original
  // one.
  p.Play(18, {1});  // transparent background
  p.Play(33, {});
  p.Play(34, {-5});
  const spl2pdf::DCState& s = *p.printer.current();
  EXPECT_EQ(s.backgroundMode, 2);
  EXPECT_EQ(s.brush.style, 0u);
  EXPECT_EQ(s.brush.color, 0xFFFFFFu);
  EXPECT_EQ(s.pen.style, 0u);
  EXPECT_EQ(s.pen.width, 0u);
  EXPECT_EQ(s.pen.color, 0u);
}

TEST(Spl2PdfDCState, StockObjects) {
  struct Case {
    std::uint32_t n;
    bool isPen;
    std::uint32_t style, colour, width;
  };
  const Case cases[] = {
      {0, false, 0, 0xFFFFFF, 0}, {1, false, 0, 0xC0C0C0, 0}, {2, false, 0, 0x808080, 0},
      {3, false, 0, 0x404040, 0}, {4, false, 0, 0, 0},        {5, false, 1, 0, 0},
      {6, true, 0, 0xFFFFFF, 1},  {7, true, 0, 0, 1},         {8, true, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    PlaybackPrinter p;
    // Values that no stock object has are set first, so a field that the selection fails to
    // overwrite shows up. The pen kind must also fall back from the extended kind.
    p.printer.current()->brush = {9, 0x123456, 7};
    p.printer.current()->pen.style = 9;
    p.printer.current()->penKind = spl2pdf::kPenKindExtCreatePen;
    p.Play(37, {kStock | static_cast<std::int32_t>(c.n)});
    const spl2pdf::DCState& s = *p.printer.current();
    if (c.isPen) {
      EXPECT_EQ(s.pen.style, c.style);
      EXPECT_EQ(s.pen.color, c.colour);
      EXPECT_EQ(s.pen.width, c.width);
      EXPECT_EQ(s.penKind, spl2pdf::kPenKindCreatePen);
    } else {
      EXPECT_EQ(s.brush.style, c.style);
      EXPECT_EQ(s.brush.color, c.colour);
      EXPECT_EQ(s.brush.hatch, 0u);
    }
  }
  // Stock objects without a meaning change nothing.
  PlaybackPrinter p;
  p.Play(37, {kStock | 9});
  p.Play(37, {kStock | 19});
  EXPECT_EQ(p.printer.current()->brush.color, 0xFFFFFFu);
}

TEST(Spl2PdfDCState, ObjectTable) {
  PlaybackPrinter p;
  p.Play(38, {1, 1, 3, 0, 0x0000FF});  // EMR_CREATEPEN 1: dashed, width 3, red
  // EMR_EXTCREATEPEN 2 with four style entries: only the first is kept.
  p.Play(95, {2, 0, 0, 0, 0, 0x00010007, 5, 0, 0x00FF00, 0, 4, 11, 12, 13, 14});
  p.Play(39, {3, 2, 0xFF0000, 4});  // EMR_CREATEBRUSHINDIRECT 3: hatched, blue
  ASSERT_EQ(p.printer.objects().size(), 3u);
  // Entries stand in order of creation, so handle 2 is at index 1.
  const spl2pdf::GdiObjectEntry& ext = p.printer.objects()[1];
  EXPECT_EQ(ext.pen.styleEntryCount, 4u);
  EXPECT_EQ(ext.pen.firstStyleEntry, 11u);

  p.Play(37, {2});
  EXPECT_EQ(p.printer.current()->pen.style, 0x00010007u);
  EXPECT_EQ(p.printer.current()->pen.width, 5u);
  EXPECT_EQ(p.printer.current()->penKind, spl2pdf::kPenKindExtCreatePen);
  p.Play(37, {1});
  EXPECT_EQ(p.printer.current()->pen.width, 3u);
  EXPECT_EQ(p.printer.current()->penKind, spl2pdf::kPenKindCreatePen);
  p.Play(37, {3});
  EXPECT_EQ(p.printer.current()->brush.color, 0xFF0000u);
  EXPECT_EQ(p.printer.current()->brush.hatch, 4u);

  p.Play(40, {1});  // EMR_DELETEOBJECT 1
  EXPECT_EQ(p.printer.objects().size(), 2u);
  p.Play(37, {2});
  // Pen 2, of width 5, was selected just before. Had handle 1 still been found, the width would
  // have become 3.
  p.Play(37, {1});  // gone: nothing changes
  EXPECT_EQ(p.printer.current()->pen.width, 5u);
  p.Play(40, {99});  // unknown: nothing
  EXPECT_EQ(p.printer.objects().size(), 2u);

  // The table does not outlive its page.
  p.printer.EndPage();
  EXPECT_TRUE(p.printer.objects().empty());
  EXPECT_EQ(p.printer.stackDepth(), 0u);
}

TEST(Spl2PdfDCState, PatternBrushKeepsItsBitmapInsideTheRecord) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::int32_t offBmi, cbBmi, offBits, cbBits;
    size_t bitmapSize;
  };
  // Record of 8 + 24 + 40 + 8 bytes: BITMAPINFO at 32, bits at 72.
  const Case cases[] = {
      {"mono brush", 93, 32, 40, 72, 8, 48},
      {"DIB pattern brush", 94, 32, 40, 72, 8, 48},
      {"bits beyond the record are left out", 94, 32, 40, 72, 4000, 40},
      {"no bitmap", 93, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackPrinter p;
    Bytes d;
    for (std::int32_t w : {5, 0, c.offBmi, c.cbBmi, c.offBits, c.cbBits})
      emffixture::PutU32(d, static_cast<std::uint32_t>(w));
    // These 48 filler bytes stand for the 40 of BITMAPINFO and the 8 of bits; they are present
    // even in the case whose offsets and sizes are zero.
    d += std::string(48, '\x11');
    p.Play(emffixture::Record(c.type, d));
    ASSERT_EQ(p.printer.objects().size(), 1u);
    // The record type decides the style: 93 gives 5 and 94 gives 6, even where no bitmap was
    // stored.
    EXPECT_EQ(p.printer.objects()[0].brush.style, c.type == 93 ? 5u : 6u);
    EXPECT_EQ(p.printer.objects()[0].bitmap.size(), c.bitmapSize);
  }
}

}  // namespace
