// OfficeDrawing: writing the collected shapes and pictures into the drawing
// containers of a .doc and of an .xls file.
#include "writers/OfficeDrawing.h"

#include <algorithm>

#include "writers/DocWriterFormat.h"

using officeart::Output;

namespace {

constexpr std::uint16_t kDggContainer = 0xF000;
constexpr std::uint16_t kBStoreContainer = 0xF001;
constexpr std::uint16_t kDgContainer = 0xF002;
constexpr std::uint16_t kSpgrContainer = 0xF003;
constexpr std::uint16_t kSpContainer = 0xF004;
constexpr std::uint16_t kFdggBlock = 0xF006;
constexpr std::uint16_t kFbse = 0xF007;
constexpr std::uint16_t kFdg = 0xF008;
constexpr std::uint16_t kFspgr = 0xF009;
constexpr std::uint16_t kFsp = 0xF00A;
constexpr std::uint16_t kFopt = 0xF00B;
constexpr std::uint16_t kClientTextbox = 0xF00D;
constexpr std::uint16_t kClientAnchor = 0xF010;
constexpr std::uint16_t kClientData = 0xF011;
constexpr std::uint16_t kBlipFirst = 0xF018;  // + the picture-store type
constexpr std::uint16_t kSplitMenuColors = 0xF11E;
constexpr std::uint16_t kTertiaryFopt = 0xF122;

// Bytes of an encoded shape copied at a time.
constexpr std::uint64_t kCopyBlock = 64 * 1024;

// Shape ids are handed out in clusters of this many per drawing.
constexpr std::uint32_t kIdsPerCluster = 1024;
// Header and uid and tag byte of a BLIP record around the picture bytes.
constexpr std::uint32_t kBlipOverhead = 25;

// Bytes of a picture copied from the picture buffer at a time.
constexpr std::size_t kPicturePiece = std::size_t{1} << 20;

// Writes one picture as a BLIP record: 8-byte header, 16-byte uid, one tag byte, then the picture
// bytes from the spill buffer. The 17 in the length is uid plus tag, and with the header it makes
// kBlipOverhead, so e.size must still be the bare picture size here; callers add the overhead
// afterwards.
void WriteBlipRecord(Output& out, const officeart::BlipEntry& e, const storage::SpillBuffer& pictures) {
  out.Header(0, e.BlipInstance(), static_cast<std::uint16_t>(kBlipFirst + e.btWin32),
             static_cast<std::uint32_t>(std::uint64_t{e.size} + 17));
  out.Write(e.uid);
  const std::uint8_t tag = 0xFF;
  out.Write(std::span(&tag, 1));
  std::vector<std::uint8_t> piece(std::min<std::size_t>(e.size, kPicturePiece));
  for (std::uint64_t done = 0; done < e.size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), e.size - done));
    pictures.Read(e.dataOffset + done, piece.data(), n);
    out.Write(std::span(piece.data(), n));
    done += n;
  }
}

void WriteColors(Output& out, std::initializer_list<std::uint32_t> colors) {
  out.Header(0, static_cast<std::uint16_t>(colors.size()), kSplitMenuColors,
             static_cast<std::uint32_t>(4 * colors.size()));
  for (std::uint32_t c : colors) out.Write32(c);
}

}  // namespace

// Puts the pictures into the main stream and records in each entry where its record starts.
// WriteDocContent later stores the entries as they stand, so this has to run first, or they would
// lack positions and full sizes.
void OfficeDrawing::WriteDocBlips(Output& wordDocument) {
  for (officeart::BlipEntry& e : store_) {
    if (e.tag == officeart::BlipEntry::kWrittenTag && e.foDelay != 0) continue;
    e.foDelay = static_cast<std::uint32_t>(wordDocument.Tell());
    WriteBlipRecord(wordDocument, e, pictures_);
    e.pending = false;
    // Added only after the record is out, because WriteBlipRecord computes its length from the
    // bare size.
    e.size += kBlipOverhead;
    e.tag = officeart::BlipEntry::kWrittenTag;
  }
}

// Writes the data shared by the drawings: id clusters, picture store, default properties and menu
// colours. The counts come from shapes_.size(), so it must run while shapes_ is still full;
// WriteDocContent clears the list later and WriteExcelDrawing erases from it.
void OfficeDrawing::WriteDggContainer(Output& out, bool excel) {
  const auto n = static_cast<std::uint32_t>(shapes_.size());
  const std::uint64_t dgg = out.BeginContainer(0xF, 0, kDggContainer);

  // Rounds up to the first power of two that is at least n + 2048: 3 shapes give 4096, and 4098 is
  // stored.
  std::uint32_t spidMax = 1;
  while (spidMax < n + 2048) spidMax <<= 1;
  // One more than the number of cluster entries the loop below writes, hence the - 1 in the
  // length. With n = 3 it is 2 and one entry of 5 ids follows; with n = 1023 it is 3 and the 1025
  // ids split into 1024 and 1.
  const std::uint32_t cidcl = (n + 1025) / kIdsPerCluster + 1;
  out.Header(0, 0, kFdggBlock, 16 + 8 * (cidcl - 1));
  out.Write32(spidMax + 2);
  out.Write32(cidcl);
  out.Write32(n + 1);  // cspSaved
  out.Write32(1);      // cdgSaved
  for (std::uint32_t left = n + 2; left > 0;) {
    const std::uint32_t chunk = std::min(left, kIdsPerCluster);
    out.Write32(1);  // dgid
    out.Write32(chunk);
    left -= chunk;
  }

  const auto p = static_cast<std::uint16_t>(store_.size());
  if (!store_.empty()) {
    if (!excel) {
      // The .doc store holds bare entries, as the picture bytes already sit in the main stream at
      // foDelay. 44 is an 8-byte record header plus the entry.
      out.Header(0xF, p, kBStoreContainer, static_cast<std::uint32_t>(44 * store_.size()));
      for (const officeart::BlipEntry& e : store_) {
        out.Header(2, e.btWin32, kFbse, officeart::BlipEntry::kSize);
        out.Write(e.Bytes());
      }
    } else {
      const std::uint64_t store = out.BeginContainer(0xF, p, kBStoreContainer);
      for (officeart::BlipEntry& e : store_) {
        const std::uint64_t fbse = out.BeginContainer(2, e.btWin32, kFbse);
        // A copy is written because the stored size includes the overhead while WriteBlipRecord
        // below still needs the bare size in e. The tag tells whether the overhead was added
        // before.
        officeart::BlipEntry head = e;
        if (e.tag != officeart::BlipEntry::kWrittenTag) head.size += kBlipOverhead;
        head.tag = officeart::BlipEntry::kWrittenTag;
        head.foDelay = 0;
        out.Write(head.Bytes());
        if (e.pending && e.size > 0) WriteBlipRecord(out, e, pictures_);
        out.EndContainer(fbse);
        e.size = head.size;
        e.tag = head.tag;
        e.foDelay = 0;
        e.pending = false;
      }
      out.EndContainer(store);
    }
  }
  if (excel) {
    officeart::PropertyTable t;
    t.Add(0x00BF, 0x00080008);  // text booleans
    t.Add(0x0181, 0x08000041);  // fillColor: system colour
    t.Add(0x01C0, 0x08000040);  // lineColor: system colour
    const auto bytes = t.Bytes();
    out.Header(3, static_cast<std::uint16_t>(t.Count()), kFopt, static_cast<std::uint32_t>(bytes.size()));
    out.Write(bytes);
    WriteColors(out, {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7});
  } else {
    WriteColors(out, {0x0000FFFF, 0x00FF0000, 0x00808080, 0x100000F7});
  }
  out.EndContainer(dgg);
}

// Counts the shapes plus the group shape. WriteDocContent and WriteExcelDrawing call it before
// they take shapes out of shapes_, since the count is read from there.
void OfficeDrawing::WriteDrawingHead(Output& out) {
  out.Header(0, 1, kFdg, 8);
  out.Write32(static_cast<std::uint32_t>(shapes_.size() + 1));  // csp
  out.Write32(static_cast<std::uint32_t>(lastShapeId_));        // spidCur
}

void OfficeDrawing::WriteShapeContainer(Output& out, const officeart::ShapeRecord& shape, bool excel) {
  const std::uint64_t sp = out.BeginContainer(0xF, 0, kSpContainer);
  out.Header(2, shape.type, kFsp, 8);
  out.Write32(static_cast<std::uint32_t>(shape.id));
  // The anchor flag follows from whether anchor bytes exist; whatever the shape's flags say about
  // it is dropped, so flag and record agree.
  std::uint32_t flags = shape.flags & ~officeart::kFspHaveAnchor;
  if (!shape.clientAnchor.empty()) flags |= officeart::kFspHaveAnchor;
  out.Write32(flags);

  const auto primary = shape.primary.Bytes();
  out.Header(3, static_cast<std::uint16_t>(shape.primary.Count()), kFopt, static_cast<std::uint32_t>(primary.size()));
  out.Write(primary);
  if (!shape.tertiary.Empty()) {
    const auto tertiary = shape.tertiary.Bytes();
    out.Header(3, static_cast<std::uint16_t>(shape.tertiary.Count()), kTertiaryFopt,
               static_cast<std::uint32_t>(tertiary.size()));
    out.Write(tertiary);
  }
  if (!shape.clientAnchor.empty()) {
    out.Header(0, 0, kClientAnchor, static_cast<std::uint32_t>(shape.clientAnchor.size()));
    out.Write(shape.clientAnchor);
  }
  // In a workbook -1 means an empty client-data record; other values, and every value in a .doc,
  // are stored as 4 bytes.
  if (excel && shape.clientData == -1) {
    out.Header(0, 0, kClientData, 0);
  } else {
    out.Header(0, 0, kClientData, 4);
    out.Write32(static_cast<std::uint32_t>(shape.clientData));
  }
  if (shape.clientTextbox != 0) {
    if (excel) {
      out.Header(0, 0, kClientTextbox, 0);
    } else {
      out.Header(0, 0, kClientTextbox, 4);
      out.Write32(static_cast<std::uint32_t>(shape.clientTextbox));
    }
  }
  out.EndContainer(sp);
}

namespace {

// The group shape that heads every drawing's shape tree.
void WriteGroupShape(Output& out, std::int32_t groupId) {
  // The lengths are fixed: 8 + 16 for the rectangle record and 8 + 8 for the shape record make the
  // 40.
  out.Header(0xF, 0, kSpContainer, 40);
  out.Header(1, 0, kFspgr, 16);
  const std::uint8_t zeros[16] = {};
  out.Write(zeros);
  out.Header(2, 0, kFsp, 8);
  out.Write32(static_cast<std::uint32_t>(groupId));
  out.Write32(officeart::kFspGroup | officeart::kFspPatriarch);
}

}  // namespace

// Copies one finished shape container and moves *offset to the next, so successive calls walk
// through encodedShapes_ from front to back.
void OfficeDrawing::CopyEncodedShape(Output& out, std::uint64_t* offset) const {
  // The container's length is in its header; a read error leaves the
  // buffer failed (Failed) and zeros in the output.
  std::uint8_t header[8];
  encodedShapes_.Read(*offset, header, sizeof header);
  const std::uint64_t end = *offset + sizeof header + docformat::Get32(header + 4);
  std::vector<std::uint8_t> block;
  for (std::uint64_t at = *offset; at < end && at < encodedShapes_.size();) {
    block.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>({kCopyBlock, end - at, encodedShapes_.size() - at})));
    encodedShapes_.Read(at, block.data(), block.size());
    out.Write(block);
    at += block.size();
  }
  *offset = end;
}

void OfficeDrawing::WriteDocContent(Output& table) {
  EncodeLastShape();
  WriteDggContainer(table, false);
  const std::uint8_t mainDocument = 0;
  table.Write(std::span(&mainDocument, 1));

  const std::uint64_t dg = table.BeginContainer(0xF, 0, kDgContainer);
  WriteDrawingHead(table);
  const std::uint64_t spgr = table.BeginContainer(0xF, 0, kSpgrContainer);
  WriteGroupShape(table, kGroupShapeId);
  // An empty slot in shapes_ stands for a shape held in encodedShapes_, so both must have the same
  // order; this offset keeps them in step.
  std::uint64_t encoded = 0;
  for (auto& shape : shapes_) {
    if (shape)
      WriteShapeContainer(table, *shape, false);
    else
      CopyEncodedShape(table, &encoded);
    shape.reset();
  }
  shapes_.clear();
  table.EndContainer(spgr);

  officeart::ShapeRecord background;
  background.type = 1;  // rectangle
  background.id = kBackgroundShapeId;
  background.flags = officeart::kFspBackground | officeart::kFspHaveSpt;
  background.clientData = 1;
  background.primary.Add(0x01BF, 0x00100000);  // not filled
  background.primary.Add(0x01CB, 0);           // lineWidth
  background.primary.Add(0x01FF, 0x00080000);  // no line
  background.primary.Add(0x0304, 9);           // bWMode
  background.primary.Add(0x033F, 0x00010001);  // fBackground
  WriteShapeContainer(table, background, false);
  table.EndContainer(dg);
}

void OfficeDrawing::WriteExcelDrawingGroup(Output& out) { WriteDggContainer(out, true); }

// Writes the shapes named in list, in that order, and stores in each entry the stream position of
// its shape container. The lookup dereferences the shapes, so they must all still be held as
// records. An empty list writes nothing.
void OfficeDrawing::WriteExcelDrawing(Output& out, std::span<ExcelShapePosition> list) {
  if (list.empty()) return;
  const std::uint64_t dg = out.BeginContainer(0xF, 0, kDgContainer);
  WriteDrawingHead(out);
  const std::uint64_t spgr = out.BeginContainer(0xF, 0, kSpgrContainer);
  WriteGroupShape(out, kGroupShapeId);
  for (ExcelShapePosition& entry : list) {
    auto it = std::find_if(shapes_.begin(), shapes_.end(), [&](const auto& s) { return s->id == entry.shapeId; });
    if (it == shapes_.end()) continue;
    entry.position = out.Tell();
    WriteShapeContainer(out, **it, true);
    // Erased so that the shapes left over remain for later calls; a written shape cannot be found
    // a second time.
    shapes_.erase(it);
  }
  out.EndContainer(spgr);
  out.EndContainer(dg);
}
