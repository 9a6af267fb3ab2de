// The document and device sheets through the common property-sheet
// protocol, with a stand-in for the common UI that keeps the pages it is
// given and the results reported to it; the pages are played as a user
// would, through their page windows.
#include "printerui/PropertySheets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/LastError.h"
#include "platform/win/Registry.h"
#include "platform/win/Unicode.h"
#include "printerui/PdfProfile.h"
#include "tests/support/SpoolerFixture.h"

namespace {

using printerui::PageWindow;
using spooler::DEVMODEW;

// Takes the place of the host's side of the protocol. The sheet code hands back hComPropSheet as
// the first argument of the callback, and SetUp points that at this object. Results are only
// recorded here and not passed on to the sheet, so a test must send SET_RESULT itself after a page
// has applied.
struct CommonUi {
  std::vector<spooler::PROPSHEETPAGEW> pages;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> results;  // page handle, result
  bool refuseAdd = false;

  static std::intptr_t Callback(void* sheet, std::uint32_t function, std::intptr_t a, std::intptr_t b) {
    auto* ui = static_cast<CommonUi*>(sheet);
    if (function == spooler::CPSFUNC_ADD_PROPSHEETPAGEW) {
      // Zero in place of a handle tells the sheet that its page was not added.
      if (ui->refuseAdd) return 0;
      ui->pages.push_back(*reinterpret_cast<const spooler::PROPSHEETPAGEW*>(a));
      // The page is already in the list when the handle is made, so the first page gets 1001, the
      // second 1002.
      return static_cast<std::intptr_t>(1000 + ui->pages.size());
    }
    if (function == spooler::CPSFUNC_SET_RESULT) ui->results.emplace_back(a, b);
    return 1;
  }
};

// Raw room for a DEVMODEW and the driver's bytes behind it, aligned so that the cast is valid.
// SetUp gives the same 224 as cbOut; the two must change together.
struct DevModeBuffer {
  alignas(DEVMODEW) std::uint8_t bytes[224] = {};
  DEVMODEW* get() { return reinterpret_cast<DEVMODEW*>(bytes); }
};

// Plays the host for a document sheet. Every call goes through info_, whose UserData carries the
// sheet's state from INIT to DESTROY, so INIT must come before pages are made or results sent.
// info_ points to ui_ and header_, and header_ to out_; tests change header_ before INIT to pick
// their case.
class PropertySheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(printerui::kProfileKeyFileSetting, (std::string(QUARNEL_BIN_DIR) + "/Quarnel Component.key").c_str(), 1);
    // If this fails, the test body is skipped but TearDown still runs; UserData is then 0 and no
    // DESTROY is sent.
    ASSERT_TRUE(scratch_.InstallVirtualPrinter());
    // The output starts with the defaults, so a test can tell an untouched buffer from a written
    // one.
    printerui::SetDefaultDevMode(out_.get());
    header_.cbSize = sizeof header_;
    header_.pszPrinterName = u"Quarnel Component";
    header_.pdmOut = out_.get();
    header_.cbOut = 224;
    header_.fMode = spooler::DM_OUT_BUFFER;
    info_.cbSize = sizeof info_;
    info_.hComPropSheet = &ui_;
    info_.pfnComPropSheet = &CommonUi::Callback;
    info_.lParamInit = reinterpret_cast<std::intptr_t>(&header_);
  }
  void TearDown() override {
    // A test may have destroyed its sheet already, or never have started one; UserData is 0 in
    // both cases.
    if (info_.UserData != 0) Reason(spooler::PROPSHEETUI_REASON_DESTROY);
    ::unsetenv(printerui::kProfileKeyFileSetting);
  }

  std::intptr_t Reason(std::uint16_t reason, std::intptr_t lParam = 0) {
    info_.Reason = reason;
    return printerui::DocumentPropertySheetsUi(&info_, lParam);
  }
  // The page of a dialog, made as the host makes it.
  PageWindow& Page(int dialog, const char** title = nullptr) {
    for (const auto& page : ui_.pages)
      if (static_cast<int>(page.pszTemplate) == dialog)
        return *static_cast<PageWindow*>(printerui::CreatePageWindow(&page, nullptr, title));
    ADD_FAILURE() << "no page " << dialog;
    // ADD_FAILURE does not end the test, so the caller still needs a window to refer to. This one
    // stands in until the test is over.
    static PageWindow none(*printerui::FindDialogTemplate(102), nullptr);
    return none;
  }
  std::intptr_t SetResult(std::intptr_t result) {
    // The sheet gets only the address of this local, which lives just for the length of the call.
    spooler::SETRESULT_INFO set{sizeof set, 0, nullptr, result};
    return Reason(spooler::PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<std::intptr_t>(&set));
  }
  win::RegistryKey Profile() { return *win::RegistryKey::Create(win::RegistryRoot::kCurrentUser, printerui::kPdfProfileKey); }
  // Gives the row of a paper in the list of control 1039, which follows the order of the paper
  // table; -1 when no paper has that name.
  int PaperRow(const char16_t* name) {
    const auto papers = printerui::GetPaperTable();
    for (std::size_t i = 0; i < papers.size(); ++i)
      if (std::u16string(papers[i].name) == name) return static_cast<int>(i);
    return -1;
  }

  testsupport::ScratchSpooler scratch_{"sheets"};
  CommonUi ui_;
  DevModeBuffer out_;
  spooler::DOCUMENTPROPERTYHEADER header_{};
  spooler::PROPSHEETUI_INFO info_{};
};

TEST_F(PropertySheetsTest, TheDocumentSheetAddsItsFourPagesAndIsFreedAgain) {
  ASSERT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), 1);
  ASSERT_EQ(ui_.pages.size(), 4u);
  const int dialogs[] = {124, 182, 212, 184};
  const char* titles[] = {"Paper Size", "Description", "Security", "Advanced"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(titles[i]);
    EXPECT_EQ(static_cast<int>(ui_.pages[i].pszTemplate), dialogs[i]);
    EXPECT_EQ(ui_.pages[i].dwSize, sizeof(spooler::PROPSHEETPAGEW));
    // Each page carries the sheet's UserData, which ties all four to the same state.
    EXPECT_EQ(ui_.pages[i].lParam, static_cast<std::intptr_t>(info_.UserData));
    const char* title = nullptr;
    Page(dialogs[i], &title);
    EXPECT_STREQ(title, titles[i]);
  }
  EXPECT_EQ(info_.Result, 0u);
  // The unknown reason must leave the sheet as it is, since the DESTROY after it still succeeds.
  EXPECT_EQ(Reason(7), -1) << "an unknown reason";
  EXPECT_EQ(Reason(spooler::PROPSHEETUI_REASON_DESTROY), 1);
  EXPECT_EQ(info_.UserData, 0u);
  EXPECT_EQ(Reason(spooler::PROPSHEETUI_REASON_DESTROY), -1) << "nothing left to free";
  // A result that arrives after the sheet is freed is refused.
  EXPECT_EQ(SetResult(spooler::CPSUI_OK), -1);
}

TEST_F(PropertySheetsTest, APageTheCommonUiRefusesFailsTheSheet) {
  ui_.refuseAdd = true;
  EXPECT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), -1);
}

TEST_F(PropertySheetsTest, SwitchingUnitsConvertsTheCustomSize) {
  ASSERT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), 1);
  PageWindow& paper = Page(124);
  EXPECT_EQ(paper.Items(1039).size(), 218u);
  EXPECT_EQ(paper.GetCurSel(1039), PaperRow(u"Letter"));
  EXPECT_TRUE(paper.IsButtonChecked(1017));
  EXPECT_EQ(paper.GetItemText(1041), "8.500000");
  EXPECT_EQ(paper.GetItemText(1042), "11.000000");
  EXPECT_EQ(paper.GetItemText(1087), "in");

  // Converting here would turn 8.5 into another number though the unit stays the same.
  paper.UserClick(1017);  // the unit it has: nothing changes
  EXPECT_EQ(paper.GetItemText(1041), "8.500000");
  paper.UserClick(1016);
  // One inch is 25.4 mm, so 8.5 becomes 215.9 and 11 becomes 279.4.
  EXPECT_EQ(paper.GetItemText(1041), "215.900000");
  EXPECT_EQ(paper.GetItemText(1042), "279.400000");
  EXPECT_EQ(paper.GetItemText(1087), "mm");
  EXPECT_EQ(paper.GetItemText(1088), "mm");
  EXPECT_FALSE(paper.IsButtonChecked(1017));
  paper.UserClick(1017);
  // Going there and back gives the same text again, with no rounding left over.
  EXPECT_EQ(paper.GetItemText(1041), "8.500000");
  EXPECT_EQ(paper.GetItemText(1087), "in");
}

TEST_F(PropertySheetsTest, ApplyingA4InMillimetresReachesTheCallersDevMode) {
  // DM_IN_BUFFER is set while pdmIn is still null; INIT has to cope with that and start from the
  // defaults.
  header_.fMode = spooler::DM_OUT_BUFFER | spooler::DM_IN_BUFFER;
  ASSERT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), 1);
  PageWindow& paper = Page(124);
  paper.UserChoose(1039, PaperRow(u"A4"));
  // The unit is switched before the sizes are typed, because switching converts what stands in the
  // boxes: 210 typed as inches would become 5334.
  paper.UserClick(1016);
  paper.UserType(1041, "210");
  paper.UserType(1042, "297");
  EXPECT_EQ(paper.Notify(spooler::PSN_APPLY), 1);
  ASSERT_EQ(ui_.results.size(), 1u);
  EXPECT_EQ(ui_.results[0], std::make_pair(std::intptr_t{1001}, spooler::CPSUI_OK)) << "the Paper Size page's handle";
  // Apply alone does not reach the caller's DEVMODE in this test; the sheet writes it when it is
  // told the result.
  ASSERT_EQ(SetResult(spooler::CPSUI_OK), 1);
  // The fields count tenths of a millimetre, so 210 mm is stored as 2100.
  EXPECT_EQ(out_.get()->dmPaperWidth, 2100);
  EXPECT_EQ(out_.get()->dmPaperLength, 2970);
  EXPECT_EQ(out_.get()->dmPaperSize, 9);
  EXPECT_EQ(win::Utf16ToUtf8(out_.get()->dmFormName), "A4");

  // Text that is no number counts as 0, a size too large for the field is
  // held to it.
  paper.UserType(1041, "wide");
  // 99999 mm would be 999990 tenths, far past the 32767 that a signed 16-bit field can hold.
  paper.UserType(1042, "99999");
  paper.Notify(spooler::PSN_APPLY);
  SetResult(spooler::CPSUI_OK);
  EXPECT_EQ(out_.get()->dmPaperWidth, 0);
  EXPECT_EQ(out_.get()->dmPaperLength, 32767);
}

TEST_F(PropertySheetsTest, WithoutPermissionOrWithCancelTheCallersDevModeStays) {
  for (const bool noPermission : {true, false}) {
    SCOPED_TRACE(noPermission ? "DM_NOPERMISSION" : "Cancel");
    // Drops the pages of the round before, which belong to a sheet already freed; Page would
    // otherwise find those first.
    ui_ = {};
    printerui::SetDefaultDevMode(out_.get());
    header_.fMode = spooler::DM_OUT_BUFFER | (noPermission ? spooler::DM_NOPERMISSION : 0);
    ASSERT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), 1);
    PageWindow& paper = Page(124);
    paper.UserChoose(1039, PaperRow(u"A5"));
    paper.Notify(spooler::PSN_APPLY);
    // Both rounds report success to the host; what differs from a normal OK is only that nothing
    // is copied out.
    EXPECT_EQ(SetResult(noPermission ? spooler::CPSUI_OK : spooler::CPSUI_CANCEL), 1);
    // 1 is Letter, the default put there at the start of the round, and not the A5 chosen on the
    // page.
    EXPECT_EQ(out_.get()->dmPaperSize, 1);
    // Needed in each round: the next INIT starts a new sheet, and TearDown could free only the
    // last one.
    Reason(spooler::PROPSHEETUI_REASON_DESTROY);
  }
}

TEST_F(PropertySheetsTest, ADevModeOfAnotherDriverGivesWayToThePrintersDefaults) {
  DevModeBuffer foreign;
  printerui::SetDefaultDevMode(foreign.get());
  foreign.get()->dmPaperSize = 9;
  // The size of the driver's own data is all that differs between the two rounds. With 0 the
  // DEVMODE is passed over, and its A4 with it; with 1 it is accepted.
  foreign.get()->dmDriverExtra = 0;
  header_.pdmIn = foreign.get();
  header_.fMode = spooler::DM_IN_BUFFER | spooler::DM_OUT_BUFFER;
  ASSERT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), 1);
  EXPECT_EQ(Page(124).GetCurSel(1039), PaperRow(u"Letter"));
  Reason(spooler::PROPSHEETUI_REASON_DESTROY);
  foreign.get()->dmDriverExtra = 1;
  ui_ = {};
  ASSERT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), 1);
  EXPECT_EQ(Page(124).GetCurSel(1039), PaperRow(u"A4")) << "this driver's own DEVMODE is taken";
}

TEST_F(PropertySheetsTest, ThePdfPagesShowAndStoreTheProfile) {
  printerui::PdfProfile stored;
  stored.Title = u"From the registry";
  stored.EncryptLevel = 2;
  stored.Passwd1 = u"opening";
  // Stored before INIT so that the pages find these values when they are filled.
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&stored, true));
  ASSERT_EQ(Reason(spooler::PROPSHEETUI_REASON_INIT), 1);

  PageWindow& description = Page(182);
  EXPECT_EQ(description.GetItemText(1102), "From the registry");
  PageWindow& security = Page(212);
  EXPECT_EQ(security.Items(1179), (std::vector<std::string>{"None", "Low (40-bit RC4) - Acrobat 3.0 and later",
                                                             "High (128-bit RC4) - Acrobat 5.0 and later",
                                                             "High (128-bit AES) - Acrobat 7.0 and later"}));
  // The row in the list is the EncryptLevel itself: level 2 selects the 128-bit RC4 entry.
  EXPECT_EQ(security.GetCurSel(1179), 2);
  // The control hides its text from the user only; reading it gives the real password.
  EXPECT_EQ(security.GetItemText(1000), "opening");
  EXPECT_EQ(security.control(1000)->kind, printerui::ControlKind::kPassword);
  PageWindow& advanced = Page(184);
  EXPECT_EQ(advanced.GetItemText(1098), "80") << "the quality's percentage shows as its item";
  EXPECT_TRUE(advanced.control(1099)->hidden);
  EXPECT_TRUE(advanced.control(1115)->hidden);

  // Printing allowed without any password: stored as it is.
  security.UserClick(1114);
  EXPECT_EQ(security.Notify(spooler::PSN_APPLY), 1);
  EXPECT_EQ(Profile().GetDword("Printing"), 1u);
  EXPECT_EQ(Profile().GetDword("ReqPasswd1"), 0u);
  // Still the 22 values of a full profile: applying a page overwrites them and adds no others.
  EXPECT_EQ(Profile().Values().size(), 22u);

  // A typed quality is kept as typed; text that is no percentage is not.
  advanced.UserType(1098, "55");
  advanced.Notify(spooler::PSN_APPLY);
  EXPECT_EQ(Profile().GetDword("[0] JPEG Quality"), 55u);
  advanced.UserType(1098, "loud");
  advanced.Notify(spooler::PSN_APPLY);
  // Text that is no number keeps the last good value, 55, and falls back neither to 0 nor to the
  // default of 80.
  EXPECT_EQ(Profile().GetDword("[0] JPEG Quality"), 55u);

  description.UserType(1102, "Typed title");
  description.UserType(1106, "first\r\nsecond");
  description.Notify(spooler::PSN_APPLY);
  printerui::PdfProfile read;
  ASSERT_TRUE(printerui::ReadWritePdfProfile(&read, false));
  EXPECT_EQ(read.Title, u"Typed title");
  EXPECT_EQ(read.Keywords, u"first\r\nsecond");
  // Set on the Security page, yet still there after the Description page was applied: one page's
  // Apply must not undo another's.
  EXPECT_EQ(read.Printing, 1);
  EXPECT_EQ(read.Passwd1, u"opening");
  EXPECT_EQ(description.Notify(spooler::PSN_RESET), 0) << "only Apply is answered";
}

TEST_F(PropertySheetsTest, TheDeviceSheetHasOnePageWithNothingToSet) {
  // This test uses an info of its own, which TearDown does not know about, so it has to send
  // DESTROY itself.
  spooler::DEVICEPROPERTYHEADER device{sizeof device, 0, nullptr, u"Quarnel Component"};
  spooler::PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  // Cleared first, so that the error found below must come from this call, made without a callback
  // or a header.
  win::SetLastError(0);
  EXPECT_EQ(printerui::DevicePropertySheetsUi(&info, 0), -1);
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidData);
  EXPECT_EQ(printerui::DevicePropertySheetsUi(nullptr, 0), -1);

  info.hComPropSheet = &ui_;
  info.pfnComPropSheet = &CommonUi::Callback;
  info.lParamInit = reinterpret_cast<std::intptr_t>(&device);
  info.Reason = spooler::PROPSHEETUI_REASON_INIT;
  ASSERT_EQ(printerui::DevicePropertySheetsUi(&info, 0), 1);
  ASSERT_EQ(ui_.pages.size(), 1u);
  const char* title = nullptr;
  auto* page = static_cast<PageWindow*>(printerui::CreatePageWindow(&ui_.pages[0], nullptr, &title));
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(title, "Device Settings");
  EXPECT_EQ(std::string(page->dialog().controls[0].text), "There are no device settings for Velmora PDF Printer.");
  EXPECT_EQ(page->Notify(spooler::PSN_SETACTIVE), 1);
  EXPECT_EQ(page->Notify(spooler::PSN_RESET), 1);
  EXPECT_EQ(page->Notify(spooler::PSN_APPLY), 1);
  // Three notifications were answered, but only one result may be reported to the host.
  ASSERT_EQ(ui_.results.size(), 1u);
  EXPECT_EQ(ui_.results[0], std::make_pair(std::intptr_t{1001}, spooler::CPSUI_OK));
  info.Reason = spooler::PROPSHEETUI_REASON_SET_RESULT;
  // Accepted with no SETRESULT_INFO behind it, as this sheet has nothing to write back.
  EXPECT_EQ(printerui::DevicePropertySheetsUi(&info, 0), 1);
  info.Reason = 9;
  EXPECT_EQ(printerui::DevicePropertySheetsUi(&info, 0), -1);
  info.Reason = spooler::PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(printerui::DevicePropertySheetsUi(&info, 0), 1);
  EXPECT_EQ(info.UserData, 0u);

  ui_ = {};
  ui_.refuseAdd = true;
  info.Reason = spooler::PROPSHEETUI_REASON_INIT;
  EXPECT_EQ(printerui::DevicePropertySheetsUi(&info, 0), -1);
  // A failed INIT cleans up after itself, so the host need not follow it with DESTROY.
  EXPECT_EQ(info.UserData, 0u) << "the page record is freed again";
}

}  // namespace
