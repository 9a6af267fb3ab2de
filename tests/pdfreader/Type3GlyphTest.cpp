// Type3 glyph procedures: widths and boxes from d0/d1 and from what the
// procedures paint, empty glyphs as spaces, glyphs with other elements, and
// glyphs drawn as one image mask read by the OCR plug-in's glyph recogniser
// (the stand-in plug-in answers here).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFont.h"
#include "pdfreader/Type3Glyphs.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Page.h"
#include "platform/win/Unicode.h"
#include "tests/ocrplugin/FakeOcrPlugin.h"
#include "tests/pdfl/ContentTestPdf.h"

namespace {

constexpr pdfl::ASFixed k1 = pdfl::kFixedOne;
const std::string kFakePlugin = std::string(QUARNEL_BIN_DIR) + "/libquarnelocr_fake.so";

FakeState* Fake() {
  void* module = ::dlopen(kFakePlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  auto get = reinterpret_cast<FakeOcrStateFn>(::dlsym(module, "FakeOcrState"));
  return get ? get() : nullptr;
}

// A document whose OCR plug-in is the stand-in.
class FakeOcrDocument : public PDFDocument {
 public:
  bool GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) override {
    dataFolder = u"/nonexistent-ocr-data";
    libraryPath = win::Utf8ToUtf16(kFakePlugin);
    return true;
  }
};

// An 8 x 8 checkerboard mask (no glyph of the database looks like it).
std::string Checkerboard() {
  std::string bits;
  for (int row = 0; row < 8; ++row) bits += static_cast<char>(row % 2 ? 0x55 : 0xAA);
  return bits;
}

// The Type3 font (object 5) with its procedures (objects 6..).
std::vector<std::string> Type3Objects() {
  const std::string mask =
      "0 0 d0 300 0 0 300 50 0 cm BI /IM true /W 8 /H 8 /BPC 1 ID " + Checkerboard() + " EI";
  return {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /box 6 0 R /declared 7 0 R /blank 8 0 R /text 9 0 R /qq1 10 0 R /x 11 0 R /form 12 0 R "
      ">> "
      "/Encoding << /Type /Encoding /Differences [65 /box /declared /blank /text /qq1 /x /form] >> "
      "/FirstChar 65 /LastChar 71 /Widths [500 500 600 500 400 400 500] /Resources << /XObject << /Fm 13 0 R "
      ">> >> >>",
      // A: d1 declares 0 0 450 700; the painted rectangle's box wins.
      contenttest::StreamObject("", "500 0 0 0 450 700 d1 100 100 200 300 re f"),
      // B: d1 and nothing painted: empty, with the declared box kept.
      contenttest::StreamObject("", "500 0 0 0 450 700 d1"),
      // C: d0, nothing drawn: a space.
      contenttest::StreamObject("", "600 0 d0"),
      // D: text inside a glyph: no content box, so empty.
      contenttest::StreamObject("", "500 0 d0 BT /F1 10 Tf (x) Tj ET"),
      // E: one image mask under a meaningless name: the OCR plug-in reads it.
      contenttest::StreamObject("", mask),
      // F: the same under a name that gives a character: not asked about.
      contenttest::StreamObject("", mask),
      // G: a form drawn inside: empty.
      contenttest::StreamObject("", "500 0 d0 /Fm Do"),
      contenttest::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 10 10 re f"),
  };
}

class Type3GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = contenttest::OnePagePdf(
        "type3-glyphs.pdf", "BT /T3 12 Tf (ABCDE) Tj ET",
        "<< /Font << /T3 5 0 R /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
        Type3Objects());
    ASSERT_TRUE(doc_.Open(path_));
    page_ = pdfl::Page::Acquire(*doc_.pdDoc, 0);
    fontDict_ = page_->Resources().Get("Font").Get("T3");
    ASSERT_TRUE(fontDict_.IsDictionary());
  }

  std::unique_ptr<PDFFont> Load() {
    auto font = std::make_unique<PDFFont>(&doc_);
    font->currentPage = page_.get();
    font->fontFiles = &doc_.fontFiles;
    EXPECT_TRUE(font->Load(fontDict_));
    return font;
  }

  std::string path_;
  FakeOcrDocument doc_;
  std::unique_ptr<pdfl::Page> page_;
  pdfl::CosObj fontDict_;
};

}  // namespace

TEST_F(Type3GlyphTest, WidthsBoxesAndEmptyGlyphs) {
  FakeState* fake = Fake();
  ASSERT_NE(fake, nullptr) << kFakePlugin;
  *fake = FakeState{};
  std::unique_ptr<PDFFont> font = Load();
  EXPECT_EQ(font->fontType, 3);
  struct Case {
    int32_t code;
    std::array<pdfl::ASFixed, 4> box;
    pdfl::ASFixed width;
    bool empty;
  } cases[] = {
      {'A', {100 * k1, 100 * k1, 300 * k1, 400 * k1}, 500 * k1, false},
      {'B', {0, 0, 450 * k1, 700 * k1}, 500 * k1, true},
      {'C', {0, 0, 0, 0}, 600 * k1, true},
      {'D', {0, 0, 0, 0}, 500 * k1, true},
      {'G', {0, 0, 0, 0}, 500 * k1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.code));
    const PDFFont::Type3Glyph& g = font->type3Glyphs[c.code];
    EXPECT_EQ(g.box, c.box);
    EXPECT_EQ(g.width[0], c.width);
    EXPECT_EQ(g.width[1], 0);
    EXPECT_EQ(g.empty, c.empty);
    bool unreliable = true;
    std::optional<std::u16string> text = font->CodeToUnicode(c.code, unreliable);
    if (c.empty) {
      EXPECT_EQ(text, std::optional<std::u16string>(u" "));  // empty glyphs are spaces
    }
  }
  // A painted glyph keeps the character of its name (none here).
  bool unreliable = false;
  EXPECT_EQ(font->CodeToUnicode('A', unreliable), std::nullopt);
}

TEST_F(Type3GlyphTest, MaskGlyphsWithoutACharacterAreAskedOfTheOcrPlugIn) {
  FakeState* fake = Fake();
  ASSERT_NE(fake, nullptr) << kFakePlugin;
  struct Case {
    const char* what;
    char16_t answer;
    int32_t result;
    std::optional<std::u16string> textOfE;
  } cases[] = {
      {"the plug-in reads Q", u'Q', 0, u"Q"},
      {"the plug-in finds nothing", 0, 0, std::nullopt},
      {"the plug-in fails", u'Q', 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *fake = FakeState{};
    fake->glyphCharacter = c.answer;
    fake->glyphResult = c.result;
    std::unique_ptr<PDFFont> font = Load();
    // Only E was asked about: F's name "x" gives it a character already.
    EXPECT_EQ(fake->glyphCalls, 1);
    EXPECT_EQ(fake->glyphInits, 1);
    EXPECT_EQ(fake->lastGlyph.width, 8);
    EXPECT_EQ(fake->lastGlyph.height, 8);
    EXPECT_EQ(fake->lastGlyph.bytesPerRow, 1);
    EXPECT_EQ(fake->lastGlyph.padding, 1);  // rows padded to 8 bits
    EXPECT_EQ(fake->lastGlyph.one, 1);
    EXPECT_EQ(fake->lastGlyph.right, 7);
    EXPECT_EQ(fake->lastGlyph.bottom, 7);
    ASSERT_EQ(fake->lastGlyphBits.size(), 8u);
    // Mask samples of 0 paint: the bits come inverted, 1 is ink.
    EXPECT_EQ(fake->lastGlyphBits[0], 0x55);
    EXPECT_EQ(fake->lastGlyphBits[1], 0xAA);
    bool unreliable = false;
    EXPECT_EQ(font->CodeToUnicode('E', unreliable), c.textOfE);
    EXPECT_EQ(font->CodeToUnicode('F', unreliable), std::optional<std::u16string>(u"x"));
  }
}

TEST(Type3Content, ClassesAndMaskBits) {
  struct Case {
    const char* what;
    std::string content;
    Type3ContentClass expected;
    bool boxed;
    bool mask;
  } cases[] = {
      {"nothing", "", kType3Nothing, true, false},
      {"a path", "0 0 10 10 re f", kType3Paths, true, false},
      {"an image mask", "BI /IM true /W 8 /H 1 /BPC 1 /D [1 0] ID \xF0 EI", kType3Images, true, true},
      {"paths and an image", "0 0 1 1 re f BI /IM true /W 8 /H 1 /BPC 1 ID \xF0 EI", kType3Paths, true,
       false},
      {"an image that is no mask", "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI", kType3Images, true, false},
      {"text", "BT ET 0 0 1 1 re f BT /F1 1 Tf (a) Tj ET", kType3Other, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = contenttest::OnePagePdf(
        "type3-content.pdf", c.content,
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::Open(path);
    std::unique_ptr<pdfl::Page> page = pdfl::Page::Acquire(*doc, 0);
    std::unique_ptr<pdfl::Content> content = page->AcquireContent();
    EXPECT_EQ(ClassifyType3Content(*content), c.expected);
    std::array<pdfl::ASFixed, 4> box{};
    EXPECT_EQ(ComputeType3GlyphBox(*content, pdfl::ASFixedMatrix::Identity(), &box), c.boxed);
    GlyphMask mask = GetType3GlyphMask(*content);
    EXPECT_EQ(!mask.bits.empty(), c.mask);
    if (c.mask) {
      // A decode array [1 0] paints the 1 bits: they stay as they are.
      EXPECT_EQ(mask.width, 8);
      EXPECT_EQ(mask.bits, std::vector<uint8_t>{0xF0});
    }
  }
}

TEST(Type3Content, MaskScaledAsTheReferencesAreDrawn) {
  // A 4 x 2 mask, all ink, drawn over 100 x 50 glyph units at 0.24 pixels
  // per unit: 24 x 12 pixels from the origin.
  GlyphMask mask{4, 2, {0xF0, 0xF0}};
  std::optional<ScaledGlyphMask> scaled =
      ScaleGlyphMask(mask, pdfl::FloatMatrix{100, 0, 0, 50, 0, 0}, 0.24, 0.24);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->left, 0);
  EXPECT_EQ(scaled->top, 12);
  EXPECT_EQ(scaled->width, 24);
  EXPECT_EQ(scaled->height, 12);
  EXPECT_EQ(scaled->bits.size(), 4u * 12);  // rows padded to 16 bits
  // Nothing to scale, or too large for a reference.
  EXPECT_FALSE(ScaleGlyphMask(GlyphMask{4, 2, {0, 0}}, pdfl::FloatMatrix{100, 0, 0, 50, 0, 0}, 0.24, 0.24));
  EXPECT_FALSE(ScaleGlyphMask(mask, pdfl::FloatMatrix{100, 0, 0, 50, 0, 0}, 10, 10));
}
