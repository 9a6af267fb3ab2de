#include "platform/wordproc/LibreOfficeHost.h"

// First: it switches on the parts of the interface that the host uses.
#include "platform/wordproc/LibreOfficeInternal.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/win/KnownFolders.h"
#include "platform/wordproc/MacroTemplate.h"
#include "platform/wordproc/Office.h"
#include "platform/wordproc/Printers.h"

namespace wordproc {
namespace {

using Clock = std::chrono::steady_clock;

// How long a command may take before the host stops waiting for its result
// (a command that opened a dialog never reports one when no one answers it).
constexpr auto kCommandTimeout = std::chrono::seconds(10);
// The state callbacks of a command have all arrived once none came for this
// long.
constexpr auto kStateQuiet = std::chrono::milliseconds(60);
constexpr auto kStateMaxWait = std::chrono::seconds(2);

// ---------------------------------------------------------------------------
// The office of the process.

struct OfficeStart {
  std::once_flag once;
  std::atomic<bool> started{false};
  LibreOfficeKit* kit = nullptr;
  std::string error;
  std::string version;
  std::string profile;
  bool removeProfile = false;
};

OfficeStart& Start() {
  static OfficeStart start;
  return start;
}

void RemoveTemporaryProfile() {
  // LibreOffice is not shut down at exit (it cannot be restarted and its
  // shutdown from an exit handler is not reliable); its profile goes.
  std::error_code error;
  if (Start().removeProfile) std::filesystem::remove_all(Start().profile, error);
}

std::string JsonField(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\"";
  auto at = json.find(key);
  if (at == std::string::npos) return {};
  at = json.find('"', json.find(':', at + key.size()));
  if (at == std::string::npos) return {};
  auto end = json.find('"', at + 1);
  return end == std::string::npos ? std::string() : json.substr(at + 1, end - at - 1);
}

void StartOnce(OfficeStart& start) {
  const std::string program = FindOfficeProgramFolder();
  if (program.empty()) {
    start.error = kNotInstalledError;
    return;
  }
  if (const char* set = std::getenv(kOfficeProfileSetting); set != nullptr && set[0] != '\0') {
    start.profile = set;
    win::CreateFolders(start.profile);
  } else {
    std::string pattern = win::GetTempFolder() + "/quarnel-office-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      start.error = "LibreOffice could not be started: no profile folder could be created.";
      return;
    }
    start.profile = pattern;
    start.removeProfile = true;
    std::atexit(RemoveTemporaryProfile);
  }
  LibreOfficeKit* kit = lok_init_2(program.c_str(), FileUrl(start.profile).c_str());
  if (kit == nullptr) {
    start.error = "LibreOffice could not be started from " + program + ".";
    return;
  }
  start.kit = kit;
  start.started = true;
  if (char* info = kit->pClass->getVersionInfo ? kit->pClass->getVersionInfo(kit) : nullptr) {
    start.version = JsonField(info, "ProductVersion");
    std::free(info);
  }
}

LibreOfficeKit* Office() {
  OfficeStart& start = Start();
  std::call_once(start.once, [&] { StartOnce(start); });
  if (start.kit == nullptr) throw AutomationError(start.error);
  return start.kit;
}

std::string TakeError(LibreOfficeKit* kit) {
  char* text = kit->pClass->getError(kit);
  std::string error = text != nullptr ? text : "";
  std::free(text);
  // The office's texts end with the source position of the failure.
  if (auto at = error.find(" at ./"); at != std::string::npos) error.resize(at);
  return error.empty() ? std::string("unknown error") : error;
}

const char* FormatName(int fileFormat) {
  switch (fileFormat) {
    case wdFormatDocument:
      return "doc";
    case wdFormatText:
      return "txt";
    case wdFormatRTF:
      return "rtf";
    case wdFormatPDF:
      return "pdf";
    default:
      return nullptr;
  }
}

// A name beside path that nothing has, for writing before renaming.
std::string TempNameBeside(const std::string& path, const char* extension) {
  std::filesystem::path target(path);
  std::string pattern = (target.has_parent_path() ? target.parent_path().string() + "/" : std::string()) +
                        ".~quarnel-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw AutomationError("The document could not be saved as " + path + ": the folder cannot be written.");
  ::close(fd);
  std::error_code error;
  std::filesystem::remove(pattern, error);
  return pattern + "." + extension;
}

// COLORREF (0x00BBGGRR) and the office's RGB (0x00RRGGBB) are mirror images.
int SwapRedBlue(int c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class LokApplication;

// ---------------------------------------------------------------------------
// One loaded document and the state its callbacks report.

class LokDocument : public Document, public std::enable_shared_from_this<LokDocument> {
 public:
  LokDocument(std::shared_ptr<LokApplication> app, LibreOfficeKitDocument* doc, bool owned, int viewId,
              std::string path)
      : app_(std::move(app)), doc_(doc), owned_(owned), viewId_(viewId), path_(std::move(path)) {
    if (owned_) {
      doc_->pClass->initializeForRendering(doc_, "{}");
      viewId_ = doc_->pClass->getView(doc_);
      doc_->pClass->registerCallback(doc_, &LokDocument::Callback, this);
    }
  }
  ~LokDocument() override { Destroy(); }

  std::shared_ptr<wordproc::Application> Application() override;
  std::string FullName() override {
    CheckOpen();
    return path_;
  }

  bool Saved() override {
    CheckOpen();
    Settle();
    return !dirty_;
  }

  void SetSaved(bool saved) override {
    CheckOpen();
    Settle();
    if (saved && officeModified_) ResetOfficeModified();
    // Unsaved by request stays unsaved whatever the office reports later
    // (its report of an earlier save can come after this call).
    keepDirty_ = !saved;
    dirty_ = !saved;
  }

  std::shared_ptr<Window> ActiveWindow() override;

  void SaveAs(const std::string& path, int fileFormat, const std::string& filterOptions) override {
    CheckOpen();
    const char* format = FormatName(fileFormat);
    if (format == nullptr) throw AutomationError("This file format (" + std::to_string(fileFormat) + ") is not offered.");
    WriteVia(path, format, filterOptions.empty() ? nullptr : filterOptions.c_str(), false);
  }

  // Host save: a .doc that the document takes as its own name.
  void SaveOwn(const std::string& path) {
    CheckOpen();
    WriteVia(path, "doc", "TakeOwnership", true);
    path_ = path;
    keepDirty_ = false;
    dirty_ = false;
  }

  void PrintOut() override;

  void Close(bool saveChanges) override {
    if (closed_) return;
    if (saveChanges && !path_.empty()) SaveOwn(path_);
    Destroy();
  }

  std::shared_ptr<wordproc::Hyperlinks> Hyperlinks() override { throw NotOffered("Hyperlinks"); }
  std::shared_ptr<wordproc::Bookmarks> Bookmarks() override { throw NotOffered("Bookmarks"); }
  std::shared_ptr<Ranges> Sentences() override { throw NotOffered("Sentences"); }
  std::shared_ptr<wordproc::InlineShapes> InlineShapes() override { throw NotOffered("InlineShapes"); }

  // Runs a command in the document's view. Without a view of our own the
  // call waits for the command's own result (a late result of an earlier
  // command does not count), so that what follows sees it done.
  void Post(const std::string& command, const std::string& arguments) {
    CheckOpen();
    if (command.empty()) return;
    const std::string own = "\"" + command + "\"";
    std::uint64_t before;
    {
      std::unique_lock lock(mutex_);
      // A freshly loaded document drops commands posted before its view
      // reported its first states (seen on a busy machine).
      if (owned_) changed_.wait_for(lock, kCommandTimeout, [&] { return !states_.empty(); });
      lastResult_.clear();
      before = results_;
    }
    doc_->pClass->setView(doc_, viewId_);
    doc_->pClass->postUnoCommand(doc_, command.c_str(), arguments.empty() ? nullptr : arguments.c_str(), owned_);
    if (!IsNonModifyingCommand(command)) dirty_ = true;
    statesPending_ = true;
    if (!owned_) return;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kCommandTimeout, [&] {
      return results_ != before && lastResult_.find(own) != std::string::npos;
    });
  }

  // The last value the office reported for a state (".uno:Bold"), after the
  // callbacks of the last command arrived; empty when none was reported.
  std::string State(const std::string& name) {
    CheckOpen();
    Settle();
    std::unique_lock lock(mutex_);
    // The states of a freshly loaded document come in bursts; on a busy
    // machine the one asked for may still be on its way after a quiet spell.
    if (owned_ && states_.find(name) == states_.end())
      changed_.wait_for(lock, kStateMaxWait, [&] { return states_.find(name) != states_.end(); });
    auto it = states_.find(name);
    return it == states_.end() ? std::string() : it->second;
  }

  void SetStateHint(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    states_[name] = value;
  }

  void OnStateChanged(const std::string& payload) {
    const auto eq = payload.find('=');
    if (payload.empty() || payload[0] == '{' || eq == std::string::npos) return;
    const std::string name = payload.substr(0, eq), value = payload.substr(eq + 1);
    {
      std::lock_guard lock(mutex_);
      states_[name] = value;
      lastCallback_ = Clock::now();
    }
    if (name == ".uno:ModifiedStatus") {
      officeModified_ = value == "true";
      dirty_ = officeModified_ || keepDirty_;
    }
    changed_.notify_all();
  }

  int zoom_ = 100;
  // The view's side of an adopted document.
  ViewHooks hooks;

 private:
  static void Callback(int type, const char* payload, void* data) {
    auto* self = static_cast<LokDocument*>(data);
    const std::string text = payload != nullptr ? payload : "";
    if (type == LOK_CALLBACK_STATE_CHANGED) {
      self->OnStateChanged(text);
      return;
    }
    std::lock_guard lock(self->mutex_);
    self->lastCallback_ = Clock::now();
    if (type == LOK_CALLBACK_UNO_COMMAND_RESULT) {
      self->lastResult_ = text;
      ++self->results_;
      self->changed_.notify_all();
    }
  }

  static AutomationError NotOffered(const char* member) {
    return AutomationError(std::string("The hosted document does not offer ") + member + ".");
  }

  void CheckOpen() const {
    if (closed_) throw AutomationError("The document has been closed.");
  }

  // Waits until the callbacks of the last command have stopped coming.
  void Settle() {
    if (!owned_ || !statesPending_) return;
    const auto deadline = Clock::now() + kStateMaxWait;
    std::unique_lock lock(mutex_);
    // A freshly loaded document reports its first states a few hundred
    // milliseconds after its view was set up.
    changed_.wait_until(lock, deadline, [&] { return !states_.empty(); });
    while (Clock::now() < deadline) {
      const auto quietAt = lastCallback_ + kStateQuiet;
      if (Clock::now() >= quietAt) break;
      changed_.wait_until(lock, quietAt);
    }
    statesPending_ = false;
  }

  // The office keeps its own modified flag and reports only its changes;
  // it is reset by a save that takes the document over, so a scratch save
  // makes later edits visible again.
  void ResetOfficeModified() {
    std::string scratch = win::GetTempFolder() + "/quarnel-saved-XXXXXX";
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) return;
    ::close(fd);
    doc_->pClass->saveAs(doc_, FileUrl(scratch).c_str(), "doc", "TakeOwnership");
    std::error_code error;
    std::filesystem::remove(scratch, error);
    officeModified_ = false;
  }

  // Writes to a fresh name beside path, checks the result, then renames it
  // over path.
  void WriteVia(const std::string& path, const char* format, const char* options, bool own) {
    const std::filesystem::path target(path);
    const std::string temp = TempNameBeside(path, format);
    LibreOfficeKit* kit = Office();
    const int ok = doc_->pClass->saveAs(doc_, FileUrl(temp).c_str(), format, options);
    std::error_code error;
    const bool written = ok && std::filesystem::is_regular_file(temp, error) && std::filesystem::file_size(temp, error) > 0;
    if (!written) {
      std::filesystem::remove(temp, error);
      const std::string reason = ok ? "the file was not written" : TakeError(kit);
      throw AutomationError("The document could not be saved as " + path + ": " + reason + ".");
    }
    std::filesystem::rename(temp, target, error);
    if (error) {
      std::filesystem::remove(temp, error);
      throw AutomationError("The document could not be saved as " + path + ": " + error.message() + ".");
    }
    if (own) officeModified_ = false;
  }

  void Destroy() {
    if (closed_) return;
    closed_ = true;
    if (owned_ && doc_ != nullptr) {
      doc_->pClass->registerCallback(doc_, nullptr, nullptr);
      doc_->pClass->destroy(doc_);
    }
    doc_ = nullptr;
  }

  std::shared_ptr<LokApplication> app_;
  LibreOfficeKitDocument* doc_;
  bool owned_;
  int viewId_;
  std::string path_;
  bool closed_ = false;
  std::atomic<bool> dirty_{false};
  std::atomic<bool> officeModified_{false};
  std::atomic<bool> keepDirty_{false};
  std::atomic<bool> statesPending_{true};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> states_;
  std::string lastResult_;
  std::uint64_t results_ = 0;
  Clock::time_point lastCallback_ = Clock::now();
};

// ---------------------------------------------------------------------------
// Selection, font and paragraph format read the document's states and set
// them through commands.

class LokFont : public Font {
 public:
  explicit LokFont(std::shared_ptr<LokDocument> doc) : doc_(std::move(doc)) {}
  int Bold() override { return Flag(".uno:Bold", -1); }
  int Italic() override { return Flag(".uno:Italic", -1); }
  int Underline() override { return Flag(".uno:Underline", 1); }
  float Size() override {
    const std::string value = doc_->State(".uno:FontHeight");
    return value.empty() ? 0.0f : std::strtof(value.c_str(), nullptr);
  }
  void SetSize(float points) override {
    char value[32];
    std::snprintf(value, sizeof value, "%g", points);
    doc_->Post(".uno:FontHeight", std::string("{\"FontHeight.Height\":{\"type\":\"float\",\"value\":\"") + value + "\"}}");
    doc_->SetStateHint(".uno:FontHeight", value);
  }
  // The office reports the family with its fallbacks ("Liberation Mono;Courier
  // New"); the first is the font's name.
  std::string Name() override {
    const std::string value = doc_->State(".uno:CharFontName");
    return value.substr(0, value.find(';'));
  }
  void SetName(const std::string& name) override {
    doc_->Post(".uno:CharFontName", "{\"CharFontName.FamilyName\":{\"type\":\"string\",\"value\":" + JsonQuote(name) + "}}");
    doc_->SetStateHint(".uno:CharFontName", name);
  }
  int Color() override {
    std::string value = doc_->State(".uno:Color");
    if (value.empty()) value = doc_->State(".uno:FontColor");
    if (value.empty()) return wdUndefined;
    const long rgb = std::strtol(value.c_str(), nullptr, 10);
    return rgb < 0 ? wdColorAutomatic : SwapRedBlue(static_cast<int>(rgb));
  }
  void SetColor(int colorref) override {
    const int rgb = colorref == wdColorAutomatic ? -1 : SwapRedBlue(colorref);
    doc_->Post(".uno:Color", "{\"Color\":{\"type\":\"long\",\"value\":\"" + std::to_string(rgb) + "\"}}");
    doc_->SetStateHint(".uno:Color", std::to_string(rgb));
  }
  void SetUnderlineColor(int) override {
    throw AutomationError("The hosted document does not offer Font.UnderlineColor.");
  }

 private:
  int Flag(const char* state, int on) {
    const std::string value = doc_->State(state);
    return value == "true" ? on : 0;
  }
  std::shared_ptr<LokDocument> doc_;
};

class LokParagraphFormat : public ParagraphFormat {
 public:
  explicit LokParagraphFormat(std::shared_ptr<LokDocument> doc) : doc_(std::move(doc)) {}
  int Alignment() override {
    static constexpr const char* kStates[] = {".uno:LeftPara", ".uno:CenterPara", ".uno:RightPara",
                                              ".uno:JustifyPara"};
    for (int i = 0; i < 4; ++i)
      if (doc_->State(kStates[i]) == "true") return i;
    return wdUndefined;
  }

 private:
  std::shared_ptr<LokDocument> doc_;
};

class LokWindow : public Window {
 public:
  explicit LokWindow(std::shared_ptr<LokDocument> doc) : doc_(std::move(doc)) {}
  int ZoomPercentage() override { return doc_->zoom_; }
  void SetZoomPercentage(int percent) override {
    if (percent < 10 || percent > 500) throw AutomationError("The zoom must lie between 10% and 500%.");
    // The view draws at the zoom it is given; a headless document keeps the
    // value only.
    doc_->zoom_ = percent;
    if (doc_->hooks.setZoom) doc_->hooks.setZoom(percent);
  }

 private:
  std::shared_ptr<LokDocument> doc_;
};

class LokHost;

class LokSelection : public Selection {
 public:
  explicit LokSelection(std::shared_ptr<LokDocument> doc) : doc_(std::move(doc)) {}
  std::shared_ptr<wordproc::Font> Font() override { return std::make_shared<LokFont>(doc_); }
  std::shared_ptr<wordproc::ParagraphFormat> ParagraphFormat() override {
    return std::make_shared<LokParagraphFormat>(doc_);
  }
  void TypeText(const std::string& text) override {
    doc_->Post(".uno:InsertText", "{\"Text\":{\"type\":\"string\",\"value\":" + JsonQuote(text) + "}}");
  }

 private:
  std::shared_ptr<LokDocument> doc_;
};

class LokApplication : public Application, public std::enable_shared_from_this<LokApplication> {
 public:
  explicit LokApplication(LokHost& host) : host_(host), printer_(DefaultPrinterName()) {}

  std::shared_ptr<wordproc::Selection> Selection() override;
  std::shared_ptr<wordproc::Documents> Documents() override {
    throw AutomationError("The hosted word processor does not offer Documents; use a hidden instance.");
  }
  std::shared_ptr<wordproc::AddIns> AddIns() override;
  std::string Version() override { return InProcessOfficeVersion(); }
  bool Visible() override { return true; }
  void SetVisible(bool) override {}
  std::string ActivePrinter() override { return printer_; }
  void SetActivePrinter(const std::string& printer) override { printer_ = printer; }
  void PrintOut() override;
  void Run(const std::string& macro) override;
  void Quit(bool) override {}

  // The add-ins' macros, loaded by AddIns.Add.
  std::map<std::string, MacroTable> addIns;

 private:
  LokHost& host_;
  std::string printer_;
};

class LokAddIns : public AddIns {
 public:
  explicit LokAddIns(std::shared_ptr<LokApplication> app) : app_(std::move(app)) {}
  void Add(const std::string& path, bool) override {
    std::string error;
    auto table = ReadMacroTemplate(path, &error);
    if (!table) throw AutomationError(error);
    app_->addIns[path] = std::move(*table);
  }
  void Unload(bool) override { app_->addIns.clear(); }

 private:
  std::shared_ptr<LokApplication> app_;
};

class LokHost : public Host {
 public:
  LokHost() : app_(std::make_shared<LokApplication>(*this)) {}
  ~LokHost() override { Close(); }

  std::shared_ptr<Document> ActiveDocument() override { return Shown(); }

  void CreateNew() override {
    LibreOfficeKit* kit = Office();
    LibreOfficeKitDocument* doc = kit->pClass->documentLoad(kit, "private:factory/swriter");
    if (doc == nullptr) throw AutomationError("A new document could not be created: " + TakeError(kit) + ".");
    Replace(std::make_shared<LokDocument>(app_, doc, true, 0, std::string()));
  }

  void Open(const std::string& path) override {
    CheckLoadableDocument(path);
    LibreOfficeKit* kit = Office();
    LibreOfficeKitDocument* doc = kit->pClass->documentLoad(kit, FileUrl(path).c_str());
    if (doc == nullptr) throw AutomationError("The file " + path + " could not be opened: " + TakeError(kit) + ".");
    if (doc->pClass->getDocumentType(doc) != LOK_DOCTYPE_TEXT) {
      doc->pClass->destroy(doc);
      throw AutomationError("The file " + path + " is not a word-processing document.");
    }
    Replace(std::make_shared<LokDocument>(app_, doc, true, 0, path));
  }

  void Save(const std::string& path, bool overwrite) override {
    auto doc = Shown();
    std::error_code error;
    if (!overwrite && std::filesystem::exists(path, error)) throw AutomationError("The file " + path + " already exists.");
    doc->SaveOwn(path);
  }

  void Close() override {
    if (shown_) shown_->Close(false);
    shown_.reset();
  }

  void Adopt(LibreOfficeKitDocument* doc, int viewId, const std::string& path, ViewHooks hooks) {
    auto adopted = std::make_shared<LokDocument>(app_, doc, false, viewId, path);
    adopted->hooks = std::move(hooks);
    Replace(std::move(adopted));
  }

  std::shared_ptr<LokDocument> Shown() {
    if (!shown_) throw AutomationError("No document is open.");
    return shown_;
  }

  std::shared_ptr<LokDocument> ShownOrNull() { return shown_; }

 private:
  void Replace(std::shared_ptr<LokDocument> doc) {
    Close();
    shown_ = std::move(doc);
  }

  std::shared_ptr<LokApplication> app_;
  std::shared_ptr<LokDocument> shown_;
};

std::shared_ptr<wordproc::Application> LokDocument::Application() {
  CheckOpen();
  return app_;
}

std::shared_ptr<Window> LokDocument::ActiveWindow() {
  CheckOpen();
  return std::make_shared<LokWindow>(shared_from_this());
}

void LokDocument::PrintOut() {
  CheckOpen();
  const std::string title = path_.empty() ? std::string("Untitled") : std::filesystem::path(path_).filename().string();
  PrintThroughPdf([this](const std::string& pdf) { SaveAs(pdf, wdFormatPDF, {}); }, app_->ActivePrinter(), title);
}

std::shared_ptr<wordproc::Selection> LokApplication::Selection() {
  return std::make_shared<LokSelection>(host_.Shown());
}

std::shared_ptr<wordproc::AddIns> LokApplication::AddIns() {
  return std::make_shared<LokAddIns>(shared_from_this());
}

void LokApplication::PrintOut() { host_.Shown()->PrintOut(); }

void LokApplication::Run(const std::string& macro) {
  for (const auto& [path, table] : addIns) {
    auto it = table.find(macro);
    if (it != table.end()) {
      host_.Shown()->Post(it->second.command, it->second.arguments);
      return;
    }
  }
  throw AutomationError("Unable to run the specified macro: " + macro + ".");
}

}  // namespace

std::unique_ptr<Host> CreateLibreOfficeHost() { return std::make_unique<LokHost>(); }

void StartInProcessOffice() { Office(); }

std::string InProcessOfficeVersion() {
  Office();
  return Start().version;
}

LibreOfficeKit* InProcessOffice() { return Office(); }

void EndProcess(int exitCode) {
  if (!Start().started) std::exit(exitCode);
  RemoveTemporaryProfile();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

void AdoptViewDocument(Host& host, LibreOfficeKitDocument* doc, int viewId, const std::string& path,
                       ViewHooks hooks) {
  auto* lok = dynamic_cast<LokHost*>(&host);
  if (lok == nullptr || doc == nullptr) throw AutomationError("The view's document cannot be adopted by this host.");
  lok->Adopt(doc, viewId, path, std::move(hooks));
}

// A .doc must be a compound file (or RTF, which Word also writes under that
// name); anything else would be imported as plain text.
void CheckLoadableDocument(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw AutomationError("The file " + path + " does not exist.");
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".doc" && extension != ".dot") return;
  if (!LooksLikeWordFile(path)) throw AutomationError("The file " + path + " is damaged or is not a Word document.");
}

void ForwardStateChange(Host& host, const std::string& payload) {
  auto* lok = dynamic_cast<LokHost*>(&host);
  if (lok == nullptr) return;
  if (auto doc = lok->ShownOrNull()) doc->OnStateChanged(payload);
}

}  // namespace wordproc
