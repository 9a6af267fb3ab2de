// A clipping area for page content: the intersection of closed paths, each
// taken with the nonzero winding rule. The paths are path construction
// operators (m, l, c, h) as a PdfContentBuilder writes them.
#pragma once

#include <string>
#include <vector>

#include "platform/pdfl/PdfWriterContent.h"

namespace pdfl {

class PdfClip {
 public:
  // Adds one path; an empty text adds nothing.
  void AddPath(std::string pathOperators);
  bool empty() const { return paths_.empty(); }
  size_t size() const { return paths_.size(); }
  const std::vector<std::string>& paths() const { return paths_; }

  // Writes every path followed by "W n" into content. The caller opens a
  // saved graphics state first; the clip ends with its restore.
  void ApplyTo(PdfContentBuilder& content) const;

 private:
  std::vector<std::string> paths_;
};

}  // namespace pdfl
