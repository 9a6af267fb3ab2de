// The common property-sheet UI that the printing dialogs use for a
// printer's driver: it asks the driver's user-interface library for its
// pages through the PROPSHEETUI protocol (DrvDocumentPropertySheets or
// DrvDevicePropertySheets with the host's callback), shows them as the tabs
// of one property sheet of the window model with OK, Cancel and Apply, and
// hands the results back:
// Apply (and OK) send every page PSN_APPLY; a page that reports a result
// (CPSFUNC_SET_RESULT) makes the host tell the driver
// (PROPSHEETUI_REASON_SET_RESULT), which fills the caller's DEVMODE.
//
// User-interface thread only; a display must be there (null otherwise).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spooler {

class PropertySheetHost {
 public:
  // The printer's document sheet over devModeIn (empty: none), which may
  // change the DEVMODE it gives back unless noPermission. Null (last error
  // set) when the printer's driver, its library or a display is missing,
  // or the driver refuses the sheet.
  static std::unique_ptr<PropertySheetHost> OpenDocumentSheet(const std::string& printer,
                                                              const std::vector<std::uint8_t>& devModeIn,
                                                              bool noPermission = false);
  // The printer's device sheet.
  static std::unique_ptr<PropertySheetHost> OpenDeviceSheet(const std::string& printer);
  // Destroys the dialog and its pages, then lets the driver free its sheet.
  ~PropertySheetHost();
  PropertySheetHost(const PropertySheetHost&) = delete;
  PropertySheetHost& operator=(const PropertySheetHost&) = delete;

  // The tab titles and the driver's widget (a GtkWidget*) on a tab.
  std::vector<std::string> PageTitles() const;
  void* PageWidget(std::size_t index) const;

  // What the Apply button does; true when every page accepted it.
  bool Apply();
  // Shows the sheet modally and waits for OK (which applies first), Cancel
  // or its closing; true for OK.
  bool RunModal();
  // The DEVMODE as the sheet leaves it for the caller.
  const std::vector<std::uint8_t>& DevMode() const;
  // The results the pages reported, in order (CPSUI_OK or CPSUI_CANCEL).
  const std::vector<std::intptr_t>& Results() const;

  struct Impl;  // the host's state, defined where it is used

 private:
  explicit PropertySheetHost(std::unique_ptr<Impl> impl);
  // Asks the driver for the sheet and builds its dialog.
  static std::unique_ptr<PropertySheetHost> Start(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace spooler
