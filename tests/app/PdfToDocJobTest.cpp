/*
 * Runs the conversion of a PDF to a .doc on its worker thread and checks the notifications it
 * sends and the file it leaves. The worker calls a scripted receiver, which stores each call as an
 * event under a mutex and wakes a waiting test; the test joins the worker and reads the events
 * back. Password requests are answered from a queue, or held until the test answers. Cancel is one
 * shared flag, set by a test or by the receiver during a progress report. The receiver's script
 * must be set before the worker starts, since parts of it are read without the lock.
 */
#include "app/PdfToDocJob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/PdfLibrary.h"
#include "app/Receiver.h"
#include "tests/app/AppTestSupport.h"

using namespace std::chrono_literals;

namespace {

// One notification as the test receiver saw it.
struct Event {
  enum Kind { kStarted, kProgress, kFinished, kPassword };
  explicit Event(Kind k) : kind(k) {}
  Kind kind;
  int done = 0, total = 0, isOcr = 0;
  bool ok = false;
  std::string text;  // finished: the PDF path; password: the text on entry
  // Filled in by Add with the thread that made the call, so a test can tell the worker's calls
  // from its own.
  std::thread::id thread;
};

// Records every notification; answers password requests from a script, or
// holds them until the test answers; can press Cancel at a given page.
class TestReceiver : public Receiver {
 public:
  void OnOpenStarted() override { Add(Event(Event::kStarted)); }
  void OnOpenProgress(int done, int total, int isOcr) override {
    Event e(Event::kProgress);
    e.done = done;
    e.total = total;
    e.isOcr = isOcr;
    Add(e);
    // The event is stored before the flag is set, so the page at which Cancel is pressed still
    // appears in the record.
    if (cancelAtPage && done == *cancelAtPage) GetCancelFlag() = true;
  }
  void OnOpenFinished(const std::string& pdfPath, bool ok) override {
    Event e(Event::kFinished);
    e.text = pdfPath;
    e.ok = ok;
    Add(e);
  }
  void OnBusyStarted() override {}
  void OnBusyFinished() override {}
  void OnSaveStarted() override {}
  void OnPrintSent() override {}
  void OnConversionStarted() override {}
  void OnSaveProgress(int, int) override {}
  void OnSaveFinished() override {}
  void OnDownloadProgress(int, int) override {}
  void OnUnpackStarted() override {}
  bool RequestPassword(std::string& ioPassword, const std::string& path) override {
    Event e(Event::kPassword);
    e.text = ioPassword;
    // Must come before the lock below: Add takes the same mutex, which is not recursive, and would
    // block for good.
    Add(e);
    EXPECT_EQ(path, expectedPath);
    std::unique_lock lock(mutex_);
    if (holdPasswords) {
      // Blocks the worker until the test answers.
      changed_.wait(lock, [this] { return heldAnswer.has_value(); });
      std::optional<std::string> answer = std::move(heldAnswer);
      // A moved-from optional still counts as holding a value. Without the reset, the next request
      // would not wait for an answer.
      heldAnswer.reset();
      // An empty answer stands for Cancel.
      if (!answer || answer->empty()) return false;
      ioPassword = *answer;
      return true;
    }
    // A script that has run out also acts as Cancel, so a case with no passwords is refused at the
    // first request.
    if (passwords.empty()) return false;
    ioPassword = passwords.front();
    passwords.pop_front();
    return true;
  }
  // All three kinds of request use the same script and are recorded as the same kind of event.
  bool RequestOldPassword(std::string& p, const std::string& path) override { return RequestPassword(p, path); }
  bool RequestPasswordDirect(std::string& p, const std::string& path) override { return RequestPassword(p, path); }

  void Answer(const std::string& password) {
    std::lock_guard lock(mutex_);
    heldAnswer = password;
    changed_.notify_all();
  }
  // Waits until at least count events of kind arrived.
  bool WaitFor(Event::Kind kind, size_t count, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    // Events that came before the call count too, so the test cannot miss one by starting to wait
    // late. The result is false if the time runs out.
    return changed_.wait_for(lock, timeout, [&] { return CountLocked(kind) >= count; });
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can go through it without the lock while the worker adds more.
    return events_;
  }
  size_t Count(Event::Kind kind) {
    std::lock_guard lock(mutex_);
    return CountLocked(kind);
  }

  std::deque<std::string> passwords;
  bool holdPasswords = false;
  std::optional<std::string> heldAnswer;
  std::optional<int> cancelAtPage;
  std::string expectedPath;

 private:
  void Add(Event e) {
    e.thread = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    events_.push_back(e);
    changed_.notify_all();
  }
  // The caller must hold mutex_; Count and WaitFor do.
  size_t CountLocked(Event::Kind kind) const {
    size_t n = 0;
    for (const Event& e : events_) n += e.kind == kind;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

std::string Corpus(const char* name) {
  return std::string(QUARNEL_CORPUS_DIR) + "/" + name;
}

// A compound file (the .doc container) with its WordDocument stream.
bool IsCompleteDocFile(const std::string& path) {
  std::string bytes = apptest::ReadFile(path);
  // A compound file is made of whole sectors, here 512 bytes each, and 1536 is three of them. A
  // file cut off in the middle of a sector fails here.
  if (bytes.size() < 1536 || bytes.size() % 512 != 0) return false;
  if (bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") != 0) return false;
  // Stream names are stored as UTF-16 with the low byte first. Taking 1 from sizeof drops the
  // literal's own terminator but keeps the zero byte that belongs to the last letter: 12 letters,
  // 24 bytes.
  static const char kName[] = "W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0";
  if (bytes.find(std::string(kName, sizeof kName - 1)) == std::string::npos) return false;
  // An independent reader of compound files, where it is installed.
  if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) return true;
  std::string check = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                      "sys.exit(0 if o.exists('WordDocument') and o.exists('1Table') else 1)\" '" + path + "'";
  return std::system(check.c_str()) == 0;
}

class PdfToDocJobFixture : public testing::Test {
 protected:
  // A flag still set from an earlier test would make the job fail at its first look at it.
  void SetUp() override { GetCancelFlag() = false; }
  void TearDown() override { GetCancelFlag() = false; }

  // Runs the job on its worker thread and waits for its end.
  void RunJob(const std::string& pdf) {
    // Set before the thread starts, because the worker reads it without the lock.
    receiver_.expectedPath = pdf;
    PdfToDocJob job{&receiver_, pdf, docPath_};
    win::Thread worker = StartPdfToDocJobThread(job);
    ASSERT_TRUE(worker.WaitFor(60s));
    worker.Join();
  }

  // Encrypts a corpus file with qpdf (AES-256, user password "user").
  std::string EncryptedCopy(const char* name) {
    std::string out = dir_ / "locked.pdf";
    std::string command = "qpdf --encrypt user owner 256 -- '" + Corpus(name) + "' '" + out + "'";
    // An empty path means that qpdf failed or is not installed. The tests check for it before they
    // go on.
    if (std::system(command.c_str()) != 0) return {};
    return out;
  }

  apptest::ScratchDir dir_;
  // Built from dir_, so it must be declared after it.
  std::string docPath_ = dir_ / "out.doc";
  TestReceiver receiver_;
};

}  // namespace

TEST_F(PdfToDocJobFixture, ReportsStartEveryPageAndSuccessFromItsOwnThread) {
  const std::string pdf = Corpus("dvipdfm-proba.pdf");  // 4 pages
  RunJob(pdf);
  auto events = receiver_.Events();
  // Protects front() and back() below, which must not be called on an empty list.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, Event::kStarted);
  EXPECT_EQ(events.back().kind, Event::kFinished);
  EXPECT_TRUE(events.back().ok);
  EXPECT_EQ(events.back().text, pdf);
  std::vector<int> pages;
  for (const Event& e : events) {
    EXPECT_NE(e.thread, std::this_thread::get_id());
    EXPECT_NE(e.kind, Event::kPassword);
    // Progress of text recognition is left out; only the converter's own page reports are
    // compared.
    if (e.kind == Event::kProgress && e.isOcr == 0) {
      EXPECT_EQ(e.total, 4);
      pages.push_back(e.done);
    }
  }
  // Four pages give five reports: one with 0 before the first page, then one after each.
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(IsCompleteDocFile(docPath_));
}

TEST_F(PdfToDocJobFixture, DamagedPdfFailsWithoutAskingForAPassword) {
  std::string bad = dir_ / "bad.pdf";
  apptest::WriteFile(bad, "%PDF-1.4\nthis is not a PDF body\n");
  RunJob(bad);
  auto events = receiver_.Events();
  // Exactly two events: the damaged file gives neither a progress report nor a password request.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Event::kStarted);
  EXPECT_EQ(events[1].kind, Event::kFinished);
  EXPECT_FALSE(events[1].ok);
  EXPECT_FALSE(std::filesystem::exists(docPath_));
}

TEST_F(PdfToDocJobFixture, PasswordRequestBlocksTheWorkerUntilAnswered) {
  std::string pdf = EncryptedCopy("msword-Back_2015.pdf");
  ASSERT_FALSE(pdf.empty());
  receiver_.expectedPath = pdf;
  receiver_.holdPasswords = true;
  PdfToDocJob job{&receiver_, pdf, docPath_};
  win::Thread worker = StartPdfToDocJobThread(job);

  ASSERT_TRUE(receiver_.WaitFor(Event::kPassword, 1));
  // Nothing moves while the user has not answered.
  EXPECT_FALSE(worker.WaitFor(300ms));
  EXPECT_EQ(receiver_.Count(Event::kProgress), 0u);
  EXPECT_EQ(receiver_.Count(Event::kFinished), 0u);

  receiver_.Answer("user");
  ASSERT_TRUE(worker.WaitFor(60s));
  worker.Join();
  auto events = receiver_.Events();
  EXPECT_EQ(receiver_.Count(Event::kPassword), 1u);
  // The request comes directly after the start, before any progress.
  EXPECT_EQ(events[1].kind, Event::kPassword);
  EXPECT_EQ(events[1].text, "");  // each attempt starts with an empty text
  ASSERT_EQ(events.back().kind, Event::kFinished);
  EXPECT_TRUE(events.back().ok);
  EXPECT_TRUE(IsCompleteDocFile(docPath_));
}

TEST_F(PdfToDocJobFixture, WrongOrCancelledPasswordsFailTheOpen) {
  std::string pdf = EncryptedCopy("msword-Back_2015.pdf");
  ASSERT_FALSE(pdf.empty());
  struct Case {
    const char* name;
    std::deque<std::string> answers;
    // The first case has four entries for three passwords: after the third wrong one, the request
    // is made once more with "ERROR" as its text, to show the failure.
    std::vector<std::string> asked;  // the text on entry of each request
  } cases[] = {
      {"three wrong, then the ERROR notice", {"a", "b", "c"}, {"", "", "", "ERROR"}},
      {"second right", {"a", "user"}, {"", ""}},
      {"cancelled at once", {}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestReceiver receiver;
    receiver.expectedPath = pdf;
    receiver.passwords = c.answers;
    // A document from an earlier case must not be taken for this one's.
    std::filesystem::remove(docPath_);
    PdfToDocJob job{&receiver, pdf, docPath_};
    win::Thread worker = StartPdfToDocJobThread(job);
    ASSERT_TRUE(worker.WaitFor(60s));
    worker.Join();
    std::vector<std::string> asked;
    for (const Event& e : receiver.Events())
      if (e.kind == Event::kPassword) asked.push_back(e.text);
    EXPECT_EQ(asked, c.asked);
    auto events = receiver.Events();
    ASSERT_EQ(events.back().kind, Event::kFinished);
    // Only the case "second right" has two requests; the others have four and one, and must fail.
    // A new case with two requests would be expected to open.
    const bool shouldOpen = c.asked.size() == 2;
    EXPECT_EQ(events.back().ok, shouldOpen);
  }
}

TEST_F(PdfToDocJobFixture, CancelFlagSetBeforePasswordRequestAnswersNo) {
  std::string pdf = EncryptedCopy("msword-Back_2015.pdf");
  ASSERT_FALSE(pdf.empty());
  // The right password is ready, so the failure can only come from the flag, which is set before
  // the job starts.
  receiver_.passwords = {"user"};
  GetCancelFlag() = true;
  RunJob(pdf);
  EXPECT_EQ(receiver_.Count(Event::kPassword), 0u);
  auto events = receiver_.Events();
  ASSERT_EQ(events.back().kind, Event::kFinished);
  EXPECT_FALSE(events.back().ok);
}

TEST_F(PdfToDocJobFixture, CancelMidwayFailsAndLeavesACompleteFile) {
  const std::string pdf = Corpus("pdftex-enumerate.pdf");  // 4 pages
  receiver_.cancelAtPage = 1;
  RunJob(pdf);
  auto events = receiver_.Events();
  ASSERT_EQ(events.back().kind, Event::kFinished);
  EXPECT_FALSE(events.back().ok);
  int lastPage = -1;
  for (const Event& e : events)
    if (e.kind == Event::kProgress) lastPage = e.done;
  // Cancel was pressed while page 1 was reported; the next report stops the
  // converter instead of reaching the receiver.
  EXPECT_EQ(lastPage, 1);
  // A cancelled conversion still closes its file properly, while a PDF that cannot be opened
  // leaves no file at all.
  EXPECT_TRUE(IsCompleteDocFile(docPath_));
}
