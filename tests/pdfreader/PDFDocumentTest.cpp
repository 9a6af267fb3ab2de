/*
 * Exercises opening, closing and reading PDF documents, with files taken from a sample corpus or
 * written to a temporary folder by the tests themselves. Corpus results are compared with what
 * pdfinfo reports, while hand-built and encrypted files pin down edge cases with known answers.
 * Each test gets a fresh session and folder from the fixture and drives its own document through
 * Open, field checks and sometimes Close. Callbacks are plain functions with a user pointer, so a
 * small struct on the test's stack carries their script in and their record out.
 */
#include "pdfreader/PDFDocument.h"

#include <gtest/gtest.h>

#include "platform/pdfl/Session.h"
#include "platform/pdfl/Stream.h"
#include "tests/pdfl/PdfTestTools.h"

namespace {

class PDFDocumentTest : public ::testing::Test {
 protected:
  // Documents are locals of the test bodies, so they are destroyed before the fixture's members
  // and the session outlives them.
  pdfl::Session session_;
  pdftest::TempFolder tmp_;
};

TEST_F(PDFDocumentTest, ConstructedClosedWithDefaults) {
  PDFDocument doc;
  EXPECT_FALSE(doc.IsOpen());
  // -1 marks a document with nothing open; failed opens and Close must bring it back to this
  // value.
  EXPECT_EQ(doc.pageCount, -1);
  EXPECT_EQ(doc.scale, 1.0);
  EXPECT_EQ(doc.renderDpi, 300);
  EXPECT_TRUE(doc.smoothRendering);
  EXPECT_TRUE(doc.outputComplete);
  EXPECT_EQ(doc.outputType, 7);
  EXPECT_TRUE(doc.readImages && doc.readPaths && doc.readText && doc.readShadings && doc.mergeImages &&
              doc.chainShapes && doc.autoRotate && doc.clipImages && doc.allowRasterise);
  EXPECT_FALSE(doc.extraCleanup || doc.useMediaBox || doc.keepImageCache || doc.useCropOverride ||
               doc.rasterForRasterOutput || doc.continuousFlow);
  std::u16string a, b;
  EXPECT_FALSE(doc.GetOCRPaths(a, b));
}

TEST_F(PDFDocumentTest, CorpusOpensWithPdfinfosPagesAndInformation) {
  for (const auto& file : pdftest::CorpusFiles()) {
    SCOPED_TRACE(file.filename().string());
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(file.string()));
    EXPECT_EQ(doc.inputPath, file.string());
    EXPECT_EQ(doc.fileStem, file.stem().string());
    const auto info = pdftest::PdfInfo(file);
    EXPECT_EQ(doc.pageCount, std::stoi(info.at("Pages")));
    // One key serves twice: as pdfinfo's row name and as the Info dictionary key passed to
    // InfoValue. The table holds pointers into doc, so the values read below are those the Open
    // above filled in.
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"Title", &doc.title},       {"Author", &doc.author},     {"Subject", &doc.subject},
        {"Keywords", &doc.keywords}, {"Creator", &doc.creator},   {"Producer", &doc.producer}};
    for (const auto& [key, value] : fields) {
      SCOPED_TRACE(key);
      const auto it = info.find(key);
      // A row that is absent and a row with no text are treated alike: the field must be unset,
      // not set to an empty string.
      if (it == info.end() || it->second.empty()) {
        // GoogleTest evaluates the streamed message only when the check fails, that is when the
        // optional holds a value, so the dereference never meets an empty one.
        EXPECT_FALSE(value->has_value()) << **value;
        continue;
      }
      ASSERT_TRUE(value->has_value());
      // The undecoded bytes from the file decide which conversion rule applies to the field.
      const std::string raw = *doc.pdDoc->InfoValue(key);
      if (pdftest::HasUtf16Marker(raw)) {
        // Converted to Windows-1252: back to UTF-8 it reads like pdfinfo,
        // unless a character had no Windows-1252 form.
        if ((*value)->find('?') == std::string::npos) {
          EXPECT_EQ(pdftest::Cp1252ToUtf8(**value), it->second);
        }
      } else {
        EXPECT_EQ(**value, raw);  // PDFDocEncoding bytes kept as they are
        EXPECT_EQ(pdftest::PdfTextToUtf8(**value), it->second);
      }
    }
  }
}

// The password callback's script: the answers it gives, in order ("" with
// cancel = true cancels), and what it was called with.
struct PasswordScript {
  std::vector<std::optional<std::string>> answers;  // nullopt: cancel
  std::vector<std::string> seen;                    // the string on entry of each call
  std::string path;
};

// Records the call before answering, so the index into the script is the number of earlier calls.
// With the answers bad, worse, o-pass, the third call finds three entries in seen and picks index
// 2.
bool ScriptedPassword(std::string& password, const std::string& path, void* user) {
  auto* s = static_cast<PasswordScript*>(user);
  s->seen.push_back(password);
  s->path = path;
  const size_t call = s->seen.size() - 1;
  // A call that arrives with the error string does not take an answer from the script. In the
  // "three wrong" scenario this is the fourth call, so the answer "d" stays unused.
  if (password == PDFDocument::kPasswordError) return false;
  // Running past the end of the script cancels just like a nullopt entry. The bounds check must
  // come first, or the index would read outside the vector.
  if (call >= s->answers.size() || !s->answers[call]) return false;
  // The password travels back through the same string that came in, which is why the entry value
  // had to be saved earlier.
  password = *s->answers[call];
  return true;
}

TEST_F(PDFDocumentTest, PasswordPromptsForEveryCipher) {
  const auto source = pdftest::CorpusFile("gs-sine.pdf");
  struct Cipher {
    const char* name;
    int bits;
    bool aes;
  };
  const Cipher ciphers[] = {{"RC4-40", 40, false}, {"RC4-128", 128, false}, {"AES-128", 128, true}, {"AES-256", 256, true}};
  struct Scenario {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    bool opens;
    std::vector<std::string> expectSeen;
  };
  // The expected entry strings also show that a rejected password is not handed back: after "bad"
  // the second call sees an empty string again. Three prompts are allowed, and after the third
  // wrong answer one more call carries "ERROR".
  const std::vector<Scenario> scenarios = {
      {"user password first", {"u-pass"}, true, {""}},
      {"owner password first", {"o-pass"}, true, {""}},
      {"user password second", {"bad", "u-pass"}, true, {"", ""}},
      {"owner password third", {"bad", "worse", "o-pass"}, true, {"", "", ""}},
      {"three wrong", {"a", "b", "c", "d"}, false, {"", "", "", "ERROR"}},
      {"cancel at once", {std::nullopt}, false, {""}},
      {"cancel at second", {"bad", std::nullopt, "u-pass"}, false, {"", ""}},
  };
  for (const Cipher& c : ciphers) {
    SCOPED_TRACE(c.name);
    // Encrypted once per cipher and shared by all its scenarios. The name matters, because the
    // AES-256 file is opened again after the loop.
    const auto enc = tmp_ / (std::string(c.name) + ".pdf");
    ASSERT_TRUE(pdftest::Encrypt(source, enc, "u-pass", "o-pass", c.bits, c.aes));
    for (const Scenario& s : scenarios) {
      SCOPED_TRACE(s.name);
      // Must be new for each scenario, since the length of seen selects the next answer.
      PasswordScript script{s.answers, {}, {}};
      PDFDocument doc;
      doc.passwordCallback = &ScriptedPassword;
      // The callback casts this pointer back to PasswordScript, so both fields are set before Open
      // and must agree in type.
      doc.passwordUser = &script;
      EXPECT_EQ(doc.Open(enc.string()), s.opens);
      EXPECT_EQ(script.seen, s.expectSeen);
      EXPECT_EQ(script.path, enc.string());
      if (s.opens) {
        EXPECT_EQ(doc.pageCount, 1);
        EXPECT_EQ(doc.producer.has_value(), doc.pdDoc->InfoValue("Producer").has_value());
      } else {
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_EQ(doc.pageCount, -1);
        EXPECT_TRUE(doc.inputPath.empty());
        // The error outlasts the reset of the other fields, so a caller can still tell an
        // encrypted file from a damaged one.
        ASSERT_TRUE(doc.openError().has_value());
        EXPECT_EQ(doc.openError()->code(), pdfl::ErrorCode::kEncrypted);
      }
    }
  }
  // Without a callback an encrypted file does not open.
  PDFDocument doc;
  EXPECT_FALSE(doc.Open((tmp_ / "AES-256.pdf").string()));
}

TEST_F(PDFDocumentTest, DamagedInputMakesOpenFail) {
  const std::string good = pdftest::ReadFile(pdftest::CorpusFile("gs-sine.pdf"));
  struct Case {
    const char* name;
    // nullopt leaves the path without a file, while an empty string creates a file of zero bytes.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"empty", std::string()},
      {"not a PDF", std::string("GIF89a not a pdf at all")},
      {"truncated", good.substr(0, 100)},
      {"garbage after header", "%PDF-1.4\n" + std::string(2000, '\x07')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = tmp_ / "bad.pdf";
    // All cases share one path; removing the old file keeps the "missing" case valid wherever it
    // stands in the table.
    std::filesystem::remove(path);
    if (c.bytes) {
      pdftest::WriteFile(path, *c.bytes);
    }
    PDFDocument doc;
    // The document first holds a good file, so a failed Open must close it.
    ASSERT_TRUE(doc.Open(pdftest::CorpusFile("gs-sine.pdf").string()));
    EXPECT_FALSE(doc.Open(path.string()));
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_EQ(doc.pageCount, -1);
    EXPECT_TRUE(doc.inputPath.empty());
    EXPECT_TRUE(doc.fileStem.empty());
    EXPECT_FALSE(doc.producer.has_value());
    EXPECT_TRUE(doc.openError().has_value());
  }
}

TEST_F(PDFDocumentTest, InformationStringsFromHandWrittenFiles) {
  struct Case {
    const char* name;
    std::string trailerExtra;
    std::string infoBody;  // object 4 when not empty
    std::optional<std::string> title;
    std::optional<std::string> author;
  };
  // In the "Latin and euro" row 00E9 becomes byte E9 and 20AC becomes 80. In "no Windows-1252
  // form" 042F gives one question mark and the surrogate pair D83D DE00 also gives just one, hence
  // "A?B?". A bare FEFF yields a title that is set but empty, whereas an empty () string leaves
  // the author unset.
  const Case cases[] = {
      {"no Info dictionary", "", "", std::nullopt, std::nullopt},
      {"FE FF title", "/Info 4 0 R", "<< /Title <FEFF005200650070006F00720074> >>", "Report", std::nullopt},
      {"one-byte title", "/Info 4 0 R", "<< /Title (X) /Author <FE> >>", "X", std::string("\xFE")},
      {"Latin and euro", "/Info 4 0 R", "<< /Title <FEFF00E920AC> >>", std::string("\xE9\x80"), std::nullopt},
      {"no Windows-1252 form", "/Info 4 0 R", "<< /Title <FEFF0041042F0042D83DDE00> >>", "A?B?", std::nullopt},
      {"marker only", "/Info 4 0 R", "<< /Title <FEFF> /Author () >>", "", std::nullopt},
      {"Info not a dictionary", "/Info 4 0 R", "(just a string)", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bodies = pdftest::OnePageBodies();
    // Bodies are numbered by position and the one-page set fills objects 1 to 3, so this one
    // becomes object 4, the target of /Info 4 0 R.
    if (!c.infoBody.empty()) bodies.push_back(c.infoBody);
    const auto path = tmp_ / "info.pdf";
    pdftest::WriteFile(path, pdftest::BuildPdf(bodies, c.trailerExtra));
    PDFDocument doc;
    ASSERT_TRUE(doc.Open(path.string()));
    EXPECT_EQ(doc.title, c.title);
    EXPECT_EQ(doc.author, c.author);
    for (const auto* s : {&doc.subject, &doc.keywords, &doc.creator, &doc.producer, &doc.creationDate, &doc.modDate}) {
      EXPECT_FALSE(s->has_value());
    }
  }
}

TEST_F(PDFDocumentTest, InfoValueToAnsiCases) {
  struct Case {
    const char* name;
    std::string raw;
    std::string expected;
  };
  // Strings with zero bytes need an explicit length, or they would end at the first zero: "Report"
  // takes 2 marker bytes plus 6 times 2, so 14. In the odd-length row the fifth byte has no
  // partner and is dropped. A lone D800 becomes a question mark and decoding goes on with the next
  // unit.
  const Case cases[] = {
      {"plain bytes unchanged", "Plain \x95 text", "Plain \x95 text"},
      {"one byte", "\xFE", "\xFE"},
      {"FE FF Report", std::string("\xFE\xFF\0R\0e\0p\0o\0r\0t", 14), "Report"},
      {"odd length drops the last byte", std::string("\xFE\xFF\0A\0", 5), "A"},
      {"curly quotes", std::string("\xFE\xFF\x20\x1C\0x\x20\x1D", 8), "\x93x\x94"},
      {"lone surrogate", std::string("\xFE\xFF\xD8\x00\0A", 6), "?A"},
      {"FF FE is not the marker", std::string("\xFF\xFE\0A", 4), std::string("\xFF\xFE\0A", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InfoValueToAnsi(c.raw), c.expected);
  }
}

TEST_F(PDFDocumentTest, FileStemCases) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // Both slash and backslash end a folder name, even mixed in one path. Only the last dot after
  // the last separator counts, so the dot in u.v is ignored and archive.tar.gz keeps archive.tar.
  const Case cases[] = {
      {"C:\\docs\\a.b.pdf", "a.b"}, {"report", "report"},     {"/home/u/doc.pdf", "doc"},
      {"/home/u.v/doc", "doc"},     {"dir/sub\\x.y", "x"},      {"/tmp/", ""},
      {"archive.tar.gz", "archive.tar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileStemOf(c.path), c.stem);
  }
}

TEST_F(PDFDocumentTest, OpeningASecondFileResetsTheFirst) {
  auto bodies = pdftest::OnePageBodies();
  bodies.push_back("<< /Title (First) /Producer (Hand) >>");
  const auto first = tmp_ / "first.pdf";
  pdftest::WriteFile(first, pdftest::BuildPdf(bodies, "/Info 4 0 R"));
  const auto second = pdftest::CorpusFile("pdftex-enumerate.pdf");

  PDFDocument doc;
  ASSERT_TRUE(doc.Open(first.string()));
  // These fields are moved off their defaults by hand so that the checks after the second Open can
  // tell a reset from a value that never changed.
  doc.scannedPages = 3;
  doc.continuousFlow = true;
  doc.flowOffset = 99;
  doc.outputComplete = false;
  EXPECT_EQ(doc.title, "First");
  ASSERT_TRUE(doc.Open(second.string()));
  EXPECT_EQ(doc.pageCount, 4);
  EXPECT_NE(doc.title, std::optional<std::string>("First"));
  EXPECT_EQ(doc.scannedPages, 0);
  EXPECT_FALSE(doc.continuousFlow);
  EXPECT_EQ(doc.flowOffset, 0);
  EXPECT_TRUE(doc.outputComplete);
  EXPECT_EQ(doc.fileStem, "pdftex-enumerate");

  doc.Close();
  EXPECT_EQ(doc.pageCount, -1);
  EXPECT_TRUE(doc.inputPath.empty());
  EXPECT_FALSE(doc.producer.has_value());
  doc.Close();  // closing twice is harmless
}

struct ProgressLog {
  std::vector<std::array<int32_t, 3>> calls;
  bool answer = true;
};

// Returns the answer stored in the log, so a test can switch from continue to stop between calls.
bool LogProgress(void* user, int32_t done, int32_t total, int32_t ocr) {
  auto* log = static_cast<ProgressLog*>(user);
  log->calls.push_back({done, total, ocr});
  return log->answer;
}

TEST_F(PDFDocumentTest, ReportProgressFollowsTheCallbackUnlessSuppressed) {
  PDFDocument doc;
  EXPECT_TRUE(doc.ReportProgress(1, 2, 0));  // no callback
  ProgressLog log;
  doc.progressCallback = &LogProgress;
  doc.progressUser = &log;
  EXPECT_TRUE(doc.ReportProgress(1, 2, 0));
  log.answer = false;
  EXPECT_FALSE(doc.ReportProgress(2, 2, 0));
  // The log still answers false here, so a true result proves that a nonzero ocrDepth bypasses the
  // callback.
  doc.ocrDepth = 1;
  EXPECT_TRUE(doc.ReportProgress(500, 1000, 1));
  // Of the four reports two leave no entry: the one before the callback was set and the suppressed
  // one.
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[1], (std::array<int32_t, 3>{2, 2, 0}));
}

TEST_F(PDFDocumentTest, ReadStreamFullyCountsThenCopies) {
  auto bodies = pdftest::OnePageBodies();
  const std::string payload(10000, 'z');
  // Index 2 is object 3, the page; its Contents entry now points to the stream appended next as
  // object 4.
  bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  bodies.push_back("<< /Length " + std::to_string(payload.size()) + " >>\nstream\n" + payload + "\nendstream");
  const auto path = tmp_ / "stream.pdf";
  pdftest::WriteFile(path, pdftest::BuildPdf(bodies));
  PDFDocument doc;
  ASSERT_TRUE(doc.Open(path.string()));
  const pdfl::CosObj stm = doc.pdDoc->ObjectAt({4, 0});

  EXPECT_EQ(ReadStreamFully(nullptr), 0);
  auto s = stm.OpenStream();
  const int32_t size = ReadStreamFully(s.get());
  EXPECT_EQ(size, 10000);
  EXPECT_FALSE(s->IsOpen());  // closed by the read

  std::vector<uint8_t> buf(static_cast<size_t>(size));
  // The counting call closed the stream, so copying needs a newly opened one.
  s = stm.OpenStream();
  EXPECT_EQ(ReadStreamFully(s.get(), buf), size);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), payload);

  // A buffer that is too small is never overrun.
  std::vector<uint8_t> small(100, 0);
  s = stm.OpenStream();
  // The span covers 10 bytes of a 100-byte vector, so byte 10 shows any write past the end without
  // leaving the allocation. The result is still the full 10000, not the number of bytes copied,
  // which lets a caller notice that its buffer was too short.
  EXPECT_EQ(ReadStreamFully(s.get(), std::span<uint8_t>(small.data(), 10)), size);
  EXPECT_EQ(small[9], 'z');
  EXPECT_EQ(small[10], 0);
}

}  // namespace
