// The driver's answers behind its exported entry points (the exports
// themselves are in DriverExports.cpp, the library's only extern "C" part).
// None of them shows or logs anything; failures are return values and the
// calling thread's last error.
#pragma once

#include <cstdint>

#include "platform/spooler/DriverInterface.h"

namespace printerui {

// DrvDeviceCapabilities: the capability's answer, writing a list into
// output only when output is not null; 0xFFFFFFFF for an unknown one.
std::uint32_t DeviceCapabilities(std::uint16_t capability, void* output);

// DrvConvertDevMode: only CDM_DRIVER_DEFAULT with an output and a size.
int ConvertDevMode(const spooler::DEVMODEW* in, spooler::DEVMODEW* out, std::int32_t* cbNeeded, std::uint32_t mode);

// The device capability codes answered.
enum DeviceCapability : std::uint16_t {
  DC_FIELDS = 1,
  DC_PAPERS = 2,
  DC_PAPERSIZE = 3,
  DC_MINEXTENT = 4,
  DC_MAXEXTENT = 5,
  DC_BINS = 6,
  DC_DUPLEX = 7,
  DC_SIZE = 8,
  DC_EXTRA = 9,
  DC_VERSION = 10,
  DC_DRIVER = 11,
  DC_BINNAMES = 12,
  DC_ENUMRESOLUTIONS = 13,
  DC_FILEDEPENDENCIES = 14,
  DC_TRUETYPE = 15,
  DC_PAPERNAMES = 16,
  DC_ORIENTATION = 17,
  DC_COPIES = 18,
  DC_BINADJUST = 19,
  DC_EMF_COMPLIANT = 20,
  DC_COLLATE = 22,
  DC_PERSONALITY = 25,
  DC_PRINTRATE = 26,
  DC_PRINTRATEUNIT = 27,
  DC_PRINTERMEM = 28,
  DC_MEDIAREADY = 29,
  DC_STAPLE = 30,
  DC_PRINTRATEPPM = 31,
  DC_COLORDEVICE = 32,
  DC_NUP = 33,
};

// Sizes of the string fields of the list answers, in UTF-16 units.
inline constexpr int kPaperNameField = 64;
inline constexpr int kBinNameField = 24;
inline constexpr int kPersonalityField = 32;
inline constexpr int kMediaNameField = 64;

}  // namespace printerui
