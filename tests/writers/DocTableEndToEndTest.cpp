// A document written through DocWriter with a 3 × 3 table (a cell merged
// over two rows, borders, a shaded cell), opened by LibreOffice: the
// OpenDocument output must hold the table with its cells in place, and the
// PDF made from it the cells' text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/OdfSupport.h"
#include "tests/support/TestCommand.h"
#include "writers/DocWriter.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ConvertWithLibreOffice;
using testsupport::RunCommandMerged;
using testsupport::ShellQuote;

constexpr int kCellWidth = 2160;
constexpr int kRowHeight = 500;
constexpr COLORREF kShade = MakeColorRef(0x44, 0x88, 0xCC);

MSWordTableCell Cell(int column) {
  MSWordTableCell c;
  c.left = column * kCellWidth;
  c.right = (column + 1) * kCellWidth;
  c.hasLeft = c.hasTop = c.hasRight = c.hasBottom = 1;
  c.leftWidth = c.topWidth = c.rightWidth = c.bottomWidth = 20;
  return c;
}

// The cells of each row in document order: "A1" spans two rows, so the
// first cell of the second row is covered and empty; "B2" is shaded.
struct CellSpec {
  const char16_t* text;
  MSWordTableCell cell;
};

std::vector<std::vector<CellSpec>> Layout() {
  std::vector<std::vector<CellSpec>> rows(3);
  const char16_t* texts[3][3] = {{u"A1", u"B1", u"C1"}, {nullptr, u"B2", u"C2"}, {u"A3", u"B3", u"C3"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows[r].push_back({texts[r][c], Cell(c)});
  rows[0][0].cell.rowSpan = 2;
  rows[1][0].cell.covered = 1;
  rows[1][1].cell.background = kShade;
  return rows;
}

// The element with the given start tag up to its matching end tag (no
// nesting of the same element inside).
std::string Element(const std::string& xml, const std::string& startTag, const std::string& endTag) {
  const std::size_t at = xml.find(startTag);
  if (at == std::string::npos) return {};
  const std::size_t end = xml.find(endTag, at);
  return end == std::string::npos ? std::string() : xml.substr(at, end + endTag.size() - at);
}

// The cell properties of an automatic style, attribute -> value.
std::string CellStyleAttributes(const std::string& xml, const std::string& style) {
  const std::string def = Element(xml, "<style:style style:name=\"" + style + "\"", "</style:style>");
  return Element(def, "<style:table-cell-properties", "/>");
}

double ToPoints(const std::string& length) { return testsupport::OdfLengthToPoints(length); }

class DocTableEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/soffice", X_OK) != 0) return;
    dir_ = fs::temp_directory_path() / ("doctable-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pdf");
    const fs::path doc = dir_ / "table.doc";
    WriteDocument(doc);
    int rc = 0;
    log_ = ConvertWithLibreOffice(dir_, doc, "odt", dir_, &rc);
    content_ = RunCommandMerged("unzip -p " + ShellQuote((dir_ / "table.odt").string()) + " content.xml", &rc);
    log_ += ConvertWithLibreOffice(dir_, doc, "pdf", dir_ / "pdf", &rc);
    pdfText_ = RunCommandMerged("pdftotext -layout " + ShellQuote((dir_ / "pdf" / "table.pdf").string()) + " -", &rc);
  }
  static void TearDownTestSuite() {
    if (!dir_.empty() && !std::getenv("KEEP")) fs::remove_all(dir_);
  }
  void SetUp() override {
    QUARNEL_REQUIRE_TOOL("/usr/bin/soffice", "LibreOffice");
    ASSERT_FALSE(content_.empty()) << log_;
  }

  // The table as the emission writes it: each cell's content a flow area
  // with one paragraph that the cell mark ends.
  static void WriteDocument(const fs::path& path) {
    DocWriter w;
    ASSERT_TRUE(w.Open(path.string()));
    w.BeginPage(12240, 15840, 1440, 1440, 1440, 1440);
    MSWordCharFormat f;
    std::strncpy(f.faceName, "Arial", sizeof f.faceName - 1);
    f.size = 24;
    f.scale = 100;
    const int x = 1440, y = 1440;
    w.BeginTable(x, y);
    const auto rows = Layout();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      w.BeginTableRow();
      const int top = y + static_cast<int>(r) * kRowHeight;
      for (const CellSpec& spec : rows[r]) {
        w.BeginTableCell();
        w.BeginFlowArea(x + spec.cell.left, top, x + spec.cell.right, top + kRowHeight);
        if (spec.text) {
          MSWordParaFormat p;
          p.left = x + spec.cell.left;
          p.top = top;
          p.right = x + spec.cell.right;
          p.bottom = top + kRowHeight;
          ASSERT_TRUE(w.BeginParagraph(&p));
          w.SetCharFormat(&f);
          w.WriteText(spec.text);
          w.EndParagraph(true);
        }
        w.EndFlowArea();
        w.EndTableCell(&spec.cell);
      }
      w.EndTableRow(kRowHeight, r + 1 == rows.size());
    }
    w.EndTable();
    w.EndPage(true);
    w.Close();
    ASSERT_TRUE(w.LastWriteSucceeded());
  }

  static inline fs::path dir_;
  static inline std::string log_, content_, pdfText_;
};

// One test, so that LibreOffice runs only twice for all the checks.
TEST_F(DocTableEndToEnd, LibreOfficeShowsTheTableWithItsMergedCellBordersAndShading) {
  const std::string table = Element(content_, "<table:table ", "</table:table>");
  ASSERT_FALSE(table.empty()) << content_;

  // Three columns, three rows, the cells' text in order.
  const std::regex column("<table:table-column [^>]*/>"), repeated("table:number-columns-repeated=\"([0-9]+)\"");
  int columns = 0;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), column); it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    std::smatch n;
    columns += std::regex_search(tag, n, repeated) ? std::stoi(n[1].str()) : 1;
  }
  EXPECT_EQ(columns, 3) << table;
  std::vector<std::string> rows;
  const std::regex row("<table:table-row[ >][\\s\\S]*?</table:table-row>");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it)
    rows.push_back(it->str());
  ASSERT_EQ(rows.size(), 3u) << table;

  const std::vector<std::vector<std::string>> texts = {{"A1", "B1", "C1"}, {"", "B2", "C2"}, {"A3", "B3", "C3"}};
  const std::regex cell("<table:(table-cell|covered-table-cell)([^>]*?)(?:/>|>([\\s\\S]*?)</table:\\1>)");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    std::vector<std::string> kinds, attrs, bodies;
    for (auto it = std::sregex_iterator(rows[r].begin(), rows[r].end(), cell); it != std::sregex_iterator(); ++it) {
      kinds.push_back((*it)[1].str());
      attrs.push_back((*it)[2].str());
      bodies.push_back((*it)[3].str());
    }
    ASSERT_EQ(kinds.size(), 3u) << rows[r];
    for (std::size_t c = 0; c < 3; ++c) {
      SCOPED_TRACE("column " + std::to_string(c));
      if (!texts[r][c].empty()) {
        EXPECT_EQ(kinds[c], "table-cell");
        EXPECT_NE(bodies[c].find(">" + texts[r][c] + "<"), std::string::npos) << bodies[c];
      }
    }
    // The merged cell spans two rows; the cell under it is covered.
    if (r == 0) {
      EXPECT_NE(attrs[0].find("table:number-rows-spanned=\"2\""), std::string::npos) << attrs[0];
    }
    if (r == 1) {
      EXPECT_EQ(kinds[0], "covered-table-cell") << rows[r];
    }
  }

  // Borders on every cell (1 pt, solid, black), the shading on "B2" only.
  const std::regex styleOf("table:style-name=\"([^\"]+)\"");
  std::smatch m;
  for (const std::string& text : {std::string("B1"), std::string("B2"), std::string("C3")}) {
    SCOPED_TRACE(text);
    const std::size_t at = table.rfind("<table:table-cell", table.find(">" + text + "<"));
    ASSERT_NE(at, std::string::npos);
    const std::string tag = table.substr(at, table.find('>', at) - at);
    ASSERT_TRUE(std::regex_search(tag, m, styleOf)) << tag;
    const std::string props = CellStyleAttributes(content_, m[1].str());
    ASSERT_FALSE(props.empty()) << content_;
    for (const char* side : {"fo:border-left", "fo:border-right", "fo:border-top", "fo:border-bottom"}) {
      const std::regex border(std::string(side) + "=\"([0-9.]+)pt solid #000000\"");
      std::smatch b;
      if (!std::regex_search(props, b, border)) {
        // A uniform border may come as one attribute.
        ASSERT_TRUE(std::regex_search(props, b, std::regex("fo:border=\"([0-9.]+)pt solid #000000\""))) << props;
      }
      EXPECT_NEAR(std::stod(b[1].str()), 1.0, 0.1) << props;
    }
    const bool shaded = props.find("fo:background-color=\"#4488cc\"") != std::string::npos;
    EXPECT_EQ(shaded, text == "B2") << props;
  }

  // The table floats at its position on the page, as wide as its cells.
  const std::size_t frameAt = content_.rfind("<draw:frame ", content_.find("<table:table "));
  ASSERT_NE(frameAt, std::string::npos) << content_;
  const std::string frame = content_.substr(frameAt, content_.find('>', frameAt) - frameAt);
  for (auto [attr, points] : {std::pair{"svg:x", 72.0}, std::pair{"svg:y", 72.0}, std::pair{"svg:width", 324.0}}) {
    SCOPED_TRACE(attr);
    ASSERT_TRUE(std::regex_search(frame, m, std::regex(std::string(attr) + "=\"([^\"]+)\""))) << frame;
    EXPECT_NEAR(ToPoints(m[1].str()), points, 1.0) << frame;
  }

  // The PDF keeps the cells' text, row by row.
  ASSERT_FALSE(pdfText_.empty()) << log_;
  const std::regex line1("A1\\s+B1\\s+C1"), line2("B2\\s+C2"), line3("A3\\s+B3\\s+C3");
  EXPECT_TRUE(std::regex_search(pdfText_, line1)) << pdfText_;
  EXPECT_TRUE(std::regex_search(pdfText_, line2)) << pdfText_;
  EXPECT_TRUE(std::regex_search(pdfText_, line3)) << pdfText_;
  EXPECT_LT(pdfText_.find("A1"), pdfText_.find("B2"));
  EXPECT_LT(pdfText_.find("B2"), pdfText_.find("A3"));
}

}  // namespace
