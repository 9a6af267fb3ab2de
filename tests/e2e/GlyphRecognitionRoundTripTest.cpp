// Text that only glyph recognition can read: PDFs made at test time
// (tools/make_glyph_fixtures.py) from a known source text, whose fonts give
// no usable character codes: TeX's bitmap fonts as Type3 image masks with
// meaningless names and codes, and TrueType programs without character
// maps, glyph names or ToUnicode (one with f-ligature glyphs, one with
// numbered glyph names). Each is converted, the .doc laid out by
// LibreOffice and read back by pdftotext; the words must come back, where
// pdftotext reading the original gets few of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace {

using e2e::fs::path;

// The judges' words: runs of letters and digits, lower-cased, with words
// hyphenated across lines joined.
std::vector<std::string> Words(std::string text) {
  for (size_t at; (at = text.find("-\n")) != std::string::npos;) {
    size_t end = at + 2;
    while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    text.erase(at, end - at);
  }
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The share of the source's words (as a multiset) found in got.
double Recall(const std::vector<std::string>& source, const std::vector<std::string>& got) {
  std::map<std::string, int> have;
  for (const std::string& w : got) ++have[w];
  size_t found = 0;
  for (const std::string& w : source)
    if (have[w]-- > 0) ++found;
  return source.empty() ? 0 : static_cast<double>(found) / source.size();
}

std::string PdfText(const path& pdf) {
  return e2e::RunCommand("pdftotext -enc UTF-8 " + e2e::Quote(pdf.string()) + " - 2>/dev/null").output;
}

class GlyphRecognitionRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new e2e::TempFolder();
    const path dir = folder_->path();
    const e2e::Result made =
        e2e::RunCommand(std::string(e2e::Python()) + " " +
                        e2e::Quote(std::string(QUARNEL_SOURCE_DIR) + "/tools/make_glyph_fixtures.py") + " " +
                        e2e::Quote(dir.string()));
    makeOutput_ = new std::string(made.output);
    // Convert every fixture, then let one LibreOffice lay out all of them.
    std::string docs;
    for (const char* name : kFixtures) {
      const path pdf = dir / (std::string(name) + ".pdf");
      if (!e2e::fs::exists(pdf)) continue;
      const path doc = dir / (std::string(name) + ".doc");
      e2e::RunCommand(e2e::Quote(e2e::Converter()) + " " + e2e::Quote(pdf.string()) + " " +
                      e2e::Quote(doc.string()) + " </dev/null");
      if (e2e::fs::exists(doc)) docs += " " + e2e::Quote(doc.string());
    }
    if (!docs.empty())
      e2e::RunCommand("cd " + e2e::Quote(dir.string()) +
                      " && soffice --headless -env:UserInstallation=file://" + dir.string() +
                      "/profile --convert-to pdf --outdir " + e2e::Quote((dir / "rendered").string()) + docs);
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete makeOutput_;
  }

  static constexpr const char* kFixtures[] = {"pk-type3", "truetype-cid", "truetype-gnames"};
  static e2e::TempFolder* folder_;
  static std::string* makeOutput_;
};

e2e::TempFolder* GlyphRecognitionRoundTrip::folder_ = nullptr;
std::string* GlyphRecognitionRoundTrip::makeOutput_ = nullptr;

}  // namespace

TEST_F(GlyphRecognitionRoundTrip, RecognisedTextComesBackWherePdftotextReadsLittle) {
  const path dir = folder_->path();
  const std::vector<std::string> source = Words(testsupport::ReadFile(dir / "source.txt"));
  ASSERT_GT(source.size(), 100u) << *makeOutput_;
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const path pdf = dir / (std::string(name) + ".pdf");
    ASSERT_TRUE(e2e::fs::exists(pdf)) << *makeOutput_;
    const double theirs = Recall(source, Words(PdfText(pdf)));
    const path rendered = dir / "rendered" / (std::string(name) + ".pdf");
    ASSERT_TRUE(e2e::fs::exists(rendered)) << "no round trip of " << name;
    const double ours = Recall(source, Words(PdfText(rendered)));
    std::printf("word recall %-16s ours %.3f, pdftotext on the original %.3f\n", name, ours, theirs);
    EXPECT_GE(ours, 0.97);
    EXPECT_LE(theirs, 0.5);
  }
}
