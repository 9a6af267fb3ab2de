#include "platform/wordproc/HiddenInstance.h"

#include "platform/wordproc/UnoInternal.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win/KnownFolders.h"
#include "platform/wordproc/Office.h"
#include "platform/wordproc/Printers.h"

namespace wordproc {
namespace {

using rtl::OUString;
using uno::css::uno::Reference;
using uno::css::uno::UNO_QUERY;
using uno::css::uno::UNO_QUERY_THROW;
using uno::Guard;
using uno::S;
using uno::U;
namespace css = uno::css;

// soffice.bin's exit code after it set up a fresh profile: start it again.
constexpr int kRestartExitCode = 81;
constexpr auto kQuitTimeout = std::chrono::seconds(15);

// The local UNO environment that the bridge needs, set up once.
Reference<css::uno::XComponentContext> LocalContext(const std::string& program) {
  static std::mutex mutex;
  static Reference<css::uno::XComponentContext> context;
  std::lock_guard lock(mutex);
  if (!context.is()) {
    // The office's bootstrap file names its type libraries; LibreOfficeKit,
    // when it runs here, has already set it.
    setenv("URE_BOOTSTRAP", ("vnd.sun.star.pathname:" + program + "/fundamentalrc").c_str(), 0);
    context = Guard("The UNO runtime could not be started", [] {
      return cppu::defaultBootstrap_InitialComponentContext();
    });
  }
  return context;
}

css::uno::Sequence<css::beans::PropertyValue> Properties(std::initializer_list<std::pair<const char*, css::uno::Any>> list) {
  css::uno::Sequence<css::beans::PropertyValue> properties(static_cast<sal_Int32>(list.size()));
  sal_Int32 i = 0;
  for (const auto& [name, value] : list) {
    properties.getArray()[i].Name = OUString::createFromAscii(name);
    properties.getArray()[i].Value = value;
    ++i;
  }
  return properties;
}

// The office process of one hidden instance.
class OfficeProcess {
 public:
  OfficeProcess(std::string program, std::string profile, std::string pipe)
      : program_(std::move(program)), profile_(std::move(profile)), pipe_(std::move(pipe)) {}
  ~OfficeProcess() { Kill(); }

  void Spawn() {
    const std::vector<std::string> args = {program_ + "/soffice.bin", "--headless", "--invisible", "--nologo",
                                           "--norestore", "--nodefault", "--nolockcheck", "--nofirststartwizard",
                                           "-env:UserInstallation=" + FileUrl(profile_),
                                           "--accept=pipe,name=" + pipe_ + ";urp;StarOffice.ComponentContext"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The office goes with us, whatever ends this process.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::setpgid(0, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid_ < 0) throw AutomationError("The hidden word processor could not be started: no process.");
  }

  // True while the process runs; restarts it once when it ended to finish
  // setting up its profile.
  bool Alive(std::string* reason) {
    int status = 0;
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRestartExitCode && !restarted_) {
      restarted_ = true;
      Spawn();
      return true;
    }
    if (reason)
      *reason = WIFEXITED(status) ? "it ended with exit code " + std::to_string(WEXITSTATUS(status))
                                  : "it was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
  }

  // Waits for the process to end by itself, then kills it.
  void WaitOrKill(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill();
  }

  void Kill() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::error_code error;
    std::filesystem::remove_all(profile_, error);
  }

  const std::string& pipe() const { return pipe_; }

 private:
  std::string program_, profile_, pipe_;
  pid_t pid_ = -1;
  bool restarted_ = false;
};

class UnoApplication;

class UnoBookmark : public Bookmark {
 public:
  UnoBookmark(Reference<css::container::XNamed> named) : named_(std::move(named)) {}
  std::string Name() override { return Guard("Bookmark.Name", [&] { return S(named_->getName()); }); }
  std::shared_ptr<wordproc::Range> Range() override {
    return Guard("Bookmark.Range", [&] {
      Reference<css::text::XTextContent> content(named_, UNO_QUERY_THROW);
      return uno::MakeRange(content->getAnchor());
    });
  }

 private:
  Reference<css::container::XNamed> named_;
};

class UnoBookmarks : public Bookmarks {
 public:
  explicit UnoBookmarks(Reference<css::container::XIndexAccess> marks) : marks_(std::move(marks)) {}
  bool ShowHidden() override { return showHidden_; }
  void SetShowHidden(bool show) override { showHidden_ = show; }
  int Count() override { return Guard("Bookmarks.Count", [&] { return static_cast<int>(marks_->getCount()); }); }
  std::shared_ptr<Bookmark> Item(int index) override {
    return Guard("Bookmarks.Item", [&] {
      if (index < 1 || index > marks_->getCount()) throw AutomationError("The requested member of the collection does not exist.");
      Reference<css::container::XNamed> named(marks_->getByIndex(index - 1), UNO_QUERY_THROW);
      return std::make_shared<UnoBookmark>(named);
    });
  }

 private:
  Reference<css::container::XIndexAccess> marks_;
  bool showHidden_ = false;
};

class UnoDocument : public Document {
 public:
  UnoDocument(std::shared_ptr<UnoApplication> app, Reference<css::lang::XComponent> component, std::string path)
      : app_(std::move(app)), component_(std::move(component)), path_(std::move(path)) {}
  ~UnoDocument() override {
    try {
      Close(false);
    } catch (const AutomationError&) {
    }
  }

  std::shared_ptr<wordproc::Application> Application() override;
  std::string FullName() override { return path_; }
  bool Saved() override {
    Check();
    return Guard("Document.Saved", [&] {
      Reference<css::util::XModifiable> m(component_, UNO_QUERY_THROW);
      return !m->isModified();
    });
  }
  void SetSaved(bool saved) override {
    Check();
    Guard("Document.Saved", [&] {
      Reference<css::util::XModifiable> m(component_, UNO_QUERY_THROW);
      m->setModified(!saved);
    });
  }
  std::shared_ptr<Window> ActiveWindow() override { throw AutomationError("The hidden instance has no window."); }

  void SaveAs(const std::string& path, int fileFormat, const std::string& filterOptions) override {
    Check();
    const char* filter = fileFormat == wdFormatDocument ? "MS Word 97"
                         : fileFormat == wdFormatRTF    ? "Rich Text Format"
                         : fileFormat == wdFormatText   ? "Text"
                         : fileFormat == wdFormatPDF    ? "writer_pdf_Export"
                                                        : nullptr;
    if (filter == nullptr) throw AutomationError("This file format (" + std::to_string(fileFormat) + ") is not offered.");
    if (!filterOptions.empty()) throw AutomationError("Filter options are not offered by the hidden instance yet.");
    const std::filesystem::path target(path);
    const std::string temp = (target.has_parent_path() ? target.parent_path().string() + "/" : std::string()) +
                             ".~quarnel-" + std::to_string(::getpid()) + "-" + target.filename().string();
    Guard("Document.SaveAs", [&] {
      Reference<css::frame::XStorable> storable(component_, UNO_QUERY_THROW);
      auto args = Properties({{"FilterName", css::uno::Any(OUString::createFromAscii(filter))},
                              {"Overwrite", css::uno::Any(true)}});
      storable->storeToURL(U(FileUrl(temp)), args);
    });
    std::error_code error;
    if (!std::filesystem::is_regular_file(temp, error)) throw AutomationError("The document could not be saved as " + path + ".");
    std::filesystem::rename(temp, target, error);
    if (error) {
      std::filesystem::remove(temp, error);
      throw AutomationError("The document could not be saved as " + path + ": " + error.message() + ".");
    }
  }

  void PrintOut() override;

  void Close(bool saveChanges) override {
    if (!component_.is()) return;
    if (saveChanges && !path_.empty()) SaveAs(path_, wdFormatDocument, {});
    Reference<css::lang::XComponent> component = std::move(component_);
    component_.clear();
    Guard("Document.Close", [&] {
      Reference<css::util::XCloseable> closeable(component, UNO_QUERY);
      if (closeable.is())
        closeable->close(true);
      else
        component->dispose();
    });
  }

  std::shared_ptr<wordproc::Hyperlinks> Hyperlinks() override {
    Check();
    return uno::MakeHyperlinks(component_);
  }
  std::shared_ptr<wordproc::Bookmarks> Bookmarks() override {
    Check();
    return Guard("Document.Bookmarks", [&] {
      Reference<css::text::XBookmarksSupplier> supplier(component_, UNO_QUERY_THROW);
      Reference<css::container::XIndexAccess> marks(supplier->getBookmarks(), UNO_QUERY_THROW);
      return std::make_shared<UnoBookmarks>(marks);
    });
  }
  std::shared_ptr<Ranges> Sentences() override {
    Check();
    return uno::MakeSentences(component_);
  }
  std::shared_ptr<wordproc::InlineShapes> InlineShapes() override {
    Check();
    return uno::MakeInlineShapes(component_);
  }

 private:
  void Check() const {
    if (!component_.is()) throw AutomationError("The document has been closed.");
  }
  std::shared_ptr<UnoApplication> app_;
  Reference<css::lang::XComponent> component_;
  std::string path_;
};

class UnoDocuments : public Documents {
 public:
  explicit UnoDocuments(std::shared_ptr<UnoApplication> app) : app_(std::move(app)) {}
  int Count() override;
  std::shared_ptr<Document> Open(const std::string& path, const OpenOptions& options) override;

 private:
  std::shared_ptr<UnoApplication> app_;
};

class UnoApplication : public Application, public std::enable_shared_from_this<UnoApplication> {
 public:
  UnoApplication(std::unique_ptr<OfficeProcess> process, Reference<css::uno::XComponentContext> remote)
      : process_(std::move(process)), remote_(std::move(remote)), printer_(DefaultPrinterName()) {
    desktop_ = Guard("The hidden word processor did not answer", [&] { return css::frame::Desktop::create(remote_); });
  }
  ~UnoApplication() override {
    try {
      Quit(false);
    } catch (const AutomationError&) {
    }
  }

  std::shared_ptr<wordproc::Selection> Selection() override { throw AutomationError("The hidden instance has no selection."); }
  std::shared_ptr<wordproc::Documents> Documents() override {
    CheckRunning();
    return std::make_shared<UnoDocuments>(shared_from_this());
  }
  std::shared_ptr<wordproc::AddIns> AddIns() override { throw AutomationError("The hidden instance has no add-ins."); }
  std::string Version() override { return "LibreOffice"; }
  bool Visible() override { return false; }
  void SetVisible(bool visible) override {
    if (visible) throw AutomationError("The hidden instance cannot be shown.");
  }
  std::string ActivePrinter() override { return printer_; }
  void SetActivePrinter(const std::string& printer) override { printer_ = printer; }
  void PrintOut() override {
    if (opened_.empty() || !opened_.back().lock()) throw AutomationError("No document is open.");
    opened_.back().lock()->PrintOut();
  }
  void Run(const std::string& macro) override {
    throw AutomationError("Unable to run the specified macro: " + macro + ".");
  }
  void Quit(bool saveChanges) override {
    if (!process_) return;
    for (auto& weak : opened_)
      if (auto doc = weak.lock()) {
        try {
          doc->Close(saveChanges);
        } catch (const AutomationError&) {
        }
      }
    opened_.clear();
    try {
      desktop_->terminate();
    } catch (const css::uno::Exception&) {
      // A dead office or a broken bridge: the process is killed below.
    }
    desktop_.clear();
    remote_.clear();
    process_->WaitOrKill(kQuitTimeout);
    process_.reset();
  }

  Reference<css::frame::XDesktop2> desktop() {
    CheckRunning();
    return desktop_;
  }
  void Opened(const std::shared_ptr<Document>& doc) { opened_.push_back(doc); }
  int OpenCount() {
    int n = 0;
    for (auto& weak : opened_) n += weak.lock() != nullptr;
    return n;
  }

 private:
  void CheckRunning() const {
    if (!process_) throw AutomationError("The hidden word processor has quit.");
  }
  std::unique_ptr<OfficeProcess> process_;
  Reference<css::uno::XComponentContext> remote_;
  Reference<css::frame::XDesktop2> desktop_;
  std::string printer_;
  std::vector<std::weak_ptr<Document>> opened_;
};

std::shared_ptr<wordproc::Application> UnoDocument::Application() { return app_; }

void UnoDocument::PrintOut() {
  Check();
  const std::string title = path_.empty() ? std::string("Untitled") : std::filesystem::path(path_).filename().string();
  PrintThroughPdf([this](const std::string& pdf) { SaveAs(pdf, wdFormatPDF, {}); }, app_->ActivePrinter(), title);
}

int UnoDocuments::Count() { return app_->OpenCount(); }

std::shared_ptr<Document> UnoDocuments::Open(const std::string& path, const OpenOptions& options) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw AutomationError("The file " + path + " does not exist.");
  auto desktop = app_->desktop();
  auto component = Guard("Documents.Open", [&] {
    auto args = Properties({{"Hidden", css::uno::Any(true)}, {"ReadOnly", css::uno::Any(options.readOnly)}});
    return desktop->loadComponentFromURL(U(FileUrl(path)), "_blank", 0, args);
  });
  Reference<css::text::XTextDocument> text(component, UNO_QUERY);
  if (!text.is()) {
    if (component.is()) Guard("Document.Close", [&] { component->dispose(); });
    throw AutomationError("The file " + path + " could not be opened as a word-processing document.");
  }
  auto doc = std::make_shared<UnoDocument>(app_, component, path);
  app_->Opened(doc);
  return doc;
}

std::string UniquePipeName() {
  std::random_device random;
  return "quarnel-" + std::to_string(::getpid()) + "-" + std::to_string(random());
}

}  // namespace

std::shared_ptr<Application> CreateHiddenApplication() {
  const std::string program = FindOfficeProgramFolder();
  if (program.empty()) throw AutomationError(kNotInstalledError);
  auto local = LocalContext(program);

  std::string profile = win::GetTempFolder() + "/quarnel-hidden-XXXXXX";
  if (::mkdtemp(profile.data()) == nullptr)
    throw AutomationError("The hidden word processor could not be started: no profile folder.");
  auto process = std::make_unique<OfficeProcess>(program, profile, UniquePipeName());
  process->Spawn();

  auto resolver = Guard("The UNO bridge could not be set up", [&] { return css::bridge::UnoUrlResolver::create(local); });
  const OUString url = U("uno:pipe,name=" + process->pipe() + ";urp;StarOffice.ComponentContext");
  const auto deadline = std::chrono::steady_clock::now() + kHiddenStartTimeout;
  for (;;) {
    std::string reason;
    if (!process->Alive(&reason)) throw AutomationError("The hidden word processor could not be started: " + reason + ".");
    try {
      Reference<css::uno::XComponentContext> remote(resolver->resolve(url), UNO_QUERY_THROW);
      return std::make_shared<UnoApplication>(std::move(process), remote);
    } catch (const css::connection::NoConnectException&) {
      // Not listening yet.
    } catch (const css::uno::Exception& e) {
      throw AutomationError("The hidden word processor could not be reached: " + S(e.Message) + ".");
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw AutomationError("The hidden word processor did not answer within " +
                            std::to_string(kHiddenStartTimeout.count()) + " seconds.");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace wordproc
