/*
 * Opening a sheet allocates one state object, parks its address in the sheet's UserData and puts
 * the same address in every page descriptor's lParam. From there CreatePageWindow files each
 * window under that state, and WM_INITDIALOG copies the address into the window, where the page
 * procedures find it on later messages. Paper edits change a private DEVMODE that reaches the
 * caller only when the sheet asks for its result, while PDF settings go to the registry as soon as
 * their page is applied. The state must outlive its pages, because descriptors and windows live
 * inside it.
 */
#include "printerui/PropertySheets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/win/LastError.h"
#include "platform/win/Unicode.h"

namespace printerui {
namespace {

using spooler::CPSFUNC_ADD_PROPSHEETPAGEW;
using spooler::CPSFUNC_SET_RESULT;
using spooler::CPSUI_OK;
using spooler::DOCUMENTPROPERTYHEADER;
using spooler::NMHDR;
using spooler::PROPSHEETPAGEW;
using spooler::PROPSHEETUI_INFO;
using spooler::SETRESULT_INFO;

void* g_module = nullptr;

// Tenths of a millimetre link both scales: one inch is 25.4 mm, or 254 DEVMODE units.
constexpr double kMillimetresToInches = 0.0393700787;
constexpr double kInchesToMillimetres = 25.4;
// GetDlgItemDouble reads at most this much of an edit.
constexpr std::size_t kNumberTextLimit = 100;

PageWindow& Window(void* hDlg) { return *static_cast<PageWindow*>(hDlg); }

// State must be exactly the type whose address went into the page's lParam, since nothing checks
// the cast: PrinterUiState for the document pages, DevicePageRecord for the device page.
template <typename State>
State* StateOf(void* hDlg) {
  return reinterpret_cast<State*>(Window(hDlg).userData);
}

// WM_INITDIALOG hands over the page descriptor; its lParam is the state.
void KeepState(void* hDlg, std::intptr_t lParam) {
  const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  // A missing descriptor stores 0, which StateOf turns into a null pointer that the page
  // procedures test for.
  Window(hDlg).userData = page != nullptr ? page->lParam : 0;
}

// A notification without a header gives 0, which matches none of the PSN_ codes, so callers need
// no null test of their own.
std::int32_t NotifyCode(std::intptr_t lParam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  return header != nullptr ? header->code : 0;
}

// Gives six decimals, so 8.5 becomes "8.500000"; snprintf cuts a longer text to the 63 characters
// that fit.
std::string FormatDouble(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%lf", value);
  return text;
}

// An edit's number; text that is not one reads as 0.
double GetDlgItemDouble(PageWindow& window, int id) {
  std::string text = window.GetItemText(id).substr(0, kNumberTextLimit);
  double value = 0;
  // sscanf takes a leading number and ignores what follows, so "8.5 in" reads as 8.5. It also
  // accepts "inf" and "nan", which the finite test turns into 0.
  if (std::sscanf(text.c_str(), "%lf", &value) != 1 || !std::isfinite(value)) return 0;
  return value;
}

// Tenths of a millimetre, truncated, held to what a DEVMODE field can take.
std::int16_t ToPaperUnits(double value) {
  const double t = std::trunc(value);
  // The negated comparison is also true for NaN, which therefore ends at the minimum instead of
  // reaching the cast, where it would be undefined behaviour. A typed 8.5 inches arrives as 2159
  // and passes through unchanged.
  if (!(t >= std::numeric_limits<std::int16_t>::min())) return std::numeric_limits<std::int16_t>::min();
  if (t > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(t);
}

// The Exchange functions share one direction flag: true copies the setting into the control, false
// copies the control back. A page can thus name each control and field once for both loading and
// applying.
void ExchangeEditText(PageWindow& window, int id, std::u16string& value, bool toControl) {
  if (toControl)
    window.SetItemText(id, win::Utf16ToUtf8(value));
  else
    value = win::Utf8ToUtf16(window.GetItemText(id));
}

// Nonzero values all show as checked, but come back as exactly 1.
void ExchangeCheckBox(PageWindow& window, int id, std::int32_t& value, bool toControl) {
  if (toControl)
    window.CheckButton(id, value != 0);
  else
    value = window.IsButtonChecked(id) ? 1 : 0;
}

// The list position itself is the stored value, so reordering a list's entries changes the meaning
// of profiles already saved.
void ExchangeComboIndex(PageWindow& window, int id, std::int32_t& value, bool toControl) {
  if (toControl)
    window.SetCurSel(id, value);
  else
    value = window.GetCurSel(id);
}

// Clearing first keeps a repeated initialisation from doubling the entries.
void FillList(PageWindow& window, int id, std::initializer_list<const char*> items) {
  window.ResetContent(id);
  for (const char* item : items) window.AddString(id, item);
}

// The JPEG quality is a percentage; the list offers the tens and its edit
// takes any number from 0 to 100.
void ExchangeJpegQuality(PageWindow& window, std::int32_t& value, bool toControl) {
  constexpr int kId = 1098;
  if (toControl) {
    // A multiple of ten is its own list position times ten: 80 selects entry 8. A value such as 85
    // has no entry and is put in the edit as text.
    if (value >= 0 && value <= 100 && value % 10 == 0)
      window.SetCurSel(kId, value / 10);
    else
      window.SetItemText(kId, std::to_string(value));
    return;
  }
  const std::string text = window.GetItemText(kId);
  char* end = nullptr;
  const long typed = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number in range, otherwise the previous quality stays: "85" is taken,
  // "85%" and "101" are not. The empty test is needed because strtol leaves end on the terminator
  // for empty text as well.
  if (!text.empty() && end != nullptr && *end == 0 && typed >= 0 && typed <= 100) value = static_cast<std::int32_t>(typed);
}

void WriteProfile(PdfProfile& profile) { ReadWritePdfProfile(&profile, true); }

// Returns the handle the callback gives for the page, with 0 treated as failure by the caller. The
// descriptor sits in the state rather than on the stack, so its address remains good after this
// function returns.
std::intptr_t AddPage(PrinterUiState& state, int index, int dialog, spooler::DLGPROC procedure) {
  PROPSHEETPAGEW& page = state.pages[static_cast<std::size_t>(index)];
  page = {};
  page.dwSize = sizeof page;
  page.hInstance = g_module;
  page.pszTemplate = static_cast<std::uintptr_t>(dialog);
  page.pfnDlgProc = procedure;
  page.lParam = reinterpret_cast<std::intptr_t>(&state);
  page.pfnCreateWindow = &CreatePageWindow;
  return state.callback(state.sheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<std::intptr_t>(&page), 0);
}

}  // namespace

void* ModuleHandle() { return g_module; }
// Must run before a sheet is opened, because each descriptor copies the handle when it is filled
// in.
void SetModuleHandle(void* module) { g_module = module; }

std::intptr_t GetDefaultDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
  if (header == nullptr) {
    win::SetLastError(win::kErrorInvalidParameter);
    return -1;
  }
  // A call with no mode bits or no output buffer is a size query: it reports the bytes to allocate
  // and touches no DEVMODE.
  if (header->fMode == 0 || header->pdmOut == nullptr) {
    header->cbOut = kDevModeBufferSize;
    return static_cast<std::intptr_t>(kDevModeBufferSize);
  }
  alignas(DEVMODEW) std::uint8_t buffer[kDevModeBufferSize] = {};
  auto* dm = reinterpret_cast<DEVMODEW*>(buffer);
  // The order sets the precedence: built-in defaults first, then the printer's settings, then the
  // caller's own DEVMODE on top.
  SetDefaultDevMode(dm);
  MergePrinterDevMode(dm, header->hPrinter);
  if ((header->fMode & spooler::DM_IN_BUFFER) && header->pdmIn != nullptr) MergeDevMode(dm, header->pdmIn);
  if (header->fMode & spooler::DM_OUT_BUFFER) {
    // The driver's private data follows the public part directly, so both lengths count towards
    // the copy.
    const std::size_t size = std::size_t{dm->dmSize} + dm->dmDriverExtra;
    // The caller's buffer must hold the whole DEVMODE.
    if (header->cbOut < size) {
      win::SetLastError(win::kErrorInsufficientBuffer);
      return -1;
    }
    std::memcpy(header->pdmOut, buffer, size);
  }
  return 1;
}

std::intptr_t DocumentPropertySheetsUi(PROPSHEETUI_INFO* info, std::intptr_t lParam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  switch (info->Reason) {
    case spooler::PROPSHEETUI_REASON_INIT: {
      auto* state = new (std::nothrow) PrinterUiState;
      if (state == nullptr) return -1;
      // Decided once at opening: results go back only if the caller asked for output, gave a
      // buffer and did not forbid changes.
      state->mayUpdate = (header->fMode & spooler::DM_OUT_BUFFER) && !(header->fMode & spooler::DM_NOPERMISSION) &&
                         header->pdmOut != nullptr;
      SetDefaultDevMode(state->devMode());
      MergePrinterDevMode(state->devMode(), header->hPrinter);
      // Only a DEVMODE of this driver is taken in.
      if ((header->fMode & spooler::DM_IN_BUFFER) && header->pdmIn != nullptr && header->pdmIn->dmDriverExtra == kDriverExtra)
        MergeDevMode(state->devMode(), header->pdmIn);
      // The result can be ignored: if the registry key cannot be opened, the profile keeps the
      // defaults of its fields.
      ReadWritePdfProfile(&state->profile, false);
      state->callback = info->pfnComPropSheet;
      state->sheet = info->hComPropSheet;
      // From here on the other reasons reach the state through UserData, and the DESTROY branch is
      // what frees it.
      info->UserData = reinterpret_cast<std::uintptr_t>(state);
      info->Result = 0;
      if (state->callback == nullptr) return -1;
      // The order matters beyond the tabs' sequence: PaperSizePageProc reports its result with
      // pageHandles[0], so Paper Size has to stay first.
      const struct {
        int dialog;
        spooler::DLGPROC procedure;
      } pages[] = {{kPaperSizeDialog, &PaperSizePageProc},
                   {kDescriptionDialog, &DescriptionPageProc},
                   {kSecurityDialog, &SecurityPageProc},
                   {kAdvancedDialog, &AdvancedPageProc}};
      for (int i = 0; i < 4; ++i) {
        state->pageHandles[static_cast<std::size_t>(i)] = AddPage(*state, i, pages[i].dialog, pages[i].procedure);
        if (state->pageHandles[static_cast<std::size_t>(i)] == 0) return -1;
      }
      return 1;
    }
    case spooler::PROPSHEETUI_REASON_DESTROY: {
      auto* state = reinterpret_cast<PrinterUiState*>(info->UserData);
      if (state == nullptr) return -1;
      // Also frees the page descriptors, windows and views held in the state, so no page may be
      // used afterwards. Zeroing UserData makes a second DESTROY return -1 instead of deleting
      // twice.
      delete state;
      info->UserData = 0;
      return 1;
    }
    case spooler::PROPSHEETUI_REASON_SET_RESULT: {
      auto* state = reinterpret_cast<PrinterUiState*>(info->UserData);
      const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
      if (state == nullptr || result == nullptr) return -1;
      // Output needs an OK result, the permission worked out at opening and a buffer at least as
      // large as the public DEVMODE. In any other case the caller's DEVMODE stays untouched, yet
      // the call still returns 1.
      if (result->Result == CPSUI_OK && state->mayUpdate && header->pdmOut != nullptr &&
          (header->fMode & spooler::DM_OUT_BUFFER) && header->cbOut >= sizeof(DEVMODEW))
        MergeDevMode(header->pdmOut, state->devMode());
      return 1;
    }
    default:
      return -1;
  }
}

std::intptr_t DevicePropertySheetsUi(PROPSHEETUI_INFO* info, std::intptr_t) {
  if (info == nullptr || info->lParamInit == 0) {
    win::SetLastError(win::kErrorInvalidData);
    return -1;
  }
  switch (info->Reason) {
    case spooler::PROPSHEETUI_REASON_INIT: {
      auto* record = new (std::nothrow) DevicePageRecord;
      if (record == nullptr) return -1;
      record->callback = info->pfnComPropSheet;
      record->sheet = info->hComPropSheet;
      PROPSHEETPAGEW& page = record->page;
      page.dwSize = sizeof page;
      page.hInstance = g_module;
      page.pszTemplate = kDeviceDialog;
      page.pfnDlgProc = &DevicePageProc;
      page.lParam = reinterpret_cast<std::intptr_t>(record);
      page.pfnCreateWindow = &CreatePageWindow;
      if (record->callback != nullptr)
        record->pageHandle =
            record->callback(record->sheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<std::intptr_t>(&page), 0);
      // A null callback leaves the handle at 0 and so takes this path too. UserData does not hold
      // the record yet, so it must be deleted here.
      if (record->pageHandle == 0) {
        delete record;
        return -1;
      }
      info->UserData = reinterpret_cast<std::uintptr_t>(record);
      return 1;
    }
    case spooler::PROPSHEETUI_REASON_DESTROY:
      // Deleting null does nothing, so a repeated DESTROY is harmless and still returns 1.
      delete reinterpret_cast<DevicePageRecord*>(info->UserData);
      info->UserData = 0;
      return 1;
    case spooler::PROPSHEETUI_REASON_SET_RESULT:
      return 1;
    default:
      return -1;
  }
}

std::intptr_t PaperSizePageProc(void* hDlg, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  PageWindow& window = Window(hDlg);
  if (message == spooler::WM_INITDIALOG) {
    // Has to come before StateOf, which reads the pointer stored here.
    KeepState(hDlg, lParam);
    PrinterUiState* state = StateOf<PrinterUiState>(hDlg);
    if (state == nullptr) return 0;
    window.ResetContent(1039);
    for (const PAPER_SIZE& paper : GetPaperTable()) window.AddString(1039, win::Utf16ToUtf8(paper.name));
    window.SetCurSel(1039, FindPaperIndex(state->devMode()));
    window.CheckButton(kUnitInches, true);
    state->paperUnit = kUnitInches;
    // The DEVMODE holds tenths of a millimetre and the page opens in inches: 2794 / 254 shows as
    // 11.
    window.SetItemText(1041, FormatDouble(state->devMode()->dmPaperWidth / 254.0));
    window.SetItemText(1042, FormatDouble(state->devMode()->dmPaperLength / 254.0));
    window.SetItemText(1087, "in");
    window.SetItemText(1088, "in");
    return 1;
  }
  PrinterUiState* state = StateOf<PrinterUiState>(hDlg);
  if (state == nullptr) return 0;
  if (message == spooler::WM_COMMAND) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    // The low word of wParam is the control's id. A click on the unit already in force must be
    // ignored, or the numbers would be converted a second time. Switching 8.5 inches to
    // millimetres gives 215.9.
    if ((id != kUnitMillimetres && id != kUnitInches) || id == state->paperUnit) return 0;
    const double factor = id == kUnitInches ? kMillimetresToInches : kInchesToMillimetres;
    const double width = GetDlgItemDouble(window, 1041) * factor;
    const double height = GetDlgItemDouble(window, 1042) * factor;
    window.SetItemText(1041, FormatDouble(width));
    window.SetItemText(1042, FormatDouble(height));
    const char* label = id == kUnitInches ? "in" : "mm";
    window.SetItemText(1087, label);
    window.SetItemText(1088, label);
    state->paperUnit = id;
    return 1;
  }
  if (message == spooler::WM_NOTIFY && NotifyCode(lParam) == spooler::PSN_APPLY) {
    const int form = window.GetCurSel(1039);
    // The chosen form is applied first and the edits are stored after it, so the typed width and
    // length have the last word.
    if (form >= 0) SetDevModePaper(state->devMode(), form);
    // Scales from the unit now shown: 215.9 mm times 10 and 8.5 in times 254 both give 2159.
    const double toTenths = state->paperUnit == kUnitMillimetres ? 10.0 : 254.0;
    state->devMode()->dmPaperWidth = ToPaperUnits(GetDlgItemDouble(window, 1041) * toTenths);
    state->devMode()->dmPaperLength = ToPaperUnits(GetDlgItemDouble(window, 1042) * toTenths);
    // This is how the sheet learns that the user accepted; the result is what the SET_RESULT
    // branch of DocumentPropertySheetsUi tests before it hands the DEVMODE back.
    if (state->callback != nullptr) state->callback(state->sheet, CPSFUNC_SET_RESULT, state->pageHandles[0], CPSUI_OK);
    return 1;
  }
  return 0;
}

namespace {

// The three PDF pages alike: WM_INITDIALOG loads the profile into the
// controls, PSN_APPLY takes them back and writes the whole profile.
std::intptr_t ProfilePage(void* hDlg, std::uint32_t message, std::intptr_t lParam,
                          void (*exchange)(PageWindow& window, PdfProfile& profile, bool init)) {
  const bool init = message == spooler::WM_INITDIALOG;
  if (init) KeepState(hDlg, lParam);
  PrinterUiState* state = StateOf<PrinterUiState>(hDlg);
  const bool apply = message == spooler::WM_NOTIFY && NotifyCode(lParam) == spooler::PSN_APPLY;
  // Other messages count as unhandled, so a control change alone alters nothing in the profile
  // before the page is applied.
  if (state == nullptr || (!init && !apply)) return 0;
  exchange(Window(hDlg), state->profile, init);
  // The pages share one profile, so this also writes the other pages' fields, with the values they
  // had at loading or at their own last apply.
  if (apply) WriteProfile(state->profile);
  return 1;
}

}  // namespace

std::intptr_t DescriptionPageProc(void* hDlg, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  // The lambda captures nothing, which is what lets it convert to the plain function pointer
  // ProfilePage takes.
  return ProfilePage(hDlg, message, lParam, [](PageWindow& window, PdfProfile& p, bool init) {
    ExchangeEditText(window, 1102, p.Title, init);
    ExchangeEditText(window, 1103, p.Author, init);
    ExchangeEditText(window, 1104, p.Subject, init);
    ExchangeEditText(window, 1106, p.Keywords, init);
  });
}

std::intptr_t SecurityPageProc(void* hDlg, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  return ProfilePage(hDlg, message, lParam, [](PageWindow& window, PdfProfile& p, bool init) {
    // The list must be filled before ExchangeComboIndex selects an entry in it further down.
    if (init)
      FillList(window, 1179,
               {"None", "Low (40-bit RC4) - Acrobat 3.0 and later", "High (128-bit RC4) - Acrobat 5.0 and later",
                "High (128-bit AES) - Acrobat 7.0 and later"});
    ExchangeCheckBox(window, 1007, p.ReqPasswd1, init);
    ExchangeEditText(window, 1000, p.Passwd1, init);
    ExchangeCheckBox(window, 1008, p.ReqPasswd2, init);
    ExchangeEditText(window, 1004, p.Passwd2, init);
    ExchangeCheckBox(window, 1114, p.Printing, init);
    ExchangeCheckBox(window, 1147, p.ModifyDoc, init);
    ExchangeCheckBox(window, 1032, p.ContentCopyingOrExtraction, init);
    ExchangeCheckBox(window, 1035, p.Commenting, init);
    ExchangeCheckBox(window, 1037, p.FormFieldFillInOrSigning, init);
    // The Paper Size page uses 1039 for its paper list; ids are looked up within one page's
    // window, so the two do not meet.
    ExchangeCheckBox(window, 1039, p.DocumentAssembly, init);
    // The entries stand in EncryptLevel order, so level 3 selects the fourth, the AES one.
    ExchangeComboIndex(window, 1179, p.EncryptLevel, init);
  });
}

std::intptr_t AdvancedPageProc(void* hDlg, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  return ProfilePage(hDlg, message, lParam, [](PageWindow& window, PdfProfile& p, bool init) {
    if (init) {
      FillList(window, 1100, {"Single Page", "Continuous", "Facing", "Continuous - Facing"});
      FillList(window, 1101, {"Normal", "Outlines", "Thumbnails", "Full Screen"});
      FillList(window, 1096, {"None", "Flate"});
      FillList(window, 1097, {"Flate", "JPEG", "CCITT3", "CCITT32d", "CCITT4"});
      FillList(window, 1098, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"});
      FillList(window, 1099, {"v1.3 (Acrobat 4.xx)", "v1.4 (Acrobat 5.xx)"});
    }
    ExchangeComboIndex(window, 1100, p.PageLayout, init);
    ExchangeComboIndex(window, 1101, p.PageMode, init);
    ExchangeComboIndex(window, 1096, p.DocumentCompression, init);
    ExchangeComboIndex(window, 1097, p.ImagesCompression, init);
    // Quality goes through its own exchange because the stored number is a percentage, not a list
    // position.
    ExchangeJpegQuality(window, p.JpegQuality, init);
    ExchangeComboIndex(window, 1099, p.PdfVersion, init);
    ExchangeCheckBox(window, 1115, p.AlternateEmfRendering, init);
  });
}

// This page has no settings to load or save; applying it only reports OK for its handle to the
// sheet.
std::intptr_t DevicePageProc(void* hDlg, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  if (message == spooler::WM_INITDIALOG) {
    KeepState(hDlg, lParam);
    return 1;
  }
  if (message != spooler::WM_NOTIFY) return 0;
  switch (NotifyCode(lParam)) {
    case spooler::PSN_APPLY: {
      auto* record = StateOf<DevicePageRecord>(hDlg);
      if (record != nullptr && record->callback != nullptr)
        record->callback(record->sheet, CPSFUNC_SET_RESULT, record->pageHandle, CPSUI_OK);
      return 1;
    }
    case spooler::PSN_RESET:
    case spooler::PSN_SETACTIVE:
      return 1;
    default:
      return 0;
  }
}

spooler::PageWindowHandle CreatePageWindow(const PROPSHEETPAGEW* page, void** widget, const char** title) {
  if (page == nullptr) return nullptr;
  const DialogTemplate* dialog = FindDialogTemplate(static_cast<int>(page->pszTemplate));
  // A zero lParam is refused here because the owner taken from it is dereferenced below without
  // another test.
  if (dialog == nullptr || page->lParam == 0) return nullptr;
  // The dialog id tells which type lParam points to. Each cast goes back to that exact type before
  // converting to the PageOwner base, so a further sheet with its own state type needs its own
  // case here.
  PageOwner* owner = dialog->id == kDeviceDialog
                         ? static_cast<PageOwner*>(reinterpret_cast<DevicePageRecord*>(page->lParam))
                         : static_cast<PageOwner*>(reinterpret_cast<PrinterUiState*>(page->lParam));
  // The owner holds windows by pointer, so the raw address returned below stays valid when the
  // vector grows for later pages.
  owner->windows.push_back(std::make_unique<PageWindow>(*dialog, page->pfnDlgProc));
  PageWindow* window = owner->windows.back().get();
  // Sent before the view is created, so the page procedure has the chance to fill the controls
  // first.
  window->Send(spooler::WM_INITDIALOG, 0, reinterpret_cast<std::intptr_t>(page));
  if (title != nullptr) *title = dialog->title;
  if (widget != nullptr) {
    std::unique_ptr<PageView> view = PageView::Create(*window);
    *widget = view ? view->widget() : nullptr;
    // When no view can be made, the caller gets a null widget but still receives the window.
    if (view) owner->views.push_back(std::move(view));
  }
  return window;
}

}  // namespace printerui
