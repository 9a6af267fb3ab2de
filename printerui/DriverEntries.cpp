/*
 * Answers questions about the printer from fixed values and the paper table, and fills in the
 * default DEVMODE. DeviceCapabilities handles one capability per call. A list answer returns its
 * count and is written only when a buffer is given, so a caller can ask with null first and size
 * the buffer from the count. ConvertDevMode checks its arguments and the buffer size before
 * SetDefaultDevMode writes anything. Nothing is kept between calls.
 */
#include "printerui/DriverEntries.h"

#include <cstring>

#include "platform/win/LastError.h"
#include "printerui/DevMode.h"

namespace printerui {
namespace {

// Copies text into a field of size units (cut, and terminated when room is
// left).
void PutText(char16_t* field, int size, const char16_t* text) {
  // "Paper Tray" in a field of 24 units takes units 0 to 9 and the terminator goes to unit 10. A
  // text of 24 units or more fills the field with no terminator, so a reader must stop at the
  // field's size.
  int i = 0;
  for (; i < size && text[i] != 0; ++i) field[i] = text[i];
  if (i < size) field[i] = 0;
}

}  // namespace

std::uint32_t DeviceCapabilities(std::uint16_t capability, void* output) {
  const auto papers = GetPaperTable();
  switch (capability) {
    case DC_FIELDS:
      return kDevModeFields;
    case DC_PAPERS:
      if (output != nullptr) {
        auto* codes = static_cast<std::uint16_t*>(output);
        for (std::size_t i = 0; i < papers.size(); ++i) codes[i] = static_cast<std::uint16_t>(papers[i].code);
      }
      return kPaperCount;
    case DC_PAPERSIZE:
      if (output != nullptr) {
        // POINTs of two 32-bit values: width, height.
        auto* sizes = static_cast<std::int32_t*>(output);
        // Width and height alternate: paper 2 is written to sizes[4] and sizes[5].
        for (std::size_t i = 0; i < papers.size(); ++i) {
          sizes[2 * i] = papers[i].width;
          sizes[2 * i + 1] = papers[i].height;
        }
      }
      return kPaperCount;
    case DC_MINEXTENT:
      // Two 16-bit extents packed in one value: 0x0064, or 100, in each half.
      return 0x00640064;
    case DC_MAXEXTENT:
      return 0x7FFF7FFF;
    case DC_BINS:
      if (output != nullptr) *static_cast<std::uint16_t*>(output) = 1;
      return 1;
    case DC_DUPLEX:
      return 0;
    case DC_SIZE:
      return sizeof(DEVMODEW);
    case DC_EXTRA:
      return kDriverExtra;
    case DC_VERSION:
      return kSpecVersion;
    case DC_DRIVER:
      return 1;
    case DC_BINNAMES:
      if (output != nullptr) PutText(static_cast<char16_t*>(output), kBinNameField, u"Paper Tray");
      return 1;
    case DC_ENUMRESOLUTIONS:
      if (output != nullptr) {
        auto* pair = static_cast<std::int32_t*>(output);
        pair[0] = 600;
        pair[1] = 600;
      }
      return 1;
    case DC_FILEDEPENDENCIES:
      return 0;
    case DC_TRUETYPE:
      return 6;
    case DC_PAPERNAMES:
      if (output != nullptr) {
        auto* names = static_cast<char16_t*>(output);
        // Names lie at a fixed stride, whatever their length: with 64 units a name, paper 2 starts
        // at unit 128.
        for (std::size_t i = 0; i < papers.size(); ++i) PutText(names + i * kPaperNameField, kPaperNameField, papers[i].name);
      }
      return kPaperCount;
    case DC_ORIENTATION:
      return 90;
    case DC_COPIES:
      return 9999;
    case DC_BINADJUST:
      return 0;
    case DC_EMF_COMPLIANT:
      return 1;
    case DC_COLLATE:
      return 0;
    case DC_PERSONALITY:
      if (output != nullptr) PutText(static_cast<char16_t*>(output), kPersonalityField, u"EMF");
      return 1;
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM:
      return 60;
    case DC_PRINTRATEUNIT:
      return 1;
    case DC_PRINTERMEM:
      return 4096;
    case DC_MEDIAREADY:
      if (output != nullptr) PutText(static_cast<char16_t*>(output), kMediaNameField, u"Letter");
      return 1;
    case DC_STAPLE:
    case DC_NUP:
      return 0;
    case DC_COLORDEVICE:
      return 1;
    default:
      // The bits of -1, kept apart from 0, which is a real answer for capabilities such as
      // DC_DUPLEX.
      return 0xFFFFFFFFu;
  }
}

int ConvertDevMode(const spooler::DEVMODEW*, spooler::DEVMODEW* out, std::int32_t* cbNeeded, std::uint32_t mode) {
  if (mode != spooler::CDM_DRIVER_DEFAULT || out == nullptr || cbNeeded == nullptr) {
    win::SetLastError(win::kErrorInvalidParameter);
    return 0;
  }
  // The size needed goes back through cbNeeded, so the caller can allocate that much and call
  // again; out is untouched until the size is enough.
  if (*cbNeeded < static_cast<std::int32_t>(kDevModeBufferSize)) {
    *cbNeeded = static_cast<std::int32_t>(kDevModeBufferSize);
    win::SetLastError(win::kErrorInsufficientBuffer);
    return 0;
  }
  SetDefaultDevMode(out);
  return 1;
}

}  // namespace printerui
