/*
 * Runs a printer driver's property sheet: the driver adds its pages through a callback, the host
 * shows them as tabs, and the results go back to the driver. An open function prepares the state
 * and the driver's header, then Start sends PROPSHEETUI_REASON_INIT, which gives the driver its
 * chance to add pages, and builds the dialog. Applying sends PSN_APPLY to the pages; a result
 * reported through the callback is stored and passed on with PROPSHEETUI_REASON_SET_RESULT. The
 * driver is given raw pointers into Impl, so that object must keep its address until
 * PROPSHEETUI_REASON_DESTROY.
 */
#include "platform/spooler/PropertySheetHost.h"

#include <cstring>

#include "platform/spooler/DriverInterface.h"
#include "platform/spooler/Spooler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"
#include "platform/win/LastError.h"
#include "platform/win/Unicode.h"

namespace spooler {

// Lives on the heap and cannot be copied, because info and the headers point at it and its
// buffers. The driver is the first member, so it is destroyed last and its library stays loaded
// while the others go.
struct PropertySheetHost::Impl {
  std::shared_ptr<DriverUi> driver;
  bool device = false;
  PrinterHandle* printer = nullptr;
  std::u16string printerName;
  DOCUMENTPROPERTYHEADER documentHeader{};
  DEVICEPROPERTYHEADER deviceHeader{};
  std::vector<std::uint8_t> devModeIn;
  std::vector<std::uint8_t> devModeOut;
  PROPSHEETUI_INFO info{};
  // Set once INIT was sent, so the destructor sends DESTROY only to a driver that has been
  // started.
  bool initialised = false;

  // One page of the driver: its window, shown on a page of the sheet.
  struct Page : ui::PropertyPage {
    Page(Impl& host, const PROPSHEETPAGEW& page) : ui::PropertyPage({}), host(host), descriptor(page) {}
    // The sheet's OK and Apply send the page PSN_APPLY.
    void OnOK() override { accepted = host.Notify(*this, PSN_APPLY) && accepted; }

    Impl& host;
    PROPSHEETPAGEW descriptor{};
    PageWindowHandle window = nullptr;
    void* widget = nullptr;  // the driver's widget on this page
    // OnOK calls Notify before it looks at the old value, so PSN_APPLY goes out even after a
    // refusal.
    bool accepted = true;    // every PSN_APPLY so far was accepted
  };
  std::vector<std::unique_ptr<Page>> pages;
  std::vector<std::intptr_t> results;
  std::unique_ptr<ui::PropertySheet> sheet;

  std::intptr_t CallDriver(std::uint16_t reason, std::intptr_t lParam) {
    info.Reason = reason;
    return device ? driver->DrvDevicePropertySheets(&info, lParam) : driver->DrvDocumentPropertySheets(&info, lParam);
  }

  // The common UI's services for the driver.
  static std::intptr_t Callback(void* sheet, std::uint32_t function, std::intptr_t a, std::intptr_t b) {
    auto* self = static_cast<Impl*>(sheet);
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW) {
      const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(a);
      if (page == nullptr || page->pfnCreateWindow == nullptr) return 0;
      self->pages.push_back(std::make_unique<Page>(*self, *page));
      // The page's number, counted from 1: the first page gives 1, and 0 stays free for a refusal.
      return static_cast<std::intptr_t>(self->pages.size());
    }
    if (function == CPSFUNC_SET_RESULT) {
      self->results.push_back(b);
      SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, reinterpret_cast<void*>(a), b};
      // This re-enters the driver, which called the host to get here, and leaves info.Reason at
      // the new value.
      self->CallDriver(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<std::intptr_t>(&result));
      return 1;
    }
    return 0;
  }

  // The sheet over the driver's pages, each page's window made by the
  // driver.
  bool BuildSheet() {
    sheet = std::make_unique<ui::PropertySheet>(device ? "Printer Properties" : "Printing Preferences");
    for (std::unique_ptr<Page>& page : pages) {
      const char* title = nullptr;
      page->window = page->descriptor.pfnCreateWindow(&page->descriptor, &page->widget, &title);
      // Start drops the host on false, and its destructor clears up the pages made so far.
      if (page->window == nullptr || page->widget == nullptr) return false;
      page->SetTitle(title != nullptr ? title : "");
      page->AddCustom(0, page->widget, 0, 0);
      sheet->AddPage(*page);
    }
    return true;
  }

  // The driver's dialog procedure gets the code in an NMHDR, as Windows sends WM_NOTIFY; a nonzero
  // answer counts as acceptance.
  bool Notify(Page& page, std::int32_t code) {
    NMHDR header{page.window, 0, code};
    return page.descriptor.pfnDlgProc(page.window, WM_NOTIFY, 0, reinterpret_cast<std::intptr_t>(&header)) != 0;
  }
};

PropertySheetHost::PropertySheetHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {

std::unique_ptr<PropertySheetHost::Impl> Prepare(const std::string& printer, bool device) {
  if (!ui::OpenDisplay()) {
    win::SetLastError(win::kErrorInvalidFunction);
    return nullptr;
  }
  auto impl = std::make_unique<PropertySheetHost::Impl>();
  impl->device = device;
  impl->driver = LoadPrinterDriverUi(printer);
  if (!impl->driver || !(device ? impl->driver->DrvDevicePropertySheets : impl->driver->DrvDocumentPropertySheets))
    return nullptr;
  // Opened after the checks above, so their early returns have no handle to close. It may be null,
  // which the destructor allows for.
  impl->printer = OpenPrinter(printer, PRINTER_ACCESS_USE);
  impl->printerName = win::Utf8ToUtf16(printer);
  impl->info.cbSize = sizeof impl->info;
  impl->info.hComPropSheet = impl.get();
  impl->info.pfnComPropSheet = &PropertySheetHost::Impl::Callback;
  return impl;
}

}  // namespace

std::unique_ptr<PropertySheetHost> PropertySheetHost::Start(std::unique_ptr<Impl> impl) {
  const std::intptr_t made = impl->CallDriver(PROPSHEETUI_REASON_INIT, 0);
  // Set whatever INIT returned, so a refused sheet gets its DESTROY too.
  impl->initialised = true;
  std::unique_ptr<PropertySheetHost> host(new PropertySheetHost(std::move(impl)));
  // A sheet that failed is freed again by the host's destructor.
  if (made <= 0 || !host->impl_->BuildSheet()) return nullptr;
  return host;
}

std::unique_ptr<PropertySheetHost> PropertySheetHost::OpenDocumentSheet(const std::string& printer,
                                                                       const std::vector<std::uint8_t>& devModeIn,
                                                                       bool noPermission) {
  auto impl = Prepare(printer, false);
  if (!impl) return nullptr;
  // The DEVMODE the sheet starts from: the caller's, else the driver's for
  // the printer.
  impl->devModeIn = devModeIn.empty() ? DocumentProperties(printer) : devModeIn;
  if (impl->devModeIn.size() < kDevModePublicSize) impl->devModeIn.resize(kDevModePublicSize + 64, 0);
  impl->devModeOut = impl->devModeIn;
  // At least 256 bytes: 220 grow to 256 with zeros, 300 stay 300. Both buffers have their final
  // size before the header takes their addresses, since a resize could move them.
  impl->devModeOut.resize(std::max<std::size_t>(impl->devModeOut.size(), 256), 0);
  DOCUMENTPROPERTYHEADER& header = impl->documentHeader;
  header.cbSize = sizeof header;
  header.hPrinter = impl->printer;
  header.pszPrinterName = impl->printerName.c_str();
  header.pdmIn = reinterpret_cast<const DEVMODEW*>(impl->devModeIn.data());
  header.pdmOut = reinterpret_cast<DEVMODEW*>(impl->devModeOut.data());
  header.cbOut = static_cast<std::uint32_t>(impl->devModeOut.size());
  header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT | (noPermission ? DM_NOPERMISSION : 0);
  impl->info.lParamInit = reinterpret_cast<std::intptr_t>(&header);
  return Start(std::move(impl));
}

std::unique_ptr<PropertySheetHost> PropertySheetHost::OpenDeviceSheet(const std::string& printer) {
  auto impl = Prepare(printer, true);
  if (!impl) return nullptr;
  DEVICEPROPERTYHEADER& header = impl->deviceHeader;
  header.cbSize = sizeof header;
  header.hPrinter = impl->printer;
  header.pszPrinterName = impl->printerName.c_str();
  impl->info.lParamInit = reinterpret_cast<std::intptr_t>(&header);
  return Start(std::move(impl));
}

PropertySheetHost::~PropertySheetHost() {
  // The pages' widgets go before the driver frees what they show.
  impl_->sheet.reset();
  impl_->pages.clear();
  // The printer handle is closed after this call, as the header given to the driver still carries
  // it.
  if (impl_->initialised) impl_->CallDriver(PROPSHEETUI_REASON_DESTROY, 0);
  if (impl_->printer != nullptr) ClosePrinter(impl_->printer);
}

std::vector<std::string> PropertySheetHost::PageTitles() const {
  std::vector<std::string> titles;
  for (const auto& page : impl_->pages) titles.push_back(page->title());
  return titles;
}

void* PropertySheetHost::PageWidget(std::size_t index) const {
  return index < impl_->pages.size() ? impl_->pages[index]->widget : nullptr;
}

bool PropertySheetHost::Apply() {
  // Clears refusals left from an earlier Apply, which would otherwise fail this one as well.
  for (auto& page : impl_->pages) page->accepted = true;
  bool all = impl_->sheet->Accept();
  // One refusing page makes the result false even when the sheet itself accepted.
  for (const auto& page : impl_->pages) all = all && page->accepted;
  return all;
}

bool PropertySheetHost::RunModal() { return impl_->sheet->DoModal(0) == ui::IDOK; }

const std::vector<std::uint8_t>& PropertySheetHost::DevMode() const { return impl_->devModeOut; }

const std::vector<std::intptr_t>& PropertySheetHost::Results() const { return impl_->results; }

}  // namespace spooler
