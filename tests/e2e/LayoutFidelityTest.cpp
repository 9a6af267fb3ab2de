// Layout as a new user sees it: LibreOffice writes small PDFs (paragraphs of
// every alignment, two columns laid out as a two-cell table, a full page of
// justified text with a footer near the bottom edge, a page in a face the
// converter is not given, a page of Chinese text), the tools write two more
// (Chinese text in a SimSun font that is not embedded, a table drawn as a
// grid of boxes); each is converted, and LibreOffice's view of the .doc (its
// ODT and PDF export) is judged with pdftotext and the ODT's own structure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;
using nlohmann::json;

int Pages(const fs::path& pdf) {
  const Result r = RunCommand("pdfinfo " + Quote(pdf.string()));
  std::smatch m;
  return std::regex_search(r.output, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

std::string PdfText(const fs::path& pdf) { return RunCommand("pdftotext -q -enc UTF-8 " + Quote(pdf.string()) + " -").output; }

std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return out;
}

// The documents as layout_roundtrip.py left them (CTest runs it first).
class LayoutFidelityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream status(Out() / "status.json");
    const json s = json::parse(status, nullptr, false);
    if (s.is_discarded()) {
      setupError_ = "the layout round trip did not run";
      return;
    }
    for (const json& e : s["errors"]) setupError_ += e.get<std::string>() + "\n";
    std::ifstream in(Out() / "expected.json");
    expected_ = json::parse(in, nullptr, false);
  }

  void SetUp() override {
    if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice not installed";
    ASSERT_TRUE(setupError_.empty()) << setupError_;
  }

  static fs::path Out() { return QUARNEL_E2E_LAYOUT_OUT; }
  static fs::path Original(const std::string& name) { return Out() / (name + ".pdf"); }
  static fs::path RoundTrip(const std::string& name) { return Out() / "back" / (name + ".pdf"); }
  // What LibreOffice made of the .doc: paragraphs, tables, scales, East
  // Asian fonts (odt_facts.py).
  static json Facts(const std::string& name) {
    const fs::path odt = Out() / "odt" / (name + ".odt");
    const Result r = RunCommand(Python() + " " QUARNEL_SOURCE_DIR "/tests/e2e/odt_facts.py " + Quote(odt.string()));
    return json::parse(r.output, nullptr, false);
  }
  // How the round trip's lines of the first page moved (line_drift.py).
  static json Drift(const std::string& name) {
    const Result r = RunCommand(Python() + " " QUARNEL_SOURCE_DIR "/tests/e2e/line_drift.py " +
                                Quote(Original(name).string()) + " " + Quote(RoundTrip(name).string()) + " 1");
    return json::parse(r.output, nullptr, false);
  }
  // The paragraphs of the document that hold text, in document order.
  static std::vector<json> TextParagraphs(const json& facts) {
    std::vector<json> out;
    for (const json& p : facts["paragraphs"])
      if (!p["text"].get<std::string>().empty()) out.push_back(p);
    return out;
  }

  static std::string setupError_;
  static json expected_;
};

std::string LayoutFidelityTest::setupError_;
json LayoutFidelityTest::expected_;

// Every paragraph comes out as one paragraph, first line included, with its
// alignment, so that editing it rewraps it.
TEST_F(LayoutFidelityTest, ParagraphsOfEveryAlignmentComeOutWhole) {
  const std::vector<json> got = TextParagraphs(Facts("paragraphs"));
  const json& want = expected_["paragraphs"];
  ASSERT_EQ(got.size(), want.size()) << Facts("paragraphs").dump(1);
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(want[i]["text"].get<std::string>().substr(0, 40));
    EXPECT_EQ(got[i]["text"], want[i]["text"]);
    EXPECT_EQ(got[i]["align"], want[i]["align"]);
    EXPECT_EQ(got[i]["in"], "flow");
  }
  EXPECT_EQ(Pages(RoundTrip("paragraphs")), 1);
}

// Two columns of a two-cell layout table read top to bottom, the left one
// first, and each of their paragraphs is whole.
TEST_F(LayoutFidelityTest, TwoColumnsReadLeftColumnFirstWithWholeParagraphs) {
  const std::vector<json> got = TextParagraphs(Facts("columns"));
  for (const json& want : expected_["columns"]) {
    SCOPED_TRACE(want["text"].get<std::string>().substr(0, 40));
    int found = 0;
    for (const json& p : got) found += p["text"] == want["text"];
    EXPECT_EQ(found, 1) << Facts("columns").dump(1);
  }
  EXPECT_EQ(got.size(), expected_["columns"].size());
  // pdftotext of the round trip gives the paragraphs in column order.
  const std::string text = Squeeze(PdfText(RoundTrip("columns")));
  size_t at = 0;
  for (const json& want : expected_["columns"]) {
    const std::string start = want["text"].get<std::string>().substr(0, 30);
    const size_t found = text.find(start, at);
    ASSERT_NE(found, std::string::npos) << "out of order: " << start << "\n" << text;
    at = found;
  }
  EXPECT_EQ(Pages(RoundTrip("columns")), 1);
}

// A page filled to its bottom margin, with a footer near the edge, stays one
// page with every line where it was; so does the same in a face that the
// converter sets in a substitute.
TEST_F(LayoutFidelityTest, FullPagesKeepTheirPageAndLines) {
  for (const char* name : {"fullpage", "substitute"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Pages(Original(name)), 1);
    EXPECT_EQ(Pages(RoundTrip(name)), 1);
    const json drift = Drift(name);
    EXPECT_TRUE(drift["missing"].empty()) << drift.dump(1);
    EXPECT_LE(drift["maxDy"].get<double>(), 2.0) << drift.dump(1);
  }
}

// Chinese text keeps its size: it is written with an East Asian font and
// measured with the face that renders it, so it needs no wide horizontal
// scale, stays on its page and keeps its characters.
TEST_F(LayoutFidelityTest, ChineseTextKeepsItsFontSizeAndPage) {
  struct Case {
    const char* name;
    const char* eastAsianFont;  // null: any
  } const cases[] = {{"simsun", "SimSun"}, {"chinese", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json facts = Facts(c.name);
    ASSERT_FALSE(facts["eastAsianFonts"].empty()) << facts.dump(1);
    for (const json& font : facts["eastAsianFonts"]) {
      EXPECT_FALSE(font.get<std::string>().empty());
      if (c.eastAsianFont) {
        EXPECT_EQ(font, c.eastAsianFont);
      }
    }
    for (const json& scale : facts["scales"]) {
      EXPECT_GE(scale.get<int>(), 90);
      EXPECT_LE(scale.get<int>(), 110);
    }
    EXPECT_EQ(Pages(RoundTrip(c.name)), 1);
    // Every Chinese character of the original is there again (counted as a
    // multiset of three-byte UTF-8 sequences).
    auto ideographs = [](const std::string& s) {
      std::map<std::string, int> n;
      for (size_t i = 0; i + 2 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0xE4 && static_cast<unsigned char>(s[i]) <= 0xE9) {
          ++n[s.substr(i, 3)];
          i += 2;
        }
      return n;
    };
    const auto want = ideographs(PdfText(Original(c.name)));
    const auto got = ideographs(PdfText(RoundTrip(c.name)));
    int all = 0, kept = 0;
    for (const auto& [ch, count] : want) {
      all += count;
      const auto it = got.find(ch);
      kept += it == got.end() ? 0 : std::min(count, it->second);
    }
    ASSERT_GT(all, 100);
    EXPECT_EQ(kept, all);
  }
}

// A table drawn as a grid of corner boxes and bars becomes a Word table.
TEST_F(LayoutFidelityTest, BoxGridBecomesATable) {
  const json facts = Facts("boxgrid");
  ASSERT_EQ(facts["tables"].size(), 1u) << facts.dump(1);
  EXPECT_EQ(facts["tables"][0], json::parse(R"([["Apples", "Pears", "Plums"], ["Seven", "Twelve", "Thirty"]])"));
}

}  // namespace
