// The Word window hook in a real GTK program under Xvfb: the library is
// loaded with dlopen, armed with InitDll for this program, and files are
// dragged with the pointer (xdotool) from a file window onto a document
// window, as a user drops them. The document window (class "_WwG" inside a
// frame of class "_WwB") inserts what it gets into its document; the
// notify window stands for Quarnel's view, which opens a PDF it receives
// as copy-data.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/HookHost.h"
#include "wordhook/WordHook.h"

namespace fs = std::filesystem;

namespace {

// The notify window: a top-level window that shows the PDF it was asked to
// open.
struct NotifyWindow {
  GtkWidget* window = nullptr;
  GtkWidget* label = nullptr;
  // What SendCopyDataToWindow was given, in order of arrival: the dwData value and a copy of the
  // bytes, so that tests can count the messages and compare them.
  std::vector<std::pair<std::uintptr_t, std::vector<std::uint8_t>>> received;
};

// The registry from window handle to notify window. It holds plain pointers and owns nothing, so
// TearDown empties it before the window goes away. A handle that is not listed counts as a window
// that does not exist.
std::map<shell::WindowHandle, NotifyWindow*>& NotifyWindows() {
  static std::map<shell::WindowHandle, NotifyWindow*> windows;
  return windows;
}

// Runs the GTK main loop on this thread until the condition holds or the time is up. The condition
// is tested before the clock, so one that is already true returns at once without handling a
// single event.
bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE means do not block: the pending events are drained, then the thread sleeps 5 ms so
    // that the wait does not spin.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The condition is never true, so this handles events for the whole time given; the false result
// means nothing here.
void Pump(int milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

}  // namespace

// This program's window model, as the hook library asks for it.
namespace shell {
// Stands in for the system call that sends copy-data. An unregistered handle gives false, which is
// how a test plays a closed notify window. The sender and the timeout are ignored, because
// delivery is a direct call. The bytes are copied, since the span is just a view of the caller's
// memory.
bool SendCopyDataToWindow(WindowHandle window, WindowHandle, std::uintptr_t dwData, std::span<const std::uint8_t> bytes,
                          std::chrono::milliseconds) {
  auto it = NotifyWindows().find(window);
  if (it == NotifyWindows().end()) return false;
  NotifyWindow* notify = it->second;
  notify->received.emplace_back(dwData, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // Reads up to the first zero byte and not to the end of the span, so the message has to carry
  // its terminating zero. The first test checks that it does.
  const std::string path(reinterpret_cast<const char*>(bytes.data()));
  gtk_label_set_text(GTK_LABEL(notify->label), ("Quarnel opened: " + fs::path(path).filename().string()).c_str());
  return true;
}
}  // namespace shell

namespace {

using InitDllFn = sDllInfo* (*)(const char*, shell::WindowHandle, shell::WindowHandle);
using FreeDllFn = void (*)();

// The word processor's window: a frame with the document window, which
// inserts dropped files into its document.
struct WordWindow {
  GtkWidget* window = nullptr;
  GtkWidget* frame = nullptr;
  GtkWidget* document = nullptr;
  // Local paths in the order they were dropped; a drop that the hook takes away leaves this
  // unchanged.
  std::vector<std::string> inserted;

  // Builds the window but does not show it, so a test can arm the hook first and then let the
  // window appear with Show.
  explicit WordWindow(int x) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Document - Word");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 300);
    gtk_window_move(GTK_WINDOW(window), x, 0);
    frame = gtk_scrolled_window_new(nullptr, nullptr);
    // The widget names play the part of the window classes, and both are set before the window is
    // ever shown.
    gtk_widget_set_name(frame, "_WwB");
    document = gtk_drawing_area_new();
    gtk_widget_set_name(document, "_WwG");
    gtk_widget_set_size_request(document, 400, 280);
    gtk_container_add(GTK_CONTAINER(frame), document);
    gtk_container_add(GTK_CONTAINER(window), frame);
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    // With GTK_DEST_DEFAULT_ALL, GTK answers the drag motion and asks for the data itself when the
    // button is released, so a handler for the received data is enough.
    gtk_drag_dest_set(document, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
    // The handlers keep this object's address, so it must not be copied or moved while the window
    // lives. The tests hold it in a unique_ptr or as a local.
    g_signal_connect(document, "drag-data-received", G_CALLBACK(OnDrop), this);
    g_signal_connect(document, "draw", G_CALLBACK(OnDraw), this);
  }
  // Destroying the top-level window destroys the frame and the document widget inside it too.
  ~WordWindow() { gtk_widget_destroy(window); }

  void Show() {
    gtk_widget_show_all(window);
    // The document needs a mapped window before its place on the screen can be asked for. The
    // extra 100 ms let events that follow the mapping be handled as well.
    PumpUntil([&] { return gtk_widget_get_mapped(document); }, 3000);
    Pump(100);
  }

  static void OnDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                     gpointer self) {
    // Gives a new null-terminated array, or null when the data holds no URIs. The loop tests for
    // that, and g_strfreev accepts null.
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
      gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
      // A URI that names no local file gives a null path and is kept as it came, so the drop still
      // shows up in the list.
      static_cast<WordWindow*>(self)->inserted.emplace_back(path != nullptr ? path : *uri);
      g_free(path);
    }
    g_strfreev(uris);
    gtk_drag_finish(context, TRUE, FALSE, time);
    // Asks for a redraw, so that a later screenshot shows the new line.
    gtk_widget_queue_draw(widget);
  }

  // The document: a page with a line for each inserted file.
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.78);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 20, 10, width - 40, height - 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    double y = 35;
    cairo_move_to(cr, 30, y);
    cairo_show_text(cr, "Document text.");
    // The heading stands at y = 35 and each file 20 lower: the first at 55, the second at 75. Just
    // the file name is drawn, without its folder.
    for (const std::string& path : static_cast<WordWindow*>(self)->inserted) {
      y += 20;
      cairo_move_to(cr, 30, y);
      cairo_show_text(cr, ("Inserted: " + fs::path(path).filename().string()).c_str());
    }
    // TRUE ends the draw signal here, so no further handler paints over the page.
    return TRUE;
  }
};

// The window the files are dragged from: one button that offers the files.
struct FileWindow {
  GtkWidget* window = nullptr;
  GtkWidget* button = nullptr;
  // Read when the receiver asks for the data, not when the drag starts; DropOnDocument fills it
  // before it moves the pointer.
  std::vector<std::string> files;

  FileWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Files");
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 80);
    button = gtk_button_new_with_label("Drag the files");
    gtk_container_add(GTK_CONTAINER(window), button);
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    // GTK starts the drag itself once button 1 is held and the pointer has moved past the drag
    // threshold.
    gtk_drag_source_set(button, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(button, "drag-data-get", G_CALLBACK(OnDataGet), this);
    gtk_widget_show_all(window);
    PumpUntil([&] { return gtk_widget_get_mapped(button); }, 3000);
  }
  ~FileWindow() { gtk_widget_destroy(window); }

  static void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    std::vector<gchar*> uris;
    for (const std::string& file : static_cast<FileWindow*>(self)->files)
      uris.push_back(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    // The null ends the array for gtk_selection_data_set_uris, which makes its own copy. The
    // strings are therefore freed afterwards, and g_free ignores the null at the end.
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
    for (gchar* uri : uris) g_free(uri);
  }
};

// The centre of a widget on the screen.
std::pair<int, int> ScreenCentre(GtkWidget* widget) {
  int x = 0, y = 0;
  // For a widget without a window of its own this is the origin of its parent's window, so the
  // widget's offset inside that window is added below. With an origin of (100, 50), an offset of
  // (10, 20) and a size of 60 x 40, the centre is (140, 90). The widget must be realized, or it
  // has no window to ask.
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  if (!gtk_widget_get_has_window(widget)) {
    x += a.x;
    y += a.y;
  }
  return {x + a.width / 2, y + a.height / 2};
}

// The library is loaded once for the whole suite, while the notify window, the file window and the
// folder are made anew for each test. The document window is left to the test: it arms the hook
// first and then shows the window, because the hook has to see it appear.
class WordHookTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Unlike gtk_init, this reports a missing display instead of ending the program, so SetUp can
    // fail with a clear message.
    displayOk_ = gtk_init_check(nullptr, nullptr);
    // RTLD_NOW resolves the library's undefined functions here, so a missing one makes dlopen fail
    // instead of a later call. RTLD_LOCAL keeps its symbols out of the global scope, which is why
    // the entry points are fetched with dlsym.
    library_ = dlopen(QUARNEL_SNAGWICK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  }

  void SetUp() override {
    ASSERT_TRUE(displayOk_) << "no display: run under xvfb-run";
    ASSERT_NE(library_, nullptr) << dlerror();
    initDll_ = reinterpret_cast<InitDllFn>(dlsym(library_, kInitDllExportName));
    // The mangled C++ name of FreeDLL() without parameters. A change to its signature or namespace
    // changes this string, and the lookup then gives null.
    freeDll_ = reinterpret_cast<FreeDllFn>(dlsym(library_, "_Z7FreeDLLv"));
    ASSERT_NE(initDll_, nullptr);
    ASSERT_NE(freeDll_, nullptr);
    // The process id keeps test programs that run at the same time out of each other's files.
    dir_ = fs::path(testing::TempDir()) / ("wordhook_" + std::to_string(getpid()));
    fs::create_directories(dir_);

    notify_.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(notify_.window), "Quarnel");
    gtk_window_move(GTK_WINDOW(notify_.window), 0, 360);
    gtk_window_set_default_size(GTK_WINDOW(notify_.window), 420, 60);
    notify_.label = gtk_label_new("Quarnel: nothing opened");
    gtk_container_add(GTK_CONTAINER(notify_.window), notify_.label);
    gtk_widget_show_all(notify_.window);
    NotifyWindows()[kNotifyHandle] = &notify_;
    files_ = std::make_unique<FileWindow>();
  }

  // Runs even when an assertion in SetUp failed, hence the null checks. The screenshot comes
  // first, while the windows still stand, and the hook is released before word_ is destroyed.
  void TearDown() override {
    if (HasFailure()) Screenshot("failure");
    if (freeDll_) freeDll_();
    word_.reset();
    files_.reset();
    NotifyWindows().clear();
    if (notify_.window) gtk_widget_destroy(notify_.window);
    fs::remove_all(dir_);
  }

  // This program as the hook's target: a part of its own path.
  static std::string ThisProgram() { return fs::read_symlink("/proc/self/exe").filename().string(); }

  // Writes the same PDF header under whatever name is asked for, so the dropped files differ by
  // name alone: notes.txt has the content of a PDF and must still stay with the document. The
  // temporary stream closes the file before the path is returned.
  fs::path File(const std::string& name) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "%PDF-1.4\n";
    return path;
  }

  // Drags files from the file window onto the document window with the
  // pointer, and waits until somebody got them (or a while has passed).
  void DropOnDocument(const std::vector<fs::path>& files, WordWindow* target = nullptr) {
    if (target == nullptr) target = word_.get();
    files_->files.clear();
    for (const fs::path& f : files) files_->files.push_back(f.string());
    // Both receivers are counted together, because the drop may go to either. Earlier drops of the
    // same test are in the sum, so the wait below looks for growth and not for a fixed number.
    const size_t before = target->inserted.size() + notify_.received.size();
    const auto [sx, sy] = ScreenCentre(files_->button);
    const auto [tx, ty] = ScreenCentre(target->document);
    // The pointer presses on the button and first moves by (15, 5), beyond GTK's default drag
    // threshold of 8 pixels, so that a drag begins before the jump to the target. The last small
    // move of (5, 5) gives the target motion events over its own area before the button is
    // released. The pauses leave time for both sides to answer.
    const std::string script = "xdotool mousemove " + std::to_string(sx) + " " + std::to_string(sy) +
                               " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + std::to_string(sx + 15) + " " +
                               std::to_string(sy + 5) + " sleep 0.1 mousemove " + std::to_string(tx) + " " +
                               std::to_string(ty) + " sleep 0.2 mousemove " + std::to_string(tx + 5) + " " +
                               std::to_string(ty + 5) + " sleep 0.2 mouseup 1";
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(script.c_str(), nullptr, &argv, nullptr));
    GPid pid = 0;
    GError* error = nullptr;
    // xdotool has to run beside this program: source and target both live here, and a blocking
    // wait would stop the main loop that serves the drag. The child is not reaped by GLib at once
    // because the child watch below needs its exit.
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                              &error))
        << (error ? error->message : "");
    g_strfreev(argv);
    bool finished = false;
    // The watch is called from the main loop, so the flag can turn true only while PumpUntil is
    // pumping.
    g_child_watch_add(pid, [](GPid p, gint, gpointer done) {
      *static_cast<bool*>(done) = true;
      g_spawn_close_pid(p);
    }, &finished);
    ASSERT_TRUE(PumpUntil([&] { return finished; }, 10000)) << "xdotool did not finish";
    // The drop's data travels after the button is released.
    PumpUntil([&] { return target->inserted.size() + notify_.received.size() > before; }, 3000);
    // Leaves time for a second, unwanted delivery to arrive before the test counts.
    Pump(200);
  }

  void Screenshot(const std::string& name) {
    GdkWindow* root = gdk_get_default_root_window();
    // The area reaches the bottom of the notify window, which is placed at y = 360 and asks for a
    // height of 60.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 900, 460);
    if (shot == nullptr) return;
    // Goes beside the test's own folder and not into it, so the picture outlives TearDown.
    const fs::path file = fs::path(testing::TempDir()) / ("wordhook_" + name + ".png");
    gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    std::printf("screenshot: %s\n", file.c_str());
  }

  // The terminating zero stays part of the text, so it is one byte longer than the path. An index
  // with no message throws.
  std::string ReceivedText(size_t i) const {
    const auto& bytes = notify_.received.at(i).second;
    return std::string(bytes.begin(), bytes.end());
  }

  // Merely a key for NotifyWindows; no real window has to carry this number.
  static constexpr shell::WindowHandle kNotifyHandle = 42;
  static inline bool displayOk_ = false;
  static inline void* library_ = nullptr;
  InitDllFn initDll_ = nullptr;
  FreeDllFn freeDll_ = nullptr;
  fs::path dir_;
  NotifyWindow notify_;
  std::unique_ptr<FileWindow> files_;
  std::unique_ptr<WordWindow> word_;
};

TEST_F(WordHookTest, DroppedPdfGoesToTheNotifyWindow) {
  sDllInfo* info = initDll_(ThisProgram().c_str(), 7, kNotifyHandle);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->enabled, 1);
  EXPECT_EQ(info->notify, kNotifyHandle);
  EXPECT_EQ(info->window, 7u);
  word_ = std::make_unique<WordWindow>(300);
  word_->Show();
  // Read through the pointer that InitDll returned before the window existed, so the record has to
  // follow later events.
  EXPECT_EQ(info->attached, 1);

  // Blanks, brackets and a letter outside ASCII are escaped in the URI, and must reach the notify
  // window as the original bytes of the path.
  const fs::path pdf = File("Bericht März 2024 (final).pdf");
  DropOnDocument({pdf});
  ASSERT_EQ(notify_.received.size(), 1u);
  EXPECT_EQ(notify_.received[0].first, 0u);
  // The path and its terminating zero.
  EXPECT_EQ(ReceivedText(0), pdf.string() + std::string(1, '\0'));
  EXPECT_TRUE(word_->inserted.empty());
  Screenshot("pdf_dropped");

  // A second PDF goes the same way; the document still takes other files.
  const fs::path txt = File("notes.txt");
  DropOnDocument({txt});
  EXPECT_EQ(word_->inserted, std::vector<std::string>{txt.string()});
  DropOnDocument({File("second.pdf")});
  EXPECT_EQ(notify_.received.size(), 2u);
}

TEST_F(WordHookTest, OtherDropsStayWithTheDocument) {
  initDll_(ThisProgram().c_str(), 0, kNotifyHandle);
  word_ = std::make_unique<WordWindow>(300);
  word_->Show();
  struct Case {
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {"two pdf files", {"a.pdf", "b.pdf"}},
      {"upper-case extension", {"REPORT.PDF"}},
      {"not a pdf", {"picture.png"}},
      {"a pdf among other files", {"c.pdf", "notes.txt"}},
  };
  // With the first test these cases mark the limit: one file with a lower-case .pdf ending is
  // taken, anything else goes to the document as a whole. In the mixed drop even c.pdf stays with
  // the document.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fs::path> files;
    std::vector<std::string> expected;
    for (const std::string& name : c.files) {
      files.push_back(File(name));
      expected.push_back(files.back().string());
    }
    word_->inserted.clear();
    DropOnDocument(files);
    EXPECT_EQ(word_->inserted, expected);
    EXPECT_TRUE(notify_.received.empty());
  }
  Screenshot("other_drops");
}

// Armed for another program, the hook leaves this one alone.
TEST_F(WordHookTest, OtherProgramsAreNotHooked) {
  sDllInfo* info = initDll_("winword.exe", 0, kNotifyHandle);
  word_ = std::make_unique<WordWindow>(300);
  word_->Show();
  EXPECT_EQ(info->attached, 0);
  const fs::path pdf = File("report.pdf");
  DropOnDocument({pdf});
  EXPECT_EQ(word_->inserted, std::vector<std::string>{pdf.string()});
  EXPECT_TRUE(notify_.received.empty());
}

TEST_F(WordHookTest, FreeDllGivesTheDocumentItsDropsBack) {
  initDll_(ThisProgram().c_str(), 0, kNotifyHandle);
  word_ = std::make_unique<WordWindow>(300);
  word_->Show();
  DropOnDocument({File("first.pdf")});
  ASSERT_EQ(notify_.received.size(), 1u);

  // The document window is still open here, so its own drop handling has to work again without
  // making the window anew.
  freeDll_();
  const fs::path pdf = File("after.pdf");
  DropOnDocument({pdf});
  EXPECT_EQ(notify_.received.size(), 1u);
  EXPECT_EQ(word_->inserted, std::vector<std::string>{pdf.string()});

  // Nothing watches windows any more: a new document window is not taken.
  word_ = std::make_unique<WordWindow>(300);
  word_->Show();
  DropOnDocument({pdf});
  EXPECT_EQ(notify_.received.size(), 1u);
  EXPECT_EQ(word_->inserted, std::vector<std::string>{pdf.string()});

  // Armed again, the hook works as the first time.
  initDll_(ThisProgram().c_str(), 0, kNotifyHandle);
  word_ = std::make_unique<WordWindow>(300);
  word_->Show();
  DropOnDocument({pdf});
  // One message from first.pdf and one from this drop; the two drops made while the hook was
  // released added none.
  EXPECT_EQ(notify_.received.size(), 2u);
  EXPECT_TRUE(word_->inserted.empty());
}

// Only the first document window is taken, until the hook is armed again;
// a PDF dropped while the notify window is gone is lost.
TEST_F(WordHookTest, OnlyTheFirstDocumentWindowAndNoNotifyWindow) {
  initDll_(ThisProgram().c_str(), 0, kNotifyHandle);
  word_ = std::make_unique<WordWindow>(300);
  word_->Show();
  // The first window starts at x = 300 and asks for a width of 420, so it should end at 720; 740
  // keeps the two from overlapping.
  WordWindow second(740);
  second.Show();
  // The widget stays on the screen, but its handle is no longer found, so SendCopyDataToWindow
  // returns false.
  NotifyWindows().clear();
  DropOnDocument({File("lost.pdf")});
  // The hook takes the PDF from the document even though it cannot deliver it: neither list grows.
  EXPECT_TRUE(word_->inserted.empty());
  EXPECT_TRUE(notify_.received.empty());
  const fs::path pdf = File("second window.pdf");
  DropOnDocument({pdf}, &second);
  EXPECT_EQ(second.inserted, std::vector<std::string>{pdf.string()});
}

}  // namespace
