#include "platform/wordproc/view/DocumentView.h"

// First: it switches on the parts of the interface that the view uses.
#include "platform/wordproc/LibreOfficeInternal.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <LibreOfficeKit/LibreOfficeKitGtk.h>

#include <chrono>
#include <cmath>
#include <string>

#include "platform/wordproc/LibreOfficeHost.h"
#include "platform/wordproc/Office.h"

namespace wordproc {
namespace {

using Clock = std::chrono::steady_clock;

// How long a document may take to load, and then to be set up for drawing.
constexpr auto kLoadTimeout = std::chrono::seconds(180);
constexpr auto kSetUpTimeout = std::chrono::seconds(20);

// Runs the loop until done() or the deadline.
bool Pump(const std::function<bool()>& done, Clock::time_point deadline) {
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && Clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  g_source_remove(tick);
  return ok;
}

class LokDocumentView;

class ViewHost : public Host {
 public:
  ViewHost(LokDocumentView& view) : view_(view), office_(CreateLibreOfficeHost()) {}
  ~ViewHost() override;

  std::shared_ptr<Document> ActiveDocument() override { return office_->ActiveDocument(); }
  void CreateNew() override;
  void Open(const std::string& path) override;
  void Save(const std::string& path, bool overwrite) override { office_->Save(path, overwrite); }
  void Close() override;

  Host& office() { return *office_; }

 private:
  LokDocumentView& view_;
  std::unique_ptr<Host> office_;
};

class LokDocumentView : public DocumentView {
 public:
  LokDocumentView() {
    StartInProcessOffice();
    GError* error = nullptr;
    const std::string program = FindOfficeProgramFolder();
    // The office is running already, so the view's own initialisation hands
    // back that office (with its profile) and only switches on the callback
    // forms the view understands.
    GtkWidget* widget = lok_doc_view_new(program.c_str(), nullptr, &error);
    if (widget == nullptr) {
      const std::string text = error != nullptr ? error->message : "unknown error";
      g_clear_error(&error);
      throw AutomationError("The document view could not be created: " + text);
    }
    if (lok_doc_view_get_document(LOK_DOC_VIEW(widget)) != nullptr || InProcessOffice() == nullptr)
      throw AutomationError("The document view could not be created.");
    GObject* object = G_OBJECT(widget);
    view_ = GTK_WIDGET(object);
    g_object_ref_sink(view_);
    g_signal_connect(view_, "command-changed", G_CALLBACK(OnCommandChanged), this);
    scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
    g_object_ref_sink(scrolled_);
    gtk_style_context_add_class(gtk_widget_get_style_context(scrolled_), "quarnel-document-view");
    gtk_widget_show(scrolled_);
  }

  ~LokDocumentView() override {
    g_signal_handlers_disconnect_by_data(view_, this);
    // The view is never destroyed: destroying it would shut the office down,
    // which cannot be started again in this process and is not reliable
    // at exit. It is taken out of the window and kept.
    if (GtkWidget* parent = gtk_widget_get_parent(view_)) gtk_container_remove(GTK_CONTAINER(parent), view_);
    g_object_unref(scrolled_);
  }

  void* native() override { return scrolled_; }
  std::unique_ptr<Host> CreateHost() override {
    auto host = std::make_unique<ViewHost>(*this);
    host_ = host.get();
    return host;
  }
  bool HasDocument() const override { return shown_; }
  void* documentWidget() override { return placed_ ? view_ : nullptr; }

  // Loads url into the view and lets the host take it.
  void Load(const std::string& url, const std::string& path) {
    struct Result {
      bool done = false;
      bool ok = false;
      std::string error;
    } result;
    Hide();
    lok_doc_view_open_document(
        LOK_DOC_VIEW(view_), url.c_str(), "{}", nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Result*>(data);
          GError* error = nullptr;
          r->ok = lok_doc_view_open_document_finish(LOK_DOC_VIEW(source), res, &error);
          if (error != nullptr) r->error = error->message;
          g_clear_error(&error);
          r->done = true;
        },
        &result);
    // The open runs on the view's own thread; this thread handles the loop
    // (and the view's callbacks) meanwhile.
    if (!Pump([&] { return result.done; }, Clock::now() + kLoadTimeout))
      throw AutomationError("The document " + (path.empty() ? url : path) + " took too long to open.");
    if (!result.ok) {
      std::string error = result.error;
      if (auto at = error.find(" at ./"); at != std::string::npos) error.resize(at);
      throw AutomationError("The file " + (path.empty() ? url : path) + " could not be opened: " + error + ".");
    }
    LibreOfficeKitDocument* doc = lok_doc_view_get_document(LOK_DOC_VIEW(view_));
    if (doc == nullptr || doc->pClass->getDocumentType(doc) != LOK_DOCTYPE_TEXT)
      throw AutomationError("The file " + path + " is not a word-processing document.");
    // The view sets itself up for drawing after the load (its size comes
    // last); only then may it be shown, or it draws a document it has not
    // set up.
    Pump(
        [&] {
          glong width = 0;
          g_object_get(view_, "doc-width", &width, nullptr);
          return width > 0;
        },
        Clock::now() + kSetUpTimeout);
    if (!placed_) {
      gtk_container_add(GTK_CONTAINER(scrolled_), view_);
      placed_ = true;
    }
    gtk_widget_show(view_);
    lok_doc_view_set_edit(LOK_DOC_VIEW(view_), TRUE);
    shown_ = true;
    ViewHooks hooks;
    hooks.setZoom = [this](int percent) { lok_doc_view_set_zoom(LOK_DOC_VIEW(view_), percent / 100.0f); };
    AdoptViewDocument(host_->office(), doc, doc->pClass->getView(doc), path, std::move(hooks));
  }

  void Hide() {
    if (placed_) gtk_widget_hide(view_);
    shown_ = false;
  }

  void Forget(ViewHost* host) {
    if (host_ == host) host_ = nullptr;
  }

 private:
  static void OnCommandChanged(GtkWidget*, const char* payload, gpointer data) {
    auto* self = static_cast<LokDocumentView*>(data);
    if (self->host_ == nullptr || payload == nullptr) return;
    ForwardStateChange(self->host_->office(), payload);
    if (self->onStateChanged) self->onStateChanged();
  }

  GtkWidget* view_ = nullptr;
  GtkWidget* scrolled_ = nullptr;
  ViewHost* host_ = nullptr;
  bool placed_ = false;
  bool shown_ = false;
};

ViewHost::~ViewHost() { view_.Forget(this); }

void ViewHost::CreateNew() {
  office_->Close();
  view_.Load("private:factory/swriter", std::string());
}

void ViewHost::Open(const std::string& path) {
  CheckLoadableDocument(path);
  office_->Close();
  view_.Load(path, path);
}

void ViewHost::Close() {
  office_->Close();
  view_.Hide();
}

}  // namespace

std::unique_ptr<DocumentView> DocumentView::Create() { return std::make_unique<LokDocumentView>(); }

}  // namespace wordproc
