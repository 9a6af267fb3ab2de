// Helpers for the content tests: tiny PDFs written at test time, and a
// count of what a content tree holds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Error.h"
#include "tests/support/TestPdf.h"

namespace contenttest {

// Writes a PDF made of the given objects (numbered from 1, bodies without
// "obj"/"endobj") with a correct cross-reference table. Object 1 must be
// the catalogue.
inline std::string WritePdf(const std::string& name, const std::vector<std::string>& objects) {
  return testsupport::WriteTempFile("quarnel-content-tests", name,
                                    testsupport::BuildPdf(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
}

inline std::string StreamObject(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page PDF: catalogue 1, pages 2, page 3, content 4, then extra
// objects from 5 on. resources is the page's /Resources dictionary text.
inline std::string OnePagePdf(const std::string& name, const std::string& content, const std::string& resources = "<< >>",
                              const std::vector<std::string>& extra = {}, const std::string& pageExtra = "") {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
          " /Contents 4 0 R " + pageExtra + " >>",
      StreamObject("", content),
  };
  objs.insert(objs.end(), extra.begin(), extra.end());
  return WritePdf(name, objs);
}

struct Counts {
  int text = 0;    // showing operations (runs)
  int paths = 0;   // painted or clipping paths
  int images = 0;  // image draws
  int forms = 0;   // form draws
  int formsCut = 0;  // forms whose content could not be had
  int containers = 0;
  int shadings = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

// Counts a content tree; forms are opened and counted each time they are drawn.
inline void CountContent(const pdfl::Content& content, Counts& c) {
  for (int32_t i = 0; i < content.NumElems(); ++i) {
    const pdfl::Element* e = content.GetElem(i);
    switch (e->kind()) {
      case pdfl::ElementKind::kText: c.text += static_cast<const pdfl::TextElement*>(e)->RunCount(); break;
      case pdfl::ElementKind::kPath: ++c.paths; break;
      case pdfl::ElementKind::kImage: ++c.images; break;
      case pdfl::ElementKind::kShading: ++c.shadings; break;
      case pdfl::ElementKind::kContainer:
        ++c.containers;
        CountContent(static_cast<const pdfl::ContainerElement*>(e)->content(), c);
        break;
      case pdfl::ElementKind::kForm: {
        ++c.forms;
        try {
          auto sub = static_cast<const pdfl::FormElement*>(e)->AcquireContent();
          CountContent(*sub, c);
        } catch (const pdfl::Error&) {
          ++c.formsCut;
        }
        break;
      }
      default: break;
    }
  }
}

}  // namespace contenttest
