// Text records played one by one: the font choice they get, where each
// glyph lands, the styles made up for missing faces, and records that lie
// about their own contents.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "PlaybackSupport.h"
#include "spl2pdf/EmfRecords.h"

using emffixture::Bytes;
using emffixture::ExtCreateFont;
using emffixture::ExtTextOutW;
using emffixture::Font;
using emffixture::PlaybackPrinter;
using emffixture::PutU16;
using emffixture::PutU32;
using emffixture::Record;
using emffixture::TextOut;
using emffixture::Words;

namespace {

// Plays EMF records one at a time into a PlaybackPrinter and reads the effect back from the page
// content, the log and the printer's state. TextPrinter creates and selects a font first, since
// text is drawn with the selected one; Runs then turns the content into a list of matrices and
// glyph codes. One device unit is one point here, and y is turned over on a 792-point page, so
// device y 300 is expected at 792 - 300. The tests with damaged or extreme records ask mainly that
// playback carries on.
constexpr std::uint32_t kSetTextAlign = 22, kSetBkMode = 18, kSetMapMode = 17, kSetViewportExt = 11,
                        kSetWindowExt = 9;
// These are fields and not single bits: kTaCenter (6) contains kTaRight (2), so testing that bit
// alone would take centred text for right-aligned.
constexpr std::uint32_t kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBaseline = 24;
constexpr std::uint32_t kEtoGlyphIndex = 0x10, kEtoPdy = 0x2000;

// One glyph run of the page content: its matrix and its glyph code.
struct GlyphRun {
  // For upright text a and d hold the em size and e and f the glyph's origin. Rotation fills b and
  // c, while a made-up slant shows in c alone.
  double a, b, c, d, e, f;
  unsigned glyph;
};

// Finds only a Tm directly followed by a Tj with one four-digit glyph code, the form in which each
// glyph has its own matrix. Text written in another way would be missed without an error, which is
// why callers check the number of runs before indexing.
std::vector<GlyphRun> Runs(const std::string& content) {
  static const std::regex re(
      R"((-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) Tm\n<([0-9A-F]{4})> Tj)");
  std::vector<GlyphRun> runs;
  for (std::sregex_iterator it(content.begin(), content.end(), re), end; it != end; ++it) {
    const std::smatch& m = *it;
    // The code is hexadecimal, so <0024> becomes glyph 36.
    runs.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5]),
                    std::stod(m[6]), static_cast<unsigned>(std::stoul(m[7], nullptr, 16))});
  }
  return runs;
}

// A printer with one font selected.
struct TextPrinter : PlaybackPrinter {
  // Creates the font as object 1 and selects it with record 37, EMR_SELECTOBJECT. Tests that pass
  // no font rely on the default one having an em of 100.
  explicit TextPrinter(const Font& font = Font{}) {
    Play(ExtCreateFont(1, font));
    Play(Words(37, {1}));
  }
  void Text(const TextOut& t) { Play(ExtTextOutW(t)); }
};

TextOut At(std::int32_t x, std::int32_t y, std::u16string text) {
  TextOut t;
  t.x = x;
  t.y = y;
  t.text = std::move(text);
  return t;
}

// Liberation Sans (serving Arial): 2048 units per em, usWinAscent 1854,
// usWinDescent 434, 'A' and 'B' 1366 units wide.
TEST(Spl2PdfText, EmSizeFromTheFontHeight) {
  struct Case {
    std::int32_t height;
    double em;
  };
  // A negative height is the em itself, a positive one the cell height: 2288 = 1854 + 434 gives
  // 2048. Zero falls back to 16. Results below 2 are raised to 2: height 1 would give 1 x 2048 /
  // 2288, about 0.9.
  const Case cases[] = {{-100, 100}, {0, 16}, {-1, 2}, {1, 2}, {2, 2}, {2288, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Font f;
    f.height = c.height;
    TextPrinter p(f);
    p.Text(At(100, 100, u"A"));
    const std::vector<GlyphRun> runs = Runs(p.content());
    ASSERT_EQ(runs.size(), 1u) << p.content();
    EXPECT_DOUBLE_EQ(runs[0].a, c.em);
    EXPECT_DOUBLE_EQ(runs[0].d, c.em);  // device y down, PDF y up: not mirrored
  }
}

TEST(Spl2PdfText, GlyphsAdvanceByTruncatedWidthsOrByTheDxArray) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> dx;
    std::uint32_t options;
    double secondX;
  };
  // Only the first advance shows in secondX; the last one has no glyph behind it. With kEtoPdy the
  // array holds an x and a y value for each character, so two characters need four entries.
  const Case cases[] = {
      {"widths", {}, 0, 100 + 66},  // trunc(100 x 1366 / 2048)
      {"dx", {500, 600}, 0, 100 + 500},
      {"dx pairs", {500, 7, 600, 7}, kEtoPdy, 100 + 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPrinter p;
    TextOut t = At(100, 200, u"AB");
    t.dx = c.dx;
    t.options = c.options;
    p.Text(t);
    const std::vector<GlyphRun> runs = Runs(p.content());
    ASSERT_EQ(runs.size(), 2u) << p.content();
    EXPECT_DOUBLE_EQ(runs[0].e, 100);
    EXPECT_DOUBLE_EQ(runs[1].e, c.secondX);
    // Top alignment: the baseline lies the ascent MulDiv(1854, 100, 2048)
    // below the reference point.
    EXPECT_DOUBLE_EQ(runs[0].f, 792 - (200 + 91));
  }
}

// The run's width comes from rounded advances, although the glyphs themselves are placed by
// truncated ones: 66.7 counts as 67 here and as 66 in the test above. The current position moves
// to the far end of the run: 184 for left, -84 for right. Centred text leaves it at 50.
TEST(Spl2PdfText, AlignmentAndTheCurrentPosition) {
  struct Case {
    const char* name;
    std::uint32_t align;
    double firstX;
    std::int32_t cpX;
  };
  // "AB" at em 100: rounded advances 67 + 67.
  const Case cases[] = {
      {"left", kTaUpdateCp, 50, 50 + 134},
      {"right", kTaUpdateCp | kTaRight, 50 - 134, 50 - 134},
      {"center", kTaUpdateCp | kTaCenter, 50 - 67, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPrinter p;
    p.Play(27, {50, 300});  // EMR_MOVETOEX
    // Baseline alignment keeps the font's ascent out of the expected y, so the run sits exactly on
    // the current position.
    p.Play(kSetTextAlign, {static_cast<std::int32_t>(c.align | kTaBaseline)});
    p.Text(At(9999, 9999, u"AB"));  // the current position replaces the point
    const std::vector<GlyphRun> runs = Runs(p.content());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].e, c.firstX);
    EXPECT_DOUBLE_EQ(runs[0].f, 792 - 300);  // baseline alignment
    EXPECT_EQ(p.printer.current()->currentX, c.cpX);
    EXPECT_EQ(p.printer.current()->currentY, 300);
  }
}

TEST(Spl2PdfText, EscapementTurnsTheRunAndItsGlyphs) {
  Font f;
  // Escapement counts tenths of a degree, so 900 is a quarter turn anticlockwise. The em of 100
  // then moves from a and d to b and, negated, to c.
  f.escapement = 900;
  TextPrinter p(f);
  p.Play(kSetTextAlign, {static_cast<std::int32_t>(kTaBaseline)});
  p.Text(At(100, 400, u"AB"));
  const std::vector<GlyphRun> runs = Runs(p.content());
  ASSERT_EQ(runs.size(), 2u);
  // A computed quarter turn need not give a cosine of exactly zero, hence the tolerances.
  EXPECT_NEAR(runs[0].a, 0, 1e-4);
  EXPECT_NEAR(runs[0].b, 100, 1e-4);
  EXPECT_NEAR(runs[0].c, -100, 1e-4);
  // The run goes up the page.
  EXPECT_NEAR(runs[1].e, 100, 1e-3);
  // The truncated advance of 66 now adds to y: 392 + 66 = 458, while x stays at 100.
  EXPECT_NEAR(runs[1].f, 792 - 400 + 66, 1e-3);
}

TEST(Spl2PdfText, MirroredMappingStillDrawsUnmirroredText) {
  TextPrinter p;
  // Window and viewport extents have an effect only in a mapping mode with free scales, so the
  // mode is set first. A window of 1 on a viewport of -1 then maps x = 100 to -100.
  p.Play(kSetMapMode, {8});  // MM_ANISOTROPIC
  p.Play(kSetWindowExt, {1, 1});
  p.Play(kSetViewportExt, {-1, 1});
  p.Play(kSetTextAlign, {static_cast<std::int32_t>(kTaBaseline)});
  p.Text(At(100, 100, u"AB"));
  const std::vector<GlyphRun> runs = Runs(p.content());
  ASSERT_EQ(runs.size(), 2u);
  // The mirrored axis moves the origin but must not reach the glyph matrix, where a negative value
  // would draw the letters backwards.
  EXPECT_GT(runs[0].a, 0);
  EXPECT_DOUBLE_EQ(runs[0].e, -100);       // the reference point maps as before
  EXPECT_DOUBLE_EQ(runs[1].e, -100 + 66);  // and the run reads left to right
}

TEST(Spl2PdfText, MissingStylesAreMadeUp) {
  struct Case {
    const char* name;
    Font font;
    bool stroked;
    bool skewed;
  };
  const auto font = [](const char16_t* face, int weight, std::uint8_t italic) {
    Font f;
    f.face = face;
    f.weight = weight;
    f.italic = italic;
    return f;
  };
  // The outcome depends on the fonts of the machine: the DejaVu Sans rows hold only while no bold
  // or italic face of that family is found. Installing one would turn their expectations around.
  const Case cases[] = {
      {"bold face installed", font(u"Arial", 700, 0), false, false},
      {"bold made up", font(u"DejaVu Sans", 700, 0), true, false},
      {"italic face installed", font(u"Arial", 400, 1), false, false},
      {"italic made up", font(u"DejaVu Sans", 400, 1), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPrinter p(c.font);
    p.Text(At(100, 100, u"A"));
    const std::vector<GlyphRun> runs = Runs(p.content());
    ASSERT_EQ(runs.size(), 1u) << p.content() << p.Log();
    // Text rendering mode 2 fills and strokes the outlines, which thickens the letters. For an em
    // of 100 the pen is 100 / 50 = 2 wide.
    EXPECT_EQ(p.content().find("2 Tr") != std::string::npos, c.stroked) << p.content();
    if (c.stroked) {
      EXPECT_NE(p.content().find("\n2 w\n"), std::string::npos);  // 1/50 of the em
    }
    // The slant is 12 degrees: 100 x tan(12°) is about 21.26.
    EXPECT_NEAR(runs[0].c, c.skewed ? 100 * std::tan(12 * M_PI / 180) : 0, 1e-3);
  }
}

TEST(Spl2PdfText, GlyphIndicesColourBackgroundAndWidthRatio) {
  Font narrow;
  narrow.width = 20;  // Liberation Sans' average at em 100 is 59
  TextPrinter p(narrow);
  // Colours are stored as 0x00BBGGRR, so 0x00FF00 is green and the background's 0x0000FF is red,
  // not blue.
  p.Play(24, {0x00FF00});  // EMR_SETTEXTCOLOR
  // Mode 2 is OPAQUE; the background colour is painted behind text only in this mode.
  p.Play(kSetBkMode, {2});
  p.Play(25, {0x0000FF});  // EMR_SETBKCOLOR
  // With kEtoGlyphIndex the 36 is already a glyph number and must arrive in the content unchanged,
  // without a lookup in the font's character map.
  TextOut t = At(10, 10, std::u16string(1, char16_t{36}));
  t.options = kEtoGlyphIndex;
  p.Text(t);
  const std::string& c = p.content();
  const std::vector<GlyphRun> runs = Runs(c);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].glyph, 36u);
  EXPECT_NE(c.find("0 1 0 rg\n0 1 0 RG"), std::string::npos) << c;
  // The background box is painted in red before the text object.
  const std::size_t box = c.find("1 0 0 rg");
  ASSERT_NE(box, std::string::npos) << c;
  // PDF paints in the order of the content, so a box written after the text would cover it.
  EXPECT_LT(box, c.find("BT"));
  // The match keeps iterators into c and no copy of the text, so it can be read only as long as c
  // lives.
  const std::smatch m = [&] {
    std::smatch found;
    std::regex_search(c, found, std::regex(R"(([0-9.]+) Tz)"));
    return found;
  }();
  ASSERT_FALSE(m.empty()) << c;
  // The requested average width of 20 against the font's 59 gives a horizontal scale of about 33.9
  // percent.
  EXPECT_NEAR(std::stod(m[1]), 100.0 * 20 / 59, 0.01);
}

TEST(Spl2PdfText, FontChoiceCachesAndFallsBack) {
  PlaybackPrinter p;
  Font arial;
  p.Play(ExtCreateFont(1, arial));
  // Height and angle end up in the text matrix, so a second size or rotation of the same face
  // needs no cache entry of its own.
  arial.height = -300;
  arial.escapement = 450;
  p.Play(ExtCreateFont(2, arial));
  Font helvetica;
  helvetica.face = u"Helvetica";
  p.Play(ExtCreateFont(3, helvetica));
  // One entry: same request but for height and escapement, and a name pair
  // that ends at the same system font.
  EXPECT_EQ(p.printer.fontCache().size(), 1u);

  Font symbol;
  symbol.face = u"Symbol";
  p.Play(ExtCreateFont(4, symbol));
  // Looks at the newest object, which works because the indices are handed out in rising order.
  // The stored font must carry character set 2, SYMBOL_CHARSET.
  EXPECT_EQ(p.printer.objects().back().font.logFont.lfCharSet, 2);

  Font verdana;
  verdana.face = u"Verdana";
  p.Play(ExtCreateFont(5, verdana));
  EXPECT_NE(p.Log().find("Font name changed: Verdana -> Arial\n"), std::string::npos) << p.Log();
  Font mono;
  mono.face = u"Lucida Console";
  mono.pitchAndFamily = 0x31;      // fixed pitch, modern
  p.Play(ExtCreateFont(6, mono));  // the default face of fixed-pitch requests
  EXPECT_NE(p.Log().find("Font name changed: Lucida Console -> Courier New\n"), std::string::npos) << p.Log();
}

// The temporary folder of the process, pointed elsewhere for one test.
class TempFolderSetting {
 public:
  explicit TempFolderSetting(const std::filesystem::path& folder) {
    // The value is copied at once, because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* old = getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempFolderSetting() {
    if (old_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  // Empty when TMPDIR was not set before; the destructor then removes the variable instead of
  // restoring it.
  std::string old_;
};

TEST(Spl2PdfText, FontFilesInTheTemporaryFolder) {
  PlaybackPrinter p;
  // The folder lies inside the printer's own one, so that "../Outside" leads from it to a file
  // that really exists.
  const std::filesystem::path sub = p.dir / "tmp";
  std::filesystem::create_directory(sub);
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
                             sub / "Quirky Face");
  // The name can be found but the content is no font, so this face gets as far as loading and
  // fails there.
  testsupport::WriteFile(sub / "Broken Face", std::string(3000, '\x11'));
  testsupport::WriteFile(p.dir / "Outside", testsupport::ReadFile(sub / "Quirky Face"));
  // Must live until the last font is created. Being declared after p, it is destroyed first and
  // restores TMPDIR while the printer still exists.
  TempFolderSetting tmp(sub);

  Font quirky;
  quirky.face = u"Quirky Face";
  quirky.italic = 1;
  p.Play(ExtCreateFont(1, quirky));
  p.Play(Words(37, {1}));
  p.Play(ExtTextOutW(At(100, 100, u"A")));
  EXPECT_NE(p.Log().find("Temp File Found: Quirky Face\n"), std::string::npos);
  const std::vector<GlyphRun> runs = Runs(p.content());
  ASSERT_EQ(runs.size(), 1u) << p.Log();
  EXPECT_GT(runs[0].c, 1);  // no system font stands behind it: italic is made up

  Font broken;
  broken.face = u"Broken Face";
  p.Play(ExtCreateFont(2, broken));
  p.Play(Words(37, {2}));
  p.Play(ExtTextOutW(At(100, 200, u"A")));
  // The content still holds the run of the first font, so a count of 1 means that the broken font
  // added nothing.
  EXPECT_EQ(Runs(p.content()).size(), 1u);  // left out

  // A face name is a file name in that folder and nothing more.
  Font climbing;
  // A readable font lies at that path, so a missing log line shows that the name was refused and
  // not merely that no file was there.
  climbing.face = u"../Outside";
  p.Play(ExtCreateFont(3, climbing));
  EXPECT_EQ(p.Log().find("Temp File Found: ../Outside"), std::string::npos);
}

// Writes the size word as the caller gives it, which lets a record claim a length other than its
// real one.
Bytes Raw(std::uint32_t type, std::uint32_t size, const Bytes& data) {
  Bytes r;
  PutU32(r, type);
  PutU32(r, size);
  return r + data;
}

TEST(Spl2PdfText, RecordsThatLieAboutTheirContentsAreSkipped) {
  struct Case {
    const char* name;
    Bytes record;
    const char* logged;
  };
  const Bytes good = ExtTextOutW(At(100, 100, u"AB"));
  // Overwrites one little-endian 32-bit word in a copy of the good record; at is a byte offset
  // from the record's start, type and size words included.
  auto patched = [&](std::size_t at, std::uint32_t value) {
    Bytes r = good;
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>(value >> (8 * i));
    return r;
  };
  TextOut withDx = At(100, 100, u"AB");
  withDx.dx = {10, 10};
  Bytes dxPastEnd = ExtTextOutW(withDx);
  // Moves the spacing array to the record's last 4 bytes, where only one of the two values fits.
  // Writing a single byte is enough as long as the record is shorter than 256 bytes.
  dxPastEnd[72] = static_cast<char>(dxPastEnd.size() - 4);
  TextOut pdy = withDx;
  pdy.options = kEtoPdy;  // wants four values, has two
  TextOut outside = At(100, 100, std::u16string(1, char16_t{60000}));
  outside.options = kEtoGlyphIndex;
  Bytes small;
  // Seven words of fixed fields claim 1000000 characters, and the eighth leaves just 4 bytes for
  // them. Option 0x100 says that no rectangle lies between.
  for (std::int32_t v : {100, 100, 1000000, 0x100, 1, 0, 0, 0}) PutU32(small, static_cast<std::uint32_t>(v));
  Bytes font;
  // The record ends after the object index, without any font description.
  PutU32(font, 9);
  // A record that holds all it claims, but far more than a printed line.
  Bytes longRun = ExtTextOutW(At(100, 100, std::u16string(70000, u'A')));
  // In an EMR_EXTTEXTOUTW record the character count is at byte 44, the string's offset at 48 and
  // the offset of the spacing array at 72. Values near the top of the 32-bit range would wrap if
  // the array's length were added in 32 bits.
  const Case cases[] = {
      {"character count", patched(44, 0xFFFFFFFFu), "characters at 76 do not fit"},
      {"string offset", patched(48, 0x7FFFFFF0u), "do not fit the record"},
      {"dx offset", patched(72, 0xFFFFFFF0u), "spacing values"},
      {"dx past the end", dxPastEnd, "spacing values"},
      {"dx pairs", ExtTextOutW(pdy), "spacing values"},
      {"short record", Raw(84, 40, Bytes(32, '\0')), "record too short"},
      {"long run", longRun, "more than one run may hold"},
      {"glyph outside the font", ExtTextOutW(outside), "glyph 60000 is not in the font"},
      {"small text", Raw(108, 8 + static_cast<std::uint32_t>(small.size()), small), "EMR_SMALLTEXTOUT"},
      {"font without LOGFONTW", Raw(82, 12, font), "no whole LOGFONTW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPrinter p;
    p.Play(c.record);
    // Looking for the reason in the log makes sure that the record was skipped by the intended
    // check and not by another one.
    EXPECT_NE(p.Log().find(c.logged), std::string::npos) << p.Log();
    EXPECT_TRUE(Runs(p.content()).empty());
    // The records after it are played as usual.
    p.Play(good);
    EXPECT_EQ(Runs(p.content()).size(), 2u);
  }
}

TEST(Spl2PdfText, ExtremeFontValuesDrawNothingOrSomethingButNeverFault) {
  // INT32_MIN has no positive counterpart in 32 bits, so negating it overflows. That makes it a
  // case apart from -INT32_MAX.
  const std::int32_t heights[] = {INT32_MIN, INT32_MAX, -INT32_MAX, 1 << 30};
  for (std::int32_t h : heights) {
    SCOPED_TRACE(h);
    Font f;
    f.height = h;
    f.width = INT32_MIN;
    f.escapement = INT32_MAX;
    f.face = std::u16string(32, u'W');  // no terminator
    TextPrinter p(f);
    TextOut t = At(INT32_MAX, INT32_MIN, u"AB");
    // Two such advances exceed 32 bits when added. Centring and updating the current position, set
    // below, both make use of that sum.
    t.dx = {INT32_MAX, INT32_MAX};
    p.Play(kSetTextAlign, {static_cast<std::int32_t>(kTaUpdateCp | kTaCenter)});
    p.Text(t);
    // Nothing is asked of the drawing itself; it is enough that playback returns and the page can
    // be closed.
    EXPECT_TRUE(p.printer.EndPage());
  }
}

TEST(Spl2PdfText, EmptyStringGivesAnEmptyTextObject) {
  TextPrinter p;
  p.Text(At(10, 10, u""));
  // The font is set at size 1 because the em size is part of each glyph's matrix.
  EXPECT_NE(p.content().find("BT\n/F1 1 Tf\n"), std::string::npos) << p.content();
  EXPECT_TRUE(Runs(p.content()).empty());
}

}  // namespace

namespace {

// The corners come back ordered by PDF y: device y 20 and 70 become 772 and 722, and the smaller
// one comes first. In the second call the left edge is 0 and would fit, yet a right edge of 40000,
// above the 32767 that 16.16 can hold, already turns the first element into the marker.
TEST(Spl2PdfText, TransformedBoundsInFixedPoint) {
  PlaybackPrinter p;
  // One point per unit, y turned up on a 792-point page.
  EXPECT_EQ(p.printer.GetTransformedBounds(10, 20, 110, 70),
            (std::array<std::int32_t, 4>{10 << 16, 722 << 16, 110 << 16, 772 << 16}));
  // Beyond the 16.16 range: the library's 0x80000000.
  EXPECT_EQ(p.printer.GetTransformedBounds(0, 0, 40000, 0)[0], INT32_MIN);
}

}  // namespace

namespace {

// Text records with bytes changed at random (a fixed seed) play without
// fault, each drawing something or being skipped.
TEST(Spl2PdfText, DamagedTextRecordsNeverFault) {
  Font bold;
  bold.weight = 700;
  bold.escapement = 450;
  TextOut spaced = At(300, 300, u"Damaged but harmless");
  spaced.dx.assign(spaced.text.size(), 40);
  TextOut pdy = spaced;
  // Adds ETO_CLIPPED (0x4) and ETO_OPAQUE (0x2), so that the damaged bytes also reach the code
  // that uses the rectangle.
  pdy.options = kEtoPdy | 0x4 | 0x2;
  // Doubles the array to the pairs that kEtoPdy requires: the 20 advances of 40 stay in front, and
  // 20 values of 3 follow. A shorter array would get the record skipped before any damage.
  pdy.dx.resize(2 * pdy.text.size(), 3);
  const Bytes records[] = {ExtCreateFont(1, bold), ExtTextOutW(spaced), ExtTextOutW(pdy)};
  std::uint32_t seed = 12345;
  // A small generator of its own gives the same bytes with every standard library, so a failing
  // round can be repeated. The unsigned product wraps by definition, and the shift drops the low
  // bits, which repeat after short periods.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  TextPrinter p;
  for (int round = 0; round < 1000; ++round) {
    Bytes r = records[round % 3];
    // Changes 1 to 6 bytes of a fresh copy, so damage does not pile up from round to round.
    for (int flips = 1 + next() % 6; flips > 0; --flips) {
      // The type and size words stay: the record loop checks those itself.
      const std::size_t at = 8 + next() % (r.size() - 8);
      r[at] = static_cast<char>(next());
    }
    p.Play(r);
    // A damaged font record may have replaced object 1 or created another one. Selecting 1 again
    // makes the following text records use whatever font is stored there now.
    p.Play(Words(37, {1}));
  }
  EXPECT_TRUE(p.printer.EndPage());
}

}  // namespace

namespace {

// Builds an EMR_SMALLTEXTOUT record: position, character count, options, graphics mode, two
// scales, an optional rectangle and the text. The wide flag decides how characters are stored but
// does not touch options, so the caller must keep it in step with bit 0x200, which announces 8-bit
// characters.
Bytes SmallTextOut(std::int32_t x, std::int32_t y, std::uint32_t options, const std::string& text,
                   bool wide) {
  Bytes d;
  for (std::int32_t v : {x, y, static_cast<std::int32_t>(text.size()), static_cast<std::int32_t>(options), 1})
    PutU32(d, static_cast<std::uint32_t>(v));
  PutU32(d, 0x3F800000);  // exScale 1.0
  PutU32(d, 0x3F800000);
  // The rectangle is left out altogether when 0x100 is set, and the text then starts 16 bytes
  // earlier.
  if (!(options & 0x100))
    for (std::int32_t v : {0, 0, 500, 500}) PutU32(d, static_cast<std::uint32_t>(v));
  for (char c : text) {
    if (wide)
      PutU16(d, static_cast<std::uint16_t>(c));
    else
      d += c;
  }
  return Record(108, d);
}

TEST(Spl2PdfText, SmallTextOutInBothCharacterWidthsWithAndWithoutRectangle) {
  struct Case {
    const char* name;
    std::uint32_t options;
    bool wide;
  };
  const Case cases[] = {
      {"8-bit, no rectangle", 0x200 | 0x100, false},
      {"8-bit, rectangle", 0x200, false},
      {"16-bit, no rectangle", 0x100, true},
      {"16-bit, rectangle, clipped", 0x4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPrinter p;
    p.Play(SmallTextOut(100, 100, c.options, "AB", c.wide));
    const std::vector<GlyphRun> runs = Runs(p.content());
    ASSERT_EQ(runs.size(), 2u) << p.content() << p.Log();
    // The same glyphs as the wide record draws.
    TextPrinter reference;
    reference.Text(At(100, 100, u"AB"));
    const std::vector<GlyphRun> expected = Runs(reference.content());
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(runs[0].glyph, expected[0].glyph);
    EXPECT_EQ(runs[1].glyph, expected[1].glyph);
    // Guards the comparison above, which would also hold if both records drew one and the same
    // substitute glyph for each letter.
    EXPECT_NE(runs[0].glyph, runs[1].glyph);
    // ETO_CLIPPED keeps the run inside its rectangle.
    const std::size_t clip = p.content().find("W n");
    // The clipping path must appear for the one case with 0x4 and be absent from the others, even
    // where a rectangle is stored.
    EXPECT_EQ(clip != std::string::npos, (c.options & 0x4) != 0) << p.content();
    if (clip != std::string::npos) {
      EXPECT_LT(clip, p.content().find("BT"));
    }
  }
}

}  // namespace
