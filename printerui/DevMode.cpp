/*
 * Fills and merges DEVMODE records around one fixed paper table. SetDefaultDevMode produces a
 * complete record; MergeDevMode then lays a few settings of another record over it, and
 * MergePrinterDevMode does the same with the record the spooler holds for a printer. Papers travel
 * as row numbers: FindPaperIndex turns a record's paper code into a row, and SetDevModePaper
 * writes that row's name and code back, so the two stay paired. A merge leaves the remaining
 * fields and dmFields alone, so the target needs its defaults before it. No state is kept between
 * calls.
 */
#include "printerui/DevMode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/spooler/Spooler.h"
#include "platform/spooler/VirtualPrinter.h"

namespace printerui {
namespace {

// A row's index is not its code: the codes skip 48, 49 and 123 and jump from 220 to 256, so code 9
// is row 8, code 50 is row 47 and code 256 is row 217. Codes must stay unique, because a lookup
// stops at the first match. Sizes do repeat (codes 1, 2 and 18 are all 2159 by 2794), so a size
// alone does not identify a row.
constexpr PAPER_SIZE kPapers[] = {
    {u"Letter", 2159, 2794, 1},
    {u"Letter Small", 2159, 2794, 2},
    {u"Tabloid", 2794, 4318, 3},
    {u"Ledger", 4318, 2794, 4},
    {u"Legal", 2159, 3556, 5},
    {u"Statement", 1397, 2159, 6},
    {u"Executive", 1842, 2667, 7},
    {u"A3", 2970, 4200, 8},
    {u"A4", 2100, 2970, 9},
    {u"A4 Small", 2100, 2970, 10},
    {u"A5", 1480, 2100, 11},
    {u"B4 (JIS)", 2570, 3640, 12},
    {u"B5 (JIS)", 1820, 2570, 13},
    {u"Folio", 2159, 3302, 14},
    {u"Quarto", 2150, 2750, 15},
    {u"10x14", 2540, 3556, 16},
    {u"11x17", 2794, 4318, 17},
    {u"Note", 2159, 2794, 18},
    {u"Envelope #9", 984, 2254, 19},
    {u"Envelope #10", 1048, 2413, 20},
    {u"Envelope #11", 1143, 2635, 21},
    {u"Envelope #12", 1207, 2794, 22},
    {u"Envelope #14", 1270, 2921, 23},
    {u"C size sheet", 4318, 5588, 24},
    {u"D size sheet", 5588, 8636, 25},
    {u"E size sheet", 8636, 11176, 26},
    {u"Envelope DL", 1100, 2200, 27},
    {u"Envelope C5", 1620, 2290, 28},
    {u"Envelope C3", 3240, 4580, 29},
    {u"Envelope C4", 2290, 3240, 30},
    {u"Envelope C6", 1140, 1620, 31},
    {u"Envelope C65", 1140, 2290, 32},
    {u"Envelope B4", 2500, 3530, 33},
    {u"Envelope B5", 1760, 2500, 34},
    {u"Envelope B6", 1760, 1250, 35},
    {u"Envelope", 1100, 2300, 36},
    {u"Envelope Monarch", 984, 1905, 37},
    {u"6 3/4 Envelope", 921, 1651, 38},
    {u"US Std Fanfold", 3778, 2794, 39},
    {u"German Std Fanfold", 2159, 3048, 40},
    {u"German Legal Fanfold", 2159, 3302, 41},
    {u"B4 (ISO)", 2500, 3530, 42},
    {u"Japanese Postcard", 1000, 1480, 43},
    {u"9x11", 2286, 2794, 44},
    {u"10x11", 2540, 2794, 45},
    {u"15x11", 3810, 2794, 46},
    {u"Envelope Invite", 2200, 2200, 47},
    {u"Letter Extra", 2413, 3048, 50},
    {u"Legal Extra", 2413, 3810, 51},
    {u"Tabloid Extra", 3048, 4572, 52},
    {u"A4 Extra", 2355, 3223, 53},
    {u"Letter Transverse", 2159, 2794, 54},
    {u"A4 Transverse", 2100, 2970, 55},
    {u"Letter Extra Transverse", 2413, 3048, 56},
    {u"Super A", 2270, 3560, 57},
    {u"Super B", 3050, 4870, 58},
    {u"Letter Plus", 2159, 3223, 59},
    {u"A4 Plus", 2100, 3300, 60},
    {u"A5 Transverse", 1480, 2100, 61},
    {u"B5 (JIS) Transverse", 1820, 2570, 62},
    {u"A3 Extra", 3220, 4450, 63},
    {u"A5 Extra", 1740, 2350, 64},
    {u"B5 (ISO) Extra", 2010, 2760, 65},
    {u"A2", 4200, 5940, 66},
    {u"A3 Transverse", 2970, 4200, 67},
    {u"A3 Extra Transverse", 3220, 4450, 68},
    {u"Japanese Double Postcard", 2000, 1480, 69},
    {u"A6", 1050, 1480, 70},
    {u"Japanese Envelope Kaku #2", 2400, 3320, 71},
    {u"Japanese Envelope Kaku #3", 2160, 2770, 72},
    {u"Japanese Envelope Chou #3", 1200, 2350, 73},
    {u"Japanese Envelope Chou #4", 900, 2050, 74},
    {u"Letter Rotated", 2794, 2159, 75},
    {u"A3 Rotated", 4200, 2970, 76},
    {u"A4 Rotated", 2970, 2100, 77},
    {u"A5 Rotated", 2100, 1480, 78},
    {u"B4 (JIS) Rotated", 3640, 2570, 79},
    {u"B5 (JIS) Rotated", 2570, 1820, 80},
    {u"Japanese Postcard Rotated", 1480, 1000, 81},
    {u"Double Japan Postcard Rotated", 1480, 2000, 82},
    {u"A6 Rotated", 1480, 1050, 83},
    {u"Japan Envelope Kaku #2 Rotated", 3320, 2400, 84},
    {u"Japan Envelope Kaku #3 Rotated", 2770, 2160, 85},
    {u"Japan Envelope Chou #3 Rotated", 2350, 1200, 86},
    {u"Japan Envelope Chou #4 Rotated", 2050, 900, 87},
    {u"B6 (JIS)", 1280, 1820, 88},
    {u"B6 (JIS) Rotated", 1820, 1280, 89},
    {u"12x11", 3049, 2795, 90},
    {u"Japan Envelope You #4", 1050, 2350, 91},
    {u"Japan Envelope You #4 Rotated", 2350, 1050, 92},
    {u"PRC 16K", 1880, 2600, 93},
    {u"PRC 32K", 1300, 1840, 94},
    {u"PRC 32K(Big)", 1400, 2030, 95},
    {u"PRC Envelope #1", 1020, 1650, 96},
    {u"PRC Envelope #2", 1020, 1760, 97},
    {u"PRC Envelope #3", 1250, 1760, 98},
    {u"PRC Envelope #4", 1100, 2080, 99},
    {u"PRC Envelope #5", 1100, 2200, 100},
    {u"PRC Envelope #6", 1200, 2300, 101},
    {u"PRC Envelope #7", 1600, 2300, 102},
    {u"PRC Envelope #8", 1200, 3090, 103},
    {u"PRC Envelope #9", 2290, 3240, 104},
    {u"PRC Envelope #10", 3240, 4580, 105},
    {u"PRC 16K Rotated", 2600, 1880, 106},
    {u"PRC 32K Rotated", 1840, 1300, 107},
    {u"PRC 32K(Big) Rotated", 2030, 1400, 108},
    {u"PRC Envelope #1 Rotated", 1650, 1020, 109},
    {u"PRC Envelope #2 Rotated", 1760, 1020, 110},
    {u"PRC Envelope #3 Rotated", 1760, 1250, 111},
    {u"PRC Envelope #4 Rotated", 2080, 1100, 112},
    {u"PRC Envelope #5 Rotated", 2200, 1100, 113},
    {u"PRC Envelope #6 Rotated", 2300, 1200, 114},
    {u"PRC Envelope #7 Rotated", 2300, 1600, 115},
    {u"PRC Envelope #8 Rotated", 3090, 1200, 116},
    {u"PRC Envelope #9 Rotated", 3240, 2290, 117},
    {u"PRC Envelope #10 Rotated", 4580, 3240, 118},
    {u"A0", 8410, 11890, 119},
    {u"A1", 5940, 8410, 120},
    {u"ISO B4 250 x 353 mm", 2500, 3530, 121},
    {u"a4 expanded", 2258, 2875, 122},
    {u"Letter 8 1/2 x 11 in", 2159, 2794, 124},
    {u"Legal 8 1/2 x 14 in", 2159, 3556, 125},
    {u"Tabloid 11 x 17 in", 2794, 4318, 126},
    {u"Executive 7 1/4 x 10 1/2 in", 1842, 2667, 127},
    {u"A4 210 x 297 mm", 2099, 2970, 128},
    {u"A3 297 x 420 mm", 2970, 4198, 129},
    {u"UserDef", 25400, 25400, 130},
    {u"LetterSmall", 2159, 2794, 131},
    {u"A7", 741, 1048, 132},
    {u"A8", 522, 741, 133},
    {u"A9", 370, 522, 134},
    {u"A10", 258, 370, 135},
    {u"ISO B0", 10001, 14139, 136},
    {u"ISO B1", 7070, 10001, 137},
    {u"ISO B2", 4999, 7070, 138},
    {u"ISO B3", 3531, 4999, 139},
    {u"ISO B4", 2501, 3531, 140},
    {u"ISO B5", 1760, 2501, 141},
    {u"ISO B6", 1249, 1760, 142},
    {u"JIS B0", 10301, 14559, 143},
    {u"JIS B1", 7281, 10301, 144},
    {u"JIS B2", 5151, 7281, 145},
    {u"JIS B3", 3641, 5151, 146},
    {u"JIS B4", 2572, 3641, 147},
    {u"JIS B5", 1820, 2572, 148},
    {u"JIS B6", 1281, 1820, 149},
    {u"C0", 9169, 12972, 150},
    {u"C1", 6481, 9169, 151},
    {u"C2", 4579, 6481, 152},
    {u"C3", 3239, 4579, 153},
    {u"C4", 2290, 3239, 154},
    {u"C5", 1619, 2290, 155},
    {u"C6", 1139, 1619, 156},
    {u"ARCH E", 9144, 12192, 157},
    {u"ARCH D", 6096, 9144, 158},
    {u"ARCH C", 4572, 6096, 159},
    {u"ARCH B", 3048, 4572, 160},
    {u"ARCH A", 2286, 3048, 161},
    {u"FLSA", 2159, 3302, 162},
    {u"FLSE", 2159, 3302, 163},
    {u"HalfLetter", 1397, 2159, 164},
    {u"PA4", 2099, 2794, 165},
    {u"Oversize A2", 4801, 6251, 166},
    {u"Oversize A1", 6251, 8999, 167},
    {u"Oversize A0", 8999, 12450, 168},
    {u"92x92", 23368, 23368, 169},
    {u"ANSI C", 4318, 5588, 170},
    {u"ANSI D", 5588, 8636, 171},
    {u"ANSI E", 8636, 11176, 172},
    {u"ANSI F", 7112, 10160, 173},
    {u"ARCH E1", 7620, 10668, 174},
    {u"ARCH E2", 6604, 9652, 175},
    {u"ARCH E3", 6858, 9906, 176},
    {u"Screen 640x480 (VGA)", 2258, 1693, 177},
    {u"Screen 800x600 (SVGA)", 2822, 2117, 178},
    {u"Screen 1024x768 (XGA)", 3612, 2709, 179},
    {u"Screen 1280x1024 (SXGA)", 4516, 3612, 180},
    {u"TV NTSC DV 720x480", 2540, 1693, 181},
    {u"TV NTSC D1 720x486", 2540, 1715, 182},
    {u"TV NTSC D1 Square Pix 720x540", 2540, 1905, 183},
    {u"TV PAL Square Pix 768x576", 2709, 2032, 184},
    {u"TV PAL 720x576", 2540, 2032, 185},
    {u"TV HDTV 1280x720", 4516, 2540, 186},
    {u"TV HDTV 1920x1080", 6773, 3810, 187},
    {u"ANSI A 8.5 x 11 in", 2159, 2794, 188},
    {u"ANSI B 11 x 17 in", 2794, 4318, 189},
    {u"ANSI C 17 x 22 in", 4318, 5588, 190},
    {u"ANSI D 22 x 34 in", 5588, 8636, 191},
    {u"ANSI E 34 x 44 in", 8636, 11176, 192},
    {u"ISO A4 210 x 297 mm", 2100, 2970, 193},
    {u"ISO A3 297 x 420 mm", 2970, 4200, 194},
    {u"ISO A2 420 x 594 mm", 4200, 5940, 195},
    {u"ISO A1 594 x 841 mm", 5940, 8410, 196},
    {u"ISO A0 841 x 1189 mm", 8410, 11890, 197},
    {u"ISO OS A2 480 x 625 mm", 4800, 6250, 198},
    {u"ISO OS A1 625 x 900 mm", 6250, 9000, 199},
    {u"JIS B4 257 x 364 mm", 2570, 3640, 200},
    {u"JIS B3 364 x 515 mm", 3640, 5150, 201},
    {u"JIS B2 515 x 728 mm", 5150, 7280, 202},
    {u"JIS B1 728 x 1030 mm", 7280, 10300, 203},
    {u"Arch A 9 x 12 in", 2286, 3048, 204},
    {u"Arch B 12 x 18 in", 3048, 4572, 205},
    {u"Arch C 18 x 24 in", 4572, 6096, 206},
    {u"Arch D 24 x 36 in", 6096, 9144, 207},
    {u"Arch E 36 x 48 in", 9144, 12192, 208},
    {u"Arch E1 30 x 42 in", 7620, 10668, 209},
    {u"ISO B3 353 x 500 mm", 3530, 5000, 210},
    {u"ISO B2 500 x 707 mm", 5000, 7070, 211},
    {u"ISO B1 707 x 1000 mm", 7070, 10000, 212},
    {u"ISO OS A0 900 x 1245 mm", 9000, 12450, 213},
    {u"Arch E3 27 x 39 in", 6858, 9906, 214},
    {u"Arch E2 26 x 38 in", 6604, 9652, 215},
    {u"DIN C4 229 x 324 mm", 2290, 3240, 216},
    {u"DIN C3 324 x 458 mm", 3240, 4580, 217},
    {u"DIN C2 458 x 648 mm", 4580, 6480, 218},
    {u"DIN C1 648 x 917 mm", 6480, 9170, 219},
    {u"DIN C0 917 x 1297 mm", 9170, 12970, 220},
    {u"Custom Size", 2159, 2794, 256},
};
// The loops below and the range check in SetDevModePaper run to kPaperCount, not to the array's
// own size, so a missing row would let them read past the end. Only the count is checked here:
// "Custom Size" must also stay last, since kCustomSizeRow is simply the final index.
static_assert(std::size(kPapers) == kPaperCount, "the paper table has 218 rows");

// The row whose sizes a new DEVMODE takes.
constexpr int kCustomSizeRow = kPaperCount - 1;

// Copies up to the terminator or the field's capacity, whichever comes first, and leaves the units
// after the terminator as they were.
void CopyName(char16_t* field, std::size_t capacity, const char16_t* name) {
  std::size_t i = 0;
  for (; i < capacity && name[i] != 0; ++i) field[i] = name[i];
  // A name that fills the field exactly gets no terminator. The paper names, at most 30
  // characters, leave room for one in the 32-unit form name.
  if (i < capacity) field[i] = 0;
}

// The last byte a merge reads of the source's public part.
constexpr std::size_t kMergedFieldsEnd = offsetof(DEVMODEW, dmScale) + sizeof(std::int16_t);

}  // namespace

// The span views the static table without copying it, so it stays valid for the life of the
// program.
std::span<const PAPER_SIZE> GetPaperTable() { return kPapers; }

// Searches by code, so the default follows "Letter" if rows are reordered. In the present table it
// is row 0, the same value as the fallback.
int GetDefaultPaperIndex() {
  for (int i = 0; i < kPaperCount; ++i)
    if (kPapers[i].code == 1) return i;
  return 0;
}

// Only the code decides; dmFormName and the paper's length and width are not consulted. A flagged
// code 9 gives row 8, while a flagged 123, which no row has, gives the default row 0.
int FindPaperIndex(const DEVMODEW* devMode) {
  // Without the flag dmPaperSize counts as unset, whatever number it holds.
  if (devMode != nullptr && (devMode->dmFields & spooler::DM_PAPERSIZE) != 0) {
    for (int i = 0; i < kPaperCount; ++i)
      if (kPapers[i].code == devMode->dmPaperSize) return i;
  }
  return GetDefaultPaperIndex();
}

void SetDevModePaper(DEVMODEW* devMode, int row) {
  // The range check comes before the table is indexed, so a row such as -1 or 218 leaves the
  // record untouched.
  if (devMode == nullptr || row < 0 || row >= kPaperCount) return;
  // Clearing the whole field first keeps the tail of a longer name from surviving: "A4" written
  // over "Letter" would otherwise leave "ter" behind the terminator.
  std::fill(std::begin(devMode->dmFormName), std::end(devMode->dmFormName), u'\0');
  CopyName(devMode->dmFormName, std::size(devMode->dmFormName), kPapers[row].name);
  // The largest code is 256, so the narrowing loses nothing. dmFields, dmPaperLength and
  // dmPaperWidth are left for the caller to set.
  devMode->dmPaperSize = static_cast<std::int16_t>(kPapers[row].code);
}

void SetDefaultDevMode(DEVMODEW* dm) {
  if (dm == nullptr) return;
  // Must come first, as it wipes every public field, including those not set below. It stops at
  // sizeof(DEVMODEW), so the private byte behind it is neither cleared nor written.
  std::memset(dm, 0, sizeof(DEVMODEW));
  CopyName(dm->dmDeviceName, std::size(dm->dmDeviceName), u"Quarnel Component");
  dm->dmSpecVersion = kSpecVersion;
  dm->dmDriverVersion = 1;
  dm->dmSize = static_cast<std::uint16_t>(sizeof(DEVMODEW));
  // Announces one byte beyond dmSize. Code that copies dmSize plus dmDriverExtra bytes therefore
  // reads 221, and the buffer must have that room even though this function writes only 220.
  dm->dmDriverExtra = kDriverExtra;
  dm->dmFields = kDevModeFields;
  dm->dmOrientation = 1;
  SetDevModePaper(dm, GetDefaultPaperIndex());
  // SetDevModePaper sets no dimensions, so they are taken from the "Custom Size" row: length 2794
  // from its height and width 2159 from its width. These equal the "Letter" row's sizes, so the
  // default name, code and dimensions agree.
  dm->dmPaperLength = kPapers[kCustomSizeRow].height;
  dm->dmPaperWidth = kPapers[kCustomSizeRow].width;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDefaultSource = 1;
  dm->dmPrintQuality = 600;
  dm->dmYResolution = 600;
  dm->dmColor = 2;
  dm->dmDuplex = 1;
  dm->dmTTOption = 1;
  dm->dmCollate = 0;
  dm->dmNup = 2;
  dm->dmICMMethod = 2;
  dm->dmICMIntent = 1;
  dm->dmMediaType = 1;
  dm->dmDitherType = 1;
}

// Copies orientation and scale only when flagged, but paper name, code, length and width in any
// case. The target's dmFields is not updated to show what was taken.
void MergeDevMode(DEVMODEW* target, const DEVMODEW* source) {
  // dmSize is tested before any later field is read. In the standard layout dmScale ends at byte
  // 86, so a source of 86 bytes is merged and one of 84 is ignored as a whole.
  if (target == nullptr || source == nullptr || source->dmSize < kMergedFieldsEnd) return;
  if (source->dmFields & spooler::DM_ORIENTATION) target->dmOrientation = source->dmOrientation;
  if (source->dmFields & spooler::DM_SCALE) target->dmScale = source->dmScale;
  // This runs even when the source does not flag its paper size. The lookup then yields the
  // default row, so a target set to A4 goes back to "Letter" rather than keeping its paper.
  SetDevModePaper(target, FindPaperIndex(source));
  // Length and width are taken as they stand, without a flag or range test, so zeros in the source
  // become zeros in the target. They need not match the row chosen above.
  target->dmPaperLength = source->dmPaperLength;
  target->dmPaperWidth = source->dmPaperWidth;
}

void MergePrinterDevMode(DEVMODEW* target, spooler::PrinterHandleValue printer) {
  if (target == nullptr) return;
  auto* handle = static_cast<spooler::PrinterHandle*>(printer);
  // Records who owns the handle: one passed in stays open for the caller, and only one opened here
  // is closed at the end.
  bool opened = false;
  if (handle == nullptr) {
    handle = spooler::OpenPrinter(spooler::kVirtualPrinterName, spooler::PRINTER_ACCESS_USE);
    if (handle == nullptr) return;
    opened = true;
  }
  // A failed query or fewer than 220 stored bytes skips the merge but still reaches the close
  // below.
  if (auto info = spooler::GetPrinter(handle); info && info->devMode.size() >= sizeof(DEVMODEW)) {
    DEVMODEW held;
    // The stored record is a run of bytes, so it is copied into a real DEVMODEW before its fields
    // are read. The copy also lets dmSize be lowered without altering the fetched data, and it
    // leaves out any private bytes.
    std::memcpy(&held, info->devMode.data(), sizeof held);
    // The stored size counts for no more than the bytes that are there.
    held.dmSize = static_cast<std::uint16_t>(std::min<std::size_t>(held.dmSize, info->devMode.size()));
    // MergeDevMode still applies its own size test: 220 stored bytes whose dmSize says 80 change
    // nothing.
    MergeDevMode(target, &held);
  }
  // The only return after the open attempt is the one for a failed open, so a handle opened here
  // always gets closed.
  if (opened) spooler::ClosePrinter(handle);
}

}  // namespace printerui
