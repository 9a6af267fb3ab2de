/*
 * Keeps path texts and replays each one followed by a nonzero clip, so successive paths narrow the
 * clip.
 */
#include "platform/pdfl/PdfWriterClip.h"

namespace pdfl {

void PdfClip::AddPath(std::string pathOperators) {
  if (!pathOperators.empty()) paths_.push_back(std::move(pathOperators));
}

void PdfClip::ApplyTo(PdfContentBuilder& content) const {
  for (const std::string& path : paths_) {
    content.Raw(path);
    content.Clip(false);
  }
}

}  // namespace pdfl
