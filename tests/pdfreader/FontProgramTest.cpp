/*
 * Checks font programs at three levels: a single PDFFontFile, the PDFFontFileCollection that keeps
 * programs for reuse, and the CFontEnumerator catalogue that matches font names to installed
 * faces. Installed files are read with LoadFromFile; embedded programs have their bytes filled in
 * first and are then parsed with ParseProgram. Liberation and Noto files supply real metrics,
 * while fixtures built in memory supply chosen maps, names and widths. The catalogue tests pass
 * the file list and the allowed families by hand, except one that goes through an environment
 * variable and the process-wide lookup and has to undo both.
 */
#include "pdfreader/PDFFontPrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "pdfreader/PDFFontCharMap.h"
#include "pdfreader/PDFFontInstalledFonts.h"
#include "platform/pdfl/Document.h"
#include "tests/pdfreader/TrueTypeFixtureSupport.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestPdf.h"

namespace fs = std::filesystem;

namespace {

// These strings are initialised in the order written, so kLiberation has to stay above the paths
// built from it.
const std::string kLiberation = "/usr/share/fonts/truetype/liberation/";
const std::string kSans = kLiberation + "LiberationSans-Regular.ttf";
const std::string kSansBold = kLiberation + "LiberationSans-Bold.ttf";
const std::string kMono = kLiberation + "LiberationMono-Regular.ttf";
const std::string kSerif = kLiberation + "LiberationSerif-Regular.ttf";

// Opened in binary mode so that no byte of the font is translated. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#define REQUIRE_FONT(path) QUARNEL_REQUIRE_TOOL(path, "a font file of the bootstrap's packages")

TEST(FontProgram, ReadsInstalledFileTables) {
  // Widths and heights are in thousandths of the em, not in the font's own units. With 2048 units
  // to the em, a space of 569 units gives 569 * 1000 / 2048 = 277.8, kept as 277.
  struct Case {
    const std::string* path;
    const char* postScriptName;
    const char* family;
    int32_t weight, spaceWidth, capHeight, xHeight;
  } cases[] = {
      {&kSans, "LiberationSans", "Liberation Sans", 400, 277, 687, 528},
      {&kSansBold, "LiberationSans-Bold", "Liberation Sans", 700, 277, 687, 528},
      {&kMono, "LiberationMono", "Liberation Mono", 400, 600, 658, 528},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.path);
    REQUIRE_FONT(*c.path);
    PDFFontFile file;
    ASSERT_TRUE(file.LoadFromFile(*c.path, 0));
    EXPECT_EQ(file.postScriptName, c.postScriptName);
    EXPECT_EQ(file.familyName, c.family);
    EXPECT_EQ(file.weight, c.weight);
    EXPECT_EQ(file.spaceWidth, c.spaceWidth);
    EXPECT_EQ(file.capHeight, c.capHeight);
    EXPECT_EQ(file.xHeight, c.xHeight);
    EXPECT_EQ(file.widthClass, 5);
    EXPECT_EQ(file.faceIndex, 0);
    EXPECT_FALSE(file.recognize);  // never for installed files
    // Advances, boxes and the Unicode map agree for a plain letter.
    const int32_t glyphA = file.UnicodeToGlyph('A');
    // Glyph 0 stands for a missing character in TrueType fonts, so a real letter must be above it.
    // The checks below all build on this number.
    ASSERT_GT(glyphA, 0);
    // Despite its name, GetNameMetrics returns the glyph number, which is why it can be compared
    // with the Unicode lookup.
    EXPECT_EQ(file.GetNameMetrics("A"), glyphA);
    std::array<int32_t, 4> box{};
    EXPECT_GT(file.GetGlyphMetrics(glyphA, &box), 500);
    // The box is ordered left, top, right, bottom with y growing upwards, so the left edge is
    // below the right one in value and the top is above the bottom.
    EXPECT_LT(box[0], box[2]);
    EXPECT_GT(box[1], box[3]);
    EXPECT_EQ(box[3], 0);  // "A" sits on the baseline
    // The default map (Microsoft Unicode) is the code table.
    ASSERT_GT(file.codeToGlyph.size(), size_t{'A'});
    EXPECT_EQ(file.codeToGlyph['A'], glyphA);
    EXPECT_EQ(file.GetCodeGlyphName('A').value_or(""), "A");
    EXPECT_EQ(file.GlyphNameToCode("A"), 'A');
    // No symbol map: symbol lookups report it.
    EXPECT_EQ(file.SymbolCodeToGlyph('A'), -3);
    // The range check comes before the check for a symbol map: 300 does not fit a byte and gives
    // -2, while 'A' gets as far as the absent map and gives -3.
    EXPECT_EQ(file.SymbolCodeToGlyph(300), -2);
    // Here the map exists but does not list the code, which is -1.
    EXPECT_EQ(file.UnicodeToGlyph(0x10FFFF), -1);
  }
}

TEST(FontProgram, CodeTableReadsMissingCodesAsNoGlyphAcrossBlocks) {
  SparseCodeTable table;
  // One entry for each Unicode code point, 0x110000 in all. The second argument is what a read
  // gives for a code that was not set.
  table.assign(0x10FFFF + 1, PDFFontFile::kNoGlyph);
  table.Set('A', 36);
  table.Set(0x1F600, 900);  // a block far from the first
  // Set does not grow the table, so the size stays 0x110000, and the later read of 0x200000
  // answers as for a code without a glyph.
  table.Set(0x200000, 1);   // past the size: ignored
  EXPECT_EQ(table.size(), size_t{0x110000});
  EXPECT_EQ(table['A'], 36);
  EXPECT_EQ(table['B'], PDFFontFile::kNoGlyph);  // same block, no glyph
  EXPECT_EQ(table[0x1F600], 900);
  EXPECT_EQ(table[0x3000], PDFFontFile::kNoGlyph);  // a block never made
  EXPECT_EQ(table[0x200000], PDFFontFile::kNoGlyph);
  // 'A' is 65 and lies inside the new size of 256, so its answer below shows that the old glyph 36
  // was forgotten and not merely cut off.
  table.assign(256, PDFFontFile::kNoGlyph);
  EXPECT_EQ(table['A'], PDFFontFile::kNoGlyph);  // a reset forgets the glyphs
}

// FindGlyph must not rely on ascending codes. For {B, A, B} it has to find A behind B and give B
// the glyph of the earlier pair, 37 and not 99. A code without a pair gives -1, also below the
// first and above the last.
TEST(FontProgram, CharMapFindsTheFirstPairOfACodeInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<PDFFontCharMap::Pair> pairs;
    std::vector<std::pair<uint32_t, int32_t>> lookups;  // code, glyph
  } const cases[] = {
      {"empty", {}, {{0, -1}, {'A', -1}}},
      {"ascending as FreeType lists them",
       {{0x20, 3}, {'A', 36}, {'B', 37}, {0xFFFF, 900}, {0x10FFFF, 901}},
       {{0x20, 3}, {'A', 36}, {'B', 37}, {'C', -1}, {0x1F, -1}, {0xFFFF, 900}, {0x10FFFF, 901}, {0xFFFFFFFF, -1}}},
      {"out of order, a code listed twice", {{'B', 37}, {'A', 36}, {'B', 99}}, {{'A', 36}, {'B', 37}, {'C', -1}}},
      {"ascending, then a repeated code", {{'A', 36}, {'B', 37}, {'B', 99}}, {{'B', 37}}},
      {"ascending, then a lower one", {{'A', 36}, {'C', 38}, {'B', 37}}, {{'A', 36}, {'B', 37}, {'C', 38}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFFontCharMap map(0, 3, 1, true);
    // AddPair has to accept a repeated code and a lower one too; order and duplicates are settled
    // at lookup.
    for (const PDFFontCharMap::Pair& pair : c.pairs) ASSERT_TRUE(map.AddPair(pair.code, pair.glyph));
    for (const auto& [code, glyph] : c.lookups) EXPECT_EQ(map.FindGlyph(code), glyph) << "code " << code;
  }
}

TEST(FontProgram, CharMapsShareOnlyTheSamePairsAndCopyBeforeAdding) {
  // Each call fills a map of its own, so the maps begin with separate pairs even where the
  // contents match.
  auto filled = [](std::initializer_list<PDFFontCharMap::Pair> pairs) {
    auto map = std::make_unique<PDFFontCharMap>(0, 3, 1, false);
    for (const PDFFontCharMap::Pair& p : pairs) map->AddPair(p.code, p.glyph);
    return map;
  };
  const auto bmp = filled({{'A', 36}, {'B', 37}});
  const auto same = filled({{'A', 36}, {'B', 37}});
  const auto otherGlyph = filled({{'A', 36}, {'B', 38}});
  const auto longer = filled({{'A', 36}, {'B', 37}, {0x1F600, 900}});
  // One differing glyph is enough to refuse, and so are additional pairs: longer begins with both
  // pairs of bmp but has a third.
  EXPECT_FALSE(otherGlyph->ShareSamePairs(*bmp));
  EXPECT_FALSE(longer->ShareSamePairs(*bmp));
  ASSERT_TRUE(same->ShareSamePairs(*bmp));
  // Compares addresses, not contents: after sharing, both maps must refer to the same list of
  // pairs.
  EXPECT_EQ(&same->pairs(), &bmp->pairs());
  EXPECT_EQ(otherGlyph->FindGlyph('B'), 38);

  // A pair added to one of two sharing maps stays its own.
  same->AddPair(0x1F600, 900);
  EXPECT_EQ(same->FindGlyph(0x1F600), 900);
  // Had the pair gone into the shared list, bmp would now find 900 and count three pairs.
  EXPECT_EQ(bmp->FindGlyph(0x1F600), -1);
  EXPECT_EQ(bmp->pairs().size(), size_t{2});
  EXPECT_EQ(same->FindGlyph('B'), 37);
}

// A space has no outline to measure, so its box is made from the advance: 277 wide from the origin
// and without height.
TEST(FontProgram, EmptyGlyphGetsAdvanceAsBox) {
  REQUIRE_FONT(kSans);
  PDFFontFile file;
  ASSERT_TRUE(file.LoadFromFile(kSans, 0));
  const int32_t space = file.UnicodeToGlyph(' ');
  ASSERT_GE(space, 0);
  std::array<int32_t, 4> box{};
  EXPECT_EQ(file.GetGlyphMetrics(space, &box), 277);
  EXPECT_EQ(box, (std::array<int32_t, 4>{0, 0, 277, 0}));
  // Outside the program: no width, no box.
  EXPECT_EQ(file.GetGlyphMetrics(file.glyphCount, &box), 0);
  EXPECT_EQ(box, (std::array<int32_t, 4>{}));
  EXPECT_EQ(file.GetGlyphMetrics(-1, &box), 0);
}

// An installed face reads its glyph metrics block by block when asked, from
// any thread; the values are those of the same bytes read whole as an
// embedded program, whatever the order of the questions.
TEST(FontProgram, InstalledFaceMetricsOnDemandMatchWholeReading) {
  for (const std::string* path : {&kSans, &kMono}) {
    SCOPED_TRACE(*path);
    REQUIRE_FONT(*path);
    PDFFontFile whole;
    const std::string program = ReadAll(*path);
    // ParseProgram is handed the object's own bytes, so they have to be filled in before the call.
    whole.bytes.assign(program.begin(), program.end());
    ASSERT_TRUE(whole.ParseProgram(whole.bytes));
    PDFFontFile installed;
    ASSERT_TRUE(installed.LoadFromFile(*path, 0));
    ASSERT_TRUE(installed.bytes.empty());  // the file stays with FreeType
    ASSERT_EQ(installed.MetricsCount(), whole.MetricsCount());
    const int32_t count = static_cast<int32_t>(whole.MetricsCount());
    // More than two blocks are needed; otherwise the threads below would not cross from block to
    // block.
    ASSERT_GT(count, static_cast<int32_t>(2 * GlyphMetricsTable::kBlockGlyphs));
    EXPECT_EQ(installed.fixedPitch, whole.fixedPitch);
    EXPECT_EQ(installed.spaceWidth, whole.spaceWidth);

    // Four threads, each from its own end of the table, so that blocks are
    // first read by different threads and last glyphs before first ones.
    constexpr int kThreads = 4;
    // One counter for each thread, so no two threads write the same element. The counts are read
    // only after the threads are joined.
    std::vector<int32_t> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int32_t i = 0; i < count; ++i) {
          // Even threads walk from the last glyph down to 0. Odd ones jump by 7 from different
          // starts: thread 1 asks for 131, 138, 145 and so on, wrapped at count. The jumps miss
          // glyphs if count is a multiple of 7, but the even threads visit every one.
          const int32_t g = (t % 2 == 0) ? (count - 1 - i) : (i * 7 + t * 131) % count;
          if (installed.Advance(g) != whole.Advance(g) || installed.Box(g) != whole.Box(g)) ++mismatches[t];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // Numbers outside the table, at either end, answer with zeros and must not set off a block
    // read.
    EXPECT_EQ(installed.Advance(count), 0);
    EXPECT_EQ(installed.Box(-1), (std::array<int32_t, 4>{}));
  }
}

TEST(FontProgram, GlyphNameLookups) {
  REQUIRE_FONT(kSans);
  PDFFontFile file;
  ASSERT_TRUE(file.LoadFromFile(kSans, 0));
  // Starts as true, so the false expected after the first lookup shows that the call writes the
  // flag.
  bool byName = true;
  EXPECT_EQ(file.GetNameMetrics("A", &byName), file.UnicodeToGlyph('A'));
  EXPECT_FALSE(byName);  // found through its Unicode value
  EXPECT_EQ(file.GetNameMetrics("A.swash", &byName), file.UnicodeToGlyph('A'));
  EXPECT_TRUE(byName);  // through the name before the suffix
  EXPECT_EQ(file.GetNameMetrics("no-such-glyph"), -1);
  EXPECT_EQ(file.MapGlyphName("A").value_or(""), "A");
  EXPECT_FALSE(file.MapGlyphName("no-such-glyph"));
  EXPECT_EQ(file.GlyphNameToCode("no-such-glyph"), -2);
  EXPECT_FALSE(file.FindRecognizedName("A"));  // no derived names
  // The free function falls back to the name it was given, where the member used above returns no
  // value for it.
  EXPECT_EQ(fontprogram::MapGlyphName(&file, "no-such-glyph"), "no-such-glyph");
}

TEST(FontProgram, UnreadableInputFailsToLoad) {
  const std::string garbage = testsupport::WriteTempFile("quarnel-fontprogram", "garbage.ttf", "not a font at all");
  const std::string empty = testsupport::WriteTempFile("quarnel-fontprogram", "empty.ttf", "");
  // Three ways to fail: content that is no font, a file without bytes, and a path that does not
  // exist. In each case the object must hold no bytes afterwards.
  for (const std::string& path : {garbage, empty, std::string("/nonexistent/font.ttf")}) {
    SCOPED_TRACE(path);
    PDFFontFile file;
    EXPECT_FALSE(file.LoadFromFile(path, 0));
    EXPECT_TRUE(file.bytes.empty());
  }
  PDFFontFileCollection files;
  // A failed load returns null and is not kept, so the collection stays empty.
  EXPECT_EQ(files.GetFontFileByPath(0, garbage), nullptr);
  EXPECT_EQ(files.size(), 0u);
}

// The fontprogram functions accept a null program and answer with a value instead of reading
// through it. As with a real program, the range check comes first: code 256 gives -2 and code 65
// gives -3.
TEST(FontProgram, NullProgramAnswersUnknown) {
  EXPECT_EQ(fontprogram::SpaceWidth(nullptr), -1);
  EXPECT_EQ(fontprogram::FontSet(nullptr), -1);
  EXPECT_EQ(fontprogram::UnicodeToGlyph(nullptr, 'A'), -3);
  EXPECT_EQ(fontprogram::SymbolCodeToGlyph(nullptr, 65), -3);
  EXPECT_EQ(fontprogram::SymbolCodeToGlyph(nullptr, 256), -2);
  EXPECT_EQ(fontprogram::GlyphOfName(nullptr, "A"), -1);
  EXPECT_EQ(fontprogram::GetEmbedded(nullptr, pdfl::CosObj(), -1, false, 7, nullptr), nullptr);
  EXPECT_EQ(fontprogram::GetByPath(nullptr, 0, kSans), nullptr);
}

// The key is path and face together. Asking again for the same pair returns the same pointer,
// which is why two files leave a size of 2 after three requests.
TEST(FontProgramCollection, InstalledFilesAreKeptOncePerPathAndFace) {
  REQUIRE_FONT(kSans);
  REQUIRE_FONT(kMono);
  PDFFontFileCollection files;
  PDFFontFile* sans = files.GetFontFileByPath(0, kSans);
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(files.GetFontFileByPath(0, kSans), sans);
  PDFFontFile* mono = files.GetFontFileByPath(0, kMono);
  ASSERT_NE(mono, nullptr);
  EXPECT_NE(mono, sans);
  EXPECT_EQ(files.size(), 2u);
  // The result is a position in the collection: the sans file was added first, so it is at 0. The
  // same path with face 1 or -1 was not loaded and gives -1.
  EXPECT_EQ(files.FindByPath(kSans, 0), 0);
  EXPECT_EQ(files.FindByPath(kSans, 1), -1);
  EXPECT_EQ(files.FindByPath(kSans, -1), -1);
  files.RemoveAll();
  EXPECT_EQ(files.size(), 0u);
}

// Two font descriptors whose "FontFile2" streams are different objects with
// the same bytes, and a third stream with other bytes.
TEST(FontProgramCollection, EmbeddedStreamsWithSameBytesShareOneProgram) {
  REQUIRE_FONT(kSans);
  REQUIRE_FONT(kMono);
  const std::string sans = ReadAll(kSans), mono = ReadAll(kMono);
  // Length must be the exact byte count, because font data can hold any bytes and the end of the
  // stream cannot be told from its content.
  auto stream = [](const std::string& bytes) {
    return "<< /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
  };
  // Objects are numbered from 1 in list order, so the three streams are 3, 4 and 5 and the page is
  // 6, as Kids says. Inserting an object would shift the numbers used below.
  const std::string pdf = testsupport::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [6 0 R] /Count 1 >>",
      stream(sans),
      stream(sans),
      stream(mono),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  });
  const std::string path = testsupport::WriteTempFile("quarnel-fontprogram", "shared.pdf", pdf);
  std::unique_ptr<pdfl::Document> doc = pdfl::Document::Open(path);
  ASSERT_TRUE(doc);
  const pdfl::CosObj first = doc->ObjectAt({3, 0}), second = doc->ObjectAt({4, 0}), other = doc->ObjectAt({5, 0});
  ASSERT_TRUE(first.IsStream());

  PDFFontFileCollection files;
  PDFFontFile* a = files.GetFontFile(-1, true, 7, nullptr, first);
  ASSERT_NE(a, nullptr);
  // An embedded program carries face index -1, where an installed file has 0 or more.
  EXPECT_EQ(a->faceIndex, -1);
  EXPECT_EQ(a->postScriptName, "LiberationSans");
  EXPECT_EQ(a->cosNumbers, std::vector<int32_t>{3});
  // Only stream 3 is recorded at this point, so the match with stream 4 rests on the bytes and not
  // on the object number.
  EXPECT_TRUE(a->IsSameProgram(second));
  EXPECT_FALSE(a->IsSameProgram(other));

  EXPECT_EQ(files.GetFontFile(-1, true, 7, nullptr, second), a);
  EXPECT_EQ(a->cosNumbers, (std::vector<int32_t>{3, 4}));  // the second stream is recorded
  EXPECT_EQ(files.FindFontFile(second), 0);                // and now found by number
  PDFFontFile* b = files.GetFontFile(-1, true, 7, nullptr, other);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  // Three streams, two programs: the second stream joined the first one's entry.
  EXPECT_EQ(files.size(), 2u);
}

// A program parsed from fixture bytes, as an embedded one.
std::unique_ptr<PDFFontFile> Parse(const testsupport::TrueTypeFixture& fixture) {
  const std::string bytes = fixture.Build();
  auto file = std::make_unique<PDFFontFile>();
  file->bytes.assign(bytes.begin(), bytes.end());
  // Null tells the caller that the bytes could not be parsed; the callers assert on the pointer
  // before using it.
  if (!file->ParseProgram(file->bytes)) return nullptr;
  return file;
}

// A symbol font: one (3,0) map with codes 0xF020..0xF07E.
testsupport::TrueTypeFixture SymbolFixture(int glyphOffset) {
  testsupport::TrueTypeFixture f;
  // Leaves room for the highest glyph used: code 0xF07E is 94 past 0xF020, so with an offset of 3
  // it reaches glyph 97.
  f.glyphCount = 120;
  testsupport::TrueTypeFixture::CharMap map{3, 0, {}};
  for (uint16_t code = 0xF020; code <= 0xF07E; ++code)
    map.pairs.push_back({code, static_cast<uint16_t>(code - 0xF020 + glyphOffset)});
  f.charMaps.push_back(map);
  return f;
}

// The glyph of 0xF020 decides the order. An offset of 3 gives 0xF041 glyph 33 + 3 = 36, the
// standard order; an offset of 1 gives 34, which is not.
TEST(FontProgramFixture, SymbolMapGivesLowByteTable) {
  struct Case {
    int glyphOffset;  // glyph of code 0xF020
    bool standardOrder;
  } cases[] = {{3, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyphOffset);
    std::unique_ptr<PDFFontFile> file = Parse(SymbolFixture(c.glyphOffset));
    ASSERT_TRUE(file);
    // The codes 0xF020 to 0xF07E are stored under their low byte, so 0xF041 is read at 0x41 and
    // 256 entries are enough.
    ASSERT_EQ(file->codeToGlyph.size(), 256u);
    EXPECT_EQ(file->codeToGlyph[0x41], 0x41 - 0x20 + c.glyphOffset);
    // 0x1F lies just below the first code of the map and 0xFF above the last, so neither has a
    // glyph.
    EXPECT_EQ(file->codeToGlyph[0x1F], PDFFontFile::kNoGlyph);
    EXPECT_EQ(file->codeToGlyph[0xFF], PDFFontFile::kNoGlyph);
    EXPECT_EQ(file->SymbolCodeToGlyph(0x41), 0x41 - 0x20 + c.glyphOffset);
    // The symbol map exists here, so a code without a pair gives -1 and not the -3 of a font with
    // no such map.
    EXPECT_EQ(file->SymbolCodeToGlyph(0x10), -1);
    EXPECT_EQ(file->GetCodeMetrics(0x41), 0x41 - 0x20 + c.glyphOffset);
    EXPECT_TRUE(file->recognize);
    EXPECT_EQ(file->symbolOrder, c.standardOrder);
    if (c.standardOrder) {
      // Glyphs in the standard order are named from WinAnsiEncoding.
      EXPECT_EQ(file->GetCodeGlyphName(0x41).value_or(""), "A");
      EXPECT_EQ(file->GetCodeGlyphName(0x20).value_or(""), "space");
      EXPECT_EQ(file->encodingKind, PDFFontFile::kKindWinAnsi);
    } else {
      // Other orders are left to recognition, which names the fixture's
      // empty glyphs (with their advance) spaces.
      EXPECT_EQ(file->GetCodeGlyphName(0x41).value_or(""), "space");
      EXPECT_EQ(file->encodingKind, PDFFontFile::kKindNone);
    }
  }
}

TEST(FontProgramFixture, NumericGlyphNamesReadAsWinAnsiCodes) {
  testsupport::TrueTypeFixture f;
  f.glyphCount = 100;
  // Takes glyph 0, so that each name's number equals its glyph number and "G65" is glyph 65.
  f.glyphNames.push_back(".notdef");
  for (int g = 1; g < 100; ++g) f.glyphNames.push_back("G" + std::to_string(g));
  testsupport::TrueTypeFixture::CharMap map{3, 1, {}};
  // The codes start at 0x101, away from the plain letters. Glyph 65 is mapped from 0x141, so the
  // "A" expected for it can only come from the number in its name.
  for (uint16_t g = 1; g < 100; ++g) map.pairs.push_back({static_cast<uint16_t>(0x100 + g), g});
  f.charMaps.push_back(map);
  std::unique_ptr<PDFFontFile> file = Parse(f);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->HasNumericGlyphNames());
  EXPECT_EQ(file->MapGlyphName("G65").value_or(""), "A");
  EXPECT_EQ(file->MapGlyphName("G32").value_or(""), "space");
  EXPECT_EQ(file->MapGlyphName("G1").value_or(""), "G1");  // code 1 has no WinAnsi name
  EXPECT_EQ(file->FindRecognizedName("G65").value_or(""), "A");
  EXPECT_EQ(fontprogram::GlyphName(file.get(), 65).value_or(""), "A");
  EXPECT_EQ(file->encodingKind, PDFFontFile::kKindWinAnsi);
}

TEST(FontProgramFixture, WidthsAndOutlinesGiveFixedPitchAndStraightness) {
  testsupport::TrueTypeFixture f;
  f.glyphCount = 5;
  f.glyphNames = {".notdef", "A", "H", "period", "space"};
  f.advances = {600, 600, 600, 600, 600};
  f.rectangles = {false, true, true, true, false};
  // Code and glyph order differ on purpose for the lookups: 0x20 is glyph 4, the last one, and
  // 0x41 is glyph 1.
  f.charMaps.push_back({3, 1, {{0x20, 4}, {0x2E, 3}, {0x41, 1}, {0x48, 2}}});
  std::unique_ptr<PDFFontFile> file = Parse(f);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->fixedPitch);        // capitals and punctuation, one width
  EXPECT_TRUE(file->straightOutlines);  // every tested outline point is on the curve
  EXPECT_EQ(file->spaceWidth, 600);
  // The table ends right after the highest mapped code, 0x48, which gives 0x49 entries.
  EXPECT_EQ(file->codeToGlyph.size(), 0x49u);
  EXPECT_EQ(file->GetCodeGlyphName(0x48).value_or(""), "H");
  EXPECT_EQ(file->GlyphNameToCode("H"), 0x48);

  // Index 2 is the "H", one of the capitals whose widths are compared.
  f.advances[2] = 700;  // one glyph wider: proportional
  file = Parse(f);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->fixedPitch);
}

TEST(FontProgramFixture, FamilyNameFallsBackToMacRecord) {
  testsupport::TrueTypeFixture f;
  f.charMaps.push_back({3, 1, {{0x41, 1}}});
  // Each record holds platform, encoding, language, name number and bytes. Name 1 is the family, 2
  // the style and 6 the PostScript name; 1033 is US English on the Microsoft platform.
  f.names = {
      {1, 0, 0, 1, "MacFamily"},
      {3, 1, 1033, 1, testsupport::Utf16Be(u"Caf\u00e9")},  // above 0x7F: not usable
      {3, 1, 1033, 2, testsupport::Utf16Be(u"Oblique")},
      {3, 1, 1033, 6, testsupport::Utf16Be(u"Fixture-Oblique")},
  };
  const std::string path = testsupport::WriteTempFile("quarnel-fontprogram", "family.ttf", f.Build());
  CFontEnumerator catalogue;
  // The second list holds the families allowed into the catalogue. The Mac name must be in it, or
  // the face would be dropped and the size would be 0.
  catalogue.BuildFrom({path}, {"MacFamily"});
  ASSERT_EQ(catalogue.faces().size(), 1u);
  const WINDOWS_FONT& face = catalogue.faces()[0];
  EXPECT_STREQ(face.familyName, "MacFamily");
  EXPECT_EQ(face.italicByStyle, 0);  // "Oblique" is not a style name of either flag
  EXPECT_EQ(face.boldByStyle, 0);

  // Record 1 is the Microsoft family name. Now that it is plain ASCII it wins over the Mac record,
  // which is still in the file.
  f.names[1].bytes = testsupport::Utf16Be(u"WinFamily");
  const std::string plain = testsupport::WriteTempFile("quarnel-fontprogram", "family2.ttf", f.Build());
  CFontEnumerator second;
  second.BuildFrom({plain}, {"WinFamily"});
  ASSERT_EQ(second.faces().size(), 1u);
  EXPECT_STREQ(second.faces()[0].familyName, "WinFamily");
}

TEST(FontProgramFixture, CollectionFileGivesOneRecordPerFace) {
  std::vector<testsupport::TrueTypeFixture> faces(3);
  const char* families[] = {"FaceZero", "FaceOne", "FaceTwo"};
  for (int i = 0; i < 3; ++i) {
    faces[i].charMaps.push_back({3, 1, {{0x41, 1}}});
    // The family is widened one char at a time, which is right only because these names are ASCII.
    faces[i].names = {{3, 1, 1033, 1, testsupport::Utf16Be(std::u16string(families[i], families[i] + std::strlen(families[i])))},
                      {3, 1, 1033, 6, testsupport::Utf16Be(u"Face-" + std::u16string(1, u'0' + i))}};
  }
  const std::string path =
      testsupport::WriteTempFile("quarnel-fontprogram", "three.ttc", testsupport::BuildTrueTypeCollection(faces));
  CFontEnumerator catalogue;
  catalogue.BuildFrom({path}, {"FaceZero", "FaceOne", "FaceTwo"});
  ASSERT_EQ(catalogue.faces().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(catalogue.faces()[i].faceIndex, i);
    EXPECT_STREQ(catalogue.faces()[i].familyName, families[i]);
  }
  // The program of the second face.
  PDFFontFileCollection files;
  // The face index comes first and the path second, the reverse of FindByPath.
  PDFFontFile* second = files.GetFontFileByPath(1, path);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->postScriptName, "Face-1");
  EXPECT_EQ(files.GetFontFileByPath(2, path)->postScriptName, "Face-2");
  // Only the two faces asked for are loaded; face 0 of the same file is not counted.
  EXPECT_EQ(files.size(), 2u);
}

// Letter case and surrounding blanks do not matter. A number is brought to a full hundred, so
// "405" gives 400, and a word without a weight, like an empty name, gives 0.
TEST(FontProgramNames, WeightTable) {
  struct Case {
    const char* name;
    int32_t weight;
  } cases[] = {{"Bold", 700}, {"bold", 700}, {" Semibold \n", 600}, {"405", 400},   {"Extra Bold", 800},
               {"Fat", 1000}, {"Roman", 0},  {"", 0},               {"ExtraBlack", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WeightFromWeightName(c.name), c.weight);
  }
}

// The catalogue over a small set of installed files.
class InstalledFontsTest : public ::testing::Test {
 protected:
  // families plays the part of the system's family list: a face whose family is not in it does not
  // enter the catalogue, even if its file is read.
  void Build(const std::vector<std::string>& files, const std::vector<std::string>& families) {
    for (const std::string& f : files) {
      QUARNEL_REQUIRE_TOOL(f, "a font file of the bootstrap's packages");
    }
    catalogue_.BuildFrom(files, families);
  }
  // Runs one lookup and also checks, for every caller, that the found flag agrees with whether a
  // family came back. The matched face is written to font.
  std::optional<std::string> Find(const std::string& name, int32_t weight, bool italic, bool variant,
                                  WINDOWS_FONT& font) {
    bool found = false;
    std::optional<std::string> family = catalogue_.FindInstalledFont(found, font, name, weight, 0, italic, variant);
    EXPECT_EQ(found, family.has_value());
    return family;
  }
  CFontEnumerator catalogue_;
};

TEST_F(InstalledFontsTest, ServedWindowsNamesAndStyles) {
  // The two sans files count twice, as Liberation Sans and as Arial, and the mono file once: 2 * 2
  // + 1 = 5 faces.
  Build({kSans, kSansBold, kMono}, {"Liberation Sans", "Arial", "Liberation Mono"});
  // Each face appears under its own names and, for a served family, again
  // under the Windows names; Courier New is not in the family list.
  ASSERT_EQ(catalogue_.faces().size(), 5u);
  // A weight of 0 asks for no particular one, so "LiberationSans-Bold" is found by its PostScript
  // name alone. With variant set, the regular name and weight 700 lead to the bold face.
  struct Case {
    const char* name;
    int32_t weight;
    bool variant;
    const char* postScriptName;
    const char* family;
  } cases[] = {
      {"Arial", 700, false, "Arial-BoldMT", "Arial"},  // strict pass, step 3
      {"Arial", 400, false, "ArialMT", "Arial"},
      {"ArialMT", 0, false, "ArialMT", "Arial"},
      {"LiberationSans-Bold", 0, false, "LiberationSans-Bold", "Liberation Sans"},
      {"LiberationSans", 700, true, "LiberationSans-Bold", "Liberation Sans"},
      {"LiberationMono", 400, false, "LiberationMono", "Liberation Mono"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.weight));
    WINDOWS_FONT font;
    std::optional<std::string> family = Find(c.name, c.weight, false, c.variant, font);
    ASSERT_TRUE(family);
    EXPECT_EQ(*family, c.family);
    ASSERT_TRUE(font.postScriptName);
    EXPECT_STREQ(font.postScriptName, c.postScriptName);
  }
  // The face reached through the served name Arial is the Liberation Sans Bold file, so its names
  // are the Windows ones while its metrics come from that file.
  WINDOWS_FONT bold;
  ASSERT_TRUE(Find("Arial", 700, false, false, bold));
  EXPECT_EQ(bold.boldByStyle, 1);
  EXPECT_EQ(bold.italicByStyle, 0);
  EXPECT_EQ(bold.weight, 700);
  EXPECT_EQ(bold.widthClass, 5);
  EXPECT_STREQ(bold.macFullName, "Arial Bold");
  EXPECT_STREQ(bold.fullNameNoBlanks, "ArialBold");
  EXPECT_STREQ(bold.windowsFaceNoBlanks, "Arial");
  EXPECT_GT(bold.winAscent, 0);
  // The descent is signed: below the baseline is negative.
  EXPECT_LT(bold.winDescent, 0);
  EXPECT_EQ(bold.unitsPerEm, 2048);
  // The mono file is in the catalogue, but its Courier New names were left out with the family, so
  // the lookup fails.
  EXPECT_FALSE(Find("CourierNew", 0, false, false, bold));
  EXPECT_FALSE(Find("NoSuchFont", 0, false, false, bold));
}

// A Noto CJK collection serves the East Asian Windows families of its
// script, found by their names in English and in their own script.
TEST_F(InstalledFontsTest, NotoCjkCollectionServesTheEastAsianFamilies) {
  const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
  Build({serif}, {"Noto Serif CJK SC", "Noto Serif CJK JP", "SimSun", "KaiTi", "MS Mincho", "Batang"});
  struct Case {
    const char* name;
    const char* family;  // null: not found
  } cases[] = {
      {"SimSun", "SimSun"},
      {"\u5B8B\u4F53", "SimSun"},  // SimSun's Chinese name
      {"KaiTi", "KaiTi"},
      {"MSMincho", "MS Mincho"},
      {"Batang", "Batang"},
      {"NSimSun", nullptr},  // not in the system's family list here
      {"SimHei", nullptr},   // served by the sans-serif collection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOWS_FONT font;
    std::optional<std::string> family = Find(c.name, 400, false, false, font);
    // Rows without a family expect a miss, so there is no face to check and the rest of the loop
    // is skipped.
    if (c.family == nullptr) {
      EXPECT_FALSE(family);
      continue;
    }
    ASSERT_TRUE(family);
    EXPECT_EQ(*family, c.family);
    ASSERT_TRUE(font.filePath);
    EXPECT_EQ(std::string(font.filePath), serif);
    EXPECT_GT(font.glyphCount, 20000);  // the collection's face, with its ideographs
  }
}

TEST_F(InstalledFontsTest, FamilyOutsideTheSystemListIsDropped) {
  // Both files are read, but only Liberation Mono is listed. The sans face goes, and so do the
  // Arial and Courier New names, which leaves one entry.
  Build({kSans, kMono}, {"Liberation Mono"});
  ASSERT_EQ(catalogue_.faces().size(), 1u);
  EXPECT_STREQ(catalogue_.faces()[0].familyName, "Liberation Mono");
}

TEST_F(InstalledFontsTest, BoldVariantFallsBackToTheOnlyRegularFace) {
  Build({kSerif}, {"Liberation Serif"});
  WINDOWS_FONT font;
  // Weight 700 is asked for with variant set, and only a face of 400 exists. The result keeps its
  // own weight, so a caller can tell that it did not get a bold face.
  std::optional<std::string> family = Find("LiberationSerif", 700, false, true, font);
  ASSERT_TRUE(family);
  EXPECT_EQ(*family, "Liberation Serif");
  EXPECT_EQ(font.weight, 400);  // found in the relaxed pass
}

TEST_F(InstalledFontsTest, FontFileByExactPostScriptName) {
  Build({kSans, kSansBold}, {"Liberation Sans", "Arial"});
  // Starts at -1, so the 0 checked after the first lookup must have been written by it.
  int32_t face = -1;
  // A served Windows name leads to the file that really holds the face, here the Liberation Sans
  // Bold one.
  EXPECT_EQ(catalogue_.FindFontFile("Arial-BoldMT", face).value_or(""), kSansBold);
  EXPECT_EQ(face, 0);
  EXPECT_EQ(catalogue_.FindFontFile("LiberationSans", face).value_or(""), kSans);
  EXPECT_FALSE(catalogue_.FindFontFile("arial-boldmt", face));  // letter case counts
  EXPECT_FALSE(catalogue_.FindFontFile("", face));
  // After Clear even the name found just above is gone.
  catalogue_.Clear();
  EXPECT_FALSE(catalogue_.FindFontFile("LiberationSans", face));
}

// Build reads the font folder named by the setting and registers the
// catalogue for the fonts; the catalogue unregisters itself when it goes.
TEST(InstalledFontsBuild, ReadsTheSettingFolderAndRegisters) {
  REQUIRE_FONT(kMono);
  const fs::path dir = fs::temp_directory_path() / "quarnel-fontprogram-folder";
  // Leftovers of an earlier run must go first: copy_file fails if its target exists, and any other
  // font in the folder would change the face count.
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kMono, dir / "LiberationMono-Regular.ttf");
  // Must be set before Build, which takes the folder from it.
  setenv("QUARNEL_FONTS_DIR", dir.c_str(), 1);
  {
    // The inner block ends the catalogue's life before the last check, which expects the
    // registered lookup to be null again.
    CFontEnumerator catalogue;
    catalogue.Build(nullptr);
    EXPECT_EQ(GetInstalledFontLookup(), &catalogue);
    ASSERT_EQ(catalogue.faces().size(), 2u);  // its own names and Courier New's
    int32_t face = -1;
    EXPECT_EQ(catalogue.FindFontFile("CourierNewPSMT", face).value_or(""), (dir / "LiberationMono-Regular.ttf").string());
    bool found = false;
    WINDOWS_FONT font;
    EXPECT_EQ(catalogue.FindInstalledFont(found, font, "CourierNew", 400, 0, false, false).value_or(""), "Courier New");
    // A second build keeps what the first one read.
    fs::remove(dir / "LiberationMono-Regular.ttf");
    // The font file is deleted by now, so a second reading of the folder would find nothing; the
    // two faces must come from the first build.
    catalogue.Build(nullptr);
    EXPECT_EQ(catalogue.faces().size(), 2u);
  }
  EXPECT_EQ(GetInstalledFontLookup(), nullptr);
  // The variable belongs to the whole process and would otherwise point later tests at a deleted
  // folder.
  unsetenv("QUARNEL_FONTS_DIR");
  fs::remove_all(dir);
}

// Weight and width are preset to 400 and 5, and only style words in the name change them: "Plain"
// keeps both, while "Foo,BoldItalic" moves the weight to 700 and keeps the width.
TEST(InstalledFontStyle, PostScriptNameStyleWords) {
  struct Case {
    const char* name;
    int32_t weight, widthClass;
    bool italic;
  } cases[] = {
      {"Arial-BoldMT", 700, 5, false},
      {"Helvetica-Oblique", 400, 5, true},
      {"Foo,BoldItalic", 700, 5, true},
      {"Plain", 400, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOWS_FONT font;
    // Allocated with strdup because the record holds a plain char pointer; it is released by hand
    // at the end of each round.
    font.postScriptName = strdup(c.name);
    font.weight = 400;
    font.widthClass = 5;
    ParseStyleFromPostScriptName(font);
    EXPECT_EQ(font.weight, c.weight);
    EXPECT_EQ(font.widthClass, c.widthClass);
    // Italic from the name is reported in italicByAngle, not in italicByStyle.
    EXPECT_EQ(font.italicByAngle != 0, c.italic);
    free(font.postScriptName);
  }
}

}  // namespace
