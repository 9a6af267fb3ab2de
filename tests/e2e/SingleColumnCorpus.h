// The sample PDFs whose pages are one column of running text, chosen by
// looking at their pages, with the reason for each; the layout tests check
// line building, reading order and look on them.
#pragma once

#include <vector>

namespace e2e {

struct SingleColumnFile {
  const char* name;
  const char* reason;  // why it counts as single-column
  // Set when a check falls short for a reason the layout does not cover
  // yet; the figure is printed but not enforced.
  const char* lineException = nullptr;
  const char* orderException = nullptr;
  const char* lookException = nullptr;
};

inline const std::vector<SingleColumnFile>& SingleColumnFiles() {
  static const std::vector<SingleColumnFile> files = {
      {"dvipdfm-proba.pdf", "LaTeX package manual: title, sections and body text in one column"},
      {"distiller-labboode.pdf", "German LaTeX manual: one text column, a table of contents"},
      {"pdftex-enumerate.pdf", "LaTeX package manual: one column with lists and code"},
      {"xetex-gradient-text.pdf", "LaTeX package manual: one column of text and code"},
      {"xetex-metalogo.pdf", "LaTeX package manual: one column with marginal notes and logos"},
      {"vtex-bera.pdf", "one-page font description: one column and a small table"},
      {"prawn-metanorma.pdf", "Asciidoctor manual: one column with headings, lists and code boxes"},
      {"gs-fetamont-typeface.pdf", "font manual: one column of text between specimen pictures"},
  };
  return files;
}

}  // namespace e2e
