// The driver's entry points, called the way the spooler calls them: through
// the library loaded by its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/spooler/DriverInterface.h"
#include "platform/spooler/Spooler.h"
#include "platform/win/LastError.h"
#include "platform/win/Unicode.h"
#include "printerui/DevMode.h"
#include "tests/support/SpoolerFixture.h"

namespace {

using spooler::DEVMODEW;

// Loads the driver library once and calls its exported functions through their pointers, checking
// return values, the last error and the exact bytes left in the caller's buffers. DriverUiTest
// ends a test early when the library is missing, and DocumentDefaultsTest adds a scratch spooler
// with an installed printer for calls that need one. DevModeBuffer carries DEVMODEs in and out.
// The merge test calls the printerui functions directly, without library or spooler. Size
// variables and headers are reused from call to call, so the order of calls within a test matters.
std::shared_ptr<spooler::DriverUi> Library() {
  // Initialised on the first call only, so a failed load stays null for the rest of the process.
  static std::shared_ptr<spooler::DriverUi> ui =
      spooler::DriverUi::Load(std::string(QUARNEL_BIN_DIR) + "/" + spooler::kDriverUiFile);
  return ui;
}

struct DevModeBuffer {
  // The alignment makes the cast in get() valid for a plain byte array. The driver's DEVMODE has
  // 220 + 1 = 221 bytes, which rounded up to a multiple of four gives 224. Starting at zero lets a
  // test see that nothing was written.
  alignas(DEVMODEW) std::uint8_t bytes[224] = {};
  DEVMODEW* get() { return reinterpret_cast<DEVMODEW*>(bytes); }
};

class DriverUiTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp() keeps the test body from running, so the tests use Library()
  // without checking it again.
  void SetUp() override { ASSERT_NE(Library(), nullptr) << "the driver library cannot be loaded"; }
};

TEST_F(DriverUiTest, EveryEntryPointIsExported) {
  const auto ui = Library();
  EXPECT_NE(ui->DrvDocumentPropertySheets, nullptr);
  EXPECT_NE(ui->DrvDevicePropertySheets, nullptr);
  EXPECT_NE(ui->DrvDeviceCapabilities, nullptr);
  EXPECT_NE(ui->DrvConvertDevMode, nullptr);
  // From here on the checks are fatal, because these three pointers are called below and a null
  // one would crash the whole test program.
  ASSERT_NE(ui->DrvDocumentEvent, nullptr);
  ASSERT_NE(ui->DevQueryPrintEx, nullptr);
  ASSERT_NE(ui->DrvPrinterEvent, nullptr);
  EXPECT_EQ(ui->DrvDocumentEvent(nullptr, nullptr, spooler::DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(ui->DevQueryPrintEx(nullptr), 1);
  EXPECT_EQ(ui->DrvPrinterEvent(u"Quarnel Component", spooler::PRINTER_EVENT_INITIALIZE, 0, 0), 1);
}

TEST_F(DriverUiTest, ConvertDevModeGivesTheDefaultsIntoRoomFor224Bytes) {
  const auto convert = Library()->DrvConvertDevMode;
  DevModeBuffer out;
  // 221 would hold the DEVMODE's own bytes but is three short of the size the driver asks for. The
  // refused call writes 224 into this variable, and the next call relies on that.
  std::int32_t size = 221;
  // Cleared first, so that the error read below can only come from this call.
  win::SetLastError(0);
  EXPECT_EQ(convert(u"Quarnel Component", nullptr, out.get(), &size, spooler::CDM_DRIVER_DEFAULT), 0);
  EXPECT_EQ(size, 224);
  EXPECT_EQ(win::GetLastError(), win::kErrorInsufficientBuffer);
  EXPECT_EQ(out.get()->dmSize, 0) << "nothing written";

  EXPECT_EQ(convert(u"Quarnel Component", nullptr, out.get(), &size, spooler::CDM_DRIVER_DEFAULT), 1);
  EXPECT_EQ(size, 224) << "the size is left as it was";
  const DEVMODEW& dm = *out.get();
  // The values are widened to long so that 16-bit and 32-bit fields fit one table. Paper is
  // measured in tenths of a millimetre: Letter is 8.5 by 11 inches, and 8.5 x 254 = 2159 and 11 x
  // 254 = 2794.
  struct Field {
    const char* name;
    long value, expected;
  } fields[] = {
      {"dmSpecVersion", dm.dmSpecVersion, 0x401}, {"dmDriverVersion", dm.dmDriverVersion, 1},
      {"dmSize", dm.dmSize, 220},                 {"dmDriverExtra", dm.dmDriverExtra, 1},
      {"dmFields", long(dm.dmFields), 0x181EF53}, {"dmOrientation", dm.dmOrientation, 1},
      {"dmPaperSize", dm.dmPaperSize, 1},         {"dmPaperLength", dm.dmPaperLength, 2794},
      {"dmPaperWidth", dm.dmPaperWidth, 2159},    {"dmScale", dm.dmScale, 100},
      {"dmCopies", dm.dmCopies, 1},               {"dmDefaultSource", dm.dmDefaultSource, 1},
      {"dmPrintQuality", dm.dmPrintQuality, 600}, {"dmYResolution", dm.dmYResolution, 600},
      {"dmColor", dm.dmColor, 2},                 {"dmDuplex", dm.dmDuplex, 1},
      {"dmTTOption", dm.dmTTOption, 1},           {"dmCollate", dm.dmCollate, 0},
      {"dmNup", long(dm.dmNup), 2},               {"dmICMMethod", long(dm.dmICMMethod), 2},
      {"dmICMIntent", long(dm.dmICMIntent), 1},   {"dmMediaType", long(dm.dmMediaType), 1},
      {"dmDitherType", long(dm.dmDitherType), 1}, {"dmLogPixels", dm.dmLogPixels, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
  EXPECT_EQ(win::Utf16ToUtf8(dm.dmDeviceName), "Quarnel Component");
  EXPECT_EQ(win::Utf16ToUtf8(dm.dmFormName), "Letter");

  // The buffer and size are the ones that just worked, so the refusal is due to the mode alone.
  for (std::uint32_t mode : {spooler::CDM_CONVERT, spooler::CDM_CONVERT351}) {
    win::SetLastError(0);
    EXPECT_EQ(convert(u"Quarnel Component", nullptr, out.get(), &size, mode), 0);
    EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
  }
  EXPECT_EQ(convert(u"Quarnel Component", nullptr, nullptr, &size, spooler::CDM_DRIVER_DEFAULT), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
  EXPECT_EQ(convert(u"Quarnel Component", nullptr, out.get(), nullptr, spooler::CDM_DRIVER_DEFAULT), 0);
}

TEST_F(DriverUiTest, DeviceCapabilitiesAnswerByCapability) {
  const auto caps = Library()->DrvDeviceCapabilities;
  // Without an output pointer a list capability only reports its count, which is how a caller
  // learns how much room to provide.
  auto ask = [&](std::uint16_t capability, void* output = nullptr) {
    return caps(nullptr, u"Quarnel Component", capability, output, nullptr);
  };
  // Some answers pack two 16-bit numbers: 0x00640064 is 100 and 100, 0x7FFF7FFF is 32767 and
  // 32767. 0xFFFFFFFF is -1 in an unsigned result and is what 0, 21 and 99 get.
  struct Scalar {
    std::uint16_t capability;
    std::uint32_t answer;
  } scalars[] = {{1, 0x181EF53},  {4, 0x00640064}, {5, 0x7FFF7FFF}, {7, 0},  {8, 220},   {9, 1},  {10, 0x401},
                 {11, 1},         {14, 0},         {15, 6},          {17, 90}, {18, 9999}, {19, 0}, {20, 1},
                 {22, 0},         {26, 60},        {27, 1},          {28, 4096}, {30, 0},  {31, 60}, {32, 1},
                 {33, 0},         {21, 0xFFFFFFFF}, {0, 0xFFFFFFFF}, {99, 0xFFFFFFFF}};
  for (const Scalar& s : scalars) EXPECT_EQ(ask(s.capability), s.answer) << "capability " << s.capability;
  EXPECT_EQ(ask(8) + ask(9), 221u) << "DC_SIZE and DC_EXTRA give the driver's DEVMODE";

  // Lists: the count, and the list only when there is room for it.
  std::vector<std::uint16_t> papers(220, 0xEEEE);
  // The vector has two entries more than the list. They keep their 0xEEEE filling unless the
  // driver writes too far.
  EXPECT_EQ(ask(2), 218u);
  EXPECT_EQ(ask(2, papers.data()), 218u);
  EXPECT_EQ(papers.front(), 1);
  EXPECT_EQ(papers[217], 256);
  EXPECT_EQ(papers[218], 0xEEEE) << "nothing past the list";
  // None of these codes may be offered. The count stops at entry 218, so the spare entries are
  // left out.
  for (std::uint16_t absent : {48, 49, 123})
    EXPECT_EQ(std::count(papers.begin(), papers.begin() + 218, absent), 0) << absent;

  // Two numbers for each paper: the width of row i is at 2 * i and its length at 2 * i + 1.
  std::vector<std::int32_t> sizes(2 * 218);
  EXPECT_EQ(ask(3, sizes.data()), 218u);
  // The code, size and name lists run in parallel, so an index found among the codes also selects
  // the size here and the name further down. The size list must keep its order when a paper is
  // added.
  const std::size_t a4Wide = std::find(papers.begin(), papers.end(), 128) - papers.begin();
  EXPECT_EQ(sizes[2 * a4Wide], 2099) << "\"A4 210 x 297 mm\" is 0.1 mm short";
  const std::size_t a3 = std::find(papers.begin(), papers.end(), 129) - papers.begin();
  // The length this time, hence the + 1: 4198 is 419.8 mm.
  EXPECT_EQ(sizes[2 * a3 + 1], 4198);

  // Names sit in fixed slots of 64 characters, the last starting at 64 * 217 = 13888. Filling with
  // '#' means a name reads correctly only if the driver wrote its terminating zero.
  std::vector<char16_t> names(64 * 218, u'#');
  EXPECT_EQ(ask(16, names.data()), 218u);
  EXPECT_EQ(std::u16string(names.data()), u"Letter");
  EXPECT_EQ(std::u16string(names.data() + 64 * 217), u"Custom Size");
  EXPECT_EQ(std::u16string(names.data() + 64 * a4Wide), u"A4 210 x 297 mm");

  std::uint16_t bin = 0;
  EXPECT_EQ(ask(6, &bin), 1u);
  EXPECT_EQ(bin, 1);
  // A resolution is a pair, so the count of 1 stands for two numbers.
  std::int32_t resolution[2] = {};
  EXPECT_EQ(ask(13, resolution), 1u);
  EXPECT_EQ(resolution[0], 600);
  EXPECT_EQ(resolution[1], 600);
  struct Text {
    std::uint16_t capability;
    const char16_t* text;
  } texts[] = {{12, u"Paper Tray"}, {25, u"EMF"}, {29, u"Letter"}};
  for (const Text& t : texts) {
    char16_t field[64] = {};
    EXPECT_EQ(ask(t.capability, field), 1u);
    EXPECT_EQ(std::u16string(field), t.text);
  }
}

class DocumentDefaultsTest : public DriverUiTest {
 protected:
  testsupport::ScratchSpooler scratch_{"driver-ui"};
  // The first argument is null, which selects the path without a property sheet; the header's
  // address then travels as an integer, as the driver interface expects. Results come back in the
  // header and in the buffers it points to.
  std::intptr_t Call(spooler::DOCUMENTPROPERTYHEADER& header) {
    return Library()->DrvDocumentPropertySheets(nullptr, reinterpret_cast<std::intptr_t>(&header));
  }
};

TEST_F(DocumentDefaultsTest, WithoutASheetTheDriverGivesItsDevModeMergedWithThePrintersAndTheCallers) {
  ASSERT_TRUE(scratch_.InstallVirtualPrinter());
  // Zeroed, so with no mode flag and no buffers the first call only asks for the size.
  spooler::DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  EXPECT_EQ(Call(header), 224);
  EXPECT_EQ(header.cbOut, 224u);

  // The printer holds A4 landscape: a document gets that.
  spooler::PrinterHandle* printer = spooler::OpenPrinter("Quarnel Component", spooler::PRINTER_ALL_ACCESS);
  ASSERT_NE(printer, nullptr);
  DevModeBuffer held;
  printerui::SetDefaultDevMode(held.get());
  held.get()->dmOrientation = 2;
  // The form name is left at "Letter" on purpose: the "A4" read back below shows that the driver
  // takes the name from the paper code and not from the stored text.
  held.get()->dmPaperSize = 9;
  held.get()->dmPaperWidth = 2100;
  held.get()->dmPaperLength = 2970;
  auto key = win::RegistryKey::Open(win::RegistryRoot::kLocalMachine,
                                    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Quarnel Component");
  // Written straight into the printer's registry key, 221 bytes long, without the three bytes of
  // padding.
  ASSERT_TRUE(key && key->SetBinary("Default DevMode", std::vector<std::uint8_t>(held.bytes, held.bytes + 221)));

  DevModeBuffer out;
  header.hPrinter = printer;
  header.pdmOut = out.get();
  header.cbOut = 224;
  header.fMode = spooler::DM_OUT_BUFFER;
  EXPECT_EQ(Call(header), 1);
  EXPECT_EQ(out.get()->dmOrientation, 2);
  EXPECT_EQ(win::Utf16ToUtf8(out.get()->dmFormName), "A4");
  EXPECT_EQ(out.get()->dmPaperWidth, 2100);
  EXPECT_EQ(out.bytes[221], 0) << "dmSize + dmDriverExtra bytes are copied, no more";

  // The caller's DEVMODE is merged last: its scale and paper.
  DevModeBuffer in;
  printerui::SetDefaultDevMode(in.get());
  in.get()->dmScale = 50;
  in.get()->dmPaperSize = 5;  // Legal
  in.get()->dmPaperWidth = 2159;
  in.get()->dmPaperLength = 3556;
  header.pdmIn = in.get();
  // Three layers now apply in order: the driver's defaults, the printer's DEVMODE and the
  // caller's. Orientation goes from 1 to 2 with the printer's and back to 1 with the caller's,
  // whose defaults flag that field.
  header.fMode = spooler::DM_OUT_BUFFER | spooler::DM_IN_BUFFER;
  EXPECT_EQ(Call(header), 1);
  EXPECT_EQ(out.get()->dmScale, 50);
  EXPECT_EQ(win::Utf16ToUtf8(out.get()->dmFormName), "Legal");
  EXPECT_EQ(out.get()->dmOrientation, 1) << "the caller's DEVMODE flags its orientation too";

  // A buffer too small for the DEVMODE is not written past.
  std::memset(out.bytes, 0x5A, sizeof out.bytes);
  // 100 is less than the 221 bytes to copy. The first byte keeping its 0x5A shows that the call
  // refuses outright and does not copy a shortened DEVMODE.
  header.cbOut = 100;
  win::SetLastError(0);
  EXPECT_EQ(Call(header), -1);
  EXPECT_EQ(win::GetLastError(), win::kErrorInsufficientBuffer);
  EXPECT_EQ(out.bytes[0], 0x5A);
  // Closed only after the last call, since the header still holds this handle.
  spooler::ClosePrinter(printer);
}

TEST(DevModeMerge, PaperRowsAndFieldsAsTheSourceFlagsThem) {
  DevModeBuffer target, source;
  // In the second row code 9 and scale 75 are present but not flagged, so the target keeps paper 1
  // and scale 100, and only orientation 2 goes over. In the third, the paper is flagged but 123 is
  // in no row, so code and form name stay as they were while width and length still change.
  struct Case {
    const char* what;
    std::uint32_t fields;
    std::int16_t paperSize, orientation, scale;
    std::int16_t width, length;
    const char* form;
    std::int16_t expectedSize, expectedOrientation, expectedScale;
  } cases[] = {
      {"all flagged", spooler::DM_PAPERSIZE | spooler::DM_ORIENTATION | spooler::DM_SCALE, 9, 2, 75, 2100, 2970, "A4", 9, 2, 75},
      {"no paper flag", spooler::DM_ORIENTATION, 9, 2, 75, 1000, 2000, "Letter", 1, 2, 100},
      {"a code no row has", spooler::DM_PAPERSIZE, 123, 2, 75, 1234, 2345, "Letter", 1, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides are reset in each round, so no case sees values left by the one before.
    printerui::SetDefaultDevMode(target.get());
    printerui::SetDefaultDevMode(source.get());
    source.get()->dmFields = c.fields;
    source.get()->dmPaperSize = c.paperSize;
    source.get()->dmOrientation = c.orientation;
    source.get()->dmScale = c.scale;
    source.get()->dmPaperWidth = c.width;
    source.get()->dmPaperLength = c.length;
    printerui::MergeDevMode(target.get(), source.get());
    EXPECT_EQ(target.get()->dmPaperSize, c.expectedSize);
    EXPECT_EQ(win::Utf16ToUtf8(target.get()->dmFormName), c.form);
    EXPECT_EQ(target.get()->dmOrientation, c.expectedOrientation);
    EXPECT_EQ(target.get()->dmScale, c.expectedScale);
    EXPECT_EQ(target.get()->dmPaperWidth, c.width) << "length and width are always copied";
    EXPECT_EQ(target.get()->dmPaperLength, c.length);
  }
  // A source whose size does not reach the fields is not read.
  printerui::SetDefaultDevMode(target.get());
  // 70 bytes end before dmFields, which starts at offset 72 after the 64-byte device name and four
  // 16-bit fields. The source still holds the last case's width of 1234, so the 2159 below proves
  // that it was not read.
  source.get()->dmSize = 70;
  printerui::MergeDevMode(target.get(), source.get());
  EXPECT_EQ(target.get()->dmPaperWidth, 2159);
  // Null on either side must be accepted; getting through these calls is the whole check.
  printerui::MergeDevMode(nullptr, source.get());
  printerui::MergeDevMode(target.get(), nullptr);
  printerui::SetDefaultDevMode(nullptr);
}

}  // namespace
