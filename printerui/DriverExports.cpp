// The entry points of the driver's user-interface library, looked up by
// name by the spooler and the printing dialogs.
#include <dlfcn.h>

#include <cstdint>

#include "platform/spooler/DriverInterface.h"
#include "printerui/DriverEntries.h"
#include "printerui/PropertySheets.h"

#define QUARNEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kProcessDetach = 0;
constexpr std::uint32_t kProcessAttach = 1;

}  // namespace

QUARNEL_EXPORT int DllMain(void* instance, std::uint32_t reason, void*) {
  if (reason == kProcessAttach) printerui::SetModuleHandle(instance);
  if (reason == kProcessDetach) printerui::SetModuleHandle(nullptr);
  return 1;
}

namespace {

// The loader's attach and detach: the module handle is this library's
// base address.
__attribute__((constructor)) void Attach() {
  Dl_info info{};
  DllMain(::dladdr(reinterpret_cast<void*>(&Attach), &info) != 0 ? info.dli_fbase : nullptr, kProcessAttach, nullptr);
}
__attribute__((destructor)) void Detach() { DllMain(nullptr, kProcessDetach, nullptr); }

// One body for the three events the driver has nothing to do for.
int Accept() { return 1; }

}  // namespace

QUARNEL_EXPORT std::intptr_t DrvDocumentPropertySheets(spooler::PROPSHEETUI_INFO* info, std::intptr_t lParam) {
  if (info == nullptr)
    return printerui::GetDefaultDocumentProperties(reinterpret_cast<spooler::DOCUMENTPROPERTYHEADER*>(lParam));
  if (info->lParamInit == 0) return -1;
  return printerui::DocumentPropertySheetsUi(info, lParam);
}

QUARNEL_EXPORT std::intptr_t DrvDevicePropertySheets(spooler::PROPSHEETUI_INFO* info, std::intptr_t lParam) {
  return printerui::DevicePropertySheetsUi(info, lParam);
}

QUARNEL_EXPORT std::uint32_t DrvDeviceCapabilities(void*, const char16_t*, std::uint16_t capability, void* output,
                                                   const spooler::DEVMODEW*) {
  return printerui::DeviceCapabilities(capability, output);
}

QUARNEL_EXPORT int DrvConvertDevMode(const char16_t*, const spooler::DEVMODEW* in, spooler::DEVMODEW* out,
                                     std::int32_t* cbNeeded, std::uint32_t mode) {
  return printerui::ConvertDevMode(in, out, cbNeeded, mode);
}

QUARNEL_EXPORT int DrvDocumentEvent(void*, void*, int, std::uint32_t, void*, std::uint32_t, void*) { return Accept(); }

QUARNEL_EXPORT int DevQueryPrintEx(void*) { return Accept(); }

QUARNEL_EXPORT int DrvPrinterEvent(const char16_t*, int, std::uint32_t, std::intptr_t) { return Accept(); }
