// The driver's document and device property sheets through the common
// property-sheet protocol (PROPSHEETUI_INFO and its callback): the document
// sheet's four pages (Paper Size edits the DEVMODE; Description, Security
// and Advanced edit the PDF profile), the device sheet's one page, and the
// DEVMODE a caller gets without a sheet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/spooler/DriverInterface.h"
#include "printerui/DevMode.h"
#include "printerui/PageView.h"
#include "printerui/PageWindow.h"
#include "printerui/PdfProfile.h"

namespace printerui {

// The dialog ids of the pages.
inline constexpr int kPaperSizeDialog = 124;
inline constexpr int kDescriptionDialog = 182;
inline constexpr int kSecurityDialog = 212;
inline constexpr int kAdvancedDialog = 184;
inline constexpr int kDeviceDialog = 102;
// Paper units of the Paper Size page (its radio buttons' ids).
inline constexpr int kUnitMillimetres = 1016;
inline constexpr int kUnitInches = 1017;

// What owns the windows made for a sheet's pages, and their views (which
// go first).
struct PageOwner {
  std::vector<std::unique_ptr<PageWindow>> windows;
  std::vector<std::unique_ptr<PageView>> views;
};

// One open document sheet; owned through the sheet's UserData.
struct PrinterUiState : PageOwner {
  alignas(DEVMODEW) std::uint8_t devModeBuffer[kDevModeBufferSize] = {};
  std::array<spooler::PROPSHEETPAGEW, 4> pages{};
  spooler::PFNCOMPROPSHEET callback = nullptr;
  void* sheet = nullptr;
  std::array<std::intptr_t, 4> pageHandles{};
  bool mayUpdate = false;
  int paperUnit = kUnitInches;
  PdfProfile profile;

  DEVMODEW* devMode() { return reinterpret_cast<DEVMODEW*>(devModeBuffer); }
};

// The device sheet's page record.
struct DevicePageRecord : PageOwner {
  spooler::PFNCOMPROPSHEET callback = nullptr;
  std::intptr_t pageHandle = 0;
  void* sheet = nullptr;
  spooler::PROPSHEETPAGEW page{};
};

// The DEVMODE without a sheet (a DOCUMENTPROPERTYHEADER alone).
std::intptr_t GetDefaultDocumentProperties(spooler::DOCUMENTPROPERTYHEADER* header);
// The document sheet by the info's Reason.
std::intptr_t DocumentPropertySheetsUi(spooler::PROPSHEETUI_INFO* info, std::intptr_t lParam);
std::intptr_t DevicePropertySheetsUi(spooler::PROPSHEETUI_INFO* info, std::intptr_t lParam);

// The page procedures.
std::intptr_t PaperSizePageProc(void* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t DescriptionPageProc(void* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t SecurityPageProc(void* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t AdvancedPageProc(void* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t DevicePageProc(void* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// The page descriptors' window maker: a PageWindow for the page, sent
// WM_INITDIALOG, and (widget not null) its GTK view.
spooler::PageWindowHandle CreatePageWindow(const spooler::PROPSHEETPAGEW* page, void** widget, const char** title);

// The module handle the page descriptors carry (set when the library loads).
void* ModuleHandle();
void SetModuleHandle(void* module);

}  // namespace printerui
