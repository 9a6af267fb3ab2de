// Records played pages as EMF, the graphics engine's side of an EMF print
// job: every page becomes one enhanced metafile in device units (MM_TEXT,
// one logical unit per printer dot) whose records a playback of the page
// would draw with:
//
// - text as EMR_EXTCREATEFONTINDIRECTW logical fonts (face, height,
//   escapement, weight, italic) and EMR_EXTTEXTOUTW runs with their
//   character spacing, on the baseline (TA_BASELINE), transparent;
// - paths in EMR_BEGINPATH ... EMR_ENDPATH brackets, filled (EMR_FILLPATH
//   with a solid brush and the fill mode) or stroked (EMR_STROKEPATH with a
//   geometric pen: width, caps, joins, dashes);
// - clips as path brackets selected with RGN_AND, inside EMR_SAVEDC and
//   EMR_RESTOREDC as the page saves and restores its state;
// - images as EMR_STRETCHDIBITS (opaque, 24-bit) or EMR_ALPHABLEND (with
//   alpha, 32-bit premultiplied), through a world transform when they are
//   turned or skewed.
//
// The records are written with libUEMF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdfl/PagePlayer.h"

namespace spooler {

class EmfPageWriter : public pdfl::PageSink {
 public:
  // scratchPath: a file the writer may use while it makes a page.
  explicit EmfPageWriter(std::string scratchPath);
  ~EmfPageWriter() override;
  EmfPageWriter(const EmfPageWriter&) = delete;
  EmfPageWriter& operator=(const EmfPageWriter&) = delete;

  void BeginPage(double widthPx, double heightPx, double widthPt, double heightPt) override;
  void EndPage() override;
  void SaveState() override;
  void RestoreState() override;
  void Clip(const pdfl::PlayedPath& path, bool evenOdd) override;
  void Fill(const pdfl::PlayedPath& path, bool evenOdd, pdfl::PlayedColor color) override;
  void Stroke(const pdfl::PlayedPath& path, const pdfl::PlayedStroke& stroke, pdfl::PlayedColor color) override;
  void Glyph(const pdfl::PlayedTextStyle& style, const pdfl::PlayedGlyph& glyph) override;
  void Image(const pdfl::PlayedImage& image) override;

  // The last finished page's EMF (empty when it could not be made), handed
  // over to the caller.
  std::vector<std::uint8_t> TakePage();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace spooler
