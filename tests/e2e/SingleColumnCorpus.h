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

// Why the checks fall short, shared by several files.
//
// The raised A of the LaTeX logo and raised footnote marks rise too little,
// or are too small, for the raised-run rule, so they stay lines of their
// own beside the line pdftotext puts them in.
inline constexpr const char* kRaisedLetters =
    "the raised A of the LaTeX logo and raised footnote marks stay lines of their own beside their line";
// Flowing text set in LibreOffice's substitute fonts runs longer than the
// original page: the pages after it are compared with other pages.
inline constexpr const char* kFlowOverruns =
    "flowing text set in the substitute fonts runs longer than the page, so later pages are compared with "
    "other original pages";

inline const std::vector<SingleColumnFile>& SingleColumnFiles() {
  static const std::vector<SingleColumnFile> files = {
      {"dvipdfm-proba.pdf", "LaTeX package manual: title, sections and body text in one column"},
      {"distiller-labboode.pdf", "German LaTeX manual: one text column, a table of contents", kRaisedLetters},
      {"pdftex-enumerate.pdf", "LaTeX package manual: one column with lists and code", kRaisedLetters},
      {"xetex-gradient-text.pdf", "LaTeX package manual: one column of text and code",
       "description-list terms share a row with their text; footnote marks stay lines of their own",
       "long code lines wrap at other places in the substitute monospace font and minus signs come out as "
       "hyphens"},
      {"xetex-metalogo.pdf", "LaTeX package manual: one column with marginal notes and logos",
       "the lowered E of the logos stays a line of its own, and section numbers in the margin column stay apart "
       "from their titles",
       "logos built from raised and lowered letters and old-style digits (private-use code points in "
       "pdftotext) count as other words, and marginal notes interleave with the lines beside them",
       "page 3's justified lines are stretched with wide word gaps, and the flow runs past the page"},
      {"vtex-bera.pdf", "one-page font description: one column and a small table", nullptr,
       "specimen labels standing beside their sample paragraphs and the cells of the font table are read in "
       "another order than pdftotext's"},
      {"prawn-metanorma.pdf", "Asciidoctor manual: one column with headings, lists and code boxes",
       "on the contents page an invisible character read as U+00CA precedes each page number; code boxes and "
       "tables keep lines apart that pdftotext joins",
       "the contents page's invisible characters and the code boxes' lines break word pairs", kFlowOverruns},
      {"gs-fetamont-typeface.pdf", "font manual: one column of text between specimen pictures",
       "the raised A of the LaTeX logo stays a line of its own and contents lines keep their page number",
       "specimen pictures' captions and the display-font lines are read in another order",
       "page 6 comes out in capitals and its specimen lines in a substituted font: the font reading marks the "
       "text font all-caps and has no stand-in for the display font (reported)"},
  };
  return files;
}

}  // namespace e2e
