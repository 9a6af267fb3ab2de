// The .doc writer's record of floating shapes: where each shape hangs in the
// text (PlcSpaMom), where each text box's text lies in the text-box story
// (PlcftxbxTxt, PlcfTxbxBkd), and the flow-area state that decides whether
// a shape is placed on the page or relative to the current paragraph.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "writers/OfficeArtRecords.h"
#include "writers/OfficeDrawing.h"

// One anchored shape: the anchor character's CP in its story and the FSPA.
struct PLC_MOM_ENTRY {
  std::int32_t cp = 0;
  officeart::Fspa fspa;
};

// Text-box story range of one text box (or the final entry).
struct FTXBXS {
  static constexpr std::size_t kSize = 22;
  std::int32_t cTxbxOrNextReuse = 1;  // cTxbx, or iNextReuse for the final entry
  std::int32_t cReusable = 0;
  std::int16_t fReusable = 0;
  std::uint32_t reserved = 0xFFFFFFFFu;
  std::int32_t lid = 0;  // the shape id, 0 for the final entry
  std::int32_t txidUndo = 0;
  std::array<std::uint8_t, kSize> Bytes() const;
};

struct PLC_TEXT_BOX_ENTRY {
  std::int32_t cpStart = 0;
  std::int32_t cpEnd = -1;
  FTXBXS ftxbxs;
};

class DocDrawings {
 public:
  // The rectangle of the active flow area (DocWriter keeps the active flag).
  struct FlowArea {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    // Top that paragraph-relative shapes are measured from.
    std::int32_t referenceTop = 0;
    bool paragraphBegun = false;
  };

  DocDrawings();

  // Empties everything, the OfficeArt drawing included.
  void Reset();

  OfficeDrawing& Drawing() { return *drawing_; }
  const OfficeDrawing& Drawing() const { return *drawing_; }

  FlowArea flowArea;
  // The entry of the open text box; empty while none is open.
  std::optional<PLC_TEXT_BOX_ENTRY> openTextBox;
  // Story 5's character count when the open text box began.
  std::int32_t openTextBoxStart = 0;
  std::vector<PLC_MOM_ENTRY> anchors;
  std::vector<PLC_TEXT_BOX_ENTRY> textBoxes;

  // Table-stream structures. totalCharacters is the document's count.
  std::vector<std::uint8_t> PlcSpaMomBytes(std::int32_t totalCharacters) const;
  std::vector<std::uint8_t> PlcftxbxTxtBytes(std::int32_t totalCharacters) const;
  std::vector<std::uint8_t> PlcfTxbxBkdBytes() const;

 private:
  std::unique_ptr<OfficeDrawing> drawing_;
};
