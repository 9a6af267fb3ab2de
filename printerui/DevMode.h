// The virtual printer's DEVMODE and paper table: the driver's defaults, how
// another DEVMODE is merged into them, and the papers it offers.
//
// The driver's DEVMODE is the 220-byte public part and one private byte:
// dmDriverExtra 1 is what marks a DEVMODE as this driver's own (the byte
// carries no value). Buffers for it are kDevModeBufferSize bytes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/spooler/DriverInterface.h"

namespace printerui {

using spooler::DEVMODEW;

inline constexpr std::uint16_t kDriverExtra = 1;
inline constexpr std::size_t kDevModeSize = spooler::kDevModePublicSize + kDriverExtra;  // 221
inline constexpr std::size_t kDevModeBufferSize = 224;
inline constexpr std::uint32_t kDevModeFields = 0x181EF53;
inline constexpr std::uint16_t kSpecVersion = 0x401;

// One row of the paper table: sizes in 0.1 mm, portrait.
struct PAPER_SIZE {
  const char16_t* name;  // at most 30 characters
  std::int16_t width;
  std::int16_t height;
  std::int32_t code;  // DMPAPER code
};

inline constexpr int kPaperCount = 218;
// The table's 218 rows, in the order the driver offers them.
std::span<const PAPER_SIZE> GetPaperTable();
// The first row with code 1 ("Letter").
int GetDefaultPaperIndex();
// The row of the DEVMODE's dmPaperSize when its dmFields has DM_PAPERSIZE
// and a row has that code; otherwise the default row.
int FindPaperIndex(const DEVMODEW* devMode);
// dmFormName and dmPaperSize from a row; row -1 changes nothing.
void SetDevModePaper(DEVMODEW* devMode, int row);

// Clears the public part and sets the driver's defaults; null does nothing.
void SetDefaultDevMode(DEVMODEW* devMode);
// Merges orientation and scale (as the source's dmFields flag them), the
// paper row and, always, paper length and width. Null on either side, or a
// source whose dmSize does not reach those fields, does nothing.
void MergeDevMode(DEVMODEW* target, const DEVMODEW* source);
// Merges the DEVMODE the printer holds (through the given handle, or the
// printer "Quarnel Component" opened for the call); a printer that cannot
// be opened or holds none leaves the target as it was.
void MergePrinterDevMode(DEVMODEW* target, spooler::PrinterHandleValue printer);

}  // namespace printerui
