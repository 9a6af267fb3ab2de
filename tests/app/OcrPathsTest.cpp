// The OCR plug-in's paths, its offer, download and installation, against a
// local HTTP server that serves good, broken, truncated and wrongly signed
// packages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/AppLog.h"
#include "app/OcrPackage.h"
#include "app/OcrPluginInstall.h"
#include "app/PDFDocumentEx.h"
#include "app/PdfLibrary.h"
#include "app/Receiver.h"
#include "platform/win/FileSignature.h"
#include "platform/win/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using apptest::ReadFile;
using apptest::ScopedEnv;
using apptest::WriteFile;

// Stands in for the user during an installation: it records the download's percentages, counts the
// unpack notices, and can press Cancel from inside a progress report. The other notifications are
// ignored and password requests are refused.
class DownloadReceiver : public Receiver {
 public:
  void OnOpenStarted() override {}
  void OnOpenProgress(int, int, int) override {}
  void OnOpenFinished(const std::string&, bool) override {}
  void OnBusyStarted() override {}
  void OnBusyFinished() override {}
  void OnSaveStarted() override {}
  void OnPrintSent() override {}
  void OnConversionStarted() override {}
  void OnSaveProgress(int, int) override {}
  void OnSaveFinished() override {}
  // Compares the number of reports so far, not the percentage, with cancelAt: with cancelAt = 2
  // the flag goes up during the second report, whatever its percentage. The test for equality sets
  // it at that one report only.
  void OnDownloadProgress(int percent, int maximum) override {
    std::lock_guard lock(mutex);
    progress.push_back(percent);
    EXPECT_EQ(maximum, 100);
    if (cancelAt >= 0 && static_cast<int>(progress.size()) == cancelAt) GetCancelFlag() = true;
  }
  void OnUnpackStarted() override { ++unpackNotices; }
  bool RequestPassword(std::string&, const std::string&) override { return false; }
  bool RequestOldPassword(std::string&, const std::string&) override { return false; }
  bool RequestPasswordDirect(std::string&, const std::string&) override { return false; }

  // Held while a report is stored. The tests read progress and unpackNotices without it, but only
  // after GetOCRPaths has returned.
  std::mutex mutex;
  std::vector<int> progress;
  int unpackNotices = 0;
  int cancelAt = -1;  // sets the cancel flag at this progress report
};

// A package of stand-in files: the library, language data large enough for
// the download to break in several places, and the language folder's parent.
std::vector<TarEntry> PackageEntries(size_t dataBytes) {
  std::vector<uint8_t> data(dataBytes);
  // The fixed seed gives the same bytes in every run, so a failing transfer can be repeated with
  // an identical package.
  std::mt19937 random(7);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  // The type characters are those of tar: '0' is a regular file, '5' a folder. The library has to
  // stay first, because the failure cases build a package without it by erasing the first entry.
  return {TarEntry{kOcrLibraryName, '0', {'l', 'i', 'b'}, 0755, {}},
          TarEntry{"eng.traineddata", '0', data, 0644, {}}, TarEntry{"OCR_Languages", '5', {}, 0755, {}}};
}

// Gives each test its own scratch folders, a server on the www folder, a fresh key pair and a
// scripted message box. The environment points at the scratch folders only after the test has
// called UseFolders, and the server has no package until Publish has run.
class OcrInstallTest : public testing::Test {
 protected:
  void SetUp() override {
    // The flag is shared and not tied to a document or receiver, so a Cancel left over from
    // another test would end this one's download.
    GetCancelFlag() = false;
    // Only the name is set; the folder is not created here. AppDataHoldsNothing therefore accepts
    // a missing folder.
    appData_ = scratch_ / "appdata";
    temp_ = scratch_ / "tmp";
    www_ = scratch_ / "www";
    fs::create_directories(temp_);
    fs::create_directories(www_ + "/ocr");
    keys_ = win::GenerateSigningKeys();
    server_ = std::make_unique<testsupport::TestHttpServer>(www_);
    // No answer is queued yet. A test that expects the offer to be accepted has to add kYes before
    // it calls GetOCRPaths.
    messages_ = std::make_shared<win::ScriptedMessageBoxHandler>();
    previous_ = win::SetMessageBoxHandler(messages_);
    SetReportProgram("");
  }
  void TearDown() override {
    win::SetMessageBoxHandler(previous_);
    GetCancelFlag() = false;
  }

  std::string PackagePath() const { return www_ + "/ocr/Glyphex.tar"; }
  // Publishes a package and its signature (by signer, the test key unless
  // another is given).
  void Publish(const std::vector<TarEntry>& entries, const win::SignatureSecretKey* signer = nullptr) {
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on, with the
    // failure recorded.
    ASSERT_TRUE(WriteTarArchive(PackagePath(), entries));
    // The signature covers the finished archive, so the tar file must be written first. It is
    // published as hexadecimal text with a newline, next to the package under the same name plus
    // ".sig".
    auto signature = win::SignFile(PackagePath(), signer ? *signer : keys_.secretKey);
    ASSERT_TRUE(signature);
    WriteFile(PackagePath() + ".sig", win::ToHex(*signature) + "\n");
  }
  // The mode is a small text file beside the served file, for example "status 404" in
  // Glyphex.tar.mode. It stays in force until it is overwritten or removed, so a loop over several
  // cases has to take care of the previous case's mode.
  void Mode(const std::string& file, const std::string& mode) { WriteFile(www_ + "/ocr/" + file + ".mode", mode); }

  // A document whose downloads go to the test server with the test key.
  std::unique_ptr<PDFDocumentEx> Document() {
    auto doc = std::make_unique<PDFDocumentEx>();
    // A plain pointer to the fixture's member. The documents are locals of the test body, so they
    // are gone before the receiver is.
    doc->receiver = &receiver_;
    doc->ocrDownload.server = server_->url();
    doc->ocrDownload.publicKey = keys_.publicKey;
    // The short pause and idle limit keep the cases that retry or meet a silent server from
    // holding up the test run.
    doc->ocrDownload.http.retryPause = std::chrono::milliseconds(50);
    doc->ocrDownload.http.idleTimeout = std::chrono::milliseconds(1500);
    return doc;
  }
  bool AppDataHoldsNothing() const {
    std::error_code ec;
    // A folder that was never created and one that was created and emptied again both count as
    // nothing left.
    return !fs::exists(appData_, ec) || fs::is_empty(appData_, ec);
  }
  // Needs an existing folder, since this is_empty throws for a missing one. SetUp and the failure
  // cases create temp_ before it is used.
  bool TempHoldsNothing() const { return fs::is_empty(temp_); }
  // The texts come in the order shown: index 0 is the offer, index 1 the failure message if there
  // was one.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : messages_->Shown()) texts.push_back(box.text);
    return texts;
  }

  apptest::ScratchDir scratch_;
  std::string appData_, temp_, www_;
  win::SigningKeys keys_;
  std::unique_ptr<testsupport::TestHttpServer> server_;
  std::shared_ptr<win::ScriptedMessageBoxHandler> messages_;
  std::shared_ptr<win::MessageBoxHandler> previous_;
  DownloadReceiver receiver_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", nullptr};
  ScopedEnv tmpDir_{"TMPDIR", nullptr};
  // Copies the current values of appData_ and temp_ into the environment. A test that changes
  // these strings later has to call it again, as the loops over several cases do.
  void UseFolders() {
    setenv("XDG_DATA_HOME", appData_.c_str(), 1);
    setenv("TMPDIR", temp_.c_str(), 1);
  }
};

TEST_F(OcrInstallTest, AnInstalledPluginIsFoundWithoutAskingOrDownloading) {
  UseFolders();
  // The language folder alone makes the plug-in count as installed. The library's path is put
  // together without a look at the disk.
  fs::create_directories(OcrLanguageFolder());
  auto doc = Document();
  std::u16string data, library;
  ASSERT_TRUE(doc->GetOCRPaths(data, library));
  EXPECT_EQ(Utf16ToUtf8(data), appData_ + "/VelmoraOCRHelper/");
  EXPECT_EQ(Utf16ToUtf8(library), appData_ + "/VelmoraOCRHelper/libquarnelocr.so");  // though it is not there
  EXPECT_TRUE(messages_->Shown().empty());
  EXPECT_EQ(server_->Requests(), "");
}

TEST_F(OcrInstallTest, NoDeclinesForTheWholeConversion) {
  UseFolders();
  // A good package is ready on the server, so the empty request log at the end shows that the
  // refusal held the download back.
  Publish(PackageEntries(1000));
  auto doc = Document();
  messages_->AddAnswer(win::Answer::kNo);
  std::u16string data = u"untouched", library = u"untouched";
  EXPECT_FALSE(doc->GetOCRPaths(data, library));
  EXPECT_TRUE(doc->ocrDeclined);
  // The refusal is kept in the document's ocrDeclined, so this second call returns false without a
  // box. A new document starts without it and asks again.
  EXPECT_FALSE(doc->GetOCRPaths(data, library));
  ASSERT_EQ(Texts().size(), 1u);  // asked once, and nothing else shown
  EXPECT_EQ(Texts()[0], kOcrOfferText);
  EXPECT_EQ(messages_->Shown()[0].buttons, win::Buttons::kYesNo);
  // The output strings are left alone when the paths are not found.
  EXPECT_EQ(data, u"untouched");
  EXPECT_EQ(server_->Requests(), "");
  // The next conversion asks again.
  auto next = Document();
  // No answer is queued for this box. It is still shown and counted, and the call returns false.
  EXPECT_FALSE(next->GetOCRPaths(data, library));
  EXPECT_EQ(Texts().size(), 2u);
}

TEST_F(OcrInstallTest, YesDownloadsVerifiesAndInstallsThePlugin) {
  UseFolders();
  const std::vector<TarEntry> entries = PackageEntries(300000);
  Publish(entries);
  auto doc = Document();
  messages_->AddAnswer(win::Answer::kYes);
  std::u16string data, library;
  ASSERT_TRUE(doc->GetOCRPaths(data, library)) << testing::PrintToString(Texts());
  EXPECT_EQ(Texts().size(), 1u);  // the question only: the beacons' 404s are only logged
  EXPECT_TRUE(fs::is_directory(OcrLanguageFolder()));
  // These are the three bytes of the library entry, so the file at the returned path really came
  // out of the package.
  EXPECT_EQ(ReadFile(Utf16ToUtf8(library)), "lib");
  EXPECT_EQ(fs::file_size(Utf16ToUtf8(data) + "eng.traineddata"), 300000u);
  ASSERT_FALSE(receiver_.progress.empty());
  EXPECT_EQ(receiver_.progress.back(), 100);
  // The percentage may repeat but must not fall.
  EXPECT_TRUE(std::is_sorted(receiver_.progress.begin(), receiver_.progress.end()));
  EXPECT_EQ(receiver_.unpackNotices, 1);
  EXPECT_TRUE(TempHoldsNothing());
  // Beacons, the package, its signature, in that order; only the plug-in's
  // folder is left in the application-data folder.
  EXPECT_EQ(server_->Requests(),
            "/ocr/start.gif - direct\n/ocr/Glyphex.tar - direct\n/ocr/Glyphex.tar.sig - direct\n"
            "/ocr/end.gif - direct\n");
  // Collects whatever is left beside the plug-in's folder, such as a package or a half-unpacked
  // folder. With one expected name, the unspecified order of directory_iterator does not matter.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(appData_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"VelmoraOCRHelper"});
  // Installed now: the next request neither asks nor downloads.
  auto next = Document();
  EXPECT_TRUE(next->GetOCRPaths(data, library));
  // Still the one question from the first document, so the second one showed no box.
  EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(OcrInstallTest, EveryFailureEndsWithItsMessageAndLeavesNothingBehind) {
  // A valid key pair that the document does not know: the signature is well formed but does not
  // match the document's public key.
  const win::SigningKeys stranger = win::GenerateSigningKeys();
  std::vector<TarEntry> escaping = PackageEntries(1000);
  // Unpacked in appdata or in tmp, this name would lead to the case's scratch folder, which is
  // where the last check of the loop looks for it.
  escaping.push_back(TarEntry{"../escaped", '0', {'x'}, 0644, {}});
  std::vector<TarEntry> linked = PackageEntries(1000);
  // Type '2' is a symbolic link, here to a file outside the plug-in's folder.
  linked.push_back(TarEntry{"link", '2', {}, 0777, "/etc/passwd"});
  std::vector<TarEntry> withoutLibrary = PackageEntries(1000);
  withoutLibrary.erase(withoutLibrary.begin());
  std::vector<TarEntry> withLanguageFolder = PackageEntries(1000);
  withLanguageFolder.push_back(TarEntry{kOcrLanguageFolderName, '5', {}, 0755, {}});

  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    bool strangerSigns;
    const char* packageMode;    // how the package is served
    const char* signatureMode;  // how its signature is served
    const char* message;        // empty: any message that is not the unpack failure's
    bool fullDisk;
  };
  // The message depends on which of the two files fails. Status 404 for the package gives "URL was
  // denied by server", while the same status for the signature gives the unpack message, because
  // by then the package has arrived but cannot be verified.
  const Case cases[] = {
      {"signed by another key", PackageEntries(1000), true, "", "", "Could not unpack the OCR plugin.", false},
      {"no signature", PackageEntries(1000), false, "", "status 404", "Could not unpack the OCR plugin.", false},
      {"package not found", PackageEntries(1000), false, "status 404", "", "URL was denied by server", false},
      {"server error", PackageEntries(1000), false, "status 500", "", "URL was denied by server", false},
      {"truncated for good", PackageEntries(200000), false, "truncate 100000", "", "", false},
      {"server never answers", PackageEntries(1000), false, "silent", "", "", false},
      {"a name outside the folder", escaping, false, "", "", "Could not unpack the OCR plugin.", false},
      {"a link", linked, false, "", "", "Could not unpack the OCR plugin.", false},
      {"no library", withoutLibrary, false, "", "", "Could not unpack the OCR plugin.", false},
      {"the language folder itself", withLanguageFolder, false, "", "", "Could not unpack the OCR plugin.", false},
      {"full disk", PackageEntries(400000), false, "", "", "", true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folders, so something left behind by one case cannot fail the checks
    // of the next.
    const std::string scratch = scratch_ / ("case" + std::to_string(index++));
    appData_ = scratch + "/appdata";
    temp_ = scratch + "/tmp";
    fs::create_directories(temp_);
    UseFolders();
    // The www folder is shared by the cases, so the modes of the previous one must go first.
    // Removing a file that does not exist is no error.
    fs::remove(www_ + "/ocr/Glyphex.tar.mode");
    fs::remove(www_ + "/ocr/Glyphex.tar.sig.mode");
    Publish(c.entries, c.strangerSigns ? &stranger.secretKey : nullptr);
    if (*c.packageMode) Mode("Glyphex.tar", c.packageMode);
    if (*c.signatureMode) Mode("Glyphex.tar.sig", c.signatureMode);
    // A new handler starts with an empty list of boxes, so the count of two below holds for this
    // case alone. previous_ keeps the handler from before the test, which TearDown puts back.
    messages_ = std::make_shared<win::ScriptedMessageBoxHandler>(std::vector<win::Answer>{win::Answer::kYes});
    win::SetMessageBoxHandler(messages_);

    auto doc = Document();
    std::u16string data, library;
    bool found = false;
    if (c.fullDisk) {
      // The download cannot be written past 64 KiB.
      rlimit saved{};
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit small = saved;
      // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
      // without privileges. The package's 400000 bytes of language data are well past the 65536
      // allowed.
      small.rlim_cur = 64 * 1024;
      // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit
      // fails with an error that the download can report.
      auto oldHandler = signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &small);
      found = doc->GetOCRPaths(data, library);
      // The limit holds for every file the process writes, so it is lifted right after the call,
      // and before the signal's old handling returns.
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, oldHandler);
    } else {
      found = doc->GetOCRPaths(data, library);
    }
    EXPECT_FALSE(found);
    EXPECT_FALSE(doc->ocrDeclined);  // a failure is no refusal
    const std::vector<std::string> texts = Texts();
    // Exactly two boxes: the offer and one message about the failure. The ASSERT also protects the
    // access to texts[1] below.
    ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
    if (*c.message) {
      EXPECT_EQ(texts[1], c.message);
    } else {
      EXPECT_FALSE(texts[1].empty() || texts[1] == "Could not unpack the OCR plugin.") << texts[1];
    }
    if (c.fullDisk) {
      // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
      // rest of the message open.
      EXPECT_EQ(texts[1].rfind("Could not write the OCR plugin", 0), 0u) << texts[1];
    }
    EXPECT_TRUE(AppDataHoldsNothing());
    EXPECT_TRUE(TempHoldsNothing());
    EXPECT_FALSE(fs::exists(scratch + "/escaped"));
  }
}

TEST_F(OcrInstallTest, ABrokenTransferResumesWhereItStopped) {
  UseFolders();
  // With breaks after 1000000 bytes, the first two connections bring 2000000 and the third the
  // remaining half million and the tar headers.
  Publish(PackageEntries(2500000));
  // Every connection breaks after about 1 MB: three attempts, two resumed.
  Mode("Glyphex.tar", "drop 1000000");
  auto doc = Document();
  messages_->AddAnswer(win::Answer::kYes);
  std::u16string data, library;
  ASSERT_TRUE(doc->GetOCRPaths(data, library)) << testing::PrintToString(Texts());
  EXPECT_EQ(fs::file_size(Utf16ToUtf8(data) + "eng.traineddata"), 2500000u);
  const std::string requests = server_->Requests();
  // Searched for as one piece: the three requests must follow each other directly, each starting
  // where the last one broke off. The beacons and the signature are in the log too, so the whole
  // log is not compared.
  EXPECT_NE(requests.find("/ocr/Glyphex.tar - direct\n/ocr/Glyphex.tar bytes=1000000- direct\n"
                          "/ocr/Glyphex.tar bytes=2000000- direct\n"),
            std::string::npos)
      << requests;
}

TEST_F(OcrInstallTest, AServerWithoutLengthOrRangesStillDelivers) {
  struct Case {
    const char* name;
    const char* mode;
    bool progressAtZero;  // no length: 0 % until the end
  };
  const Case cases[] = {{"no content length", "nolength", true}, {"ranges ignored", "norange", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh application-data folder. In the first case's folder the second would
    // find the plug-in installed and download nothing.
    appData_ = scratch_ / (std::string(c.mode) + "/appdata");
    UseFolders();
    Publish(PackageEntries(600000));
    Mode("Glyphex.tar", c.mode);
    messages_->AddAnswer(win::Answer::kYes);
    // The receiver belongs to the fixture and would otherwise still hold the first case's
    // percentages.
    receiver_.progress.clear();
    auto doc = Document();
    std::u16string data, library;
    ASSERT_TRUE(doc->GetOCRPaths(data, library)) << testing::PrintToString(Texts());
    ASSERT_FALSE(receiver_.progress.empty());
    if (c.progressAtZero) {
      // Without a length no percentage can be worked out. A maximum of 0 shows that no report gave
      // another figure, not even the last.
      EXPECT_EQ(*std::max_element(receiver_.progress.begin(), receiver_.progress.end()), 0);
    } else {
      EXPECT_EQ(receiver_.progress.back(), 100);
    }
  }
}

TEST_F(OcrInstallTest, CancelEndsTheDownloadSilently) {
  UseFolders();
  Publish(PackageEntries(2000000));
  // The package is large so that the download is still under way at the second report.
  receiver_.cancelAt = 2;
  auto doc = Document();
  messages_->AddAnswer(win::Answer::kYes);
  std::u16string data, library;
  EXPECT_FALSE(doc->GetOCRPaths(data, library));
  EXPECT_EQ(Texts().size(), 1u);  // the question, no error
  // Cancel is not an answer of No: the document is not marked as declined.
  EXPECT_FALSE(doc->ocrDeclined);
  EXPECT_TRUE(AppDataHoldsNothing());
  EXPECT_TRUE(TempHoldsNothing());
}

TEST_F(OcrInstallTest, TheProxyComesFromTheEnvironment) {
  UseFolders();
  Publish(PackageEntries(1000));
  // The test server plays the proxy itself, so it answers for the foreign host name with the files
  // in its own folder.
  ScopedEnv proxy("http_proxy", server_->url().c_str());
  // Keeps an exception list in the caller's environment from turning the proxy off for this host.
  ScopedEnv noProxy("no_proxy", nullptr);
  auto doc = Document();
  // Names under "invalid" are reserved and never resolve, so a direct connection cannot make this
  // test pass.
  doc->ocrDownload.server = "http://ocr.example.invalid";  // reached through the proxy only
  messages_->AddAnswer(win::Answer::kYes);
  std::u16string data, library;
  ASSERT_TRUE(doc->GetOCRPaths(data, library)) << testing::PrintToString(Texts());
  EXPECT_NE(server_->Requests().find("/ocr/Glyphex.tar - proxy"), std::string::npos);
}

TEST_F(OcrInstallTest, TheServerAndTheTestKeyAreSettings) {
  const std::string key = win::ToHex(keys_.publicKey);
  {
    // With neither setting present, the built-in server and key apply.
    ScopedEnv server(kOcrServerSetting, nullptr);
    ScopedEnv test(kOcrTestKeySetting, nullptr);
    const OcrDownloadSettings settings = OcrDownloadSettings::FromEnvironment();
    EXPECT_EQ(settings.server, kDefaultOcrServer);
    EXPECT_EQ(settings.publicKey, BuiltInOcrPublicKey());
  }
  // The slash at the end is dropped when the setting is read, as the check below shows.
  ScopedEnv server(kOcrServerSetting, "http://127.0.0.1:8080/");
  // The key is given as hexadecimal text and compared below as the decoded key.
  ScopedEnv test(kOcrTestKeySetting, key.c_str());
  const OcrDownloadSettings settings = OcrDownloadSettings::FromEnvironment();
  EXPECT_EQ(settings.server, "http://127.0.0.1:8080");
  EXPECT_EQ(settings.publicKey, keys_.publicKey);
}

}  // namespace
