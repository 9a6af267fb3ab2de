// The real program, build/bin/quarnel, on a private Xvfb display per test:
// a PDF from the command line converted and shown in the view (judged by ink
// overlap with pdftoppm's picture of the page), Bold from the ribbon
// changing the document (judged by LibreOffice reading the saved .doc), the
// status texts of a conversion, Cancel, a damaged PDF, wrong passwords, a
// second start handing its file over, and a dropped PDF.
//
// The program is driven as a user would, with the real pointer (xdotool),
// and watched through its test driver's message (QUARNEL_TEST_HOOK), which
// tells the status text, the window's state, where ribbon elements are, and
// what the open dialogs say, and presses their buttons. A failing test
// leaves a screenshot and the program's log in build/test-output/window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/OcrPackage.h"
#include "app/OcrPluginInstall.h"
#include "platform/shell/FileManager.h"
#include "platform/win/FileSignature.h"
#include "platform/ui/WindowChannel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::RunCommand;
using testsupport::ShellQuote;

const std::string kProgram = std::string(QUARNEL_BIN_DIR) + "/quarnel";
const std::string kDragSource = std::string(QUARNEL_BIN_DIR) + "/quarnel-test-dragsource";
const std::string kCorpus = QUARNEL_CORPUS_DIR;
const std::string kInstanceSocket = "QUARNEL-088FA840-B10D-11D3-BC36-006067709674.socket";
constexpr auto kStartTimeout = 120s;

// One program's world: its display, folders, registry and office profile.
class QuarnelProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "Xvfb could not be started";
    // Short: the runtime folder's socket path must stay below 108 bytes.
    root_ = "/tmp/qw-" + std::to_string(::getpid());
    fs::remove_all(root_);
    for (const char* folder : {"run", "data", "config", "docs"}) fs::create_directories(root_ + "/" + folder);
    ::chmod((root_ + "/run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root_ + "/docs").c_str(), 1);
    ::setenv("QUARNEL_REGISTRY", (root_ + "/registry.db").c_str(), 1);
    ::setenv("QUARNEL_OFFICE_PROFILE", (root_ + "/profile").c_str(), 1);
    ::setenv("QUARNEL_TEST_HOOK", "1", 1);
    ::setenv("QUARNEL_REPORT_PROGRAM", "", 1);
  }

  void TearDown() override {
    if (HasFailure()) KeepEvidence();
    ::unsetenv("QUARNEL_OFFICE_PROGRAM");
    for (pid_t pid : children_) {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    std::error_code error;
    fs::remove_all(root_, error);
  }

  std::string Docs(const std::string& name) const { return root_ + "/docs/" + name; }
  std::string Socket() const { return root_ + "/run/" + kInstanceSocket; }

  // Starts quarnel with arguments in folder (default: the documents).
  pid_t Start(const std::vector<std::string>& arguments, const std::string& folder = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir((folder.empty() ? root_ + "/docs" : folder).c_str()) != 0) ::_exit(126);
      std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kProgram.c_str(), argv.data());
      ::_exit(127);
    }
    children_.push_back(pid);
    return pid;
  }

  // Starts the drag-source helper with arguments; returns its pid once it
  // says it is on the screen, -1 otherwise.
  pid_t StartHelper(const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(kDragSource.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kDragSource.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    children_.push_back(pid);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    return line == "ready" ? pid : -1;
  }

  // Waits for a process to end; its exit status, or -1 after the time-out.
  int WaitForExit(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

  // One request to the test driver; "" when the program does not answer.
  std::string Hook(const std::string& request) {
    const auto reply = ui::SendToChannel(Socket(), "Quarnel_TestHook", 0, 0, request, 20s);
    return reply ? reply->bytes : std::string();
  }

  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    std::istringstream lines(Hook("state"));
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
  }

  bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return done();
  }

  // Waits until the window shows an open document and rests.
  bool WaitForDocument(const std::string& title, std::chrono::seconds timeout = kStartTimeout) {
    return WaitUntil(
        [&] {
          auto state = State();
          return state["document-open"] == "1" && state["busy"] == "0" && Hook("title") == title;
        },
        timeout);
  }

  // The newest modal window's line ("title|text|...|[buttons]") once one
  // whose line contains text is open; "" after the time-out.
  std::string WaitForModal(const std::string& text, std::chrono::seconds timeout = 60s) {
    std::string found;
    WaitUntil(
        [&] {
          std::istringstream lines(Hook("modals"));
          std::string line, last;
          while (std::getline(lines, line)) last = line;
          if (last.find(text) == std::string::npos) return false;
          found = last;
          return true;
        },
        timeout);
    return found;
  }

  bool NoModal() { return Hook("modals").empty(); }

  // Clicks a ribbon or status bar element with the real pointer.
  bool Click(unsigned id) {
    std::istringstream rect(Hook("rect " + std::to_string(id)));
    int x = 0, y = 0, w = 0, h = 0;
    rect >> x >> y >> w >> h;
    if (w <= 0 || h <= 0) return false;
    return std::system(("xdotool mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) +
                        " click 1")
                           .c_str()) == 0;
  }

  std::string Screenshot(const std::string& name) {
    const std::string path = root_ + "/" + name;
    RunCommand("import -display " + display_.display() + " -window root " + ShellQuote(path) + " 2>&1");
    return path;
  }

  // Ends the program through File > Exit, answering a save question with
  // "No"; its exit status.
  int Exit(pid_t pid) {
    Hook("command 57665");
    if (WaitForModal("Save changes", 3s).size() > 0) Hook("modal-press No");
    return WaitForExit(pid, 60s);
  }

  void KeepEvidence() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path out = fs::path(QUARNEL_TEST_OUTPUT_DIR);
    std::error_code error;
    fs::create_directories(out, error);
    const std::string shot = Screenshot("failure.png");
    fs::copy_file(shot, out / (name + ".png"), fs::copy_options::overwrite_existing, error);
    // The pictures the test judged, too.
    for (const auto& entry : fs::directory_iterator(root_, error))
      if (entry.path().extension() == ".png" && entry.path() != shot)
        fs::copy_file(entry.path(), out / (name + "-" + entry.path().filename().string()),
                      fs::copy_options::overwrite_existing, error);
    fs::copy_file(root_ + "/data/Quarnel/Quarnel_log.txt", out / (name + ".log"), fs::copy_options::overwrite_existing,
                  error);
    std::cerr << "screenshot and log of the failure: " << (out / name).string() << ".{png,log}\n";
  }

  testsupport::XvfbDisplay display_;
  std::string root_;
  std::vector<pid_t> children_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Bold runs in a document, as LibreOffice reads it.
int BoldRuns(const std::string& folder, const std::string& doc) {
  RunCommand("cd " + ShellQuote(folder) + " && soffice --headless -env:UserInstallation=file://" + folder +
             "/judge-profile --convert-to fodt " + ShellQuote(doc) + " >/dev/null 2>&1");
  const std::string fodt = folder + "/" + fs::path(doc).stem().string() + ".fodt";
  const std::string text = apptest::ReadFile(fodt);
  int count = 0;
  for (size_t at = text.find("fo:font-weight=\"bold\""); at != std::string::npos;
       at = text.find("fo:font-weight=\"bold\"", at + 1))
    ++count;
  return text.empty() ? -1 : count;
}

TEST_F(QuarnelProgramTest, ShowsTheConvertedPdfAndBoldChangesIt) {
  const std::string pdf = Docs("pdftex-enumerate.pdf");
  fs::copy_file(kCorpus + "/pdftex-enumerate.pdf", pdf);
  const pid_t pid = Start({pdf});
  ASSERT_TRUE(WaitForDocument("Quarnel - pdftex-enumerate.pdf")) << Hook("state");
  EXPECT_EQ(Hook("status"), "Ready.");

  // The conversion's texts, in order.
  const auto history = Lines(Hook("status-history"));
  ASSERT_GE(history.size(), 4u);
  EXPECT_EQ(history[0], "Ready");
  EXPECT_EQ(history[1], "Opening file. Please wait.");
  for (int page = 0; page <= 4; ++page) EXPECT_TRUE(Contains(history, "Opening page " + std::to_string(page) + "/4"));
  EXPECT_EQ(history.back(), "Ready.");

  // The view shows the first page as pdftoppm draws it.
  ASSERT_EQ(Hook("zoom 60"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return State()["zoom"] == "60%"; }, 10s));
  // On a busy machine the view may not have its final size yet: its rectangle
  // is read again until it shows enough of the page.
  int vx = 0, vy = 0, vw = 0, vh = 0, cx = 0, cy = 0, cw = 0, ch = 0, top = 0, bottom = 0;
  WaitUntil(
      [&] {
        std::istringstream view(Hook("view-rect")), client(Hook("client-rect"));
        view >> vx >> vy >> vw >> vh;
        client >> cx >> cy >> cw >> ch;
        top = std::max(vy, cy), bottom = std::min(vy + vh, cy + ch);
        return bottom - top > 100;
      },
      10s);
  ASSERT_GT(bottom - top, 100) << "view " << vx << " " << vy << " " << vw << " " << vh << ", client " << cx << " "
                               << cy << " " << cw << " " << ch;
  // 60 % of the view's 96 pixels per inch.
  RunCommand("pdftoppm -r 57.6 -f 1 -l 1 -gray -png " + ShellQuote(pdf) + " " + ShellQuote(root_ + "/reference"));
  std::string judged;
  auto number = [&](const std::string& key) {
    const auto at = judged.find("\"" + key + "\": ");
    return at == std::string::npos ? -1.0 : std::atof(judged.c_str() + at + key.size() + 4);
  };
  // The view draws its tiles on its own thread, slowly on a busy machine:
  // the page is judged until it matches, for a while. LibreOffice's view can
  // keep a tile painted at the earlier zoom when the zoom changes while it
  // paints; after a while the zoom is set again, which paints the page anew.
  auto lastZoom = std::chrono::steady_clock::now();
  WaitUntil(
      [&] {
        if (std::chrono::steady_clock::now() - lastZoom > 25s) {
          Hook("zoom 61");
          WaitUntil([&] { return State()["zoom"] == "61%"; }, 10s);
          Hook("zoom 60");
          WaitUntil([&] { return State()["zoom"] == "60%"; }, 10s);
          lastZoom = std::chrono::steady_clock::now();
        }
        const std::string shot = Screenshot("view.png");
        judged = RunCommand(std::string(testsupport::Python()) + " " +
                            ShellQuote(std::string(QUARNEL_SOURCE_DIR) + "/tests/app/window/ink_overlap.py") + " " +
                            ShellQuote(shot) + " " + std::to_string(vx) + " " + std::to_string(top) + " " +
                            std::to_string(vw) + " " + std::to_string(bottom - top) + " " +
                            ShellQuote(root_ + "/reference-1.png") + " " + ShellQuote(root_ + "/overlap.png") + " 2>&1");
        return number("precision") > 0.75 && number("recall") > 0.65;
      },
      90s);
  EXPECT_GT(number("screenInk"), 1000) << judged;
  EXPECT_GT(number("precision"), 0.75) << judged;
  EXPECT_GT(number("recall"), 0.65) << judged;
  std::cerr << "ink overlap with pdftoppm's page: " << judged;

  // Select All and Bold, clicked on the ribbon, make the text bold.
  const std::string workingDoc = State()["doc"];
  ASSERT_TRUE(Click(57642));
  ASSERT_TRUE(WaitUntil([&] { return State()["bold-enabled"] == "1"; }, 10s));
  ASSERT_TRUE(Click(186));
  ASSERT_TRUE(WaitUntil([&] { return State()["bold"] == "1"; }, 10s)) << Hook("state");
  const std::string saved = root_ + "/bold.doc";
  ASSERT_EQ(Hook("save-doc " + saved), "ok");
  fs::copy_file(workingDoc, root_ + "/before.doc");
  const int before = BoldRuns(root_, root_ + "/before.doc");
  const int after = BoldRuns(root_, saved);
  EXPECT_GT(after, before) << "bold runs before " << before << ", after " << after;

  // Exit asks about the change; the working .doc goes with the document.
  Hook("command 57665");
  EXPECT_NE(WaitForModal("Save changes to pdftex-enumerate.pdf?"), "");
  Hook("modal-press No");
  EXPECT_EQ(WaitForExit(pid, 60s), 0);
  EXPECT_FALSE(fs::exists(workingDoc));
}

TEST_F(QuarnelProgramTest, ASecondStartHandsItsFileToTheFirst) {
  fs::copy_file(std::string(QUARNEL_SOURCE_DIR) + "/samples/sample.pdf", Docs("sample.pdf"));
  const pid_t first = Start({});
  ASSERT_TRUE(WaitForDocument("Quarnel - Untitled"));

  // Without a file the second start only brings the first forward.
  const pid_t plain = Start({});
  EXPECT_EQ(WaitForExit(plain, 30s), 0);
  EXPECT_EQ(Hook("title"), "Quarnel - Untitled");

  // With a file (named relative to its folder) it hands the file over.
  const pid_t second = Start({"sample.pdf"});
  EXPECT_EQ(WaitForExit(second, 30s), 0);
  ASSERT_TRUE(WaitForDocument("Quarnel - sample.pdf", 60s)) << Hook("state");
  EXPECT_EQ(State()["pdf"], Docs("sample.pdf"));
  // The hand-off file: the length with its zero, then the path.
  const std::string handOff = apptest::ReadFile(root_ + "/run/quarnel-fn");
  ASSERT_EQ(handOff.size(), 4 + Docs("sample.pdf").size() + 1);
  EXPECT_EQ(static_cast<unsigned char>(handOff[0]), Docs("sample.pdf").size() + 1);
  EXPECT_EQ(handOff.substr(4, Docs("sample.pdf").size()), Docs("sample.pdf"));
  // The two starts that only handed over added their lines to the running
  // instance's log; they did not wipe it under it.
  const std::string log = apptest::ReadFile(root_ + "/data/Quarnel/Quarnel_log.txt");
  EXPECT_EQ(log.find('\0'), std::string::npos);
  int starts = 0;
  for (size_t at = log.find("Log Started"); at != std::string::npos; at = log.find("Log Started", at + 1)) ++starts;
  EXPECT_EQ(starts, 3) << log;
  EXPECT_EQ(Exit(first), 0);
}

// "Edit with Quarnel" in the file manager's context menu (the handler
// registered and loaded from the program's folder, as a file manager does)
// starts the real program beside it on the chosen PDF, which hands the file
// to the running window.
TEST_F(QuarnelProgramTest, EditWithQuarnelInTheFileManagerOpensThePdfInTheRunningWindow) {
  const std::string pdf = Docs("Jahresbericht März.pdf");
  fs::copy_file(std::string(QUARNEL_SOURCE_DIR) + "/samples/sample.pdf", pdf);
  const pid_t first = Start({});
  ASSERT_TRUE(WaitForDocument("Quarnel - Untitled"));

  std::string error;
  const auto handler = shell::ServerLibrary::Load(std::string(QUARNEL_BIN_DIR) + "/libshelvane.so", &error);
  ASSERT_TRUE(handler) << error;
  ASSERT_EQ(handler->RegisterServer(), shell::S_OK);
  const auto menu = shell::ContextMenu::Build({pdf});
  const shell::ContextMenu::Item* item = menu->Find("Edit with Quarnel");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(menu->Invoke(item->id), shell::S_OK);
  ASSERT_TRUE(WaitForDocument("Quarnel - Jahresbericht März.pdf", 90s)) << Hook("state");
  EXPECT_EQ(State()["pdf"], pdf);
  EXPECT_EQ(Exit(first), 0);
}

// The Word hook in the real window: a PDF dropped onto the document view is
// taken over by the hook and sent to the view, which opens it; a file that
// is no ".pdf" (exactly) is left to the view's own drop handling, which
// opens PDF files whatever the case of their extension and nothing else.
TEST_F(QuarnelProgramTest, APdfDroppedOnTheViewOpensThroughTheWordHook) {
  fs::copy_file(std::string(QUARNEL_SOURCE_DIR) + "/samples/sample.pdf", Docs("dropped.pdf"));
  fs::copy_file(std::string(QUARNEL_SOURCE_DIR) + "/samples/sample.pdf", Docs("REPORT.PDF"));
  std::ofstream(Docs("notes.txt")) << "not a PDF\n";
  const pid_t pid = Start({});
  ASSERT_TRUE(WaitForDocument("Quarnel - Untitled"));
  std::istringstream client(Hook("client-rect"));
  int cx, cy, cw, ch;
  client >> cx >> cy >> cw >> ch;
  ASSERT_GT(cw, 0);

  // Drags a file from a drag source below the frame onto the view with the
  // real pointer; true once the source gave the file away and ended.
  auto drop = [&](const std::string& file) {
    const pid_t source = StartHelper({"1050", "900", file});
    if (source <= 0) return false;
    std::this_thread::sleep_for(300ms);
    std::string drag = "xdotool mousemove 1110 930 mousedown 1";
    for (int step = 1; step <= 10; ++step) {
      const int x = 1110 + (cx + cw / 2 - 1110) * step / 10, y = 930 + (cy + ch / 2 - 930) * step / 10;
      drag += " sleep 0.05 mousemove " + std::to_string(x) + " " + std::to_string(y);
    }
    drag += " sleep 0.3 mouseup 1";
    return std::system(drag.c_str()) == 0 && WaitForExit(source, 30s) == 0;
  };

  {
    SCOPED_TRACE("a text file");
    ASSERT_TRUE(drop(Docs("notes.txt")));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Hook("title"), "Quarnel - Untitled");
    EXPECT_EQ(State()["drop-sender"], "");
  }
  {
    SCOPED_TRACE("a PDF");
    ASSERT_TRUE(drop(Docs("dropped.pdf")));
    ASSERT_TRUE(WaitForDocument("Quarnel - dropped.pdf", 60s)) << Hook("state");
    EXPECT_EQ(State()["pdf"], Docs("dropped.pdf"));
    EXPECT_EQ(State()["drop-sender"], "hook");
  }
  {
    SCOPED_TRACE("an upper-case extension");
    ASSERT_TRUE(drop(Docs("REPORT.PDF")));
    ASSERT_TRUE(WaitForDocument("Quarnel - REPORT.PDF", 60s)) << Hook("state");
    EXPECT_EQ(State()["drop-sender"], "view");
  }
  EXPECT_EQ(Exit(pid), 0);
}

TEST_F(QuarnelProgramTest, WithoutTheWordProcessorItSaysSoAndEnds) {
  ::setenv("QUARNEL_OFFICE_PROGRAM", (root_ + "/no-office").c_str(), 1);
  const pid_t pid = Start({});
  EXPECT_EQ(WaitForModal("You must have Microsoft Word installed", 60s),
            "Quarnel|You must have Microsoft Word installed in order to use Quarnel.|[OK]");
  Hook("modal-press OK");
  EXPECT_EQ(WaitForExit(pid, 30s), 1);
}

TEST_F(QuarnelProgramTest, AnOpenWordWindowMustBeClosedFirst) {
  // A visible word-processor window of another program.
  const pid_t writer = StartHelper({"--class=libreoffice-writer", "0", "900", Docs("none.pdf")});
  ASSERT_GT(writer, 0);
  const pid_t pid = Start({});
  const std::string text = "Quarnel cannot work while Microsoft Word is open. Please close Word before you continue "
                           "using Quarnel.";
  ASSERT_EQ(WaitForModal(text, kStartTimeout), "Quarnel|" + text + "|[OK]");
  // The message comes back as long as the window is there.
  Hook("modal-press OK");
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(WaitForModal(text, 10s), "");
  ::kill(writer, SIGTERM);
  ::waitpid(writer, nullptr, 0);
  Hook("modal-press OK");
  ASSERT_TRUE(WaitForDocument("Quarnel - Untitled")) << Hook("modals");
  EXPECT_EQ(Exit(pid), 0);
}

TEST_F(QuarnelProgramTest, ADamagedPdfCannotBeOpenedForEditing) {
  std::string bytes = apptest::ReadFile(std::string(QUARNEL_SOURCE_DIR) + "/samples/sample.pdf");
  apptest::WriteFile(Docs("damaged.pdf"), "%PDF-1.4\n" + std::string(bytes.size() / 3, '\x17'));
  const pid_t pid = Start({Docs("damaged.pdf")});
  const std::string modal = WaitForModal("Could not open file damaged.pdf for editing.", kStartTimeout);
  EXPECT_EQ(modal, "Quarnel|Could not open file damaged.pdf for editing.|[OK]");
  Hook("modal-press OK");
  ASSERT_TRUE(WaitUntil([&] { return State()["busy"] == "0" && Hook("status") == "Ready."; }, 20s));
  auto state = State();
  EXPECT_EQ(state["document-open"], "0");
  EXPECT_EQ(state["progress-visible"], "0");
  EXPECT_EQ(state["cancel-visible"], "0");
  EXPECT_EQ(state["bold-enabled"], "0") << "no document: the selection cannot be read";
  EXPECT_TRUE(NoModal());
  EXPECT_EQ(Exit(pid), 0);
}

TEST_F(QuarnelProgramTest, WrongPasswordsEndInTheMessagesAndTheRightOneOpens) {
  const std::string plain = std::string(QUARNEL_SOURCE_DIR) + "/samples/sample.pdf";
  RunCommand("qpdf --encrypt opensesame owner 256 -- " + ShellQuote(plain) + " " + ShellQuote(Docs("locked.pdf")));
  ASSERT_TRUE(fs::exists(Docs("locked.pdf")));
  const pid_t pid = Start({Docs("locked.pdf")});

  // OK with nothing typed keeps the dialog, with the reason.
  std::string modal = WaitForModal("This PDF is password-protected. Please enter the password.", kStartTimeout);
  ASSERT_NE(modal, "") << Hook("modals");
  EXPECT_EQ(modal, "Password|This PDF is password-protected. Please enter the password.|Enter password:|[OK,Cancel]");
  Hook("modal-press OK");
  EXPECT_NE(WaitForModal("Please enter a password."), "");
  Hook("modal-press OK");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_NE(WaitForModal("This PDF is password-protected."), "");
    Hook("modal-type wrong" + std::to_string(attempt));
    Hook("modal-press OK");
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(WaitForModal("Could not open file locked.pdf"), "Quarnel|Could not open file locked.pdf|[OK]");
  Hook("modal-press OK");
  EXPECT_EQ(WaitForModal("for editing."), "Quarnel|Could not open file locked.pdf for editing.|[OK]");
  Hook("modal-press OK");
  ASSERT_TRUE(WaitUntil([&] { return Hook("status") == "Ready." && NoModal(); }, 20s));
  EXPECT_EQ(State()["document-open"], "0");

  // Opened again (handed over by a second start), it asks again; the right
  // password opens it.
  const pid_t again = Start({Docs("locked.pdf")});
  EXPECT_EQ(WaitForExit(again, 30s), 0);
  ASSERT_NE(WaitForModal("This PDF is password-protected."), "");
  Hook("modal-type opensesame");
  Hook("modal-press OK");
  EXPECT_TRUE(WaitForDocument("Quarnel - locked.pdf", 60s)) << Hook("state");
  EXPECT_EQ(Exit(pid), 0);
}

// The OCR plug-in's offer in the window: a scanned page asks with a message
// box; Yes downloads the plug-in from the server of the setting (the test's,
// with the test's signing key), its progress and the unpack notice showing
// in the status bar.
TEST_F(QuarnelProgramTest, AScannedPageOffersTheOcrPluginWhoseDownloadShowsInTheStatusBar) {
  RunCommand("pdftoppm -r 100 -f 1 -l 1 -gray -png " + ShellQuote(kCorpus + "/pdftex-enumerate.pdf") + " " +
             ShellQuote(root_ + "/scan"));
  RunCommand(std::string(testsupport::Python()) + " -c 'import sys; from PIL import Image; "
             "Image.open(sys.argv[1]).save(sys.argv[2], \"PDF\", resolution=100)' " +
             ShellQuote(root_ + "/scan-1.png") + " " + ShellQuote(Docs("scan.pdf")));
  ASSERT_TRUE(fs::exists(Docs("scan.pdf")));
  fs::remove(root_ + "/scan-1.png");

  // The plug-in's package (stand-in files) and its signature.
  fs::create_directories(root_ + "/www/ocr");
  const std::string package = root_ + "/www/ocr/Glyphex.tar";
  ASSERT_TRUE(WriteTarArchive(package, {TarEntry{kOcrLibraryName, '0', {'l', 'i', 'b'}, 0755, {}},
                                        TarEntry{"eng.traineddata", '0', std::vector<std::uint8_t>(400000, 7), 0644, {}},
                                        TarEntry{"OCR_Languages", '5', {}, 0755, {}}}));
  const win::SigningKeys keys = win::GenerateSigningKeys();
  const auto signature = win::SignFile(package, keys.secretKey);
  ASSERT_TRUE(signature);
  std::ofstream(package + ".sig") << win::ToHex(*signature) << "\n";
  testsupport::TestHttpServer server(root_ + "/www");
  ::setenv(kOcrServerSetting, server.url().c_str(), 1);
  ::setenv(kOcrTestKeySetting, win::ToHex(keys.publicKey).c_str(), 1);

  const pid_t pid = Start({Docs("scan.pdf")});
  // The question's text has blank lines: its last line is what ends the
  // modal's line of the driver.
  const std::string offer = WaitForModal("Download the OCR plugin now?|[Yes,No]", kStartTimeout);
  ::unsetenv(kOcrServerSetting);
  ::unsetenv(kOcrTestKeySetting);
  ASSERT_NE(offer, "") << Hook("modals");
  EXPECT_NE(Hook("modals").find("This is a scanned document."), std::string::npos);
  EXPECT_EQ(Hook("modal-press Yes"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Contains(Lines(Hook("status-history")), "Unpacking OCR plugin ..."); }, 60s))
      << Hook("status-history");
  const auto history = Lines(Hook("status-history"));
  EXPECT_TRUE(Contains(history, "Downloading OCR plugin (100%) ...")) << Hook("status-history");
  EXPECT_NE(server.Requests().find("/ocr/Glyphex.tar"), std::string::npos);
  // The stand-in plug-in recognises nothing; the page opens as it is.
  ASSERT_TRUE(WaitForDocument("Quarnel - scan.pdf")) << Hook("state") << Hook("modals");
  EXPECT_TRUE(fs::is_directory(root_ + "/data/VelmoraOCRHelper/OCR_Languages/Glyphex"));
  EXPECT_EQ(Exit(pid), 0);
}

TEST_F(QuarnelProgramTest, CancelStopsTheConversion) {
  // Text pages only: a page that looks scanned would stop the conversion
  // with the offer of the OCR plug-in.
  std::string pages;
  for (int i = 0; i < 250; ++i) pages += " " + ShellQuote(kCorpus + "/pdftex-enumerate.pdf");
  RunCommand("qpdf --empty --pages" + pages + " -- " + ShellQuote(Docs("long.pdf")));
  const std::string total = RunCommand("pdfinfo " + ShellQuote(Docs("long.pdf")) + " | awk '/^Pages/{print $2}'");
  ASSERT_EQ(total, "1000\n");
  const pid_t pid = Start({Docs("long.pdf")});
  ASSERT_TRUE(WaitUntil(
      [&] { return Hook("status").rfind("Opening page ", 0) == 0 && State()["cancel-visible"] == "1"; }, kStartTimeout))
      << Hook("status");
  EXPECT_EQ(State()["busy"], "1");
  EXPECT_EQ(State()["progress-visible"], "1");
  ASSERT_TRUE(Click(193));
  // The pages being laid out finish their current pass first, which takes a
  // while on a busy machine; the conversion must not run to its end.
  ASSERT_TRUE(WaitUntil([&] { return Hook("status") == "Ready."; }, kStartTimeout)) << Hook("status");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(NoModal()) << "a cancelled open shows no message: " << Hook("modals");
  auto state = State();
  EXPECT_EQ(state["document-open"], "0");
  EXPECT_EQ(state["busy"], "0");
  EXPECT_EQ(state["cancel-visible"], "0");
  const auto history = Lines(Hook("status-history"));
  EXPECT_FALSE(Contains(history, "Opening page 1000/1000")) << "the conversion ran to its end";
  EXPECT_EQ(Exit(pid), 0);
}

}  // namespace
