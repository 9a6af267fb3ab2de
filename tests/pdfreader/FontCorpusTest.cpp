// The fonts of the sample PDFs against the independent tools: pdffonts for
// names, types, encodings and embedding, pdftotext for the decoded text.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/Unicode.h"
#include "pdfreader/PDFFont.h"
#include "pdfreader/PDFFontCollection.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Page.h"
#include "tests/pdfl/PdfTestTools.h"
#include "tests/support/Shortfalls.h"
#include "tests/support/TestCommand.h"

namespace fs = std::filesystem;

namespace {

using pdftest::CorpusFiles;
using testsupport::RunCommand;
using testsupport::ShellQuote;

// Checks font handling and text decoding over the sample PDFs by running external tools on the
// same files and comparing results. A walker opens a document and hands font dictionaries to one
// callback and shown character codes to another; each test supplies a real callback for one and an
// empty one for the other. The first test looks fonts up by object number in the parsed pdffonts
// table. The second decodes codes through a per-file font collection, writes the text to a
// temporary file and has a Python script count the characters it shares with pdftotext's output. A
// walker must be checked with ok() before it walks, and it remembers the resources it has scanned,
// so a fresh one is made for each file and test.
struct PdffontsRow {
  std::string name, type, encoding;
  bool embedded = false;
};

// Parses pdffonts' table from the right: object number and generation,
// three yes/no columns, the encoding (one word), the type (a known phrase)
// and the name.
std::map<int, PdffontsRow> ReadPdffonts(const fs::path& file) {
  // Matched as line endings, first hit wins, so a longer phrase must stand before one that is its
  // tail: with "TrueType" first, a "CID TrueType" row would get that type and keep "CID" in its
  // name.
  static const char* kTypes[] = {"CID TrueType (OT)", "CID Type 0C (OT)", "CID TrueType", "CID Type 0C",
                                 "CID Type 0",        "Type 1C (OT)",     "TrueType (OT)", "Type 1C",
                                 "Type 1",            "Type 3",           "TrueType",      "unknown"};
  std::map<int, PdffontsRow> rows;
  int status = -1;
  std::istringstream lines(RunCommand("pdffonts " + ShellQuote(file.string()) + " 2>/dev/null", &status));
  // A failing pdffonts is recorded without stopping; whatever rows it printed are still parsed and
  // returned.
  EXPECT_EQ(status, 0) << "pdffonts fails on " << file;
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    // The first two lines are the column titles and the dashes beneath them.
    if (++lineNo <= 2) continue;
    std::vector<std::string> words;
    std::istringstream w(line);
    for (std::string t; w >> t;) words.push_back(t);
    // Six words follow the type, and type and name take at least one each, so a shorter line
    // cannot be a font row. This also keeps the fixed offsets from the end within the vector.
    if (words.size() < 8) continue;
    // Counting from the end works because names and types may contain spaces. In "ABC+Foo CID
    // TrueType Identity-H yes no yes 12 0" the nine words give object 12, embedded from word 5 and
    // encoding from word 4, both counted from one.
    const int num = std::stoi(words[words.size() - 2]);
    PdffontsRow row;
    row.embedded = words[words.size() - 5] == "yes";
    row.encoding = words[words.size() - 6];
    // The rest of the line before the encoding.
    size_t end = line.size();
    // Steps left over six words: generation, object number, the three yes/no columns and the
    // encoding. Each round finds the last character of a word, then the blank before it, so end
    // finishes on the blank before the encoding. Working on the line instead of the words keeps
    // the spacing inside a name.
    for (int k = 0; k < 6; ++k) {
      end = line.find_last_not_of(' ', end - 1);
      end = line.find_last_of(' ', end);
    }
    std::string rest = line.substr(0, end);
    // Trailing padding has to go before the type can be matched as an ending. If only blanks are
    // left, npos + 1 wraps to 0 and the string becomes empty.
    rest.erase(rest.find_last_not_of(' ') + 1);
    for (const char* type : kTypes) {
      const std::string t = type;
      if (rest.size() >= t.size() && rest.compare(rest.size() - t.size(), t.size(), t) == 0) {
        row.type = t;
        rest.resize(rest.size() - t.size());
        break;
      }
    }
    rest.erase(rest.find_last_not_of(' ') + 1);
    // pdffonts prints "[none]" for a font without a name, which is stored as an empty string.
    row.name = rest == "[none]" ? "" : rest;
    rows[num] = row;
  }
  return rows;
}

// Walks every content of a document: pages, their forms, marked content, and
// the normal appearances of annotations.
class CorpusWalker {
 public:
  // A document that cannot be opened leaves doc_ null instead of letting the error out of the
  // constructor.
  explicit CorpusWalker(const fs::path& file) {
    doc_ = pdfl::Try([&] { return pdfl::Document::Open(file.string()); }, std::unique_ptr<pdfl::Document>());
  }
  bool ok() const { return doc_ != nullptr; }

  // Calls onFont for every font dictionary of every Resources met, and
  // onText for every shown character.
  template <class OnFont, class OnChar>
  void Walk(OnFont onFont, OnChar onChar) {
    // Dereferences doc_ without a check, so ok() must have returned true. Fonts come from the
    // resources of pages and annotation appearances, characters from page content alone.
    for (int32_t i = 0; i < doc_->PageCount(); ++i) {
      std::unique_ptr<pdfl::Page> page = pdfl::Try([&] { return pdfl::Page::Acquire(*doc_, i); }, std::unique_ptr<pdfl::Page>());
      // A page that cannot be acquired is skipped and the walk goes on with the next one.
      if (!page) continue;
      ScanResources(page->Resources(), onFont, 0);
      pdfl::CosObj annots = page->Dict().Get("Annots");
      for (int32_t a = 0; a < annots.Size(); ++a) {
        // The normal appearance is either one stream or a dictionary of streams keyed by state,
        // such as the on and off looks of a check box; both shapes are handled.
        pdfl::CosObj n = annots.At(a).Get("AP").Get("N");
        if (n.IsStream()) {
          ScanResources(n.Get("Resources"), onFont, 0);
        } else if (n.IsDictionary()) {
          for (const std::string& key : n.Keys()) ScanResources(n.Get(key).Get("Resources"), onFont, 0);
        }
      }
      std::unique_ptr<pdfl::Content> content =
          pdfl::Try([&] { return page->AcquireContent(); }, std::unique_ptr<pdfl::Content>());
      if (content) WalkContent(*content, onChar);
    }
  }

 private:
  // Resources nest through forms, patterns and Type3 fonts; real files stay
  // far below this.
  static constexpr int kMaxDepth = 12;

  template <class OnFont>
  void ScanResources(const pdfl::CosObj& resources, OnFont& onFont, int depth) {
    // Depths 0 to 12 are scanned. The limit ends recursion through direct dictionaries, which have
    // no object number to be remembered by.
    if (!resources.IsDictionary() || depth > kMaxDepth) return;
    // Shared resources are scanned once per walker, which also breaks cycles such as a form whose
    // resources lead back to themselves. A second Walk on the same walker would therefore skip
    // them and report fewer fonts.
    if (resources.IsIndirect() && !seenResources_.insert(resources.ObjNum()).second) return;
    pdfl::CosObj fonts = resources.Get("Font");
    for (const std::string& key : fonts.Keys()) {
      pdfl::CosObj font = fonts.Get(key);
      if (!font.IsDictionary()) continue;
      // A font listed in two different Resources is reported twice; callers that need it once must
      // filter by object number.
      onFont(font);
      // Type3 fonts carry their own Resources, whose fonts count too. For other fonts the entry is
      // normally absent and the call returns at once.
      ScanResources(font.Get("Resources"), onFont, depth + 1);
    }
    pdfl::CosObj xobjects = resources.Get("XObject");
    for (const std::string& key : xobjects.Keys()) {
      pdfl::CosObj x = xobjects.Get(key);
      if (x.IsStream() && x.Get("Subtype").IsName("Form")) ScanResources(x.Get("Resources"), onFont, depth + 1);
    }
  }

  template <class OnChar>
  void WalkContent(const pdfl::Content& content, OnChar& onChar) {
    for (const auto& element : content.elements()) {
      switch (element->kind()) {
        case pdfl::ElementKind::kText:
          for (const pdfl::TextRun& run : static_cast<const pdfl::TextElement&>(*element).runs()) {
            // The font is passed with each code because a code has meaning only within its font.
            for (const pdfl::TextChar& ch : run.chars) onChar(run.state.font, ch.code);
          }
          break;
        case pdfl::ElementKind::kForm: {
          std::unique_ptr<pdfl::Content> form = pdfl::Try(
              [&] { return static_cast<const pdfl::FormElement&>(*element).AcquireContent(); },
              std::unique_ptr<pdfl::Content>());
          // A form whose content cannot be acquired is left out, while the elements after it are
          // still visited.
          if (form) WalkContent(*form, onChar);
          break;
        }
        case pdfl::ElementKind::kContainer:
          WalkContent(static_cast<const pdfl::ContainerElement&>(*element).content(), onChar);
          break;
        case pdfl::ElementKind::kGroup:
          WalkContent(static_cast<const pdfl::GroupElement&>(*element).content(), onChar);
          break;
        default:
          break;
      }
    }
  }

  std::unique_ptr<pdfl::Document> doc_;
  std::set<int32_t> seenResources_;
};

TEST(FontCorpus, NamesTypesEncodingsAndEmbeddingAgreeWithPdffonts) {
  int compared = 0;
  for (const fs::path& file : CorpusFiles()) {
    SCOPED_TRACE(file.filename().string());
    CorpusWalker walker(file);
    ASSERT_TRUE(walker.ok());
    const std::map<int, PdffontsRow> expected = ReadPdffonts(file);
    PDFFontCollection fonts;
    std::set<int> seen;
    walker.Walk(
        [&](const pdfl::CosObj& dict) {
          // The object number is the key into the pdffonts rows, so direct dictionaries cannot be
          // looked up. The insert drops repeats, so that seen.size() counts distinct fonts.
          if (!dict.IsIndirect() || !seen.insert(dict.ObjNum()).second) return;
          PDFFont* font = fonts.GetFont(dict, nullptr);
          auto row = expected.find(dict.ObjNum());
          // An ASSERT inside the lambda returns from the lambda only: this font is abandoned and
          // the walk continues with the next.
          ASSERT_NE(row, expected.end()) << "font object " << dict.ObjNum() << " not listed by pdffonts";
          ASSERT_NE(font, nullptr) << row->second.name;
          SCOPED_TRACE(row->second.name);
          // The expected name is cut to the length limit of the stored one, so that long names
          // compare equal.
          EXPECT_EQ(font->pdfFontName, row->second.name.substr(0, PDFFont::kMaxNameLength));
          EXPECT_EQ(pdfl::FontProgramTypeName(font->programType), row->second.type);
          EXPECT_EQ(font->embedded, row->second.embedded);
          // Encodings named in the dictionary are compared as pdffonts
          // spells them; Differences make a custom encoding.
          pdfl::CosObj encoding = dict.Get("Encoding");
          if (encoding.IsName()) {
            std::string name = font->encodingName;
            // pdffonts leaves off the suffix: "WinAnsiEncoding" has 15 characters and becomes
            // "WinAnsi", while "Identity-H" stays whole.
            if (name.size() > 8 && name.compare(name.size() - 8, 8, "Encoding") == 0) name.resize(name.size() - 8);
            EXPECT_EQ(name, row->second.encoding);
          } else if (encoding.IsDictionary() && encoding.Has("Differences")) {
            EXPECT_EQ(row->second.encoding, "Custom");
          }
          ++compared;
        },
        [](const pdfl::CosObj&, uint32_t) {});
    // The lookups above catch fonts that pdffonts does not list; the equal counts catch the
    // reverse, listed fonts the walk never reached.
    EXPECT_EQ(seen.size(), expected.size()) << "fonts found here and listed by pdffonts differ";
  }
  // Keeps the test from passing on an empty or barely read corpus, where no comparison would have
  // run.
  EXPECT_GT(compared, 150);
}

// Characters of expected that actual also holds, compared after NFKC and
// without whitespace (order is not compared: pdftotext reorders lines).
struct TextAgreement {
  bool ok = false;                          // the comparing script gave its figures
  long matched = 0, total = 0;              // as both tools wrote them
  long foldedMatched = 0, foldedTotal = 0;  // after the cleaning below
  long actualTotal = 0;                     // characters of actual
};

// The cleaning of decoded text folds private-use old-style figures and small
// capitals, the minus sign and the modifier apostrophe into plain
// characters, where pdftotext keeps them; the folded figure applies the same
// folding to both sides, so that it counts decoding faults only.
TextAgreement CompareText(const std::string& actualPath, const std::string& expectedPath) {
  // The counts are multisets: for expected "aab" and actual "abb" the script finds one a and one
  // b, so 2 of 3 match. Surplus characters in actual do not lower the figure, which is why their
  // total is printed separately. Folding runs before NFKC, which leaves private-use characters as
  // they are. Undecodable bytes are replaced so that they cannot stop the script.
  const std::string script =
      "import sys, unicodedata, collections\n"
      "FOLD = {0x2212: '-', 0x02BC: \"'\", 0xF642: '%', 0xF6D9: '\\u00a9', 0xF8E9: '\\u00a9',\n"
      "        0xF721: '!', 0xF724: '$', 0xF726: '&'}\n"
      "FOLD.update({0xF643 + i: str(i) for i in range(10)})\n"
      "FOLD.update({0xF730 + i: str(i) for i in range(10)})\n"
      "FOLD.update({0xF761 + i: chr(0x61 + i) for i in range(26)})\n"
      "def norm(p, fold):\n"
      "    t = open(p, encoding='utf-8', errors='replace').read()\n"
      "    if fold: t = t.translate(FOLD)\n"
      "    t = unicodedata.normalize('NFKC', t)\n"
      "    return collections.Counter(c for c in t if not c.isspace())\n"
      "for fold in (False, True):\n"
      "    a = norm(sys.argv[1], fold); e = norm(sys.argv[2], fold)\n"
      "    print(sum(min(n, a[c]) for c, n in e.items()), sum(e.values()))\n"
      "print(sum(norm(sys.argv[1], False).values()))\n";
  int status = -1;
  std::istringstream out(RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(actualPath) + " " +
                                    ShellQuote(expectedPath),
                                    &status));
  TextAgreement agreement;
  // Reads the figures in the order the script prints them: the unfolded pair, the folded pair,
  // then the total of actual. A script that stops early leaves the extraction failed, and ok stays
  // false.
  agreement.ok = static_cast<bool>(out >> agreement.matched >> agreement.total >> agreement.foldedMatched >>
                                   agreement.foldedTotal >> agreement.actualTotal) &&
                 status == 0;
  return agreement;
}

// Share of the characters of a file that must agree; files that fall short
// for reasons outside the font decoding built here are listed (figure
// "font-text") in tests/corpus_shortfalls.tsv.
constexpr double kLeastAgreement = 0.99;

TEST(FontCorpus, DecodedTextAgreesWithPdftotext) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const fs::path tmp = fs::temp_directory_path() / ("quarnel-fontcorpus-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  testsupport::ShortfallTable shortfalls({"font-text"});
  long allMatched = 0, allTotal = 0;
  std::printf("Decoded text against pdftotext -raw, NFKC, whitespace ignored. \"folded\": private-use old-style\n"
              "figures and small capitals, U+2212 and U+02BC folded on both sides as the text cleaning folds them.\n");
  for (const fs::path& file : CorpusFiles()) {
    SCOPED_TRACE(file.filename().string());
    CorpusWalker walker(file);
    ASSERT_TRUE(walker.ok());
    PDFFontCollection fonts;
    std::string text;
    walker.Walk([](const pdfl::CosObj&) {},
                [&](const pdfl::CosObj& dict, uint32_t code) {
                  // Codes without a usable font or without a Unicode value add nothing to the
                  // text, so they show up as missing matches.
                  PDFFont* font = dict.IsDictionary() ? fonts.GetFont(dict, nullptr) : nullptr;
                  if (!font) return;
                  bool unreliable = false;
                  std::optional<std::u16string> u = font->CodeToUnicode(static_cast<int32_t>(code), unreliable);
                  if (!u) return;
                  bool smallCaps = false;
                  // Characters are joined without spaces or line breaks, which the comparison
                  // ignores anyway.
                  text += win::Utf16ToUtf8(font->NormalizeUnicode(*u, smallCaps));
                });
    const std::string ours = (tmp / "ours.txt").string();
    const std::string theirs = (tmp / "pdftotext.txt").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the script reads it. Both files are reused for the next document.
    std::ofstream(ours) << text;
    int status = -1;
    RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(file.string()) + " " + ShellQuote(theirs) + " 2>/dev/null",
               &status);
    ASSERT_EQ(status, 0) << "pdftotext fails";
    // Copies are made before the comparison, so they exist even when it fails, and are named by
    // document because the working files get overwritten.
    if (const char* dump = std::getenv("QUARNEL_FONTCORPUS_DUMP")) {
      // Both sides kept for a side-by-side look at one file's differences.
      fs::create_directories(dump);
      fs::copy_file(ours, fs::path(dump) / (file.stem().string() + ".ours.txt"), fs::copy_options::overwrite_existing);
      fs::copy_file(theirs, fs::path(dump) / (file.stem().string() + ".pdftotext.txt"),
                    fs::copy_options::overwrite_existing);
    }
    const TextAgreement a = CompareText(ours, theirs);
    ASSERT_TRUE(a.ok) << "the comparing script gave no figures";
    // Must come before the ratios, which would otherwise divide by zero.
    if (a.total == 0) {
      // No text for pdftotext (scans, drawings): ours must be empty too.
      EXPECT_EQ(a.actualTotal, 0) << "characters decoded where pdftotext finds none";
      std::printf("%-16s no text for pdftotext, %ld characters decoded: %s\n", "font-text", a.actualTotal,
                  file.stem().c_str());
      continue;
    }
    const double ratio = static_cast<double>(a.matched) / a.total;
    // foldedTotal is above zero here, since folding swaps characters one for one for visible ones.
    // This ratio is the one judged; the unfolded one only appears in the detail text.
    const double folded = static_cast<double>(a.foldedMatched) / a.foldedTotal;
    char detail[96];
    std::snprintf(detail, sizeof detail, "%ld / %ld characters, %.2f%% as is", a.foldedMatched, a.foldedTotal,
                  100 * ratio);
    shortfalls.Judge(file.stem().string(), "font-text", folded, kLeastAgreement, detail);
    allMatched += a.foldedMatched;
    allTotal += a.foldedTotal;
  }
  fs::remove_all(tmp);
  // Belongs after the loop, when the documents have had their turn at being judged.
  shortfalls.ExpectEveryRowJudged();
  ASSERT_GT(allTotal, 0);
  // Weighted by characters, not by file: 990 of 1000 and 50 of 100 give 1040 of 1100, about 94.5%,
  // so long documents dominate.
  const double overall = static_cast<double>(allMatched) / allTotal;
  std::printf("overall (folded): %ld / %ld characters  %.2f%%\n", allMatched, allTotal, 100 * overall);
  EXPECT_GE(overall, kLeastAgreement);
}

}  // namespace
