// The sample PDFs whose pages are one column of running text, chosen by
// looking at their pages, with the reason for each; the layout tests check
// line building and reading order on them. Their shortfalls are listed in
// tests/corpus_shortfalls.tsv like any file's.
#pragma once

#include <vector>

namespace e2e {

struct SingleColumnFile {
  const char* name;    // without ".pdf"
  const char* reason;  // why it counts as single-column
};

inline const std::vector<SingleColumnFile>& SingleColumnFiles() {
  static const std::vector<SingleColumnFile> files = {
      {"dvipdfm-proba", "LaTeX package manual: title, sections and body text in one column"},
      {"distiller-labboode", "German LaTeX manual: one text column, a table of contents"},
      {"pdftex-enumerate", "LaTeX package manual: one column with lists and code"},
      {"xetex-gradient-text", "LaTeX package manual: one column of text and code"},
      {"xetex-metalogo", "LaTeX package manual: one column with marginal notes and logos"},
      {"vtex-bera", "one-page font description: one column and a small table"},
      {"prawn-metanorma", "Asciidoctor manual: one column with headings, lists and code boxes"},
      {"gs-fetamont-typeface", "font manual: one column of text between specimen pictures"},
  };
  return files;
}

}  // namespace e2e
