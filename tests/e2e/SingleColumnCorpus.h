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
// Pages on which two lines share a row (marginal notes, a footnote mark
// raised before its line, list labels or cells far from their text) keep
// the block analysis; the occupancy map and the column merging that group
// such a page's words into lines and blocks are not built yet, so its
// lines stay single words, written as positioned boxes whose order the
// round trip does not keep.
inline constexpr const char* kBlockAnalysisPending =
    "pages kept in the block analysis, whose occupancy map and column merging are not built yet: their lines "
    "stay single words in positioned boxes";
// Besides: a typewriter font without a space glyph gets a space width of a
// whole em from the font reading, so word gaps beside typewriter text are
// taken as no space ("a simple\probshortcut").
inline constexpr const char* kBlockAnalysisAndTypewriterSpaces =
    "pages kept in the block analysis (occupancy map and column merging not built yet); on the flowing pages, "
    "word gaps beside typewriter text are lost because the font reading gives a fixed-pitch font without a "
    "space glyph a space width of one em";

inline const std::vector<SingleColumnFile>& SingleColumnFiles() {
  static const std::vector<SingleColumnFile> files = {
      {"dvipdfm-proba.pdf", "LaTeX package manual: title, sections and body text in one column",
       kBlockAnalysisAndTypewriterSpaces, kBlockAnalysisPending,
       "page 1 kept in the block analysis; on page 3 code lines that run into the right page margin wrap in "
       "Word (open, reported)"},
      {"distiller-labboode.pdf", "German LaTeX manual: one text column, a table of contents",
       kBlockAnalysisAndTypewriterSpaces},
      {"pdftex-enumerate.pdf", "LaTeX package manual: one column with lists and code", kBlockAnalysisPending,
       kBlockAnalysisPending},
      {"xetex-gradient-text.pdf", "LaTeX package manual: one column of text and code", kBlockAnalysisPending,
       kBlockAnalysisPending},
      {"xetex-metalogo.pdf", "LaTeX package manual: one column with marginal notes and logos",
       kBlockAnalysisAndTypewriterSpaces, kBlockAnalysisPending},
      {"vtex-bera.pdf", "one-page font description: one column and a small table", kBlockAnalysisPending,
       kBlockAnalysisPending},
      {"prawn-metanorma.pdf", "Asciidoctor manual: one column with headings, lists and code boxes",
       "pages of tables and code boxes kept in the block analysis (occupancy map, tables and column merging not "
       "built yet); on the contents page an invisible character read as U+00CA precedes each page number",
       kBlockAnalysisPending},
      {"gs-fetamont-typeface.pdf", "font manual: one column of text between specimen pictures",
       kBlockAnalysisPending, kBlockAnalysisPending,
       "page 6 comes out in capitals and its specimen lines in a substituted font: the font reading marks the "
       "text font all-caps and has no stand-in for the display font (reported)"},
  };
  return files;
}

}  // namespace e2e
