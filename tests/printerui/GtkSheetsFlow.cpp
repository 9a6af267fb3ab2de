// The driver's pages in the printing dialog's sheet (the window model's
// property sheet), under Xvfb: the user's clicks and typing go through the widgets, the results
// through the sheet's OK and Apply.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/spooler/DriverInterface.h"
#include "platform/spooler/PropertySheetHost.h"
#include "platform/ui/Automation.h"
#include "platform/win/Registry.h"
#include "platform/win/Unicode.h"
#include "tests/support/SpoolerFixture.h"

namespace {

// Opens the driver's property sheets inside the test process, changes their widgets as a user
// would and reads the outcome from the sheet's DEVMODE, its results and the registry. Walk() and
// Find() search the widget tree, and the helpers for buttons, entries and labels are built on
// them. Pump() lets GTK handle what is queued, so it is called after a step whose effect has to
// show before the next check. Edits reach the DEVMODE through Apply() or the OK button, so it is
// read after those.
void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Every widget below root, in the order GTK lists them.
void Walk(GtkWidget* root, const std::function<void(GtkWidget*)>& visit) {
  // The widget is visited before its children, so the first match in a search is never inside a
  // later one.
  visit(root);
  if (GTK_IS_CONTAINER(root)) {
    // GTK returns a new list that the caller must free, but the widgets in it still belong to the
    // container, so only the list is released.
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* c = children; c != nullptr; c = c->next) Walk(GTK_WIDGET(c->data), visit);
    g_list_free(children);
  }
}

template <typename Test>
std::vector<GtkWidget*> Find(void* root, Test test) {
  // The pointers are borrowed from the sheet and hold no reference: they are valid only while the
  // sheet and its widgets exist.
  std::vector<GtkWidget*> found;
  Walk(static_cast<GtkWidget*>(root), [&](GtkWidget* w) {
    if (test(w)) found.push_back(w);
  });
  return found;
}

GtkWidget* ButtonLabelled(void* root, const std::string& label) {
  auto found = Find(root, [&](GtkWidget* w) {
    // A button without a text, such as one with only an icon, has a null label, and comparing a
    // std::string with null is undefined, so null is ruled out first. The match is exact, and the
    // result is null when no button has the label.
    return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr && label == gtk_button_get_label(GTK_BUTTON(w));
  });
  return found.empty() ? nullptr : found.front();
}

// A widget's row in its page's grid.
int Row(GtkWidget* w) {
  GtkWidget* parent = gtk_widget_get_parent(w);
  int row = -1;
  // "top-attach" is a property a grid gives its children; asking another container for it would
  // draw a GTK warning, so such widgets keep row -1.
  if (GTK_IS_GRID(parent)) gtk_container_child_get(GTK_CONTAINER(parent), w, "top-attach", &row, nullptr);
  return row;
}

// The plain entries of a page (not those inside drop-down lists), from the
// top.
std::vector<GtkWidget*> Entries(void* root) {
  auto entries = Find(root, [](GtkWidget* w) { return GTK_IS_ENTRY(w) && !GTK_IS_COMBO_BOX(gtk_widget_get_parent(w)); });
  // A container need not list its children in the order they appear on screen. Sorting by row
  // makes entries[0] the upper field, which the tests depend on; entries in the same row have no
  // fixed order.
  std::sort(entries.begin(), entries.end(), [](GtkWidget* a, GtkWidget* b) { return Row(a) < Row(b); });
  return entries;
}

// The texts of a page's labels (not those of buttons).
std::vector<std::string> LabelTexts(void* root) {
  std::vector<std::string> texts;
  // A button's text is itself a label widget below the button. Left in, the "mm" unit button would
  // be counted with the unit labels beside the fields.
  for (GtkWidget* w : Find(root, [](GtkWidget* w) { return GTK_IS_LABEL(w) && !GTK_IS_BUTTON(gtk_widget_get_parent(w)); }))
    texts.push_back(gtk_label_get_text(GTK_LABEL(w)));
  return texts;
}

class GtkSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unlike gtk_init(), this call returns false when there is no display and does not end the
    // program, so the test can be skipped.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  }
  testsupport::ScratchSpooler scratch_{"gtk-sheets"};
};

TEST_F(GtkSheetsTest, ThePaperPageConvertsUnitsAndTheSheetGivesTheEditedDevModeBack) {
  auto sheet = spooler::PropertySheetHost::OpenDocumentSheet("Quarnel Component", {});
  ASSERT_NE(sheet, nullptr);
  // The page numbers used below, 0, 2 and 3, depend on this order.
  EXPECT_EQ(sheet->PageTitles(), (std::vector<std::string>{"Paper Size", "Description", "Security", "Advanced"}));
  Pump();

  void* paper = sheet->PageWidget(0);
  std::vector<GtkWidget*> entries = Entries(paper);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "8.500000");
  GtkWidget* millimetres = ButtonLabelled(paper, "mm");
  ASSERT_NE(millimetres, nullptr);
  // Setting the state emits the same "toggled" signal as a click, so the page's own handler does
  // the conversion: 8.5 x 25.4 = 215.9 and 11 x 25.4 = 279.4.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(millimetres), TRUE);
  Pump();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "215.900000");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[1])), "279.400000");
  const auto labels = LabelTexts(paper);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "mm"), 2);

  // A4, 210 by 297 mm, chosen and typed as a user does.
  auto lists = Find(paper, [](GtkWidget* w) { return GTK_IS_COMBO_BOX_TEXT(w); });
  ASSERT_EQ(lists.size(), 1u);
  gtk_combo_box_set_active(GTK_COMBO_BOX(lists[0]), 8);  // the ninth row: A4
  // The page is in millimetres by now, so 210 and 297 must arrive as 2100 and 2970 tenths of a
  // millimetre in the DEVMODE.
  gtk_entry_set_text(GTK_ENTRY(entries[0]), "210");
  gtk_entry_set_text(GTK_ENTRY(entries[1]), "297");

  // The Security page: passwords hidden, "Printing" checked.
  void* security = sheet->PageWidget(2);
  for (GtkWidget* entry : Entries(security)) EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
  GtkWidget* printing = ButtonLabelled(security, "Printing");
  ASSERT_NE(printing, nullptr);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(printing), TRUE);
  // The Advanced page keeps its PDF version out of sight.
  for (GtkWidget* w : Find(sheet->PageWidget(3), [](GtkWidget* w) { return GTK_IS_LABEL(w); })) {
    if (std::string(gtk_label_get_text(GTK_LABEL(w))) == "PDF Version") {
      EXPECT_FALSE(gtk_widget_get_visible(w));
    }
  }
  Pump();

  EXPECT_TRUE(sheet->Apply());
  EXPECT_FALSE(sheet->Results().empty());
  const auto* dm = reinterpret_cast<const spooler::DEVMODEW*>(sheet->DevMode().data());
  EXPECT_EQ(dm->dmPaperSize, 9);
  EXPECT_EQ(dm->dmPaperWidth, 2100);
  EXPECT_EQ(dm->dmPaperLength, 2970);
  EXPECT_EQ(win::Utf16ToUtf8(dm->dmFormName), "A4");
  // The check box is read back from the user's registry key, not from the DEVMODE, and only after
  // Apply().
  auto profile = win::RegistryKey::Open(win::RegistryRoot::kCurrentUser, "Software\\Velmora\\Quarnel Component\\PDF Profiles");
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->GetDword("Printing"), 1u);
}

TEST_F(GtkSheetsTest, OkEndsTheModalSheetAfterApplyingAndCancelKeepsTheDevMode) {
  // Both rounds share one scratch spooler, but each opens its own sheet: the cancelled one has to
  // start from 2159 again although the first round applied 1000.
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    auto sheet = spooler::PropertySheetHost::OpenDocumentSheet("Quarnel Component", {});
    ASSERT_NE(sheet, nullptr);
    GtkWidget* millimetres = ButtonLabelled(sheet->PageWidget(0), "mm");
    ASSERT_NE(millimetres, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(millimetres), TRUE);
    auto entries = Entries(sheet->PageWidget(0));
    gtk_entry_set_text(GTK_ENTRY(entries[0]), "100");
    // The user presses the button once the sheet is on the screen.
    struct Press {
      const char* button;
      bool pressed = false;
    } press{ok ? "OK" : "Cancel"};
    // Set up before RunModal(), which does not return until the sheet closes. The timer repeats
    // every 100 ms until a press succeeds, as the button may not be there the first time. A lambda
    // without captures is needed for a C callback, so the state goes in by pointer; press outlives
    // the modal loop.
    g_timeout_add(100, [](gpointer data) -> gboolean {
      auto* p = static_cast<Press*>(data);
      p->pressed = ui::PressModalButton(p->button);
      return p->pressed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }, &press);
    EXPECT_EQ(sheet->RunModal(), ok);
    EXPECT_TRUE(press.pressed);
    const auto* dm = reinterpret_cast<const spooler::DEVMODEW*>(sheet->DevMode().data());
    // 100 mm becomes 1000 when applied; after Cancel the typed value is dropped and the default
    // Letter width remains.
    EXPECT_EQ(dm->dmPaperWidth, ok ? 1000 : 2159);
  }
}

TEST_F(GtkSheetsTest, TheDeviceSheetSaysThereIsNothingToSet) {
  auto sheet = spooler::PropertySheetHost::OpenDeviceSheet("Quarnel Component");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->PageTitles(), std::vector<std::string>{"Device Settings"});
  const auto labels = LabelTexts(sheet->PageWidget(0));
  EXPECT_NE(std::find(labels.begin(), labels.end(), "There are no device settings for Velmora PDF Printer."),
            labels.end());
  // Applying works even with nothing to edit, and the single page gives exactly one result.
  EXPECT_TRUE(sheet->Apply());
  EXPECT_EQ(sheet->Results(), std::vector<std::intptr_t>{spooler::CPSUI_OK});
}

TEST_F(GtkSheetsTest, APrinterWithoutItsDriverHasNoSheet) {
  // SetUp() did install a printer, so the null is due to the unknown name and not to an empty
  // spooler.
  EXPECT_EQ(spooler::PropertySheetHost::OpenDocumentSheet("No Such Printer", {}), nullptr);
}

}  // namespace
