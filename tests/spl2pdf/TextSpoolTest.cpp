// Spool files whose pages libUEMF wrote, with text in several fonts, sizes,
// colours, rotations and spacings, converted to PDF and judged by poppler's
// tools and by LibreOffice's own rendering of the same EMF pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EmfFixtureSupport.h"
#include "UemfTextSupport.h"
#include "spl2pdf/PDFFontFile.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "spl2pdf/SpoolConverter.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

using emffixture::SpoolFile;
using emffixture::UemfTextPage;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

constexpr std::uint32_t kTaBaseline = 24;
const std::string kLiberation = "/usr/share/fonts/truetype/liberation/";

// The advances a printer driver would record: each character's width at
// the em size, from the face that serves the requested font.
std::vector<std::int32_t> Advances(const std::string& file, const std::u16string& text, int em, int extra) {
  spl2pdf::PDFFontFile font;
  if (!font.LoadFromFile((kLiberation + file).c_str(), 0)) return {};
  std::vector<std::int32_t> dx;
  for (char16_t c : text)
    dx.push_back(static_cast<std::int32_t>(std::lround(font.GetAdvance(font.GlyphForChar(c)) * em)) + extra);
  return dx;
}

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct Line {
  const char* face;
  const char* measuredWith;
  int height, escapement, weight;
  bool italic;
  std::uint8_t pitchAndFamily;
  std::uint32_t color;
  int x, y, extraSpacing;
  const char* text;
};

// Page 1: faces, sizes, colours, spacing and a face that is not installed.
const Line kPage1[] = {
    {"Arial", "LiberationSans-Regular.ttf", -150, 0, 400, false, 0, 0x000000, 300, 500, 0,
     "Quarnel prints Arial text"},
    {"Times New Roman", "LiberationSerif-Bold.ttf", -220, 0, 700, false, 0, 0x0000C0, 300, 1100, 0,
     "Bold Times in red"},
    {"Courier New", "LiberationMono-Italic.ttf", -130, 0, 400, true, 0, 0xC00000, 300, 1700, 0,
     "Italic Courier blue"},
    {"Arial", "LiberationSans-Regular.ttf", -150, 0, 400, false, 0, 0x008000, 300, 2300, 60,
     "Spaced out green"},
    {"Garamond Nowhere", "LiberationSerif-Regular.ttf", -180, 0, 400, false, 0x12, 0x000000, 300, 2900, 0,
     "Serif fallback face"},
    {"Arial", "LiberationSans-Bold.ttf", -400, 0, 700, false, 0, 0x800080, 300, 4000, 0, "Large heading"},
    // An OpenType face with CFF outlines, with the metrics of Times.
    {"Nimbus Roman", "LiberationSerif-Regular.ttf", -170, 0, 400, false, 0, 0x404040, 300, 4700, 0,
     "Nimbus Roman outlines"},
};
// Page 2: rotations.
const Line kPage2[] = {
    {"Arial", "LiberationSans-Regular.ttf", -180, 300, 400, false, 0, 0x006000, 600, 3000, 0,
     "Thirty degrees up"},
    {"Times New Roman", "LiberationSerif-Regular.ttf", -180, 900, 400, false, 0, 0x000000, 4500, 5000, 0,
     "Straight up the page"},
    {"Arial", "LiberationSans-Regular.ttf", -160, 0, 400, false, 0, 0x000000, 600, 6000, 0,
     "Level footer line"},
};

class Spl2PdfTextSpool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempFolder("spl2pdf-textspool");
    spl2pdf::SetSpl2PdfLogPath((*dir_ / "spl2pdf.log").string());
    SpoolFile spool(u"Text judge");
    int n = 0;
    for (const auto& lines : {std::vector<Line>(std::begin(kPage1), std::end(kPage1)),
                              std::vector<Line>(std::begin(kPage2), std::end(kPage2))}) {
      ++n;
      UemfTextPage page(*dir_ / ("page" + std::to_string(n) + ".emf"), 21590, 27940, 5100, 6600, 216, 279);
      page.SetTextAlign(kTaBaseline);
      page.SetBackgroundMode(1);
      for (const Line& l : lines) {
        UemfTextPage::Text t;
        t.face = l.face;
        t.height = l.height;
        t.escapement = l.escapement;
        t.weight = l.weight;
        t.italic = l.italic;
        t.pitchAndFamily = l.pitchAndFamily;
        t.color = l.color;
        t.x = l.x;
        t.y = l.y;
        t.text = l.text;
        t.dx = Advances(l.measuredWith, Utf16(l.text), -l.height, l.extraSpacing);
        page.AddText(t);
      }
      spool.Page(page.Finish());
    }
    testsupport::WriteFile(*dir_ / "in.spl", spool.bytes());
    PrintPdfSettings settings;
    converted_ =
        spl2pdf::CreatePdfFromSpool((*dir_ / "in.spl").c_str(), Pdf().c_str(), &settings, nullptr, nullptr);
    spl2pdf::SetSpl2PdfLogPath("");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Pdf() { return (*dir_ / "out.pdf").string(); }
  static std::string Words(std::string text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
  }

  static testsupport::TempFolder* dir_;
  static bool converted_;
};

testsupport::TempFolder* Spl2PdfTextSpool::dir_ = nullptr;
bool Spl2PdfTextSpool::converted_ = false;

TEST_F(Spl2PdfTextSpool, TextComesOutAsText) {
  ASSERT_TRUE(converted_) << testsupport::ReadFile(*dir_ / "spl2pdf.log");
  int status = 0;
  RunCommand("qpdf --check " + ShellQuote(Pdf()) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  const std::string page1 = Words(RunCommand("pdftotext -f 1 -l 1 " + ShellQuote(Pdf()) + " - 2>&1"));
  auto squeezed = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  for (const Line& l : kPage1) {
    // Letters spread wide read as words of their own; their order stays.
    if (l.extraSpacing)
      EXPECT_NE(squeezed(page1).find(squeezed(l.text)), std::string::npos) << l.text << " in: " << page1;
    else
      EXPECT_NE(page1.find(l.text), std::string::npos) << l.text << " in: " << page1;
  }
  // Rotated lines come out whole in raw order.
  const std::string page2 = Words(RunCommand("pdftotext -raw -f 2 -l 2 " + ShellQuote(Pdf()) + " - 2>&1"));
  for (const Line& l : kPage2) EXPECT_NE(page2.find(l.text), std::string::npos) << l.text << " in: " << page2;
}

TEST_F(Spl2PdfTextSpool, FontsAreEmbeddedSubsetsWithToUnicode) {
  ASSERT_TRUE(converted_);
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(Pdf()) + " 2>&1");
  static const std::regex row(
      R"(([A-Z]{6})\+(\S+)\s+CID (?:TrueType|Type 0C \(OT\))\s+Identity-H\s+(yes|no)\s+(yes|no)\s+(yes|no))");
  std::set<std::string> names;
  for (std::sregex_iterator it(fonts.begin(), fonts.end(), row), end; it != end; ++it) {
    names.insert((*it)[2]);
    EXPECT_EQ((*it)[3], "yes") << (*it)[0];
    EXPECT_EQ((*it)[4], "yes") << (*it)[0];
    EXPECT_EQ((*it)[5], "yes") << (*it)[0];
  }
  // The not-installed serif face falls back to the Roman default.
  EXPECT_EQ(names,
            (std::set<std::string>{"ArialMT", "Arial-BoldMT", "TimesNewRomanPS-BoldMT",
                                   "CourierNewPS-ItalicMT", "TimesNewRomanPSMT", "NimbusRoman-Regular"}))
      << fonts;
}

TEST_F(Spl2PdfTextSpool, PagesLookLikeLibreOfficesRenderingOfTheSameEmf) {
  ASSERT_TRUE(converted_);
  const std::filesystem::path lo = *dir_ / "lo";
  std::filesystem::create_directories(lo);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const std::string emf = (*dir_ / ("page" + std::to_string(n) + ".emf")).string();
    testsupport::ConvertWithLibreOffice(lo, emf, "pdf", lo);
    const std::string theirs = (lo / ("page" + std::to_string(n))).string();
    const std::string ours = (*dir_ / ("ours" + std::to_string(n))).string();
    RunCommand("pdftoppm -r 60 -gray -png -singlefile " + ShellQuote(theirs + ".pdf") + " " +
               ShellQuote(theirs));
    RunCommand("pdftoppm -r 60 -gray -png -singlefile -f " + std::to_string(n) + " -l " + std::to_string(n) +
               " " + ShellQuote(Pdf()) + " " + ShellQuote(ours));
    const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/tests/spl2pdf/InkCompare.py";
    std::istringstream figures(RunCommand(std::string(testsupport::Python()) + " " + ShellQuote(script) +
                                          " " + ShellQuote(ours + ".png") + " " +
                                          ShellQuote(theirs + ".png")));
    long inkOurs = 0, inkTheirs = 0;
    double mismatch = 1;
    figures >> inkOurs >> inkTheirs >> mismatch;
    ASSERT_GT(inkOurs, 1000);
    ASSERT_GT(inkTheirs, 1000);
    // Same glyphs at the same places: the ink agrees but for antialiasing
    // and hinting at the letters' edges.
    EXPECT_NEAR(static_cast<double>(inkOurs) / inkTheirs, 1.0, 0.2);
    EXPECT_LT(mismatch, 0.12) << inkOurs << " " << inkTheirs;
    std::printf("page %d: ink %ld (ours) %ld (LibreOffice), mismatch %.4f\n", n, inkOurs, inkTheirs,
                mismatch);
    RecordProperty("mismatch" + std::to_string(n), std::to_string(mismatch));
  }
}

}  // namespace

namespace {

// A Japanese face that is not installed, asked for with the Shift-JIS
// character set: the code pages of the installed faces lead to a Japanese
// font, whose CFF outlines are embedded.
TEST(Spl2PdfTextCharset, JapaneseTextFindsAJapaneseFace) {
  testsupport::TempFolder dir("spl2pdf-cjk");
  spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string());
  emffixture::EmfPage page = emffixture::EmfPage::Letter600();
  emffixture::Font mincho;
  mincho.face = u"MS Mincho";
  mincho.charSet = 128;  // SHIFTJIS_CHARSET
  page.Add(emffixture::ExtCreateFont(1, mincho)).Select(1);
  emffixture::TextOut t;
  t.x = 500;
  t.y = 500;
  t.text = u"日本語のテキスト";
  page.Add(emffixture::ExtTextOutW(t));
  SpoolFile spool;
  spool.Page(page.Finish());
  testsupport::WriteFile(dir / "in.spl", spool.bytes());
  const std::string pdf = (dir / "out.pdf").string();
  PrintPdfSettings settings;
  ASSERT_TRUE(spl2pdf::CreatePdfFromSpool((dir / "in.spl").c_str(), pdf.c_str(), &settings, nullptr, nullptr));
  spl2pdf::SetSpl2PdfLogPath("");
  EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(pdf) + " -"), "日本語のテキスト\n\n\f");
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(pdf));
  // The Noto CJK face that serves MS Mincho is found under that name and
  // embedded as it, as Liberation Sans is as Arial.
  EXPECT_TRUE(std::regex_search(fonts, std::regex(R"([A-Z]{6}\+MS-Mincho\s+CID Type 0C \(OT\)\s+Identity-H\s+yes yes yes)")))
      << fonts;
  EXPECT_EQ(testsupport::ReadFile(dir / "spl2pdf.log").find("Font name changed: MS Mincho"), std::string::npos);
}

}  // namespace
