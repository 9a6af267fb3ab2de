/*
 * Checks opening, reading and closing whole documents against real, encrypted, damaged and
 * hand-made files, and then how library starts are counted. External tools serve as the reference:
 * page counts and information entries must match what PdfInfo reports, and qpdf writes the file
 * with restricted permissions. The document tests share a fixture that holds a session and a
 * temporary folder. The session tests stand outside it, because the fixture's own session would
 * add to the counts they compare.
 */
#include "platform/pdfl/Document.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/pdfl/Error.h"
#include "platform/pdfl/Session.h"
#include "tests/pdfl/PdfTestTools.h"

namespace {

using pdfl::Document;
using pdfl::ErrorCode;
using pdfl::Permission;

class PdflDocumentTest : public ::testing::Test {
 protected:
  // Declared first so that it ends last, after the folder is gone. Documents are locals of the
  // test bodies and are therefore closed before either.
  pdfl::Session session_;
  pdftest::TempFolder tmp_;
};

TEST_F(PdflDocumentTest, CorpusOpensWithPdfinfosPagesAndInformation) {
  const auto files = pdftest::CorpusFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::unique_ptr<Document> doc;
    // doc is declared outside the macro because the later checks need it, and the ASSERT ends the
    // test before a null document could be used.
    ASSERT_NO_THROW(doc = Document::Open(file.string()));
    const auto info = pdftest::PdfInfo(file);
    // Checked first because at() would throw when the entry is missing.
    ASSERT_TRUE(info.count("Pages"));
    EXPECT_EQ(doc->PageCount(), std::stoi(info.at("Pages")));
    EXPECT_FALSE(doc->IsEncrypted());
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"}) {
      SCOPED_TRACE(key);
      const std::optional<std::string> raw = doc->InfoValue(key);
      const auto it = info.find(key);
      // An absent entry and an empty one are taken as equal, since the reference may leave out or
      // print blank what the document reports as either.
      if (!raw || raw->empty()) {
        EXPECT_TRUE(it == info.end() || it->second.empty()) << it->second;
      } else {
        ASSERT_NE(it, info.end());
        EXPECT_EQ(pdftest::PdfTextToUtf8(*raw), it->second);
      }
    }
  }
}

// One encryption setting to try; the name also serves as the file name of the encrypted copy.
struct Cipher {
  const char* name;
  int bits;
  bool aes;
};
const Cipher kCiphers[] = {{"RC4-40", 40, false}, {"RC4-128", 128, false}, {"AES-128", 128, true}, {"AES-256", 256, true}};

TEST_F(PdflDocumentTest, EncryptedFileOpensOnlyWithGrantedPassword) {
  const auto source = pdftest::CorpusFile("gs-sine.pdf");
  for (const Cipher& c : kCiphers) {
    SCOPED_TRACE(c.name);
    const auto enc = tmp_ / (std::string(c.name) + ".pdf");
    ASSERT_TRUE(pdftest::Encrypt(source, enc, "user-pw", "owner-pw", c.bits, c.aes));

    // Without a procedure, and with one that gives up, it stays shut.
    try {
      Document::Open(enc.string());
      ADD_FAILURE() << "opened without password";
    } catch (const pdfl::Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::kEncrypted);
    }

    for (const std::string good : {"user-pw", "owner-pw"}) {
      std::vector<std::string> tried;
      // The procedure returns true as soon as a password is granted. As it offers a wrong one
      // first, exactly two recorded tries show that the refusal did not end the attempt, that the
      // good password was taken, and that the procedure was not called again.
      auto auth = [&](Document& d) {
        for (const std::string& pw : {std::string("wrong"), good}) {
          tried.push_back(pw);
          if (d.PermRequest(Permission::kOpen, pw)) return true;
        }
        return false;
      };
      std::unique_ptr<Document> doc = Document::Open(enc.string(), auth);
      EXPECT_EQ(tried.size(), 2u);
      EXPECT_TRUE(doc->IsEncrypted());
      EXPECT_EQ(doc->PageCount(), 1);
      // Strings are decrypted.
      EXPECT_EQ(doc->InfoValue("Producer").has_value(), pdftest::PdfInfo(source).count("Producer") == 1);
    }

    // A procedure that claims success without a granted request is not enough.
    EXPECT_THROW(Document::Open(enc.string(), [](Document& d) {
      d.PermRequest(Permission::kOpen, "nope");
      return true;
    }), pdfl::Error);
  }
}

TEST_F(PdflDocumentTest, DamagedInputFailsCleanlyOrOpensRepaired) {
  const std::string good = pdftest::ReadFile(pdftest::CorpusFile("gs-sine.pdf"));
  std::string badXref = pdftest::BuildPdf(pdftest::OnePageBodies());
  // The 40 bytes are overwritten and not removed, so the length of the file and the offsets of the
  // objects before the table stay as they were.
  badXref.replace(badXref.find("xref\n"), 40, std::string(40, '#'));
  std::string badStartxref = pdftest::BuildPdf(pdftest::OnePageBodies());
  // Adding 10, the length of the searched text with its newline, lands on the first digit of the
  // offset. Three characters replace three, so nothing moves.
  badStartxref.replace(badStartxref.rfind("startxref\n") + 10, 3, "999");

  struct Case {
    const char* name;
    std::optional<std::string> bytes;   // nullopt: no file at all
    std::vector<ErrorCode> failures;    // acceptable errors; empty: must open
    bool mayOpen;
  };
  // Two fields decide the outcome. With no listed failures the file must open; with failures
  // listed and mayOpen set, as for the half file, either result passes, but an error must be one
  // of those listed.
  const Case cases[] = {
      {"missing file", std::nullopt, {ErrorCode::kOpenFile}, false},
      {"zero-length file", std::string(), {ErrorCode::kNotPDF}, false},
      {"not a PDF", std::string("Hello, this is plain text.\n"), {ErrorCode::kNotPDF}, false},
      {"header only", std::string("%PDF-1.4\n"), {ErrorCode::kDamaged, ErrorCode::kBadCatalog}, false},
      {"truncated to half", good.substr(0, good.size() / 2), {ErrorCode::kDamaged, ErrorCode::kBadCatalog}, true},
      {"truncated to 100 bytes", good.substr(0, 100), {ErrorCode::kDamaged, ErrorCode::kBadCatalog}, false},
      {"garbage xref table", badXref, {}, true},
      {"startxref past the end", badStartxref, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = tmp_ / "damaged.pdf";
    // The cases share one path, so the file of the case before must go, or "missing file" would
    // depend on its place in the list. Removing a file that does not exist is no error.
    std::filesystem::remove(path);
    if (c.bytes) {
      pdftest::WriteFile(path, *c.bytes);
    }
    try {
      std::unique_ptr<Document> doc = Document::Open(path.string());
      EXPECT_TRUE(c.mayOpen) << "opened";
      // An error thrown by these calls lands in the catch below and is judged like a failed open,
      // so a document that opens but cannot count its pages does not pass where opening is
      // required.
      EXPECT_GE(doc->PageCount(), 1);
      EXPECT_TRUE(doc->Catalog().IsDictionary());
      // The cases that must open are the ones with a broken cross-reference, so opening them has
      // to involve a repair.
      if (c.failures.empty()) {
        EXPECT_TRUE(doc->WasRepaired());
      }
      // Refused when repair is not allowed.
      if (doc->WasRepaired()) {
        EXPECT_THROW(Document::Open(path.string(), {}, pdfl::OpenOptions{.allowRepair = false}), pdfl::Error);
      }
    } catch (const pdfl::Error& e) {
      EXPECT_FALSE(c.failures.empty()) << e.what();
      EXPECT_NE(std::find(c.failures.begin(), c.failures.end(), e.code()), c.failures.end()) << e.what();
    }
  }
}

TEST_F(PdflDocumentTest, InfoValueGivesRawBytesAndNothingForNonStrings) {
  auto bodies = pdftest::OnePageBodies();
  // The body becomes object 4, which the trailer's Info entry names. The bytes of Title come back
  // undecoded with their byte order mark, the escaped brackets of Author are resolved, and the
  // name under Subject gives nothing. An empty string is still a value, so Keywords gives "" while
  // the absent Creator gives nullopt.
  bodies.push_back("<< /Title <FEFF0052> /Author (A\\(b\\)) /Subject /NotAString /Keywords () >>");
  const auto path = tmp_ / "info.pdf";
  pdftest::WriteFile(path, pdftest::BuildPdf(bodies, "/Info 4 0 R"));
  auto doc = Document::Open(path.string());
  EXPECT_EQ(doc->InfoValue("Title"), std::string("\xFE\xFF\0R", 4));
  EXPECT_EQ(doc->InfoValue("Author"), "A(b)");
  EXPECT_EQ(doc->InfoValue("Subject"), std::nullopt);
  EXPECT_EQ(doc->InfoValue("Keywords"), "");
  EXPECT_EQ(doc->InfoValue("Creator"), std::nullopt);

  // After Close, lookups answer with nothing or null, whereas PageCount and PermRequest throw.
  doc->Close();
  EXPECT_FALSE(doc->IsOpen());
  EXPECT_EQ(doc->InfoValue("Title"), std::nullopt);
  EXPECT_TRUE(doc->Catalog().IsNull());
  EXPECT_THROW(doc->PageCount(), pdfl::Error);
  EXPECT_THROW(doc->PermRequest(Permission::kOpen, ""), pdfl::Error);
}

TEST_F(PdflDocumentTest, PermissionsFollowTheUserPasswordAndTheOwnerPasswordAllowsAll) {
  const auto source = pdftest::CorpusFile("gs-sine.pdf");
  const auto enc = tmp_ / "restricted.pdf";
  // Only printing and modifying are forbidden, so copying must remain allowed for the user.
  const std::string cmd = "qpdf --encrypt user owner 128 --use-aes=y --print=none --modify=none -- " +
                          pdftest::ShellQuote(source.string()) + " " + pdftest::ShellQuote(enc.string());
  ASSERT_EQ(pdftest::Run(cmd).status, 0);
  auto withUser = Document::Open(enc.string(), [](Document& d) { return d.PermRequest(Permission::kOpen, "user"); });
  EXPECT_FALSE(withUser->permissions().print);
  // The password is right, yet the request is refused: a valid user password grants no more than
  // the file allows its user.
  EXPECT_FALSE(withUser->PermRequest(Permission::kPrint, "user"));
  EXPECT_TRUE(withUser->permissions().copy);
  auto withOwner = Document::Open(enc.string(), [](Document& d) { return d.PermRequest(Permission::kOpen, "owner"); });
  EXPECT_TRUE(withOwner->permissions().print);
  EXPECT_TRUE(withOwner->permissions().modify);
}

TEST_F(PdflDocumentTest, DiagnosticsGoToTheSinkOnlyWhenOneIsInstalled) {
  const auto path = tmp_ / "warn.pdf";
  pdftest::WriteFile(path, "%PDF-1.4\ngarbage\n");
  int messages = 0;
  // The sink refers to a local counter, so it has to be taken out again before this test returns;
  // the empty sink set below does that.
  pdfl::SetDiagnosticSink([&](pdfl::DiagnosticLevel, std::string_view) { ++messages; });
  EXPECT_THROW(Document::Open(path.string()), pdfl::Error);
  EXPECT_GT(messages, 0);
  pdfl::SetDiagnosticSink({});
  const int before = messages;
  EXPECT_THROW(Document::Open(path.string()), pdfl::Error);
  EXPECT_EQ(messages, before);
}

TEST(PdflSessionTest, StartsAndStopsAreCountedPerThread) {
  // The process-wide count is compared with its value at the start, so the test does not depend on
  // what else has started the library. The thread's count is compared with plain numbers, as no
  // session is open on this thread here.
  const int process = pdfl::ProcessStartCount();
  {
    pdfl::Session outer;
    ASSERT_TRUE(outer.ok());
    pdfl::Session inner;
    EXPECT_EQ(pdfl::ThreadStartCount(), 2);
    EXPECT_EQ(pdfl::ProcessStartCount(), process + 2);
  }
  EXPECT_EQ(pdfl::ThreadStartCount(), 0);
  pdfl::StopLibrary();  // an extra stop changes nothing
  EXPECT_EQ(pdfl::ThreadStartCount(), 0);
  EXPECT_EQ(pdfl::ProcessStartCount(), process);
}

// The set-up prepared on another thread while a start comes: both succeed,
// and preparing is no start of its own.
TEST(PdflSessionTest, PreparingOnAnotherThreadIsNoStart) {
  const int process = pdfl::ProcessStartCount();
  // A plain bool is enough because it is read only after join, which orders the other thread's
  // write before the read.
  bool prepared = false;
  std::thread prepare([&] { prepared = pdfl::PrepareLibrary(); });
  {
    pdfl::Session session;
    EXPECT_TRUE(session.ok());
    EXPECT_EQ(pdfl::ThreadStartCount(), 1);
  }
  prepare.join();
  EXPECT_TRUE(prepared);
  EXPECT_EQ(pdfl::ProcessStartCount(), process);
  // Preparing again after the session has ended still succeeds, and still adds nothing to the
  // count.
  EXPECT_TRUE(pdfl::PrepareLibrary());
  EXPECT_EQ(pdfl::ThreadStartCount(), 0);
}

}  // namespace
