/*
 * Runs the main window: it builds the ribbon and status bar, routes commands, and shows the
 * progress of opening and saving. A command goes to the view, the document, the frame and the
 * application in turn, with a null update meaning execute and a non-null one meaning report state.
 * Progress calls are mostly turned into posted messages, so that WindowProc changes the controls
 * on the user-interface thread. Password requests also go through a message, but there the asking
 * thread blocks until the dialog has been answered. The Word automation is fetched from the active
 * view at each use and may be null.
 */
#include "app/window/MainFrame.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/AppLog.h"
#include "app/AppProfile.h"
#include "app/PdfLibrary.h"
#include "app/WordAutomation.h"
#include "app/window/CreatorSaveAsDlg.h"
#include "app/window/DialogPassword.h"
#include "app/window/OpenPdfDialog.h"
#include "app/window/QuarnelApp.h"
#include "app/window/QuarnelDoc.h"
#include "app/window/QuarnelView.h"
#include "app/window/Resource.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Look.h"
#include "platform/ui/WindowChannel.h"
#include "platform/win/Event.h"
#include "platform/win/FormatMessage.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Process.h"
#include "platform/wordproc/Word.h"
#include "platform/wordproc/view/DocumentView.h"

namespace {

// How often the idle-time command update runs at most.
constexpr auto kIdleUpdatePeriod = std::chrono::milliseconds(100);
// The setting that switches the test driver's message on.
constexpr const char* kTestHookSetting = "QUARNEL_TEST_HOOK";
constexpr const char* kTestHookMessageName = "Quarnel_TestHook";

constexpr const char* kLookEntry = "ApplicationLook";

std::string FileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The Word selection objects, or the error the automation would raise
// without a document.
wordproc::Font& FontOf(WordAutomation& automation) {
  // Turns a missing font object into the same exception type that automation calls raise, so one
  // catch block in each caller covers both cases.
  if (!automation.m_font) throw wordproc::AutomationError("No document is open.");
  return *automation.m_font;
}

// Serves the theme colours and the standard colours alike; both tables hold complete display
// names, unlike Shade.
struct ThemeColor {
  const char* name;
  ui::ColorRef color;
};

// The position in this table is the column in kShades, so reordering entries here would give the
// shades wrong names. The loops over the shades count on ten entries.
constexpr ThemeColor kThemeColors[] = {
    {"White, Background 1", ui::Rgb(255, 255, 255)}, {"Black, Text 1", ui::Rgb(0, 0, 0)},
    {"Tan, Background 2", ui::Rgb(238, 236, 225)},   {"Dark Blue, Text 2", ui::Rgb(31, 73, 125)},
    {"Blue, Accent 1", ui::Rgb(79, 129, 189)},       {"Red, Accent 2", ui::Rgb(192, 80, 77)},
    {"Olive Green, Accent 3", ui::Rgb(155, 187, 89)}, {"Purple, Accent 4", ui::Rgb(128, 100, 162)},
    {"Aqua, Accent 5", ui::Rgb(75, 172, 198)},       {"Orange, Accent 6", ui::Rgb(245, 150, 70)},
};

// The name is only the second half of what is displayed. Row 0, column 1 combines with the theme
// colour of column 1 to "Black, Text 1, Lighter 50%".
struct Shade {
  const char* name;
  ui::ColorRef color;
};

// Five rows of ten, row after row; the column is the theme colour above.
constexpr Shade kShades[5][10] = {
    {{"Darker 5%", ui::Rgb(242, 242, 242)}, {"Lighter 50%", ui::Rgb(127, 127, 127)},
     {"Darker 10%", ui::Rgb(214, 212, 202)}, {"Lighter 80%", ui::Rgb(210, 218, 229)},
     {"Lighter 80%", ui::Rgb(217, 228, 240)}, {"Lighter 80%", ui::Rgb(244, 219, 218)},
     {"Lighter 80%", ui::Rgb(234, 241, 221)}, {"Lighter 80%", ui::Rgb(229, 223, 235)},
     {"Lighter 80%", ui::Rgb(216, 237, 242)}, {"Lighter 80%", ui::Rgb(255, 234, 218)}},
    {{"Darker 15%", ui::Rgb(215, 215, 215)}, {"Lighter 35%", ui::Rgb(89, 89, 89)},
     {"Darker 25%", ui::Rgb(177, 176, 167)}, {"Lighter 60%", ui::Rgb(161, 180, 201)},
     {"Lighter 60%", ui::Rgb(179, 202, 226)}, {"Lighter 60%", ui::Rgb(233, 184, 182)},
     {"Lighter 60%", ui::Rgb(213, 226, 188)}, {"Lighter 60%", ui::Rgb(203, 191, 215)},
     {"Lighter 60%", ui::Rgb(176, 220, 231)}, {"Lighter 60%", ui::Rgb(255, 212, 181)}},
    {{"Darker 25%", ui::Rgb(190, 190, 190)}, {"Lighter 25%", ui::Rgb(65, 65, 65)},
     {"Darker 35%", ui::Rgb(118, 117, 112)}, {"Lighter 40%", ui::Rgb(115, 143, 175)},
     {"Lighter 40%", ui::Rgb(143, 177, 213)}, {"Lighter 40%", ui::Rgb(222, 149, 147)},
     {"Lighter 40%", ui::Rgb(192, 213, 155)}, {"Lighter 40%", ui::Rgb(177, 160, 197)},
     {"Lighter 40%", ui::Rgb(137, 203, 218)}, {"Lighter 40%", ui::Rgb(255, 191, 145)}},
    {{"Darker 35%", ui::Rgb(163, 163, 163)}, {"Lighter 15%", ui::Rgb(42, 42, 42)},
     {"Darker 50%", ui::Rgb(61, 61, 59)},    {"Darker 25%", ui::Rgb(20, 57, 92)},
     {"Darker 25%", ui::Rgb(54, 96, 139)},   {"Darker 25%", ui::Rgb(149, 63, 60)},
     {"Darker 25%", ui::Rgb(114, 139, 71)},  {"Darker 25%", ui::Rgb(97, 76, 119)},
     {"Darker 25%", ui::Rgb(41, 128, 146)},  {"Darker 25%", ui::Rgb(190, 112, 59)}},
    {{"Darker 50%", ui::Rgb(126, 126, 126)}, {"Lighter 5%", ui::Rgb(20, 20, 20)},
     {"Darker 90%", ui::Rgb(29, 29, 28)},    {"Darker 50%", ui::Rgb(17, 40, 64)},
     {"Darker 50%", ui::Rgb(38, 66, 94)},    {"Darker 50%", ui::Rgb(100, 44, 43)},
     {"Darker 50%", ui::Rgb(77, 93, 49)},    {"Darker 50%", ui::Rgb(67, 53, 81)},
     {"Darker 50%", ui::Rgb(31, 86, 99)},    {"Darker 50%", ui::Rgb(126, 77, 42)}},
};

constexpr ThemeColor kStandardColors[] = {
    {"Dark Red", ui::Rgb(200, 15, 18)},   {"Red", ui::Rgb(255, 20, 24)},     {"Orange", ui::Rgb(255, 191, 40)},
    {"Yellow", ui::Rgb(255, 255, 49)},    {"Light Green", ui::Rgb(138, 207, 87)}, {"Green", ui::Rgb(0, 175, 84)},
    {"Light Blue", ui::Rgb(0, 174, 238)}, {"Blue", ui::Rgb(0, 111, 189)},    {"Black", ui::Rgb(0, 36, 95)},
    {"Purple", ui::Rgb(114, 50, 157)},
};

// Ties a command id to the name of the Word macro that carries it out.
struct MacroEntry {
  unsigned id;
  const char* macro;
};

// OnWordCommand searches this table from the top and stops at the first match. A new entry takes
// effect only if IsWordCommand also accepts its id; an id accepted there but absent here is
// consumed without running anything.
constexpr MacroEntry kMacros[] = {
    {ID_PARA_LEFT, "LeftPara"},
    {ID_PARA_CENTER, "CenterPara"},
    {ID_PARA_RIGHT, "RightPara"},
    {ID_PARA_JUSTIFY, "JustifyPara"},
    {ID_FONT_BOLD, "Bold"},
    {ID_FONT_ITALIC, "Italic"},
    {ID_FONT_UNDERLINE, "Underline"},
    {ID_PARA_BULLETS, "FormatBulletDefault"},
    {ID_PARA_NUMBERING, "FormatBulletsAndNumbering"},
    {ID_PARA_BORDER, "BorderBottom"},
    {ID_INSERT_IMAGE, "MyInsertPicture"},
    {ID_INSERT_TABLE, "MyInsertTable"},
    {ID_INSERT_TEXTBOX, "DrawTextBox"},
    {ID_INSERT_WEBLINK, "InsertHyperlink"},
    {ID_INSERT_BLANK_PAGE, "InsertNewPage"},
    {ID_EDIT_COPY, "EditCopy"},
    {ID_EDIT_CUT, "EditCut"},
    {ID_EDIT_FIND, "EditFind"},
    {ID_EDIT_PASTE, "EditPaste"},
    {ID_EDIT_REPLACE, "EditReplace"},
    {ID_EDIT_SELECT_ALL, "EditSelectAll"},
    {ID_EDIT_UNDO, "EditUndo"},
    {ID_EDIT_REDO, "EditRedo"},
};

// Tests ranges of ids rather than single ones, so it depends on the numeric order of the resource
// ids. An id newly placed inside one of these ranges is treated as a Word macro command at once.
bool IsWordCommand(unsigned id) {
  return (id >= ID_PARA_LEFT && id <= ID_PARA_BORDER) || (id >= ID_INSERT_IMAGE && id <= ID_INSERT_WEBLINK) ||
         id == ID_INSERT_BLANK_PAGE || (id >= ID_EDIT_COPY && id <= ID_EDIT_PASTE) ||
         (id >= ID_EDIT_REPLACE && id <= ID_EDIT_REDO);
}

// Selects the commands whose state is read from Word. Colour, size and font name are listed here
// although they have no macro: their update refreshes a ribbon control, while the user's choice
// travels through that control's own callback.
bool IsWordUpdateCommand(unsigned id) {
  return (id >= ID_PARA_LEFT && id <= ID_PARA_BORDER) || id == ID_FONT_COLOR || id == ID_FONT_SIZE ||
         id == ID_FONT_NAME;
}

// Silver is the default branch, so it serves both its own id and any unknown number read from the
// profile.
ui::VisualStyle StyleOf(unsigned look) {
  switch (look) {
    case ID_VIEW_APPLOOK_OFF_2007_BLUE: return ui::VisualStyle::kBlue;
    case ID_VIEW_APPLOOK_OFF_2007_BLACK: return ui::VisualStyle::kBlack;
    case ID_VIEW_APPLOOK_OFF_2007_AQUA: return ui::VisualStyle::kAqua;
    default: return ui::VisualStyle::kSilver;
  }
}

// Word's automatic colour and the colour button's.
ui::ColorRef ToButtonColor(int wordColor) {
  // Word reports an undefined colour when a selection mixes several, and the button then shows
  // automatic as well. Other values keep their low 24 bits: 0x01112233 becomes 0x112233.
  return wordColor == wordproc::wdColorAutomatic || wordColor == wordproc::wdUndefined
             ? ui::RibbonColorButton::kAutomaticColor
             : static_cast<ui::ColorRef>(wordColor) & 0xFFFFFF;
}

// The way back has one special case only: automatic becomes Word's automatic value, and any other
// colour passes through with its number unchanged.
int ToWordColor(ui::ColorRef color) {
  return color == ui::RibbonColorButton::kAutomaticColor ? wordproc::wdColorAutomatic : static_cast<int>(color);
}

// Writes x, y, width and height separated by single spaces, for instance "10 20 300 40", as the
// answer to the test driver's rectangle requests.
std::string RectText(const ui::ScreenRect& r) {
  return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height);
}

}  // namespace

const std::map<ui::ColorRef, std::string>& ColorNames() {
  // Built on the first call and shared afterwards; the language guarantees that the initialisation
  // of a local static runs once even with several threads.
  static const std::map<ui::ColorRef, std::string> names = [] {
    std::map<ui::ColorRef, std::string> map;
    // emplace leaves an existing key alone, so the order of the three loops sets the priority: for
    // a colour that occurs twice, a theme name beats a shade name, and a shade name beats a
    // standard one.
    for (const ThemeColor& c : kThemeColors) map.emplace(c.color, c.name);
    for (int row = 0; row < 5; ++row)
      for (int column = 0; column < 10; ++column)
        map.emplace(kShades[row][column].color,
                    std::string(kThemeColors[column].name) + ", " + kShades[row][column].name);
    for (const ThemeColor& c : kStandardColors) map.emplace(c.color, c.name);
    return map;
  }();
  return names;
}

// Word's sizes come in half-point steps, so the fraction is either dropped or written as ".5". 11
// gives "11"; 10.5 leaves 0.5 after the cast, which is above 0.4, and gives "10.5". The threshold
// lies below one half to leave room for rounding in the float.
std::string FontSizeText(float size) {
  const int whole = static_cast<int>(size);
  std::string text = std::to_string(whole);
  if (size - static_cast<float>(whole) > 0.4f) text += ".5";
  return text;
}

// The OCR text shows a percentage and the plain text a page count. Multiplying before dividing
// keeps the integer division useful: 3 of 8 is 300 / 8 = 37, where 3 / 8 would be 0. A total of 0
// shows 0 instead of dividing by zero.
std::string OpenProgressText(int done, int total, int isOcr) {
  if (isOcr != 0)
    return win::FormatMessage("Performing OCR. Recognized %1!d!%%...",
                              {static_cast<long long>(total != 0 ? done * 100 / total : 0)});
  return win::FormatMessage("Opening page %1!d!/%2!d!", {static_cast<long long>(done), static_cast<long long>(total)});
}

// ---------------------------------------------------------------------------
// The ribbon's boxes.

MyCMFCRibbonFontComboBox::MyCMFCRibbonFontComboBox(CMainFrame& frame, ui::RibbonFontCombo& combo)
    : box(combo), frame_(frame) {
  // The callback captures this object's address, so the object must neither move nor die while the
  // box can still call it. The frame therefore holds it through a unique_ptr.
  box.onSelect = [this](const std::string& name) { OnSelect(name); };
}

// Without a view or its automation the choice is dropped. An automation error ends here in the
// log, so it doesn't travel up through the ribbon's callback.
void MyCMFCRibbonFontComboBox::OnSelect(const std::string& name) {
  if (WordAutomation* automation = frame_.GetWordAutomation()) {
    try {
      automation->SetFontName(name);
    } catch (const wordproc::AutomationError& e) {
      WriteLogLine("[word automation] font %s: %s", name.c_str(), e.what());
    }
  }
}

MyCMFCRibbonComboBox::MyCMFCRibbonComboBox(CMainFrame& frame, ui::RibbonComboBox& combo) : box(combo), frame_(frame) {
  box.onSelect = [this](const std::string& text) { OnSelect(text); };
}

void MyCMFCRibbonComboBox::OnSelect(const std::string& text) {
  // atof returns 0 for empty text and for text that doesn't start with a number, and such input is
  // ignored. "10.5" arrives as 10.5.
  const float size = static_cast<float>(std::atof(text.c_str()));
  if (size == 0) return;
  if (WordAutomation* automation = frame_.GetWordAutomation()) {
    try {
      FontOf(*automation).SetSize(size);
    } catch (const wordproc::AutomationError& e) {
      WriteLogLine("[word automation] size %s: %s", text.c_str(), e.what());
    }
  }
}

MyCMFCRibbonColorButton::MyCMFCRibbonColorButton(CMainFrame& frame, ui::RibbonColorButton& colorButton)
    : button(colorButton), frame_(frame) {
  button.onColor = [this](ui::ColorRef color) { OnColor(color); };
}

// FontOf is called inside the try block, so choosing a colour with no document open ends as a log
// line, like any other automation error.
void MyCMFCRibbonColorButton::OnColor(ui::ColorRef color) {
  if (WordAutomation* automation = frame_.GetWordAutomation()) {
    try {
      FontOf(*automation).SetColor(ToWordColor(color));
    } catch (const wordproc::AutomationError& e) {
      WriteLogLine("[word automation] colour: %s", e.what());
    }
  }
}

// ---------------------------------------------------------------------------
// The frame.

CMainFrame::CMainFrame() {
  // The look is stored as its command id, and 0 stands for nothing stored. The flag has to be
  // taken now: OnCreate applies a look and thereby writes one to the profile, after which a first
  // start could no longer be told from a later one.
  const int saved = AppProfile().GetInt("", kLookEntry, 0);
  m_bNoLookSaved = saved == 0;
  m_nAppLook = saved != 0 ? static_cast<unsigned>(saved) : ID_VIEW_APPLOOK_OFF_2007_SILVER;
  // Read once, so changing the environment variable later has no effect on this frame. A variable
  // that is set but empty counts as off.
  const char* hook = std::getenv(kTestHookSetting);
  m_testHook = hook != nullptr && hook[0] != '\0';
}

CMainFrame::~CMainFrame() {
  // The handler captures this frame and must not outlive it. OnClose sets the id to 0 after its
  // own removal, so the handler isn't removed twice; this covers a frame destroyed without having
  // been closed.
  if (m_idleHandler != 0) ui::RemoveIdleHandler(m_idleHandler);
}

// The order matters. The application pointer is stored first because building the menu reads its
// recent files, and the window is created before OnCreate hangs the ribbon, the timer and the
// status bar on it.
bool CMainFrame::LoadFrame(CQuarnelApp& app, CQuarnelDoc& doc) {
  m_pApp = &app;
  m_pDoc = &doc;
  ui::FrameWindow::Create("Quarnel - Untitled", 1200, 860);
  if (OnCreate() == -1) return false;
  // Added only after OnCreate succeeded, because the handler uses both bars without checking them.
  m_idleHandler = ui::AddIdleHandler(
      [this] {
        m_wndRibbonBar->UpdateCommands();
        m_wndStatusBar->UpdateCommands();
      },
      kIdleUpdatePeriod);
  return true;
}

void CMainFrame::SetActiveView(CQuarnelView* view) { m_pView = view; }

// Null both before a view is active and while the view has no automation. Callers ask again each
// time instead of keeping the pointer, and test it before use.
WordAutomation* CMainFrame::GetWordAutomation() const { return m_pView != nullptr ? m_pView->automation() : nullptr; }

// Returns 0 on success and -1 on failure, which LoadFrame turns into false. The colour lists are
// filled before the Home category is built, since its colour button takes its groups from them.
int CMainFrame::OnCreate() {
  // Applies the look chosen in the constructor and also writes it to the profile, even when the
  // user never picked one.
  OnApplicationLook(m_nAppLook);

  m_wndRibbonBar = ui::Ribbon::Create(*this);
  BuildApplicationMenu();
  BuildColorGroups();
  BuildHomeCategory();
  // Polls about three times a second for a Word window. The timer runs as long as the frame is
  // open, and m_bWatchWord decides in OnTimer whether a tick does anything.
  SetTimer(kWordWatchTimer, 333);
  BuildQuickAccessToolbar();
  m_wndRibbonBar->AddTabElement(0, "Style\ns", "preferences-desktop-theme",
                                {{ID_VIEW_APPLOOK_OFF_2007_BLUE, "Office 2007 (&Blue Style)", true},
                                 {ID_VIEW_APPLOOK_OFF_2007_BLACK, "Office 2007 (B&lack Style)", true},
                                 {ID_VIEW_APPLOOK_OFF_2007_SILVER, "Office 2007 (&Silver Style)", true},
                                 {ID_VIEW_APPLOOK_OFF_2007_AQUA, "Office 2007 (&Aqua Style)", true}});
  m_wndRibbonBar->AddTabElement(ID_HELP_FINDER, "\na", "help-browser",
                                {{ID_HELP_FINDER, "&Help Topics", false}, {ID_APP_ABOUT, "&About Quarnel...", false}});
  SetTop(m_wndRibbonBar->native());

  if (!BuildStatusBar()) return -1;
  SetBottom(m_wndStatusBar->native());
  return 0;
}

void CMainFrame::BuildApplicationMenu() {
  ui::Ribbon& ribbon = *m_wndRibbonBar;
  ribbon.SetApplicationButton("File", "File");
  ribbon.AddApplicationMenuItem(ID_FILE_NEW, "&New", "document-new");
  ribbon.AddApplicationMenuItem(ID_FILE_OPEN, "&Open...", "document-open");
  ribbon.AddApplicationMenuItem(ID_FILE_SAVE, "&Save", "document-save");
  ribbon.AddApplicationMenuItem(ID_FILE_SAVE_AS, "Save &As...", "document-save-as");
  ribbon.AddApplicationMenuItem(ID_FILE_PRINT, "&Print", "document-print");
  ribbon.SetRecentFileList("Recent Documents", ID_FILE_MRU_FIRST);
  // The first filling of the list; AddToRecentFileList sends it again after each addition. Without
  // an application the menu keeps an empty list.
  if (m_pApp != nullptr) ribbon.SetRecentFiles(m_pApp->recentFiles().entries());
  ribbon.AddApplicationMenuBottomButton(ID_TOOLS_OPTIONS, "Opt&ions", "preferences-system");
  ribbon.AddApplicationMenuBottomButton(ID_APP_EXIT, "E&xit", "application-exit");
}

void CMainFrame::BuildColorGroups() {
  // Cleared first, so that a second call rebuilds the lists instead of doubling them.
  m_lstThemeColors.clear();
  m_lstShadeColors.clear();
  m_lstStandardColors.clear();
  const auto& names = ColorNames();
  for (const ThemeColor& c : kThemeColors) m_lstThemeColors.push_back({c.color, names.at(c.color)});
  // Appends the shades row by row, fifty in all, with the index row * 10 + column. Row 2, column 4
  // becomes entry 24, "Blue, Accent 1, Lighter 40%". With the button's ten columns, each shade
  // stands beneath its theme colour.
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 10; ++column)
      m_lstShadeColors.push_back(
          {kShades[row][column].color, std::string(kThemeColors[column].name) + ", " + kShades[row][column].name});
  for (const ThemeColor& c : kStandardColors) m_lstStandardColors.push_back({c.color, c.name});
}

// Creates the panels in the order of these calls. The three wrappers for font, size and colour
// keep references to the controls that the ribbon hands back, so they are of use only as long as
// this ribbon exists.
void CMainFrame::BuildHomeCategory() {
  ui::RibbonCategory& home = m_wndRibbonBar->AddCategory(kStrHome);

  ui::RibbonPanel& file = home.AddPanel("File", {});
  file.AddButton(ID_FILE_NEW, "New PDF", "document-new", true);
  file.AddButton(ID_FILE_OPEN, "Open PDF", "document-open", true);
  file.AddButton(ID_FILE_SAVE, "Save PDF", "document-save", true);

  ui::RibbonPanel& clipboard = home.AddPanel(kStrClipboard, "edit-paste");
  clipboard.AddButton(ID_EDIT_PASTE, kStrPaste, "edit-paste", true);
  clipboard.AddButton(ID_EDIT_CUT, kStrCut, "edit-cut", false);
  clipboard.AddButton(ID_EDIT_COPY, kStrCopy, "edit-copy", false);
  clipboard.AddButton(ID_EDIT_SELECT_ALL, kStrSelectAll, "edit-select-all", false);

  ui::RibbonPanel& font = home.AddPanel("Font", {});
  ui::RibbonGroup& names = font.AddGroup();
  m_pFontCombo = std::make_unique<MyCMFCRibbonFontComboBox>(*this, names.AddFontCombo(ID_FONT_NAME, "Arial"));
  ui::RibbonComboBox& sizes = names.AddComboBox(ID_FONT_SIZE, 4, true);
  for (const char* size : {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
    sizes.AddItem(size);
  // Selected before the wrapper below installs its callback, so this initial "8" can't be sent to
  // Word as a font size.
  sizes.SelectItem(0);
  m_pSizeCombo = std::make_unique<MyCMFCRibbonComboBox>(*this, sizes);
  ui::RibbonColorButton& color = font.AddColorButton(ID_FONT_COLOR, "Text Color", "format-text-color");
  color.SetAutomaticButton("&Automatic");
  // Must equal the number of theme colours; any other width would break the alignment of the shade
  // rows with the row above them.
  color.SetColumns(10);
  color.SetColorBoxSize(17, 17);
  color.AddColorGroup("Theme Colors", m_lstThemeColors, false);
  // The empty title continues the group above, so the shades appear as part of the theme colours.
  color.AddColorGroup("", m_lstShadeColors, false);
  color.AddColorGroup("Standard Colors", m_lstStandardColors, false);
  color.SetOtherButton("&More Colors...", "More Colors");
  m_pColorButton = std::make_unique<MyCMFCRibbonColorButton>(*this, color);
  ui::RibbonGroup& styles = font.AddGroup();
  styles.AddButton(ID_FONT_BOLD, "format-text-bold", "Bold");
  styles.AddButton(ID_FONT_ITALIC, "format-text-italic", "Italic");
  styles.AddButton(ID_FONT_UNDERLINE, "format-text-underline", "Underline");

  ui::RibbonPanel& paragraph = home.AddPanel("Paragraph", {});
  ui::RibbonGroup& align = paragraph.AddGroup();
  align.AddButton(ID_PARA_LEFT, "format-justify-left", "Align Left");
  align.AddButton(ID_PARA_CENTER, "format-justify-center", "Center");
  align.AddButton(ID_PARA_RIGHT, "format-justify-right", "Align Right");
  align.AddButton(ID_PARA_JUSTIFY, "format-justify-fill", "Justify");
  ui::RibbonGroup& lists = paragraph.AddGroup();
  lists.AddButton(ID_PARA_BULLETS, "view-list-bullet-symbolic", "Bullets");
  lists.AddButton(ID_PARA_NUMBERING, "view-list-ordered-symbolic", "Bullets and Numbering");
  lists.AddButton(ID_PARA_BORDER, "format-text-strikethrough-symbolic", "Bottom Border");

  ui::RibbonPanel& editing = home.AddPanel("Editing", {});
  editing.AddButton(ID_EDIT_FIND, "Find", "edit-find", false);
  editing.AddButton(ID_EDIT_REPLACE, "Replace", "edit-find-replace", false);

  ui::RibbonPanel& insert = home.AddPanel("Insert", {});
  insert.AddButton(ID_INSERT_TEXTBOX, "Textbox", "insert-text", true);
  insert.AddButton(ID_INSERT_IMAGE, "Image", "insert-image", true);
  insert.AddButton(ID_INSERT_WEBLINK, "Weblink", "insert-link", true);
  insert.AddButton(ID_INSERT_TABLE, "Table", "x-office-spreadsheet", true);
  insert.AddButton(ID_INSERT_BLANK_PAGE, "Blank Page", "document-new-symbolic", true);

  ui::RibbonPanel& importExport = home.AddPanel("Import/Export", {});
  importExport.AddButton(ID_IMPORT_DOC, "Import DOC", "document-import", true);
  importExport.AddButton(ID_EXPORT_DOC, "Export DOC", "document-export", true);

  ui::RibbonPanel& undo = home.AddPanel("Undo/Redo", {});
  undo.AddButton(ID_EDIT_UNDO, "Undo", "edit-undo", true);
  undo.AddButton(ID_EDIT_REDO, "Redo", "edit-redo", true);
}

void CMainFrame::BuildQuickAccessToolbar() {
  // The flag is visibility. Open and Save start hidden yet keep their place in the list, so the
  // Options dialog can switch them on without moving the others.
  m_wndRibbonBar->SetQuickAccessCommands({{ID_FILE_NEW, true},
                                          {ID_FILE_OPEN, false},
                                          {ID_FILE_SAVE, false},
                                          {ID_FILE_SAVE_AS, true},
                                          {ID_EDIT_UNDO, true},
                                          {ID_EDIT_REDO, true},
                                          {ID_FILE_PRINT, true}});
}

bool CMainFrame::BuildStatusBar() {
  m_wndStatusBar = ui::StatusBar::Create(*this);
  ui::StatusBar& bar = *m_wndStatusBar;
  bar.AddPane(ID_STATUSBAR_PANE1, "Ready", false);
  bar.AddProgressBar(ID_STATUSBAR_PROGRESS, 200, 22);
  bar.SetRange(ID_STATUSBAR_PROGRESS, 0, 100);
  bar.AddButton(ID_CANCEL, "Cancel", "Cancel", "Cancel");
  bar.AddSlider(ID_ZOOM_SLIDER, 100, 10, 200, 100, true, true);
  bar.AddPane(ID_ZOOM_TEXT, "100%", true);
  // Cancel and the progress bar belong to running work: ShowBusyElements reveals them and
  // IdleState hides them again.
  bar.ShowElement(ID_CANCEL, false);
  bar.ShowElement(ID_STATUSBAR_PROGRESS, false);
  bar.AddSeparator();
  bar.AddButton(ID_OPEN_PDF, "Click here to view the saved PDF", "Open PDF", "View the saved PDF in Adobe Reader");
  bar.AddSeparator();
  bar.AddButton(ID_EMAIL_PDF, "Click here to email the saved PDF", "Email PDF", "Email the saved PDF");
  // Both buttons act on a saved PDF, so they stay hidden until a save has finished, and they
  // disappear again when the next open or save begins.
  bar.ShowElement(ID_OPEN_PDF, false);
  bar.ShowElement(ID_EMAIL_PDF, false);
  // The slider's command reaches the view like any other.
  bar.onSlider = [this](unsigned id) { OnCmdMsg(id, nullptr); };
  // SetText records each text it shows, but the first one was given straight to AddPane. It is
  // added by hand so that the history starts with what the user saw first.
  m_statusHistory.push_back("Ready");
  return true;
}

// ---------------------------------------------------------------------------
// Commands.

bool CMainFrame::OnCmdMsg(unsigned id, ui::CommandUI* update) {
  // The first receiver that returns true ends the search, so the view can take over a command that
  // the frame would handle too. False from all of them means that nobody knows the id.
  if (m_pView != nullptr && m_pView->OnCmdMsg(id, update)) return true;
  if (m_pDoc != nullptr && m_pDoc->OnCmdMsg(id, update)) return true;
  if (FrameCmdMsg(id, update)) return true;
  return m_pApp != nullptr && m_pApp->OnCmdMsg(id, update);
}

bool CMainFrame::FrameCmdMsg(unsigned id, ui::CommandUI* update) {
  // Returning true means the id is known here, not that something happened. A missing automation
  // still yields true, and the command isn't offered to the application. Most branches ignore an
  // update request and leave the state of the command as it is.
  if (id == ID_FILE_PRINT) {
    if (!update)
      if (WordAutomation* automation = GetWordAutomation()) automation->RunMacro("FilePrint");
    return true;
  }
  // An inclusive range over the look ids; it relies on the blue id being the lowest and the aqua
  // id the highest of them.
  if (id >= ID_VIEW_APPLOOK_OFF_2007_BLUE && id <= ID_VIEW_APPLOOK_OFF_2007_AQUA) {
    if (update)
      OnUpdateApplicationLook(*update);
    else
      OnApplicationLook(id);
    return true;
  }
  if (id == ID_TOOLS_OPTIONS) {
    if (!update) ShowOptionsDialog();
    return true;
  }
  // Must come before the next test. The paragraph range satisfies both predicates, and the branch
  // below takes an update request without setting any state, so in the other order the buttons
  // would never follow the selection.
  if (IsWordUpdateCommand(id) && update != nullptr) {
    OnUpdateWordCommand(*update);
    return true;
  }
  if (IsWordCommand(id)) {
    if (!update) OnWordCommand(id);
    return true;
  }
  if (id == ID_CANCEL) {
    if (!update) OnCancel();
    return true;
  }
  if (id >= ID_RIBBON_CONTROL_FIRST && id <= ID_RIBBON_CONTROL_LAST) return true;
  // Choosing a font reaches Word through the combo box's callback, so the command itself has
  // nothing left to do. Its update request was already taken above.
  if (id == ID_FONT_NAME) return true;
  if (id == ID_OPEN_PDF) {
    if (!update) OnOpenPdf();
    return true;
  }
  if (id == ID_IMPORT_DOC || id == ID_EXPORT_DOC) {
    if (!update)
      if (WordAutomation* automation = GetWordAutomation()) {
        // The user asked for this import or export and waits for a result, so the error is shown
        // in a message box, whereas the ribbon boxes only log theirs.
        try {
          if (id == ID_IMPORT_DOC)
            automation->ImportDoc();
          else
            automation->ExportDoc();
        } catch (const wordproc::AutomationError& e) {
          LogMessageBox("%s", e.what());
        }
      }
    return true;
  }
  if (id == ID_EMAIL_PDF) {
    if (!update) OnEmailPdf();
    return true;
  }
  // The framework's own: exit (through OnClose), print set-up and help.
  if (id == ID_APP_EXIT) {
    // Posted rather than called, so OnClose starts from the message loop after this command has
    // returned, not in the middle of the ribbon's own handling.
    if (!update) ui::PostMessage(handle(), ui::WM_CLOSE);
    return true;
  }
  // No printer set-up and no help file on this desktop: they do nothing.
  if (id == ID_FILE_PRINT_SETUP || id == ID_HELP_FINDER || id == ID_CONTEXT_HELP || id == ID_HELP ||
      id == ID_DEFAULT_HELP)
    return true;
  return false;
}

// The one place where the look changes: member, visual style, screen and profile are brought into
// line together, at start-up as well as on a command.
void CMainFrame::OnApplicationLook(unsigned id) {
  m_nAppLook = id;
  ui::SetVisualStyle(StyleOf(id));
  RedrawNow();
  AppProfile().WriteInt("", kLookEntry, static_cast<int>(id));
}

void CMainFrame::OnUpdateApplicationLook(ui::CommandUI& cmdUI) { cmdUI.SetCheck(m_nAppLook == cmdUI.id()); }

// Tests the flag taken at construction and not the profile, which holds a look by now in any case.
// With a look saved by an earlier run this does nothing.
void CMainFrame::ApplyWord2007Look() {
  if (!m_bNoLookSaved) return;
  OnApplicationLook(ID_VIEW_APPLOOK_OFF_2007_SILVER);
}

void CMainFrame::ShowOptionsDialog() {
  // The ribbon's customisation page: commands by category, added to or
  // removed from the quick access toolbar.
  class CustomizePage : public ui::PropertyPage {
   public:
    explicit CustomizePage(ui::Ribbon& ribbon) : ui::PropertyPage("Customize"), ribbon_(ribbon) {
      // The page edits this copy. The ribbon learns of the changes only in OnOK, so cancelling
      // drops them without any undo work.
      quick_ = ribbon.QuickAccessCommands();
      AddLabel(1, "&Choose commands from:", 0, 0);
      categories_ = &AddComboBox(2, false, 1, 0);
      for (const char* name : {"Popular Commands", "Commands not in the Ribbon", "All Commands"})
        categories_->AddString(name);
      commands_ = &AddComboBox(3, false, 2, 0);
      AddButton(4, "&Add >>", 2, 1).onChange = [this] { Add(); };
      AddLabel(5, "Quick Access Toolbar:", 0, 2);
      toolbar_ = &AddComboBox(6, false, 2, 2);
      AddButton(7, "<< &Remove", 3, 1).onChange = [this] { Remove(); };
      // The lists are filled last, because Fill and FillToolbar use all three control pointers set
      // above.
      categories_->onChange = [this] { Fill(); };
      categories_->SetCurSel(0);
      Fill();
      FillToolbar();
    }
    void OnOK() override { ribbon_.SetQuickAccessCommands(quick_); }

   private:
    // Fills shown_ and the combo box in the same order, so an index in one is valid in the other;
    // Add depends on that. The first category is a fixed set of four commands, the second stays
    // empty, and the third takes every ribbon command that has a text, except the recent-file
    // entries.
    void Fill() {
      shown_.clear();
      commands_->ResetContent();
      const int category = categories_->GetCurSel();
      if (category == 0) shown_ = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_EDIT_UNDO};
      if (category == 2)
        for (unsigned id : ribbon_.CommandIds())
          if (!ribbon_.CommandText(id).empty() && (id < ID_FILE_MRU_FIRST || id > ID_FILE_MRU_LAST)) shown_.push_back(id);
      for (unsigned id : shown_) commands_->AddString(ribbon_.CommandText(id));
      if (!shown_.empty()) commands_->SetCurSel(0);
    }
    // Lists only the visible entries of quick_, so an index in this box is not an index in quick_;
    // Remove does the conversion.
    void FillToolbar() {
      toolbar_->ResetContent();
      for (const auto& [id, visible] : quick_)
        if (visible) toolbar_->AddString(ribbon_.CommandText(id));
      toolbar_->SetCurSel(0);
    }
    void Add() {
      const int index = commands_->GetCurSel();
      // Covers an empty command list and a missing selection.
      if (index < 0 || index >= static_cast<int>(shown_.size())) return;
      const unsigned id = shown_[static_cast<size_t>(index)];
      bool found = false;
      // A command already in the list is only made visible and keeps its old position, which also
      // prevents duplicates. One that isn't there goes to the end.
      for (auto& [qid, visible] : quick_)
        if (qid == id) visible = found = true;
      if (!found) quick_.emplace_back(id, true);
      FillToolbar();
    }
    void Remove() {
      // Counts down over the visible entries only. With New visible, Open and Save hidden and Save
      // As visible, index 1 drops to 0 at New, skips the two hidden ones and hides Save As. A
      // negative index never meets 0, so nothing is removed.
      int index = toolbar_->GetCurSel();
      for (auto& [id, visible] : quick_) {
        if (!visible) continue;
        if (index-- == 0) {
          visible = false;
          break;
        }
      }
      FillToolbar();
    }
    ui::Ribbon& ribbon_;
    std::vector<std::pair<unsigned, bool>> quick_;
    std::vector<unsigned> shown_;
    ui::Control* categories_ = nullptr;
    ui::Control* commands_ = nullptr;
    ui::Control* toolbar_ = nullptr;
  };
  // Declared before the sheet and therefore destroyed after it, so the sheet never refers to a
  // page that is gone.
  CustomizePage page(*m_wndRibbonBar);
  ui::PropertySheet sheet("Options");
  sheet.SetListLook(124);
  sheet.SetApplyButton(false);
  sheet.AddPage(page);
  sheet.DoModal(handle());
}

// Looks up the macro for the id and runs it on the active document. Without an automation, or for
// an id that isn't in the table, nothing happens.
void CMainFrame::OnWordCommand(unsigned id) {
  WordAutomation* automation = GetWordAutomation();
  if (automation == nullptr) return;
  for (const MacroEntry& entry : kMacros) {
    if (entry.id != id) continue;
    automation->RunMacro(entry.macro);
    // Keystrokes that piled up while the dialog was open are dropped; the
    // posted messages of the workers stay (a waiting worker needs its
    // answer).
    if (id == ID_EDIT_FIND || id == ID_EDIT_REPLACE) ui::DiscardPendingInput();
    return;
  }
}

// Copies Word's current state into the ribbon. Alignment and the font styles become check marks,
// while colour, size and font name are written into their own controls. Whether the command is
// enabled depends on the reads succeeding, so without a document the buttons turn grey.
void CMainFrame::OnUpdateWordCommand(ui::CommandUI& cmdUI) {
  WordAutomation* automation = GetWordAutomation();
  if (automation == nullptr) {
    cmdUI.SetCheck(false);
    cmdUI.Enable(false);
    return;
  }
  const unsigned id = cmdUI.id();
  // Unchecked before the first read, so the catch block only has to disable the command.
  cmdUI.SetCheck(false);
  try {
    switch (id) {
      case ID_PARA_LEFT:
      case ID_PARA_CENTER:
      case ID_PARA_RIGHT:
      case ID_PARA_JUSTIFY:
        if (!automation->m_paragraphFormat) throw wordproc::AutomationError("No document is open.");
        // Word numbers left, centred, right and justified from 0 to 3, and the four ids must
        // follow each other in that same order. For centred text Word returns 1, which matches
        // ID_PARA_CENTER - ID_PARA_LEFT.
        cmdUI.SetCheck(automation->GetAlignment() == static_cast<int>(id - ID_PARA_LEFT));
        break;
      // Word returns a non-zero value both for true and for a selection with mixed formatting, so
      // partly bold text shows the button as checked.
      case ID_FONT_BOLD: cmdUI.SetCheck(FontOf(*automation).Bold() != 0); break;
      case ID_FONT_ITALIC: cmdUI.SetCheck(FontOf(*automation).Italic() != 0); break;
      case ID_FONT_UNDERLINE: cmdUI.SetCheck(FontOf(*automation).Underline() != 0); break;
      case ID_FONT_COLOR: m_pColorButton->button.SetColor(ToButtonColor(FontOf(*automation).Color())); break;
      case ID_FONT_SIZE: {
        const float size = FontOf(*automation).Size();
        // Writes to the box only when Word's size differs from the one last shown. This update
        // runs again and again in idle time, and rewriting the box each time would wipe out a
        // number the user is still typing.
        if (size != m_fLastFontSize) {
          m_pSizeCombo->box.SetEditText(FontSizeText(size));
          m_fLastFontSize = size;
        }
        break;
      }
      case ID_FONT_NAME: {
        const std::string name = FontOf(*automation).Name();
        // The same guard as for the size: the box is touched only when the font in Word has
        // changed since the last update.
        if (name != m_strLastFontName) {
          m_pFontCombo->box.SelectFont(name);
          m_strLastFontName = name;
        }
        break;
      }
      // The other paragraph commands, such as bullets, read nothing and are enabled whenever there
      // is an automation.
      default: break;
    }
    // Reached only if nothing above threw, so an enabled command means that its state was really
    // read.
    cmdUI.Enable(true);
  } catch (const wordproc::AutomationError&) {
    // Every case reads before it sets anything: the command stays
    // unchecked and disabled.
    cmdUI.Enable(false);
  }
}

// The percentage text follows the slider even when there is no automation or Word refuses the
// zoom, which keeps the two controls in step. Going from "100%" to "99%" changes the length of the
// text, hence the new layout and the redraw.
void CMainFrame::OnZoomSlider() {
  const int percent = m_wndStatusBar->SliderPos(ID_ZOOM_SLIDER);
  if (WordAutomation* automation = GetWordAutomation()) {
    try {
      automation->SetZoom(percent);
    } catch (const wordproc::AutomationError& e) {
      WriteLogLine("[zoom] %s", e.what());
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", percent);
  m_wndStatusBar->SetPaneText(ID_ZOOM_TEXT, text);
  m_wndStatusBar->RecalcLayout();
  RedrawNow();
}

void CMainFrame::OnTimer(unsigned id) {
  if (id == kMarqueeTimer) {
    ui::StatusBar& bar = *m_wndStatusBar;
    // Moves one step per tick and starts again at the lower end: with the range 0 to 100, position
    // 100 gives 101 and becomes 0. At 50 milliseconds a step, one pass takes about five seconds.
    int position = bar.GetPos(ID_STATUSBAR_PROGRESS) + 1;
    if (position > bar.GetRangeMax(ID_STATUSBAR_PROGRESS)) position = bar.GetRangeMin(ID_STATUSBAR_PROGRESS);
    bar.SetPos(ID_STATUSBAR_PROGRESS, position, true);
    return;
  }
  if (id == kWordWatchTimer) {
    // The Word-window watch: armed only by itself, so it stays idle.
    if (!m_bWatchWord || !ui::FindVisibleWindowOfClass(kWordWindowClass)) return;
    WordAutomation* automation = GetWordAutomation();
    if (automation == nullptr) return;
    // Switched off before the message box opens, because its modal loop goes on delivering timer
    // messages, and each tick would otherwise put another box on top.
    m_bWatchWord = false;
    automation->SuspendWordAutomationControl();
    // The warning returns after each OK until no Word window is visible. The automation stays
    // suspended for all that time and is resumed before the watch is switched on again.
    while (ui::FindVisibleWindowOfClass(kWordWindowClass))
      win::MessageBox(kStrWordIsOpen, kAppTitle, win::Buttons::kOk, win::Icon::kWarning);
    automation->ResumeWordAutomationControl();
    m_bWatchWord = true;
  }
}

void CMainFrame::OnClose() {
  WordAutomation* automation = GetWordAutomation();
  try {
    if (automation != nullptr) {
      // A refusal leaves the window open with everything still running, because the timers and the
      // idle handler are stopped only further down.
      if (!automation->QuerySave()) return;
      automation->CloseDocument();
    }
  } catch (const wordproc::AutomationError& e) {
    WriteLogLine("[word automation] closing: %s", e.what());
  }
  // The framework's close: the window goes, and with it the application.
  if (m_idleHandler != 0) ui::RemoveIdleHandler(m_idleHandler);
  // Marks the handler as gone for the destructor, which would remove it a second time otherwise.
  m_idleHandler = 0;
  KillTimer(kWordWatchTimer);
  KillTimer(kMarqueeTimer);
  Hide();
  ui::PostQuitMessage(0);
}

// Only raises the flag and returns at once; the bars change when the finishing message arrives.
// The flag also keeps WM_APP_OPEN_FINISHED from reporting a cancelled open as an error.
void CMainFrame::OnCancel() { GetCancelFlag() = true; }

void CMainFrame::OnOpenPdf() {
  WordAutomation* automation = GetWordAutomation();
  if (automation == nullptr || !automation->QuerySave()) return;
  // Read after QuerySave, because a save made there can change which file the document belongs to.
  // An empty name means there is no PDF to show.
  const std::string pdf = automation->m_strPdfFile;
  if (pdf.empty()) return;
  // A handler set in m_openPdf replaces the desktop viewer completely.
  if (m_openPdf) {
    m_openPdf(pdf);
    return;
  }
  // The desktop's viewer for the file; the path is handed over as one
  // argument, never run.
  if (win::StartProcess({"xdg-open", pdf}) < 0) WriteLogLine("[open pdf] xdg-open could not be started");
}

void CMainFrame::OnEmailPdf() {
  WordAutomation* automation = GetWordAutomation();
  if (automation == nullptr || !automation->QuerySave()) return;
  if (m_mailPdf) m_mailPdf(automation->m_strPdfFile);
}

void CMainFrame::OnSetCursor() { SetBusyCursor(m_bBusy); }

// ---------------------------------------------------------------------------
// Messages.

std::intptr_t CMainFrame::OnInstanceMessage(std::uintptr_t, std::intptr_t lParam) {
  // The answer is the registered message number itself and is the same on every path. With lParam
  // 0 the sender only wants to know whether an instance is there; any other value says that a path
  // waits in the hand-off file.
  const std::intptr_t answer = AppMessages().instance;
  if (lParam == 0) return answer;
  const std::optional<std::string> path = ReadHandOffFile(HandOffFilePath());
  if (!path) return answer;
  WordAutomation* automation = GetWordAutomation();
  if (automation == nullptr) return answer;
  try {
    // If the user refuses at the save question, the current document stays and the handed-over
    // file isn't opened.
    if (automation->QuerySave()) automation->OpenPdf(*path);
  } catch (const wordproc::AutomationError& e) {
    LogMessageBox("%s", e.what());
  }
  return answer;
}

std::intptr_t CMainFrame::OnFileOpenMessage(std::uintptr_t, std::intptr_t) {
  if (WordAutomation* automation = GetWordAutomation()) automation->OpenCommand();
  return 0;
}

std::intptr_t CMainFrame::OnFileSaveMessage(std::uintptr_t, std::intptr_t) {
  if (WordAutomation* automation = GetWordAutomation()) automation->SavePdf(false);
  return 0;
}

std::intptr_t CMainFrame::OnFileNewMessage(std::uintptr_t, std::intptr_t) {
  if (WordAutomation* automation = GetWordAutomation()) automation->NewDocument();
  return 0;
}

std::intptr_t CMainFrame::WindowProc(const ui::Message& message) {
  // Registered message numbers are assigned at run time and can't be case labels, so they are
  // compared one by one after the switch.
  const RegisteredMessages& registered = AppMessages();
  switch (message.id) {
    case ui::WM_CLOSE: OnClose(); return 0;
    case ui::WM_TIMER: OnTimer(static_cast<unsigned>(message.wParam)); return 0;
    case WM_APP_OPEN_STARTED:
      MarqueeOn();
      m_bBusy = true;
      OnSetCursor();
      ShowBusyElements();
      SetText("Opening file. Please wait.");
      return 0;
    case WM_APP_OPEN_PROGRESS: {
      // The pointer form of any_cast gives null for a missing or different payload instead of
      // throwing, so such a message is ignored.
      const auto* progress = std::any_cast<OpenProgress>(&message.payload);
      if (progress == nullptr) return 0;
      // Sets the range before the position, since the position counts pages and has meaning only
      // against the new total. The first progress message also ends the running marquee.
      MarqueeOff(progress->total);
      m_wndStatusBar->SetPos(ID_STATUSBAR_PROGRESS, progress->done, true);
      SetText(OpenProgressText(progress->done, progress->total, progress->isOcr));
      return 0;
    }
    case WM_APP_OPEN_FINISHED: {
      const auto* path = std::any_cast<std::string>(&message.payload);
      const std::string pdf = path != nullptr ? *path : std::string();
      WordAutomation* automation = GetWordAutomation();
      // Success needs both the worker's flag and an automation to continue with. If either is
      // missing, the failure is reported, unless the user cancelled.
      if (message.wParam != 0 && automation != nullptr) {
        automation->ContinueOpenPdfFile();
      } else if (!GetCancelFlag()) {
        LogMessageBox("Could not open file %s for editing.", FileNamePart(pdf).c_str());
      }
      // Comes after ContinueOpenPdfFile, so the busy state lasts until the document has been taken
      // over, and it also runs after a failure.
      IdleState();
      return 0;
    }
    case WM_APP_SAVE_PROGRESS:
      MarqueeOff(static_cast<int>(message.lParam));
      m_wndStatusBar->SetPos(ID_STATUSBAR_PROGRESS, static_cast<int>(message.wParam), true);
      SetText(win::FormatMessage("Saving page %1!d!/%2!d!", {static_cast<long long>(message.wParam),
                                                             static_cast<long long>(message.lParam)}));
      return 0;
    case WM_APP_SAVE_FINISHED:
      // The automation completes the save first; only then does the window go idle and offer to
      // open or email the file. IdleState doesn't touch those two buttons, so they are shown
      // separately.
      if (WordAutomation* automation = GetWordAutomation()) automation->ContinueFileSave();
      IdleState();
      m_wndStatusBar->ShowElement(ID_OPEN_PDF, true);
      m_wndStatusBar->ShowElement(ID_EMAIL_PDF, true);
      return 0;
    case WM_APP_PASSWORD_REQUEST:
      // lParam points to a structure on the stack of the thread that asks. It stays valid only
      // because that thread waits for the event, so the request has to be answered before this
      // returns.
      if (auto* request = reinterpret_cast<PASSWORD_REQUEST*>(message.lParam)) OnPasswordRequest(*request);
      return 0;
    case WM_APP_DOWNLOAD_PROGRESS:
      MarqueeOff(static_cast<int>(message.lParam));
      m_wndStatusBar->SetPos(ID_STATUSBAR_PROGRESS, static_cast<int>(message.wParam), true);
      SetText(win::FormatMessage("Downloading OCR plugin (%1!d!%%) ...", {static_cast<long long>(message.wParam)}));
      return 0;
    case WM_APP_UNPACK_STARTED:
      // Unpacking reports no percentages, so the bar goes back to the endless marquee after the
      // download's numbers.
      MarqueeOn();
      SetText("Unpacking OCR plugin ...");
      return 0;
    default: break;
  }
  if (message.id == registered.instance) return OnInstanceMessage(message.wParam, message.lParam);
  if (message.id == registered.fileOpen) return OnFileOpenMessage(message.wParam, message.lParam);
  if (message.id == registered.fileSave) return OnFileSaveMessage(message.wParam, message.lParam);
  if (message.id == registered.fileNew) return OnFileNewMessage(message.wParam, message.lParam);
  // Without the setting the message falls through to the final return like an unknown one. With
  // it, the answer is written before this returns, and only if the sender supplied a place for it.
  if (m_testHook && message.id == ui::RegisterWindowMessage(kTestHookMessageName)) {
    const auto* data = std::any_cast<ui::ChannelData>(&message.payload);
    if (data != nullptr && data->reply != nullptr) *data->reply = HandleTestHook(data->bytes);
    return 1;
  }
  return 0;
}

void CMainFrame::OnPasswordRequest(PASSWORD_REQUEST& request) {
  const std::string path = request.path != nullptr ? request.path : "";
  // The text "ERROR" in place of a password marks a notice, not a question: the user is told that
  // the file could not be opened, and neither the password nor the cancelled flag changes.
  if (request.ioPassword != nullptr && *request.ioPassword == "ERROR") {
    win::MessageBox(win::FormatMessage(kStrCouldNotOpenFile, {FileNamePart(path)}), kAppTitle, win::Buttons::kOk,
                    win::Icon::kWarning);
  } else {
    const std::string password = AskDocumentPassword(request.prompt, path.c_str());
    // The dialog doesn't accept an empty password, so an empty result means that the user
    // cancelled. The caller's string then keeps its old content.
    if (!password.empty() && request.ioPassword != nullptr)
      *request.ioPassword = password;
    else
      request.cancelled = true;
  }
  // Must be the last step: once the event is set, the waiting thread may return and destroy the
  // request. The direct call passes no event.
  if (request.event != nullptr) request.event->Set();
}

// ---------------------------------------------------------------------------
// The status bar states.

void CMainFrame::MarqueeOn() {
  ui::StatusBar& bar = *m_wndStatusBar;
  // Calling it again while the marquee runs changes nothing, so several busy notices in a row
  // neither reset the range nor start the timer again.
  if (bar.IsInfiniteMode(ID_STATUSBAR_PROGRESS)) return;
  bar.SetRange(ID_STATUSBAR_PROGRESS, 0, 100);
  bar.SetInfiniteMode(ID_STATUSBAR_PROGRESS, true);
  SetTimer(kMarqueeTimer, 50);
}

void CMainFrame::MarqueeOff(int maximum) {
  ui::StatusBar& bar = *m_wndStatusBar;
  // Leaving the marquee stops its timer, which would otherwise keep moving the bar between real
  // progress values. Outside the marquee the range is set only when it differs, so repeated
  // messages for a 12-page file set 0 to 12 once.
  if (bar.IsInfiniteMode(ID_STATUSBAR_PROGRESS)) {
    bar.SetInfiniteMode(ID_STATUSBAR_PROGRESS, false);
    KillTimer(kMarqueeTimer);
    bar.SetRange(ID_STATUSBAR_PROGRESS, 0, maximum);
  } else if (bar.GetRangeMax(ID_STATUSBAR_PROGRESS) != maximum) {
    bar.SetRange(ID_STATUSBAR_PROGRESS, 0, maximum);
  }
}

// Every text also goes into the history, so the test driver can check messages that were visible
// only briefly. The layout is recalculated because the texts differ in length.
void CMainFrame::SetText(const std::string& text) {
  m_wndStatusBar->SetPaneText(ID_STATUSBAR_PANE1, text);
  m_wndStatusBar->RecalcLayout();
  m_statusHistory.push_back(text);
}

// The common end of opening, saving and other busy work. The range returns to 0 to 100, so the
// page count of the last file doesn't remain for the next task.
void CMainFrame::IdleState() {
  m_bBusy = false;
  OnSetCursor();
  MarqueeOff(100);
  m_wndStatusBar->ShowElement(ID_STATUSBAR_PROGRESS, false);
  m_wndStatusBar->ShowElement(ID_CANCEL, false);
  SetText("Ready.");
}

// Hides the buttons for the previously saved PDF while new work runs. After an open they remain
// hidden, because only a finished save shows them again.
void CMainFrame::ShowBusyElements() {
  m_wndStatusBar->ShowElement(ID_OPEN_PDF, false);
  m_wndStatusBar->ShowElement(ID_EMAIL_PDF, false);
  m_wndStatusBar->ShowElement(ID_CANCEL, true);
  m_wndStatusBar->ShowElement(ID_STATUSBAR_PROGRESS, true);
}

std::string CMainFrame::StatusText() const { return m_wndStatusBar->PaneText(ID_STATUSBAR_PANE1); }

// ---------------------------------------------------------------------------
// Receiver.

void CMainFrame::OnOpenStarted() { ui::PostMessage(handle(), WM_APP_OPEN_STARTED); }

// Sends the three numbers as a payload of their own, so the worker can go on while the message
// waits in the queue.
void CMainFrame::OnOpenProgress(int done, int total, int isOcr) {
  ui::PostMessage(handle(), WM_APP_OPEN_PROGRESS, 0, 0, OpenProgress{done, total, isOcr});
}

// The result travels as 1 or 0 in wParam, and the path goes along as a string copy, since the
// caller's string may be gone when the message is handled.
void CMainFrame::OnOpenFinished(const std::string& pdfPath, bool ok) {
  ui::PostMessage(handle(), WM_APP_OPEN_FINISHED, ok ? 1 : 0, 0, pdfPath);
}

// Changes the bar directly instead of posting a message, as OnBusyFinished and OnSaveStarted also
// do, so these calls belong on the user-interface thread.
void CMainFrame::OnBusyStarted() { MarqueeOn(); }

void CMainFrame::OnBusyFinished() { IdleState(); }

void CMainFrame::OnSaveStarted() {
  MarqueeOn();
  m_bBusy = true;
  OnSetCursor();
  ShowBusyElements();
  SetText("Saving file. Please wait.");
}

void CMainFrame::OnPrintSent() {}

void CMainFrame::OnConversionStarted() {}

void CMainFrame::OnSaveProgress(int page, int total) {
  // Page in wParam and total in lParam; WindowProc reads them in that order for the text and for
  // the bar.
  ui::PostMessage(handle(), WM_APP_SAVE_PROGRESS, static_cast<std::uintptr_t>(page), total);
}

void CMainFrame::OnSaveFinished() { ui::PostMessage(handle(), WM_APP_SAVE_FINISHED); }

void CMainFrame::OnDownloadProgress(int percent, int maximum) {
  ui::PostMessage(handle(), WM_APP_DOWNLOAD_PROGRESS, static_cast<std::uintptr_t>(percent), maximum);
}

void CMainFrame::OnUnpackStarted() { ui::PostMessage(handle(), WM_APP_UNPACK_STARTED); }

bool CMainFrame::RequestPassword(std::string& ioPassword, const std::string& path) {
  // Blocks the calling thread until OnPasswordRequest has set the event. It must not run on the
  // user-interface thread: that thread would wait for a dialog that only it can show. The event
  // and the request can live on this stack because the function doesn't return before the answer.
  win::Event event(win::Event::Reset::kAuto, false);
  PASSWORD_REQUEST request{&ioPassword, path.c_str(), &event, nullptr, false};
  // Without the window nobody would ever answer.
  if (!ui::PostMessage(handle(), WM_APP_PASSWORD_REQUEST, 0, reinterpret_cast<std::intptr_t>(&request))) return false;
  event.Wait();
  return !request.cancelled;
}

bool CMainFrame::RequestOldPassword(std::string& ioPassword, const std::string& path) {
  win::Event event(win::Event::Reset::kAuto, false);
  // Kept in a local variable because the request holds only a pointer to its characters, which has
  // to stay valid until the wait is over. This prompt shows the whole path, while the default one
  // shows just the file name.
  const std::string prompt = win::FormatMessage(kStrOldPasswordPrompt, {path});
  PASSWORD_REQUEST request{&ioPassword, path.c_str(), &event, prompt.c_str(), false};
  if (!ui::PostMessage(handle(), WM_APP_PASSWORD_REQUEST, 0, reinterpret_cast<std::intptr_t>(&request))) return false;
  event.Wait();
  return !request.cancelled;
}

bool CMainFrame::RequestPasswordDirect(std::string& ioPassword, const std::string& path) {
  // The dialog is a window: off the user-interface thread it is asked for
  // through the frame.
  if (!ui::IsUiThread()) return RequestPassword(ioPassword, path);
  // Here the dialog runs within this very call, so no event is needed; waiting for one would stop
  // the thread that has to set it.
  PASSWORD_REQUEST request{&ioPassword, path.c_str(), nullptr, nullptr, false};
  OnPasswordRequest(request);
  return !request.cancelled;
}

// ---------------------------------------------------------------------------
// MainWindow.

void CMainFrame::SetTitle(const std::string& title) { ui::FrameWindow::SetTitle(title); }

// The leading :: picks the free function of the same name; without it the name would resolve to
// this member. The vector is filled by that call and is returned empty if nothing was added.
std::vector<std::string> CMainFrame::ShowOpenPdfDialog(const std::string& initialFolder) {
  std::vector<std::string> paths;
  ::ShowOpenPdfDialog(handle(), initialFolder.c_str(), paths);
  return paths;
}

namespace {

// The save flag also decides the two checks: opening demands an existing file, and saving asks
// before it overwrites one.
ui::FileDialogOptions DialogOptions(const FileDialogRequest& request, bool save) {
  ui::FileDialogOptions options;
  options.save = save;
  options.title = request.title;
  options.filters = {{request.filterName, request.patterns}};
  options.defaultExtension = request.defaultExtension;
  options.initialFolder = request.initialFolder;
  options.initialName = request.proposal;
  options.mustExist = !save;
  options.overwritePrompt = save;
  return options;
}

}  // namespace

std::string CMainFrame::ShowOpenFileDialog(const FileDialogRequest& request) {
  const auto paths = ui::ShowFileDialog(handle(), DialogOptions(request, false));
  // An empty list from the chooser becomes an empty string, which stands for cancelled; of several
  // paths only the first counts.
  return paths.empty() ? std::string() : paths.front();
}

std::string CMainFrame::ShowSaveFileDialog(const FileDialogRequest& request) {
  const auto paths = ui::ShowFileDialog(handle(), DialogOptions(request, true));
  return paths.empty() ? std::string() : paths.front();
}

std::string CMainFrame::ShowSavePdfDialog(const std::string& proposal) {
  ui::FileDialogOptions options = PdfSaveDialogOptions(proposal);
  options.title = "Save As";
  const auto paths = ui::ShowFileDialog(handle(), options);
  return paths.empty() ? std::string() : paths.front();
}

std::string CMainFrame::ShowSavePdfDialogWithSettings(const std::string& proposal, PrintPdfSettings& settings) {
  return AskSavePdfTarget(handle(), proposal, settings);
}

void CMainFrame::AddToRecentFileList(const std::string& path) {
  if (m_pApp == nullptr) return;
  m_pApp->recentFiles().Add(path);
  // The ribbon shows the entries it was last given, so the complete list is sent again after the
  // addition.
  m_wndRibbonBar->SetRecentFiles(m_pApp->recentFiles().entries());
}

// ---------------------------------------------------------------------------
// The test driver's message (only with QUARNEL_TEST_HOOK set): one request
// line, one answer.

std::string CMainFrame::HandleTestHook(const std::string& request) {
  // Splits at the first space only, so an argument may contain spaces: "save-doc /tmp/my file.doc"
  // gives the verb "save-doc" and the path "/tmp/my file.doc". Without a space, the whole request
  // is the verb and the argument is empty.
  const auto space = request.find(' ');
  const std::string verb = request.substr(0, space);
  const std::string argument = space == std::string::npos ? std::string() : request.substr(space + 1);
  WordAutomation* automation = GetWordAutomation();
  if (verb == "status") return StatusText();
  if (verb == "status-history") {
    std::string out;
    for (const std::string& text : m_statusHistory) out += text + "\n";
    return out;
  }
  if (verb == "title") return GetTitle();
  if (verb == "state") {
    ui::StatusBar& bar = *m_wndStatusBar;
    std::string out;
    // Appends one "key=value" line per call, such as "busy=0", so the driver can look values up by
    // name.
    auto line = [&](const char* key, const std::string& value) { out += std::string(key) + "=" + value + "\n"; };
    line("busy", m_bBusy ? "1" : "0");
    line("host", automation != nullptr ? "1" : "0");
    line("document-open", automation != nullptr && automation->m_bDocumentOpen ? "1" : "0");
    line("view-shown", m_pView && m_pView->documentView() && m_pView->documentView()->HasDocument() ? "1" : "0");
    line("pdf", automation != nullptr ? automation->m_strPdfFile : "");
    line("doc", automation != nullptr ? automation->m_strDocFile : "");
    line("progress-visible", bar.IsElementVisible(ID_STATUSBAR_PROGRESS) ? "1" : "0");
    line("progress", std::to_string(bar.GetPos(ID_STATUSBAR_PROGRESS)) + "/" +
                         std::to_string(bar.GetRangeMax(ID_STATUSBAR_PROGRESS)));
    line("cancel-visible", bar.IsElementVisible(ID_CANCEL) ? "1" : "0");
    line("openpdf-visible", bar.IsElementVisible(ID_OPEN_PDF) ? "1" : "0");
    line("emailpdf-visible", bar.IsElementVisible(ID_EMAIL_PDF) ? "1" : "0");
    line("zoom", bar.PaneText(ID_ZOOM_TEXT));
    line("font", m_pFontCombo->box.Text());
    line("size", m_pSizeCombo->box.GetEditText());
    line("bold", m_wndRibbonBar->IsChecked(ID_FONT_BOLD) ? "1" : "0");
    line("bold-enabled", m_wndRibbonBar->IsEnabled(ID_FONT_BOLD) ? "1" : "0");
    line("look", std::to_string(m_nAppLook));
    line("visible", IsVisible() ? "1" : "0");
    // Who sent the last dropped path: the view's own drop handling, or the
    // Word hook that took the drop over.
    std::string sender;
    if (m_pView && m_pView->m_lastCopyDataSender)
      sender = *m_pView->m_lastCopyDataSender == m_pView->handle() ? "view" : "hook";
    line("drop-sender", sender);
    return out;
  }
  if (verb == "rect") {
    const unsigned id = static_cast<unsigned>(std::strtoul(argument.c_str(), nullptr, 10));
    ui::ScreenRect rect = m_wndRibbonBar->ElementRect(id);
    // Ribbon and status bar elements are addressed in the same way: an id without a rectangle in
    // the ribbon, such as the zoom slider's, is looked up in the status bar.
    if (rect.empty()) rect = m_wndStatusBar->ElementRect(id);
    return RectText(rect);
  }
  if (verb == "view-rect") {
    void* widget = m_pView && m_pView->documentView() ? m_pView->documentView()->documentWidget() : nullptr;
    return RectText(ui::WidgetScreenRect(widget));
  }
  if (verb == "client-rect") return RectText(ui::WidgetScreenRect(m_pView ? m_pView->native() : nullptr));
  if (verb == "modals") {
    std::string out;
    // Writes one line per open dialog, with the title, each text after a bar and the buttons in
    // brackets, for instance "Title|Text|[OK,Cancel]".
    for (const ui::ModalInfo& modal : ui::OpenModals()) {
      out += modal.title;
      for (const std::string& text : modal.texts) out += "|" + text;
      out += "|[";
      for (size_t i = 0; i < modal.buttons.size(); ++i) out += (i ? "," : "") + modal.buttons[i];
      out += "]\n";
    }
    return out;
  }
  if (verb == "modal-type") return ui::SetModalEntryText(argument) ? "ok" : "none";
  if (verb == "modal-press") return ui::PressModalButton(argument) ? "ok" : "none";
  if (verb == "zoom") {
    m_wndStatusBar->SetSliderPos(ID_ZOOM_SLIDER, std::atoi(argument.c_str()));
    return "ok";
  }
  if (verb == "command") {
    // Takes the same route as a command from the user and runs to its end before the answer. A
    // command that opens a modal dialog therefore delays "ok" until that dialog is closed.
    OnCmdMsg(static_cast<unsigned>(std::strtoul(argument.c_str(), nullptr, 10)), nullptr);
    return "ok";
  }
  if (verb == "save-doc") {
    if (automation == nullptr || !automation->m_bDocumentOpen) return "no document";
    try {
      // Remembered and put back after the save, so that writing this copy doesn't make a changed
      // document count as saved.
      const bool saved = automation->m_doc->Saved();
      automation->host().Save(argument, true);
      automation->m_doc->SetSaved(saved);
      return "ok";
    } catch (const wordproc::AutomationError& e) {
      return std::string("error: ") + e.what();
    }
  }
  return "unknown request";
}
