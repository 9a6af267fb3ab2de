// ExcelWriter: writing the collected workbook as a BIFF8 "Workbook" stream
// (globals, then one substream per worksheet) and the property sets.
#include "writers/ExcelWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySet.h"
#include "writers/OfficePropertySets.h"
#include "writers/PaperSizes.h"

using biff8::Bytes;
using biff8::RecordWriter;

namespace {

// BOF fields shared by the globals and the worksheets.
constexpr std::uint16_t kBiff8Version = 0x0600;
constexpr std::uint16_t kBofGlobals = 0x0005;
constexpr std::uint16_t kBofWorksheet = 0x0010;
constexpr std::uint16_t kBuild = 3515;
constexpr std::uint16_t kBuildYear = 1996;
// Code page of a workbook whose strings are UTF-16.
constexpr std::uint16_t kCodePageUtf16 = 1200;
// Rows per row block (each block ends with a DBCELL).
constexpr std::size_t kRowsPerBlock = 32;
// Most ranges one MERGEDCELLS record takes (8 bytes each within 8224).
constexpr std::size_t kMaxMergedRanges = 1026;
// Width of one character of the default font in twips: MulDiv(200, 1139, 2048).
constexpr std::int64_t kCharacterWidth = 111;
// The country code written when the system's is unknown (USA).
constexpr std::uint16_t kDefaultCountry = 1;

// Builds the 16-byte body of a BOF record. The globals and the worksheets differ in the type field
// alone; version, build and the two closing 32-bit fields are the same for both.
Bytes Bof(std::uint16_t type) {
  Bytes b;
  b.U16(kBiff8Version).U16(type).U16(kBuild).U16(kBuildYear).U32(0x000000C9).U32(0x00000006);
  return b;
}

Bytes U16Record(std::uint16_t v) {
  Bytes b;
  b.U16(v);
  return b;
}

// Format strings of the eight number formats the workbook declares.
struct NumberFormat {
  // Written into the FORMAT record as it stands, so the order of the array (42 before 41, 44
  // before 43) carries no meaning.
  std::uint16_t index;
  const char16_t* text;
};
constexpr NumberFormat kNumberFormats[] = {
    {5, u"#,##0\\ \"лв\";\\-#,##0\\ \"лв\""},
    {6, u"#,##0\\ \"лв\";[Red]\\-#,##0\\ \"лв\""},
    {7, u"#,##0.00\\ \"лв\";\\-#,##0.00\\ \"лв\""},
    {8, u"#,##0.00\\ \"лв\";[Red]\\-#,##0.00\\ \"лв\""},
    {42, u"_-* #,##0\\ \"лв\"_-;\\-* #,##0\\ \"лв\"_-;_-* \"-\"\\ \"лв\"_-;_-@_-"},
    {41, u"_-* #,##0\\ _л_в_-;\\-* #,##0\\ _л_в_-;_-* \"-\"\\ _л_в_-;_-@_-"},
    {44, u"_-* #,##0.00\\ \"лв\"_-;\\-* #,##0.00\\ \"лв\"_-;_-* \"-\"??\\ \"лв\"_-;_-@_-"},
    {43, u"_-* #,##0.00\\ _л_в_-;\\-* #,##0.00\\ _л_в_-;_-* \"-\"??\\ _л_в_-;_-@_-"},
};

// Decides the character size for a whole string: one character above 0xFF makes them all two
// bytes. "é" (U+00E9) still fits in one byte, "л" (U+043B) does not. The result has to reach the
// reader as bit 0x01 of the flags byte that precedes the characters.
bool Wide(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

// Appends the characters low byte first, so U+043B becomes 3B 04. With wide false the high byte is
// dropped, so callers pass false only for text in which Wide found nothing above 0xFF.
void PutChars(std::vector<std::uint8_t>& out, std::u16string_view text, bool wide) {
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    if (wide) out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

}  // namespace

// Writes in two passes, because the globals come first in the stream but must name the position of
// each worksheet's BOF, which is known only once that worksheet has been written. WriteGlobals
// leaves a zero field per sheet and records where it is, WriteWorksheet records the BOF position,
// and the second loop joins the two.
void ExcelWriter::WriteWorkbook() {
  if (!workbook_) return;
  RecordWriter out(*workbook_);
  WriteGlobals(out);
  for (auto& sheet : sheets_) WriteWorksheet(out, *sheet);
  for (auto& sheet : sheets_) {
    if (!sheet->boundSheetField || !sheet->bofPosition) continue;
    // Overwrites just the four bytes of the offset field with a raw write; a normal record write
    // would put a new record header over the BOUNDSHEET body.
    out.Seek(*sheet->boundSheetField);
    Bytes b;
    b.U32(static_cast<std::uint32_t>(*sheet->bofPosition));
    out.RawWrite(b.Data());
  }
  // The patching left the position inside the globals, so go back to the end of the stream before
  // anything else happens to it.
  out.SeekToEnd();
  WritePropertySets();
}

// Writes the workbook-wide records. Fonts, formats and XFs go out in index order, since cells and
// text runs refer to them by position. This must run before the worksheets are written, as it sets
// boundSheetField, and WriteExtSst must follow WriteSst, whose recorded positions it uses.
void ExcelWriter::WriteGlobals(RecordWriter& out) {
  out.Write(biff8::kBof, Bof(kBofGlobals));
  out.Write(0x00E1, U16Record(kCodePageUtf16));  // INTERFACEHDR
  out.Write(0x00C1, U16Record(0));               // MMS
  out.Write(0x00E2, Bytes());                    // INTERFACEEND
  {
    Bytes b;
    // The length field must equal the number of characters in the name below. The record has a
    // fixed size of 112 bytes, filled up with spaces: 2 length bytes, 1 flags byte and 6
    // characters make 9, so 103 spaces follow.
    b.U16(6).U8(0);
    for (char c : std::string_view("Name01")) b.U8(static_cast<std::uint8_t>(c));
    b.Fill(112 - b.Size(), 0x20);
    out.Write(0x005C, b);  // WRITEACCESS
  }
  out.Write(0x0042, U16Record(kCodePageUtf16));  // CODEPAGE
  out.Write(0x0161, U16Record(0));               // DSF
  if (!sheets_.empty()) {
    Bytes b;
    // Sheet identifiers count from 1 in sheet order.
    for (std::size_t i = 0; i < sheets_.size(); ++i) b.U16(static_cast<std::uint16_t>(i + 1));
    out.Write(0x013D, b);  // TABID
  }
  out.Write(0x009C, U16Record(14));  // FNGROUPCOUNT
  out.Write(0x0019, U16Record(0));   // WINDOWPROTECT
  out.Write(0x0012, U16Record(0));   // PROTECT
  out.Write(0x0013, U16Record(0));   // PASSWORD
  out.Write(0x01AF, U16Record(0));   // PROT4REV
  out.Write(0x01BC, U16Record(0));   // PROT4REVPASS
  {
    Bytes b;
    b.U16(120).U16(60).U16(19020).U16(13170).U16(0x0038).U16(0).U16(0);
    b.U16(static_cast<std::uint16_t>(sheets_.size())).U16(600);
    out.Write(0x003D, b);  // WINDOW1
  }
  out.Write(0x0040, U16Record(0));  // BACKUP
  out.Write(0x008D, U16Record(0));  // HIDEOBJ
  out.Write(0x0022, U16Record(0));  // DATEMODE
  out.Write(0x000E, U16Record(1));  // PRECISION
  out.Write(0x01B7, U16Record(0));  // REFRESHALL
  out.Write(0x00DA, U16Record(0));  // BOOKBOOL
  // A FONT record ends with the font's name and so varies in size; font.length limits the write to
  // the bytes in use. XF records below have a fixed size and are written whole.
  for (const tBiffFONT& font : fonts_) out.Write(biff8::kFont, std::span(font.data.data(), font.length));
  for (const NumberFormat& f : kNumberFormats) {
    const std::u16string_view text(f.text);
    Bytes b;
    // The length counts characters, not bytes. Flag 0x01 announces two-byte characters, which the
    // Cyrillic letters in these formats need, and it must agree with the true passed to PutChars.
    b.U16(f.index).U16(static_cast<std::uint16_t>(text.size())).U8(0x01);
    PutChars(b.Data(), text, true);
    out.Write(0x041E, b);  // FORMAT
  }
  for (const tBiffXF& xf : xfs_) out.Write(biff8::kXf, std::span(xf.data));
  {
    Bytes b;
    b.U16(0x8000).U8(0).U8(0xFF);
    out.Write(0x0293, b);  // STYLE: Normal
  }
  out.Write(0x0160, U16Record(1));  // USESELFS
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    // The 4 skips the record's own header (16-bit type, 16-bit size), so the saved position is
    // that of the 32-bit offset at the start of the body. That field is zero for now and
    // WriteWorkbook fills it in, so it has to stay first in the body.
    sheets_[i]->boundSheetField = out.Tell() + 4;
    Bytes b;
    b.U32(0).U8(0).U8(0).ShortString8("Sheet" + std::to_string(i + 1));
    out.Write(biff8::kBoundSheet, b);
  }
  {
    Bytes b;
    b.U16(1).U16(kDefaultCountry);
    out.Write(0x008C, b);  // COUNTRY
  }
  // The drawing group holds what the drawings of the sheets share; the shapes themselves follow in
  // WriteDrawingRecords. A workbook without drawing objects gets no such record, and drawing_ is
  // then not touched here.
  const bool anyDrawing =
      std::any_of(sheets_.begin(), sheets_.end(), [](const auto& s) { return !s->drawings.empty(); });
  if (anyDrawing) {
    officeart::BufferOutput group;
    drawing_->WriteExcelDrawingGroup(group);
    if (!group.Bytes().empty()) out.Write(biff8::kMsoDrawingGroup, std::span(group.Bytes()));
  }
  WriteSst(out);
  WriteExtSst(out);
  out.Write(biff8::kEof, Bytes());
}

// Builds the shared string table by hand as one SST record and as many CONTINUE records as it
// needs. Cutting the bytes blindly at the size limit would not do: a string's header and a
// formatting run must stay whole, and characters resumed in a new record need a fresh flags byte.
// On the way it stores in each string the place that WriteExtSst reads.
void ExcelWriter::WriteSst(RecordWriter& out) {
  std::vector<std::uint8_t> rec;
  std::uint16_t type = biff8::kSst;
  {
    Bytes head;
    // Total references from cells first, then the number of distinct strings.
    head.U32(stringReferences_).U32(static_cast<std::uint32_t>(strings_.size()));
    rec = head.Data();
  }
  // Writes the pending record and starts an empty one. The first call writes the SST itself, later
  // calls write CONTINUE records.
  auto flush = [&] {
    out.WriteSingle(type, rec);
    rec.clear();
    type = biff8::kContinue;
  };
  for (auto& s : strings_) {
    const bool wide = Wide(s->text);
    const std::size_t charSize = wide ? 2 : 1;
    // One run at the first character and at every change of font.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
    // For the fonts 5, 5, 6 this gives the runs (0, 5) and (2, 6). Text and fonts must have the
    // same length. Positions fit 16 bits because Append keeps a string within kMaxLength.
    for (std::size_t i = 0; i < s->text.size(); ++i)
      if (i == 0 || s->fonts[i] != s->fonts[i - 1]) runs.emplace_back(static_cast<std::uint16_t>(i), s->fonts[i]);
    // Two bytes of length and one of flags, plus two for the number of runs when there are runs.
    // Non-empty text has at least the run at 0, so the short form is for empty strings.
    const std::size_t headSize = runs.empty() ? 3 : 5;
    if (rec.size() + headSize > biff8::kMaxRecordData) flush();
    // The pending record is not written yet, so Tell gives the position where its header will go.
    // The offset counts from that header, hence the 4: the first string follows the 8 bytes of
    // counts and gets 8 + 4 = 12, and a string that opens a CONTINUE record gets 4.
    s->sstPosition = out.Tell();
    s->sstOffset = static_cast<std::uint16_t>(rec.size() + 4);
    const auto n = static_cast<std::uint16_t>(s->text.size());
    rec.push_back(static_cast<std::uint8_t>(n));
    rec.push_back(static_cast<std::uint8_t>(n >> 8));
    // Bit 0x01 says two bytes per character, bit 0x08 says that a run count follows and that the
    // runs come after the characters.
    rec.push_back(static_cast<std::uint8_t>((wide ? 0x01 : 0x00) | (runs.empty() ? 0x00 : 0x08)));
    if (!runs.empty()) {
      rec.push_back(static_cast<std::uint8_t>(runs.size()));
      rec.push_back(static_cast<std::uint8_t>(runs.size() >> 8));
    }
    std::u16string_view rest(s->text);
    while (!rest.empty()) {
      // Dividing by the character size keeps a two-byte character from being split: with 3 bytes
      // left in the record, one wide character goes in and the last byte stays unused.
      std::size_t room = (biff8::kMaxRecordData - rec.size()) / charSize;
      if (room == 0) {
        flush();
        // Characters that resume in a CONTINUE record start with a flags byte of their own,
        // carrying just the character size. It takes space, so the room is computed again.
        rec.push_back(wide ? 0x01 : 0x00);
        room = (biff8::kMaxRecordData - rec.size()) / charSize;
      }
      const std::size_t take = std::min(room, rest.size());
      PutChars(rec, rest.substr(0, take), wide);
      rest.remove_prefix(take);
    }
    for (const auto& [index, font] : runs) {
      // A run of 4 bytes is not split between records. Unlike characters, runs that go on in a
      // CONTINUE record have no flags byte in front.
      if (rec.size() + 4 > biff8::kMaxRecordData) flush();
      rec.push_back(static_cast<std::uint8_t>(index));
      rec.push_back(static_cast<std::uint8_t>(index >> 8));
      rec.push_back(static_cast<std::uint8_t>(font));
      rec.push_back(static_cast<std::uint8_t>(font >> 8));
    }
  }
  // Writes what is still pending. With no strings at all this is the SST record with its two
  // counts.
  flush();
}

// Writes the index into the string table, with one entry for the first string of every bucket. It
// needs the sstPosition and sstOffset that WriteSst has just stored.
void ExcelWriter::WriteExtSst(RecordWriter& out) {
  // A bucket has at least 8 strings and grows with the table so that there are at most 128
  // entries: 2000 strings give 2000 / 128 + 1 = 16 per bucket and 125 entries. At 8 bytes an entry
  // the index stays far below the record size limit.
  const std::size_t bucket = std::max<std::size_t>(8, strings_.size() / 128 + 1);
  Bytes b;
  b.U16(static_cast<std::uint16_t>(bucket));
  for (std::size_t i = 0; i < strings_.size(); i += bucket)
    b.U32(static_cast<std::uint32_t>(strings_[i]->sstPosition)).U16(strings_[i]->sstOffset).U16(0);
  out.Write(0x00FF, b);
}

void ExcelWriter::WriteWorksheet(RecordWriter& out, ExcelWorksheet& sheet) {
  // Taken before the BOF is written, since BOUNDSHEET must point at the BOF record's header.
  sheet.bofPosition = out.Tell();
  out.Write(biff8::kBof, Bof(kBofWorksheet));
  {
    const std::size_t blocks = (sheet.rows.size() + kRowsPerBlock - 1) / kRowsPerBlock;
    Bytes b;
    b.U32(0).U32(0).U32(static_cast<std::uint32_t>(sheet.rows.size())).U32(0);
    for (std::size_t i = 0; i < blocks; ++i) b.U32(0);
    out.Write(0x020B, b);  // INDEX
  }
  out.Write(0x000D, U16Record(1));    // CALCMODE
  out.Write(0x000C, U16Record(100));  // CALCCOUNT
  out.Write(0x000F, U16Record(1));    // REFMODE
  out.Write(0x0011, U16Record(0));    // ITERATION
  {
    Bytes b;
    b.Double(0.001);
    out.Write(0x0010, b);  // DELTA
  }
  out.Write(0x005F, U16Record(1));  // SAVERECALC
  out.Write(0x002A, U16Record(0));  // PRINTHEADERS
  out.Write(0x002B, U16Record(0));  // PRINTGRIDLINES
  out.Write(0x0082, U16Record(1));  // GRIDSET
  {
    Bytes b;
    b.Fill(8, 0);
    out.Write(0x0080, b);  // GUTS
  }
  {
    Bytes b;
    b.U16(1).U16(ExcelWorksheetRow::kDefaultHeight);
    out.Write(0x0225, b);  // DEFAULTROWHEIGHT
  }
  out.Write(0x0081, U16Record(0x04C1));  // WSBOOL
  out.Write(0x0014, Bytes());            // HEADER
  out.Write(0x0015, Bytes());            // FOOTER
  out.Write(0x0083, U16Record(0));       // HCENTER
  out.Write(0x0084, U16Record(0));       // VCENTER
  for (auto [type, margin] : {std::pair<std::uint16_t, std::int32_t>{0x0026, sheet.marginLeft},
                              {0x0027, sheet.marginRight},
                              {0x0028, sheet.marginTop},
                              {0x0029, sheet.marginBottom}}) {
    Bytes b;
    // Margins are kept in twips but stored in inches: 1440 gives 1.0, 720 gives 0.5.
    b.Double(margin / 1440.0);
    out.Write(type, b);
  }
  {
    bool landscape = false;
    // A negative code means that no known paper size matches the page; landscape then plays no
    // part in the record.
    const std::int32_t code = MatchPaperSize(sheet.width, sheet.height, landscape);
    Bytes b;
    if (code >= 0)
      b.U16(static_cast<std::uint16_t>(code)).U16(100);
    else
      b.U16(0).U16(0);
    b.U16(0).U16(1).U16(1);
    // Bit 0x0002 stands for portrait and is left clear for landscape. Without a matching paper
    // size bit 0x0004 is added, which tells the reader that paper size, scale and orientation are
    // not set, so the zeros above are not taken as real values.
    b.U16(code >= 0 ? (landscape ? 0x0000 : 0x0002) : 0x0006);
    b.U16(600).U16(600).Double(0.0).Double(0.0).U16(1);
    out.Write(0x00A1, b);  // PAGESETUP
  }
  out.Write(0x0055, U16Record(8));  // DEFCOLWIDTH
  for (std::size_t c = 0; c < ExcelWorksheet::kColumns; ++c) {
    // Held in 64 bits because the multiplication by 256 below could overflow 32 bits for a very
    // large width.
    std::int64_t w = sheet.columnWidths[c];
    if (w == -1) w = kDefaultColumnWidth;
    if (w < 1) continue;
    // COLINFO counts widths in 1/256 of a character of the default font. The default of 1015 twips
    // gives 1015 * 256 / 111 = 2340, a little over 9 characters. The cap keeps the value within
    // its 16-bit field.
    const std::int64_t width = std::min<std::int64_t>(w * 256 / kCharacterWidth, 65535);
    if (width == 0) continue;
    Bytes b;
    b.U16(static_cast<std::uint16_t>(c)).U16(static_cast<std::uint16_t>(c)).U16(static_cast<std::uint16_t>(width));
    b.U16(0).U16(0x0002).U16(0);
    out.Write(biff8::kColInfo, b);
  }
  if (!sheet.drawings.empty()) WriteDrawingRecords(out, sheet);
  WriteRowBlocks(out, sheet);
  if (!sheet.merged.empty()) {
    const std::size_t n = std::min(sheet.merged.size(), kMaxMergedRanges);
    Bytes b;
    b.U16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const Ref8& r = sheet.merged[i];
      b.U16(r.firstRow).U16(r.lastRow).U16(r.firstColumn).U16(r.lastColumn);
    }
    out.Write(biff8::kMergedCells, b);
  }
  {
    Bytes b;
    b.U16(0x0696).U16(0).U16(0).U32(64).U16(0).U16(0).U32(0);
    out.Write(0x023E, b);  // WINDOW2
  }
  {
    static constexpr std::uint8_t kSelection[15] = {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    out.Write(0x001D, std::span(kSelection));  // SELECTION
  }
  out.Write(biff8::kEof, Bytes());
}

namespace {

// Builds an OBJ body from sub-records, each a 16-bit type, a 16-bit size and the data. The common
// one has 18 bytes: object type, id, flags and 12 zeros. A picture adds two sub-records of 2 bytes
// each, and a pair of zeros ends the list. The id is the low 16 bits of the shape id.
Bytes ObjRecord(std::uint16_t objectType, std::int32_t id, bool picture) {
  Bytes b;
  b.U16(0x0015).U16(18).U16(objectType).U16(static_cast<std::uint16_t>(id)).U16(0x0011).Fill(12, 0);
  if (picture) {
    b.U16(0x0007).U16(2).U16(0xFFFF);
    b.U16(0x0008).U16(2).U16(0);
  }
  b.U16(0).U16(0);
  return b;
}

// Size of the OfficeArtClientTextbox record that ends a text box's shape
// container in a sheet drawing.
constexpr std::size_t kClientTextboxSize = 8;

}  // namespace

// Writes the sheet's drawing as alternating pieces: the bytes of one shape in MSODRAWING, then the
// OBJ record that belongs to it. OfficeDrawing produces the whole drawing as one buffer and
// reports where each shape starts, and the buffer is cut at those positions. The pieces must
// follow each other in buffer order, as a reader joins them again.
void ExcelWriter::WriteDrawingRecords(RecordWriter& out, ExcelWorksheet& sheet) {
  for (const auto& object : sheet.drawings) {
    // Anchors are given in cells, so they depend on this sheet's layout. They have to be set
    // before WriteExcelDrawing serializes the shapes.
    const Anchor anchor = ComputeAnchor(sheet, object->left, object->top, object->right, object->bottom);
    const auto bytes = anchor.Bytes();
    drawing_->SetExcelClientAnchor(object->shapeId, bytes);
  }
  // Marks a shape for which WriteExcelDrawing reported no position. Zero would not do as a marker,
  // because it is a valid offset in the buffer.
  constexpr std::uint64_t kNotWritten = ~std::uint64_t{0};
  std::vector<OfficeDrawing::ExcelShapePosition> list;
  for (const auto& object : sheet.drawings) list.push_back({object->shapeId, kNotWritten});
  officeart::BufferOutput buffer;
  drawing_->WriteExcelDrawing(buffer, list);
  const std::vector<std::uint8_t>& data = buffer.Bytes();

  // Objects whose shape was written, in order; the first one carries the
  // drawing's own header.
  std::vector<std::size_t> present;
  // list was filled in the order of sheet.drawings, so an index into one is also an index into the
  // other.
  for (std::size_t j = 0; j < list.size(); ++j)
    if (list[j].position != kNotWritten) present.push_back(j);
  for (std::size_t p = 0; p < present.size(); ++p) {
    const ExcelOfficeDrawingObject& object = *sheet.drawings[present[p]];
    // A piece runs from its shape's start to the start of the next shape present, and the last one
    // to the end of the buffer. With shapes at 100 and 250 in 400 bytes the pieces are 0 to 250
    // and 250 to 400: the first begins at 0 to take in the drawing's header.
    const std::size_t start = p == 0 ? 0 : static_cast<std::size_t>(list[present[p]].position);
    const std::size_t end = p + 1 < present.size() ? static_cast<std::size_t>(list[present[p + 1]].position)
                                                   : data.size();
    // Positions that run backwards or past the buffer would make the length below wrap around, so
    // such a piece is passed over.
    if (start > end || end > data.size()) continue;
    const std::span<const std::uint8_t> bytes(data.data() + start, end - start);
    switch (object.kind) {
      case ExcelOfficeDrawingObject::kShape:
        out.Write(biff8::kMsoDrawing, bytes);
        out.Write(biff8::kObj, ObjRecord(0x001E, object.shapeId, false));
        break;
      case ExcelOfficeDrawingObject::kPicture:
        out.Write(biff8::kMsoDrawing, bytes);
        out.Write(biff8::kObj, ObjRecord(0x0008, object.shapeId, true));
        break;
      case ExcelOfficeDrawingObject::kTextBox: {
        // The split below needs at least the 8 bytes of the client text box record; taking them
        // from a shorter piece would be out of range.
        if (bytes.size() < kClientTextboxSize) break;
        // A text box without text is still written, with an empty TXO, so
        // that the drawing's bytes all reach the stream.
        out.Write(biff8::kMsoDrawing, bytes.first(bytes.size() - kClientTextboxSize));
        // The OBJ record stands between the shape and its client text box record, and the text
        // follows the latter directly. That is why the piece is written as two MSODRAWING records
        // here.
        out.Write(biff8::kObj, ObjRecord(0x0006, object.shapeId, false));
        out.Write(biff8::kMsoDrawing, bytes.last(kClientTextboxSize));
        WriteTextBoxRecords(out, object.textBox ? object.textBox->text.get() : nullptr);
        break;
      }
      default:
        break;
    }
  }
}

// Writes the TXO record of a text box and, when there is text, the CONTINUE records with the
// characters and then the formatting runs. A null or empty text gives a TXO with both lengths zero
// and no CONTINUE, so the two lengths and the records that follow must stay in step.
void ExcelWriter::WriteTextBoxRecords(RecordWriter& out, const ExcelWorksheetRichTextString* text) {
  const bool hasText = text && !text->Empty();
  std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
  if (hasText) {
    for (std::size_t i = 0; i < text->text.size(); ++i)
      if (i == 0 || text->fonts[i] != text->fonts[i - 1])
        runs.emplace_back(static_cast<std::uint16_t>(i), text->fonts[i]);
  }
  const std::uint16_t length = hasText ? static_cast<std::uint16_t>(text->text.size()) : 0;
  // Size of the run data in bytes, at 8 bytes per run including the closing entry written last:
  // two runs give 8 * 3 = 24.
  const std::uint16_t runBytes = hasText ? static_cast<std::uint16_t>(8 * (runs.size() + 1)) : 0;
  Bytes txo;
  txo.U16(0x0212).U16(0).Fill(6, 0).U16(length).U16(runBytes).U16(0).U16(0);
  out.Write(biff8::kTxo, txo);
  if (!hasText) return;

  const bool wide = Wide(text->text);
  std::vector<std::uint8_t> chars;
  PutChars(chars, text->text, wide);
  if (wide && chars.size() + 1 > biff8::kMaxRecordData) {
    // The first record holds the flags byte and whole characters only.
    const std::size_t first = biff8::kMaxRecordData - 2;
    std::vector<std::uint8_t> head{0x01};
    head.insert(head.end(), chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(first));
    out.WriteSingle(biff8::kContinue, head);
    out.Write(biff8::kContinue, std::span(chars).subspan(first));
  } else {
    std::vector<std::uint8_t> all{static_cast<std::uint8_t>(wide ? 0x01 : 0x00)};
    all.insert(all.end(), chars.begin(), chars.end());
    out.Write(biff8::kContinue, all);
  }
  Bytes r;
  for (const auto& [index, font] : runs) r.U16(index).U16(font).U16(0).U16(0);
  // The closing entry has the text length as its position and marks where the last run ends. For 5
  // characters with a font change at 2 the positions are 0, 2 and 5.
  r.U16(length).U16(0).U16(0).U16(0);
  out.Write(biff8::kContinue, r);
}

// Writes the rows in blocks of up to 32: first the ROW records of the block, then the cells of the
// same rows, then a DBCELL with the distances a reader needs to find them. The positions stored in
// the rows during the first two steps feed the last one.
void ExcelWriter::WriteRowBlocks(RecordWriter& out, ExcelWorksheet& sheet) {
  for (std::size_t first = 0; first < sheet.rows.size(); first += kRowsPerBlock) {
    const std::size_t last = std::min(sheet.rows.size(), first + kRowsPerBlock);
    for (std::size_t r = first; r < last; ++r) {
      ExcelWorksheetRow& row = *sheet.rows[r];
      row.rowPosition = out.Tell();
      Bytes b;
      // Row number, first column, and one past the last column; the cell count serves as the
      // latter because cells are stored from column 0 without gaps.
      b.U16(static_cast<std::uint16_t>(r)).U16(0).U16(static_cast<std::uint16_t>(row.cells.size()));
      b.U16(row.height).U32(0).U16(0x0040).U16(0);
      out.Write(biff8::kRow, b);
    }
    for (std::size_t r = first; r < last; ++r) {
      ExcelWorksheetRow& row = *sheet.rows[r];
      // Noted even if the row writes no cell record. The row after it then has the same position,
      // and its distance in the DBCELL is 0.
      row.firstCellPosition = out.Tell();
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const ExcelWorksheetCell& cell = row.cells[c];
        Bytes b;
        b.U16(static_cast<std::uint16_t>(r)).U16(static_cast<std::uint16_t>(c)).U16(cell.xf);
        // A cell with text refers to the shared string by index, and one with just a format
        // becomes a BLANK. A cell with neither writes nothing but still counts in c, so text in
        // column 3 behind three placeholders is written with column number 3.
        if (cell.stringIndex >= 0) {
          b.U32(static_cast<std::uint32_t>(cell.stringIndex));
          out.Write(biff8::kLabelSst, b);
        } else if (cell.xf != 0) {
          out.Write(biff8::kBlank, b);
        }
      }
    }
    const std::uint64_t firstRow = sheet.rows[first]->rowPosition;
    Bytes b;
    // Distance from the block's first ROW record to the DBCELL itself, which begins at the current
    // position because nothing of it has been written yet.
    b.U32(static_cast<std::uint32_t>(out.Tell() - firstRow));
    for (std::size_t r = first; r < last; ++r) {
      // After the first row, each entry is the distance from the previous row's first cell to this
      // row's, not from the start of the block.
      const std::uint64_t base = r == first ? firstRow + 16 : sheet.rows[r - 1]->firstCellPosition;
      b.U16(static_cast<std::uint16_t>(sheet.rows[r]->firstCellPosition - base));
    }
    out.Write(biff8::kDbCell, b);
  }
}

// Writes the summary and document-summary streams at the root of the compound file, beside the
// workbook stream. It uses file_ without a check, so the file must still be open; WriteWorkbook
// calls it last and returns early when there is no workbook stream.
void ExcelWriter::WritePropertySets() {
  const storage::PropertySet summary = SummaryInformation(
      {.title = title_, .subject = subject_, .author = author_, .keywords = keywords_, .creator = creator_,
       .created = created_});
  storage::PropertySet docSummary(storage::kFmtidDocSummaryInformation);
  docSummary.SetString(15, "");
  WritePropertySetStreams(file_->Root(), summary, docSummary);
}
