// Fonts of the writing side: Type0 fonts over TrueType programs, judged by
// poppler's pdffonts and pdftotext and by qpdf.
#include "platform/pdfl/PdfWriterFont.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/pdfl/PdfWriter.h"
#include "platform/pdfl/PdfWriterContent.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

// The tests hand the bytes of this file to the writer, and Glyphs opens the same path, so the
// glyph indices it returns fit the program that is embedded.
const std::string kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// The glyphs of an ASCII text in the face, looked up with FreeType.
std::vector<std::uint16_t> Glyphs(const std::string& text) {
  // One index is returned per character, in text order, which lets callers pair result i with
  // character i. If the face cannot be opened the result is empty. The cast to FT_ULong suits
  // ASCII only: a negative char would become a huge character code.
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  std::vector<std::uint16_t> glyphs;
  if (FT_New_Face(library, kSans.c_str(), 0, &face) == 0) {
    for (char c : text)
      glyphs.push_back(static_cast<std::uint16_t>(FT_Get_Char_Index(face, static_cast<FT_ULong>(c))));
    // The face goes before the library, because FT_Done_FreeType also destroys the faces that
    // still belong to it.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return glyphs;
}

// The metrics are fixed numbers used for Liberation Sans and Nimbus Roman alike, so they are not
// measurements of either program. Tests vary the name and, for a refused program, the package
// type.
pdfl::PdfFontAttributes Attributes(const std::string& name) {
  pdfl::PdfFontAttributes a;
  a.name = name;
  a.bbox = {-200, -300, 1200, 1000};
  a.ascent = 905;
  a.descent = -212;
  a.capHeight = 700;
  a.xHeight = 500;
  a.stemV = 136;
  return a;
}

// Embedding, subsetting and ToUnicode are what pdffonts later reports as the three "yes" columns.
// Text is shown by glyph index, matching the Identity-H encoding in the same row.
constexpr int kFlags = pdfl::kFontEmbed | pdfl::kFontSubset | pdfl::kFontGlyphIndex | pdfl::kFontToUnicode;

// Runs the creation steps after the last UseGlyph and before Save. It returns void because the
// ASSERT macros need that; a failed step leaves this function but does not stop the calling test.
void Finish(pdfl::PdfWriterFont* font) {
  ASSERT_TRUE(font->SubsetNow()) << font->error();
  ASSERT_TRUE(font->CreateWidthsNow());
  ASSERT_TRUE(font->CreateToUnicodeNow());
  ASSERT_TRUE(font->EmbedNow());
}

TEST(PdflWriterFont, SubsetEmbeddedWithWidthsAndToUnicode) {
  testsupport::TempFolder dir("pdfl-font");
  pdfl::PdfWriterDocument doc;
  doc.SetStaticId(true);
  const int page = doc.AddPage(300, 200);
  // The space in the name is deliberate input: the base font name checked below has a hyphen in
  // its place.
  pdfl::PdfWriterFont* used =
      doc.CreateFontFromProgram(Attributes("Sans Serif"), testsupport::ReadFile(kSans), 0, kFlags);
  pdfl::PdfWriterFont* unused =
      doc.CreateFontFromProgram(Attributes("Unused"), testsupport::ReadFile(kSans), 0, kFlags);
  ASSERT_TRUE(used && unused) << doc.error();
  EXPECT_GT(used->glyphCount(), 200);
  // "Hello" by text, "Hi!" by glyph index only: the font's own character
  // map gives the latter their text.
  const std::vector<std::uint16_t> hello = Glyphs("Hello"), hi = Glyphs("Hi!");
  // The second "l" registers a glyph that is already in use, with the same text again.
  for (std::size_t i = 0; i < hello.size(); ++i) used->UseGlyph(hello[i], std::u16string(1, u"Hello"[i]));
  for (std::uint16_t g : hi) used->UseGlyph(g, u"");
  pdfl::PdfContentBuilder c;
  c.BeginText();
  c.SetFont(used->resourceName(), 20);
  // A text matrix is absolute, not relative to the previous one, so the words land at heights 150
  // and 100 and are extracted as two lines.
  c.SetTextMatrix(1, 0, 0, 1, 20, 150);
  c.ShowGlyphs(hello);
  c.SetTextMatrix(1, 0, 0, 1, 20, 100);
  c.ShowGlyphs(hi);
  c.EndText();
  ASSERT_TRUE(doc.SetPageContent(page, c.str()));
  // The content stream refers to the font by its resource name, which a viewer looks up in the
  // page's resources, so the font has to be added to the page as well.
  ASSERT_TRUE(doc.AddPageFont(page, used));
  Finish(used);
  Finish(unused);  // drew nothing: stays out of the file
  EXPECT_EQ(used->GetCreateNeedFlags(), 0);
  EXPECT_TRUE(used->subsetDone());
  // A subset name is a six-letter tag, a plus sign and the font name. The tag's letters are not
  // compared: substr(6) cuts them off and leaves "+Sans-Serif".
  EXPECT_EQ(used->baseFont().substr(6), "+Sans-Serif");
  const std::string pdf = (dir / "font.pdf").string();
  ASSERT_TRUE(doc.Save(pdf)) << doc.error();

  int status = 0;
  // The output is discarded because the exit status is enough: qpdf returns 0 only when it finds
  // neither errors nor warnings.
  RunCommand("qpdf --check " + ShellQuote(pdf) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(pdf));
  EXPECT_NE(fonts.find("+Sans-Serif"), std::string::npos) << fonts;
  // The last three columns are embedded, subset and ToUnicode. The match includes the column
  // spacing of the pdffonts table.
  EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("Unused"), std::string::npos) << fonts;
  // pdftotext ends a page with a form feed. The exact match also proves that "Hi!" got its text
  // although UseGlyph was given empty strings for it.
  EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(pdf) + " -"), "Hello\nHi!\n\n\f");
  // The subset is much smaller than the 350 kB program, and every glyph
  // keeps its index: mutool draws the text in the page's ink.
  EXPECT_LT(std::filesystem::file_size(pdf), 40000u);
  const std::string text = RunCommand("mutool draw -F txt " + ShellQuote(pdf) + " 2>/dev/null");
  EXPECT_NE(text.find("Hello"), std::string::npos) << text;
}

TEST(PdflWriterFont, CffOutlinesAreEmbeddedAsOpenType) {
  testsupport::TempFolder dir("pdfl-cff");
  const std::string nimbus = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
  pdfl::PdfWriterDocument doc;
  const int page = doc.AddPage(300, 200);
  pdfl::PdfWriterFont* font =
      doc.CreateFontFromProgram(Attributes("NimbusRoman-Regular"), testsupport::ReadFile(nimbus), 0, kFlags);
  ASSERT_NE(font, nullptr) << doc.error();
  EXPECT_TRUE(font->cffOutlines());
  // Glyph indices of the program through FreeType.
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, nimbus.c_str(), 0, &face), 0);
  std::vector<std::uint16_t> glyphs;
  for (char c : std::string("Serif")) {
    glyphs.push_back(static_cast<std::uint16_t>(FT_Get_Char_Index(face, static_cast<FT_ULong>(c))));
    // The index just pushed is registered with its own character, so drawing and text extraction
    // rest on the same pair.
    font->UseGlyph(glyphs.back(), std::u16string(1, static_cast<char16_t>(c)));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  pdfl::PdfContentBuilder c;
  c.BeginText();
  c.SetFont(font->resourceName(), 30);
  c.SetTextMatrix(1, 0, 0, 1, 20, 100);
  c.ShowGlyphs(glyphs);
  c.EndText();
  ASSERT_TRUE(doc.SetPageContent(page, c.str()));
  ASSERT_TRUE(doc.AddPageFont(page, font));
  Finish(font);
  const std::string pdf = (dir / "cff.pdf").string();
  ASSERT_TRUE(doc.Save(pdf)) << doc.error();
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(pdf));
  EXPECT_NE(fonts.find("+NimbusRoman-Regular"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID Type 0C (OT)  Identity-H       yes yes yes"), std::string::npos) << fonts;
  // PDF accepts whole OpenType programs as embedded fonts from version 1.6 on, so the header must
  // announce at least that.
  EXPECT_NE(RunCommand("pdfinfo " + ShellQuote(pdf)).find("PDF version:     1.6"), std::string::npos);
  EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(pdf) + " -"), "Serif\n\n\f");
  // Both renderers find ink where the word is.
  for (const std::string& tool :
       {std::string("pdftoppm -r 72 -gray -singlefile ") + ShellQuote(pdf) + " " +
            ShellQuote((dir / "p").string()),
        std::string("mutool draw -r 72 -c gray -o ") + ShellQuote((dir / "p.pgm").string()) + " " +
            ShellQuote(pdf) + " 2>/dev/null"}) {
    // Both commands write p.pgm: pdftoppm adds the extension to the root name "p", while mutool is
    // given the full name.
    SCOPED_TRACE(tool);
    RunCommand(tool);
    const std::string pgm = testsupport::ReadFile(dir / "p.pgm");
    long ink = 0;
    // At 72 dpi the 300 x 200 point page becomes 300 x 200 pixels of one byte each. Counting back
    // from the end skips the PGM header whatever its length. For a shorter file the unsigned start
    // index wraps round, the loop does not run and the ink check fails.
    for (std::size_t i = pgm.size() - 300 * 200; i < pgm.size(); ++i)
      ink += static_cast<unsigned char>(pgm[i]) < 128;
    EXPECT_GT(ink, 200);
    // Without this the second tool could pass on the picture left by the first.
    std::filesystem::remove(dir / "p.pgm");
  }
}

TEST(PdflWriterFont, ProgramsThatAreNoTrueTypeFontsAreRefused) {
  pdfl::PdfWriterDocument doc;
  const std::string sans = testsupport::ReadFile(kSans);
  struct Case {
    const char* name;
    std::string program;
    int packageType;
  };
  // The last case passes a sound program; it is the package type in the attributes that gets it
  // refused.
  const Case cases[] = {
      {"empty", "", 0},
      {"noise", std::string(4096, '\x42'), 0},
      {"cut after the table directory", sans.substr(0, 200), 0},
      {"said to be Type 1", sans, pdfl::kPackageType1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdfl::PdfFontAttributes a = Attributes("Bad");
    a.packageType = c.packageType;
    EXPECT_EQ(doc.CreateFontFromProgram(a, c.program, 0, kFlags), nullptr);
    EXPECT_FALSE(doc.error().empty());
  }
}

TEST(PdflWriterFont, SystemFontsServeWindowsFamilies) {
  const std::vector<pdfl::PdfSysFont>& fonts = pdfl::EnumSysFonts();
  const pdfl::PdfSysFont* arial = nullptr;
  // The address kept here points into the enumerated list, so that list must outlive its use
  // below. If several entries match, the last one wins.
  for (const pdfl::PdfSysFont& f : fonts) {
    if (std::string(f.logFont.faceName) == "Arial" && f.logFont.weight == 400 && !f.logFont.italic)
      arial = &f;
  }
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(arial->name, "ArialMT");
  EXPECT_EQ(arial->logFont.pitchAndFamily & 3, 2);  // variable pitch
  // The entry carries the Windows name while its path leads to the Liberation file that stands in
  // for it.
  EXPECT_NE(arial->path.find("LiberationSans-Regular"), std::string::npos);
  pdfl::PdfWriterDocument doc;
  pdfl::PdfWriterFont* font = doc.CreateFontFromSysFont(*arial, kFlags);
  ASSERT_NE(font, nullptr) << doc.error();
  // There is no subset tag yet, although kFlags asks for a subset, because SubsetNow has not been
  // called.
  EXPECT_EQ(font->baseFont(), "ArialMT");
}

}  // namespace
