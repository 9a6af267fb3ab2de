/*
 * Holds the drawing state of one document and serialises its anchors and text boxes. Each table
 * lists the start positions, one closing position and then a fixed-size item per entry, in the
 * same order. With no entries a table is empty, without even the closing position.
 */
#include "writers/DocDrawings.h"

#include "writers/DocWriterFormat.h"

using docformat::Append16;
using docformat::Append32;

std::array<std::uint8_t, FTXBXS::kSize> FTXBXS::Bytes() const {
  std::array<std::uint8_t, kSize> b{};
  // Fields are placed one by one because the layout is packed: the two-byte field at 8 puts the
  // next at 10, and the last ends at byte 22.
  docformat::Put32(b.data(), static_cast<std::uint32_t>(cTxbxOrNextReuse));
  docformat::Put32(b.data() + 4, static_cast<std::uint32_t>(cReusable));
  docformat::Put16(b.data() + 8, static_cast<std::uint16_t>(fReusable));
  docformat::Put32(b.data() + 10, reserved);
  docformat::Put32(b.data() + 14, static_cast<std::uint32_t>(lid));
  docformat::Put32(b.data() + 18, static_cast<std::uint32_t>(txidUndo));
  return b;
}

DocDrawings::DocDrawings() { Reset(); }

void DocDrawings::Reset() {
  // The previous drawing is destroyed here, so pointers to it must not be kept across a Reset.
  drawing_ = std::make_unique<OfficeDrawing>(/*encodeDocShapes=*/true);
  flowArea = FlowArea{};
  openTextBox.reset();
  openTextBoxStart = 0;
  anchors.clear();
  textBoxes.clear();
}

std::vector<std::uint8_t> DocDrawings::PlcSpaMomBytes(std::int32_t totalCharacters) const {
  std::vector<std::uint8_t> b;
  if (anchors.empty()) return b;
  for (const PLC_MOM_ENTRY& a : anchors) Append32(b, static_cast<std::uint32_t>(a.cp));
  Append32(b, static_cast<std::uint32_t>(totalCharacters));
  for (const PLC_MOM_ENTRY& a : anchors) {
    const auto f = a.fspa.Bytes();
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

std::vector<std::uint8_t> DocDrawings::PlcftxbxTxtBytes(std::int32_t totalCharacters) const {
  std::vector<std::uint8_t> b;
  if (textBoxes.empty()) return b;
  for (const PLC_TEXT_BOX_ENTRY& e : textBoxes) Append32(b, static_cast<std::uint32_t>(e.cpStart));
  Append32(b, static_cast<std::uint32_t>(totalCharacters));
  for (const PLC_TEXT_BOX_ENTRY& e : textBoxes) {
    const auto f = e.ftxbxs.Bytes();
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

std::vector<std::uint8_t> DocDrawings::PlcfTxbxBkdBytes() const {
  std::vector<std::uint8_t> b;
  if (textBoxes.empty()) return b;
  for (const PLC_TEXT_BOX_ENTRY& e : textBoxes) Append32(b, static_cast<std::uint32_t>(e.cpStart));
  // The closing position is the end of the last box, not the total that PlcftxbxTxtBytes is given.
  Append32(b, static_cast<std::uint32_t>(textBoxes.back().cpEnd));
  std::uint16_t itxbxs = 0;
  for (const PLC_TEXT_BOX_ENTRY& e : textBoxes) {
    // The counter advances only for entries with a nonzero lid: lids 5, 0, 7 give 0, 0xFFFF, 1.
    Append16(b, e.ftxbxs.lid != 0 ? itxbxs++ : 0xFFFF);
    Append16(b, 0);  // dcpDepend
    Append16(b, 0);  // flags
  }
  return b;
}
