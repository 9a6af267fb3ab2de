// The printer-driver interface: the records and entry points through which
// the spooler model and the printing dialogs talk to a printer driver's two
// libraries, the user-interface library (the driver's "Configuration File")
// and the render driver (its "Driver"). The libraries are loaded at run time
// by their registered paths, so the records have a fixed C layout and the
// entry points are looked up by name.
//
// Field names and numbers are those of the Windows printer-driver
// interface, since stored DEVMODEs and the driver's answers depend on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spooler {

// The public part of a wide-character DEVMODE: 220 bytes. A driver's private
// bytes (dmDriverExtra of them) follow it in the same block.
struct DEVMODEW {
  char16_t dmDeviceName[32];
  std::uint16_t dmSpecVersion;
  std::uint16_t dmDriverVersion;
  std::uint16_t dmSize;
  std::uint16_t dmDriverExtra;
  std::uint32_t dmFields;
  std::int16_t dmOrientation;
  std::int16_t dmPaperSize;
  std::int16_t dmPaperLength;  // 0.1 mm
  std::int16_t dmPaperWidth;   // 0.1 mm
  std::int16_t dmScale;
  std::int16_t dmCopies;
  std::int16_t dmDefaultSource;
  std::int16_t dmPrintQuality;
  std::int16_t dmColor;
  std::int16_t dmDuplex;
  std::int16_t dmYResolution;
  std::int16_t dmTTOption;
  std::int16_t dmCollate;
  char16_t dmFormName[32];
  std::uint16_t dmLogPixels;
  std::uint32_t dmBitsPerPel;
  std::uint32_t dmPelsWidth;
  std::uint32_t dmPelsHeight;
  std::uint32_t dmNup;  // dmDisplayFlags for displays
  std::uint32_t dmDisplayFrequency;
  std::uint32_t dmICMMethod;
  std::uint32_t dmICMIntent;
  std::uint32_t dmMediaType;
  std::uint32_t dmDitherType;
  std::uint32_t dmReserved1;
  std::uint32_t dmReserved2;
  std::uint32_t dmPanningWidth;
  std::uint32_t dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220, "the public DEVMODE is 220 bytes");
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmPrintQuality) == 90 &&
                  offsetof(DEVMODEW, dmYResolution) == 96 && offsetof(DEVMODEW, dmFormName) == 102,
              "DEVMODE fields lie where stored spool files have them");

inline constexpr std::size_t kDevModePublicSize = sizeof(DEVMODEW);

// dmFields bits.
inline constexpr std::uint32_t DM_ORIENTATION = 0x1;
inline constexpr std::uint32_t DM_PAPERSIZE = 0x2;
inline constexpr std::uint32_t DM_PAPERLENGTH = 0x4;
inline constexpr std::uint32_t DM_PAPERWIDTH = 0x8;
inline constexpr std::uint32_t DM_SCALE = 0x10;
inline constexpr std::uint32_t DM_NUP = 0x40;
inline constexpr std::uint32_t DM_COPIES = 0x100;
inline constexpr std::uint32_t DM_DEFAULTSOURCE = 0x200;
inline constexpr std::uint32_t DM_PRINTQUALITY = 0x400;
inline constexpr std::uint32_t DM_COLOR = 0x800;
inline constexpr std::uint32_t DM_DUPLEX = 0x1000;
inline constexpr std::uint32_t DM_YRESOLUTION = 0x2000;
inline constexpr std::uint32_t DM_TTOPTION = 0x4000;
inline constexpr std::uint32_t DM_COLLATE = 0x8000;
inline constexpr std::uint32_t DM_FORMNAME = 0x10000;
inline constexpr std::uint32_t DM_ICMMETHOD = 0x800000;
inline constexpr std::uint32_t DM_ICMINTENT = 0x1000000;

// fMode bits of the document-properties calls.
inline constexpr std::uint32_t DM_OUT_DEFAULT = 0x1;  // DM_UPDATE
inline constexpr std::uint32_t DM_OUT_BUFFER = 0x2;   // DM_COPY
inline constexpr std::uint32_t DM_IN_PROMPT = 0x4;    // DM_PROMPT
inline constexpr std::uint32_t DM_IN_BUFFER = 0x8;    // DM_MODIFY
inline constexpr std::uint32_t DM_NOPERMISSION = 0x20;

// DrvConvertDevMode modes.
inline constexpr std::uint32_t CDM_CONVERT = 1;
inline constexpr std::uint32_t CDM_CONVERT351 = 2;
inline constexpr std::uint32_t CDM_DRIVER_DEFAULT = 4;

// DrvPrinterEvent events.
inline constexpr int PRINTER_EVENT_INITIALIZE = 1;
inline constexpr int PRINTER_EVENT_DELETE = 2;

// DrvDocumentEvent events.
inline constexpr int DOCUMENTEVENT_STARTDOC = 4;
inline constexpr int DOCUMENTEVENT_ENDDOC = 9;

// A printer handle as the spooler model hands it to a driver: opaque.
using PrinterHandleValue = void*;

struct DOCUMENTPROPERTYHEADER {
  std::uint16_t cbSize;
  std::uint16_t Reserved;
  PrinterHandleValue hPrinter;
  const char16_t* pszPrinterName;
  const DEVMODEW* pdmIn;
  DEVMODEW* pdmOut;  // room for cbOut bytes
  std::uint32_t cbOut;
  std::uint32_t fMode;
};

// The common property-sheet protocol.
inline constexpr std::uint16_t PROPSHEETUI_REASON_INIT = 0;
inline constexpr std::uint16_t PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
inline constexpr std::uint16_t PROPSHEETUI_REASON_DESTROY = 2;
inline constexpr std::uint16_t PROPSHEETUI_REASON_SET_RESULT = 3;

inline constexpr std::uint32_t CPSFUNC_ADD_PROPSHEETPAGEW = 1;
inline constexpr std::uint32_t CPSFUNC_SET_RESULT = 9;

inline constexpr std::intptr_t CPSUI_CANCEL = 0;
inline constexpr std::intptr_t CPSUI_OK = 1;

// The common UI's service entry: pages are added and results reported
// through it. Returns a page handle (non-zero) for CPSFUNC_ADD_PROPSHEETPAGEW.
using PFNCOMPROPSHEET = std::intptr_t (*)(void* hComPropSheet, std::uint32_t function, std::intptr_t lParam1,
                                          std::intptr_t lParam2);

struct PROPSHEETUI_INFO {
  std::uint16_t cbSize;
  std::uint16_t Version;
  std::uint16_t Flags;
  std::uint16_t Reason;
  void* hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  std::intptr_t lParamInit;  // the DOCUMENTPROPERTYHEADER (or DEVICEPROPERTYHEADER)
  std::uintptr_t UserData;   // the driver's own
  std::uintptr_t Result;
};

struct SETRESULT_INFO {
  std::uint16_t cbSize;
  std::uint16_t wReserved;
  void* hSetResult;  // the page handle that reported
  std::intptr_t Result;
};

struct DEVICEPROPERTYHEADER {
  std::uint16_t cbSize;
  std::uint16_t Flags;
  PrinterHandleValue hPrinter;
  const char16_t* pszPrinterName;
};

// Dialog messages a page procedure answers (their Win32 numbers).
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_NOTIFY = 0x004E;
// WM_NOTIFY codes (lParam points to an NMHDR).
inline constexpr std::int32_t PSN_SETACTIVE = -200;
inline constexpr std::int32_t PSN_APPLY = -202;
inline constexpr std::int32_t PSN_RESET = -203;

struct NMHDR {
  void* hwndFrom;
  std::uintptr_t idFrom;
  std::int32_t code;
};

// A page's window: the driver's own object, opaque to the host. The page
// procedure receives it as hDlg.
using PageWindowHandle = void*;
using DLGPROC = std::intptr_t (*)(PageWindowHandle hDlg, std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam);

struct PROPSHEETPAGEW {
  std::uint32_t dwSize;
  std::uint32_t dwFlags;
  void* hInstance;              // the driver library's module
  std::uintptr_t pszTemplate;   // the dialog's id
  DLGPROC pfnDlgProc;
  std::intptr_t lParam;         // handed to WM_INITDIALOG
  // Builds the page's window for the host: a widget of the host's toolkit
  // (a GtkWidget) in *widget, its title, and the handle the procedure
  // receives; the procedure has had WM_INITDIALOG when it returns. Null
  // when the page cannot be made.
  PageWindowHandle (*pfnCreateWindow)(const PROPSHEETPAGEW* page, void** widget, const char** title);
};

// The user-interface library's entry points, looked up by these names.
using PFN_DrvDocumentPropertySheets = std::intptr_t (*)(PROPSHEETUI_INFO* info, std::intptr_t lParam);
using PFN_DrvDevicePropertySheets = std::intptr_t (*)(PROPSHEETUI_INFO* info, std::intptr_t lParam);
using PFN_DrvDeviceCapabilities = std::uint32_t (*)(PrinterHandleValue printer, const char16_t* deviceName,
                                                    std::uint16_t capability, void* output,
                                                    const DEVMODEW* devMode);
using PFN_DrvConvertDevMode = int (*)(const char16_t* printerName, const DEVMODEW* devModeIn, DEVMODEW* devModeOut,
                                      std::int32_t* cbNeeded, std::uint32_t mode);
using PFN_DrvDocumentEvent = int (*)(PrinterHandleValue printer, void* hdc, int escape, std::uint32_t cbIn,
                                     void* in, std::uint32_t cbOut, void* out);
using PFN_DevQueryPrintEx = int (*)(void* devQueryPrintInfo);
using PFN_DrvPrinterEvent = int (*)(const char16_t* printerName, int driverEvent, std::uint32_t flags,
                                    std::intptr_t lParam);

// The render driver's entry point: prints one job whose pages the spooler
// recorded as an EMF spool file. Returns 1 when the job was printed.
struct PRINT_JOB_INFO {
  std::uint32_t cbSize;
  std::uint32_t JobId;
  const char16_t* pPrinterName;
  const char16_t* pDocument;
  const char16_t* pUserName;
  const char16_t* pSpoolFile;  // the job's EMF spool file (data type "NT EMF 1.006")
  const DEVMODEW* pDevMode;
};
using PFN_DrvPrintJob = int (*)(const PRINT_JOB_INFO* job);

}  // namespace spooler
