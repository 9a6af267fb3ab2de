// The command, control and message numbers of the application window, and
// its texts. Command numbers keep the values the ribbon, the menus and the
// recent-file list have always had, since the quick access toolbar stores
// them.
#pragma once

#include <cstdint>

#include "platform/ui/Message.h"

// Framework commands.
inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;
inline constexpr unsigned ID_FILE_PAGE_SETUP = 57605;
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
inline constexpr unsigned ID_FILE_PRINT = 57607;
inline constexpr unsigned ID_FILE_MRU_FIRST = 57616;
inline constexpr unsigned ID_FILE_MRU_LAST = 57631;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_FIND = 57636;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_EDIT_REPLACE = 57641;
inline constexpr unsigned ID_EDIT_SELECT_ALL = 57642;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_EDIT_REDO = 57644;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_HELP_INDEX = 57666;
inline constexpr unsigned ID_HELP_FINDER = 57667;
inline constexpr unsigned ID_HELP_USING = 57668;
inline constexpr unsigned ID_CONTEXT_HELP = 57669;
inline constexpr unsigned ID_HELP = 57670;
inline constexpr unsigned ID_DEFAULT_HELP = 57671;
inline constexpr unsigned ID_FONT_NAME = 57696;

// The application's commands.
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLUE = 141;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLACK = 142;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_SILVER = 143;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_AQUA = 144;
inline constexpr unsigned ID_TOOLS_OPTIONS = 145;
inline constexpr unsigned ID_WORD_FIRST = 181;
inline constexpr unsigned ID_PARA_LEFT = 182;
inline constexpr unsigned ID_PARA_CENTER = 183;
inline constexpr unsigned ID_PARA_RIGHT = 184;
inline constexpr unsigned ID_PARA_JUSTIFY = 185;
inline constexpr unsigned ID_FONT_BOLD = 186;
inline constexpr unsigned ID_FONT_ITALIC = 187;
inline constexpr unsigned ID_FONT_UNDERLINE = 188;
inline constexpr unsigned ID_PARA_BULLETS = 189;
inline constexpr unsigned ID_PARA_NUMBERING = 190;
inline constexpr unsigned ID_PARA_BORDER = 191;
inline constexpr unsigned ID_CANCEL = 193;
inline constexpr unsigned ID_INSERT_IMAGE = 194;
inline constexpr unsigned ID_INSERT_TABLE = 195;
inline constexpr unsigned ID_INSERT_TEXTBOX = 196;
inline constexpr unsigned ID_INSERT_WEBLINK = 197;
inline constexpr unsigned ID_INSERT_BLANK_PAGE = 199;
inline constexpr unsigned ID_WORD_LAST = 201;
inline constexpr unsigned ID_RIBBON_CONTROL_FIRST = 274;
inline constexpr unsigned ID_FONT_COLOR = 281;
inline constexpr unsigned ID_FONT_SIZE = 282;
inline constexpr unsigned ID_STATUSBAR_PROGRESS = 283;
inline constexpr unsigned ID_ZOOM_SLIDER = 284;
inline constexpr unsigned ID_ZOOM_TEXT = 285;
inline constexpr unsigned ID_RIBBON_CONTROL_LAST = 286;
inline constexpr unsigned ID_OPEN_PDF = 376;
inline constexpr unsigned ID_IMPORT_DOC = 377;
inline constexpr unsigned ID_EXPORT_DOC = 378;
inline constexpr unsigned ID_EMAIL_PDF = 380;

// Status bar and ribbon elements that are no commands.
inline constexpr unsigned ID_STATUSBAR_PANE1 = 109;
inline constexpr unsigned ID_RIBBON_BAR = 59398;
inline constexpr unsigned ID_STATUS_BAR = 59393;

// Controls of the About box and the password dialog.
inline constexpr unsigned IDC_ABOUT_VERSION = 379;
inline constexpr unsigned IDC_PASSWORD = 351;
inline constexpr unsigned IDC_PASSWORD_PROMPT = 352;
inline constexpr unsigned IDC_PASSWORD_ICON = 353;
inline constexpr unsigned IDC_PASSWORD_LABEL = 354;

// Messages the workers post to the main frame.
inline constexpr std::uint32_t WM_APP_OPEN_PROGRESS = ui::WM_APP + 101;
inline constexpr std::uint32_t WM_APP_OPEN_STARTED = ui::WM_APP + 102;
inline constexpr std::uint32_t WM_APP_OPEN_FINISHED = ui::WM_APP + 103;
inline constexpr std::uint32_t WM_APP_SAVE_PROGRESS = ui::WM_APP + 104;
inline constexpr std::uint32_t WM_APP_SAVE_FINISHED = ui::WM_APP + 105;
inline constexpr std::uint32_t WM_APP_PASSWORD_REQUEST = ui::WM_APP + 107;
inline constexpr std::uint32_t WM_APP_DOWNLOAD_PROGRESS = ui::WM_APP + 109;
inline constexpr std::uint32_t WM_APP_UNPACK_STARTED = ui::WM_APP + 110;

// Messages of the view.
inline constexpr std::uint32_t WM_APP_LOAD_WORD_HOOK = ui::WM_APP + 1;
inline constexpr std::uint32_t WM_APP_OPEN_DROPPED_FILE = ui::WM_APP + 2;

// Timers.
inline constexpr unsigned kWordWatchTimer = 0;   // 333 ms, the Word-window watch
inline constexpr unsigned kMarqueeTimer = 1;     // 50 ms, the progress marquee
inline constexpr unsigned kSplashTimer = 1;      // the splash's own timer

// The names of the registered messages.
inline constexpr const char* kFileOpenMessageName = "Quarnel_FileOpen";
inline constexpr const char* kFileSaveMessageName = "Quarnel_FileSave";
inline constexpr const char* kFileNewMessageName = "Quarnel_FileNew";
inline constexpr const char* kInstanceMessageName = "QUARNEL-088FA840-B10D-11D3-BC36-006067709674";
// The named mutex held for the life of every Quarnel process.
inline constexpr const char* kSetupMutexName = "Quarnel Setup Mutex";

// The registered message numbers of this process.
struct RegisteredMessages {
  std::uint32_t fileOpen;
  std::uint32_t fileSave;
  std::uint32_t fileNew;
  std::uint32_t instance;
};
const RegisteredMessages& AppMessages();

// Texts of the string table.
inline constexpr const char* kStrEditMenu = "Edit";                                       // 180
inline constexpr const char* kStrHome = "&Home";                                          // 166
inline constexpr const char* kStrClipboard = "Clipboard\nd";                              // 167
inline constexpr const char* kStrPaste = "Paste\nv";                                      // 168
inline constexpr const char* kStrCut = "Cut\nx";                                          // 169
inline constexpr const char* kStrCopy = "Copy\nc";                                        // 170
inline constexpr const char* kStrSelectAll = "Select All\na";                             // 171
inline constexpr const char* kStrCouldNotOpenFile = "Could not open file %1";             // 369
inline constexpr const char* kStrPasswordPrompt = "This PDF is password-protected. Please enter the password.";  // 368
inline constexpr const char* kStrOldPasswordPrompt =
    "%1 already has a password set. To change the password please enter the old Document Open Passwod.";  // 373
inline constexpr const char* kStrWordIsOpen =
    "Quarnel cannot work while Microsoft Word is open. Please close Word before you continue using Quarnel.";

// The window class of the word processor's own main window outside
// Quarnel (Word's "OpusApp"): LibreOffice Writer's.
inline constexpr const char* kWordWindowClass = "libreoffice-writer";
// The class names of the hosted word processor's document frame (the view's
// area of the main frame) and of its document window inside it (the
// document view, which takes dropped files), as the Word hook looks for
// them.
inline constexpr const char* kWordDocFrameClass = "_WwB";
inline constexpr const char* kWordDocWindowClass = "_WwG";
