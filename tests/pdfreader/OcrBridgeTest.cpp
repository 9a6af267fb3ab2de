// The OCR bridge: when the plug-in is asked at all, the block it gets, the
// progress and render callbacks, and one real recognition of a small
// scanned page by the project's plug-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pdfreader/PDFDocument.h"
#include "tests/ocrplugin/FakeOcrPlugin.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestPdf.h"

namespace {

namespace fs = std::filesystem;

// Inputs and outputs of all the tests share this folder, so each test needs file names of its own.
constexpr const char* kFolder = "quarnel-ocr-tests";
const std::string kFakePlugin = std::string(QUARNEL_BIN_DIR) + "/libquarnelocr_fake.so";
const std::string kRealPlugin = std::string(QUARNEL_BIN_DIR) + "/libquarnelocr.so";

// A document whose OCR paths the test chooses.
class OcrDocument : public PDFDocument {
 public:
  // The request is counted before the library is looked at, so a test can tell "never asked" from
  // "asked and had no plug-in".
  bool GetOCRPaths(std::u16string& dataFolder, std::u16string& libraryPath) override {
    ++pathRequests;
    if (library.empty()) return false;
    dataFolder = u"";
    libraryPath = Utf8ToUtf16(library);
    return true;
  }
  std::string library;
  int pathRequests = 0;
};

// Loading a library that is already loaded gives the same module, so the state returned here is
// the one the bridge's own load of this path writes to. The handle is not closed, which keeps the
// pointer valid after the bridge has finished with the plug-in. Null means that the library or its
// entry point is not there.
FakeState* Fake() {
  void* module = ::dlopen(kFakePlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  auto get = reinterpret_cast<FakeOcrStateFn>(::dlsym(module, "FakeOcrState"));
  return get ? get() : nullptr;
}

// Objects 1 to 3 are the catalogue, the page tree and one content stream shared by all pages, so
// the pages start at object 4: three pages give the kids 4, 5 and 6. The pages have no resources,
// so content can draw paths but cannot name a font or an image.
std::string PagesPdf(const std::string& name, int pages, const std::string& content = "0 g 72 72 100 100 re f") {
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  for (int i = 0; i < pages; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>");
  return testsupport::WriteTempFile(kFolder, name, testsupport::BuildPdf(objs));
}

struct ProgressLog {
  std::vector<std::vector<int32_t>> calls;
  void* user = nullptr;
  bool answer = true;
};
// The call is logged before it is answered, so a cancelled position is in the log too.
bool LogProgress(void* user, int32_t done, int32_t total, int32_t ocr) {
  auto* log = static_cast<ProgressLog*>(user);
  log->calls.push_back({done, total, ocr});
  return log->answer;
}

TEST(OcrBridgeTest, NoPluginIsAskedWithoutPathsOrWithOcrOff) {
  PDFDocument plain;
  EXPECT_FALSE(plain.RunOCR(u"/nowhere/out.doc", false));

  OcrDocument never;
  never.library = kFakePlugin;
  never.ocrMode = 2;
  EXPECT_FALSE(never.RunOCR(u"/nowhere/out.doc", false));
  // Zero requests show that the mode is checked before any path is asked for.
  EXPECT_EQ(never.pathRequests, 0);

  OcrDocument missing;
  missing.library = "/nowhere/libmissing.so";
  EXPECT_FALSE(missing.RunOCR(u"/nowhere/out.doc", false));
  // Here the paths were asked for once, and the failure came later, from the library that is not
  // there.
  EXPECT_EQ(missing.pathRequests, 1);

  OcrDocument paths;
  std::u16string data, library;
  EXPECT_FALSE(OcrPathsCallback(&data, &library, nullptr));
  // The document exists but its library is still empty, so its own refusal is passed on.
  EXPECT_FALSE(OcrPathsCallback(&data, &library, &paths));
  paths.library = "/x/libplugin.so";
  EXPECT_TRUE(OcrPathsCallback(&data, &library, &paths));
  EXPECT_EQ(library, u"/x/libplugin.so");
}

TEST(OcrBridgeTest, TheBlockCarriesTheDocumentAndItsOptions) {
  FakeState* fake = Fake();
  ASSERT_NE(fake, nullptr) << kFakePlugin;
  const std::string input = PagesPdf("three.pdf", 3);
  struct Case {
    int32_t outputType;
    int32_t layoutMode;
    bool allScanned;
    int32_t result;
    int32_t mode;
  };
  // Output type 0 expects mode 2, while types 3 and 7 expect mode 0. The last case lets the
  // plug-in return 5, which RunOCR must report as failure although the block was filled as usual.
  const Case cases[] = {{0, 0, false, 0, 2}, {7, 1, true, 0, 0}, {3, 0, false, 0, 0}, {7, 0, false, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "output type " << c.outputType << ", result " << c.result);
    *fake = FakeState{};
    // Set after the reset, which would otherwise wipe it, and before RunOCR, which makes the fake
    // return it.
    fake->result = c.result;
    OcrDocument doc;
    doc.library = kFakePlugin;
    ASSERT_TRUE(doc.Open(input));
    doc.outputType = c.outputType;
    doc.layoutMode = c.layoutMode;
    // The two flags get opposite values, so a block that mixed them up would fail the checks
    // below.
    doc.autoRotate = false;
    doc.readImages = true;
    EXPECT_EQ(doc.RunOCR(u"/nowhere/out.doc", c.allScanned), c.result == 0);
    // The block in last means something only if the plug-in was really called, so the test stops
    // here otherwise.
    ASSERT_EQ(fake->calls, 1);
    const OCR_PARAMS& p = fake->last;
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.pageCount, 3);
    EXPECT_EQ(p.document, &doc);
    EXPECT_EQ(p.progress, &OcrProgressCallback);
    EXPECT_EQ(p.renderPage, &OcrRenderPageCallback);
    EXPECT_EQ(p.drawPage, &OcrDrawPageCallback);
    EXPECT_EQ(p.autoRotate, 0);
    EXPECT_EQ(p.readImages, 1);
    EXPECT_EQ(p.allPagesScanned, c.allScanned ? 1 : 0);
    EXPECT_EQ(p.plainLayout, c.layoutMode == 1 ? 1 : 0);
    EXPECT_EQ(p.reserved0, 0);
    EXPECT_EQ(p.results[0], 0);
    EXPECT_EQ(p.title, nullptr);  // the file has no information dictionary
    EXPECT_STREQ(p.creator, "Quarnel 2.2.0.25");
    // Each page's size as the conversion writes it: 612 x 792 points.
    EXPECT_EQ(fake->pageSizes, (std::vector<int32_t>{12240, 15840, 12240, 15840, 12240, 15840}));
  }
}

TEST(OcrBridgeTest, ProgressIsForwardedOnAScaleOfAThousandUnlessRendering) {
  PDFDocument doc;
  ProgressLog log;
  doc.progressCallback = LogProgress;
  doc.progressUser = &log;
  EXPECT_TRUE(OcrProgressCallback(500, &doc));
  EXPECT_EQ(log.calls, (std::vector<std::vector<int32_t>>{{500, 1000, 1}}));
  log.answer = false;
  EXPECT_FALSE(OcrProgressCallback(600, &doc));  // the user's cancel goes back to the plug-in

  log.calls.clear();
  // A depth above zero marks a rendering asked for by the plug-in. The log would still answer
  // false, so the true below shows that the user's callback was not consulted.
  doc.ocrDepth = 1;
  EXPECT_TRUE(OcrProgressCallback(700, &doc));
  EXPECT_TRUE(log.calls.empty());
  // Without a document there is nobody to ask, and the plug-in is told to go on.
  EXPECT_TRUE(OcrProgressCallback(700, nullptr));
}

TEST(OcrBridgeTest, TheRenderCallbackWritesThePageIntoTheTemporaryFolder) {
  const fs::path folder = fs::temp_directory_path() / kFolder / "pictures";
  // A picture left by an earlier run would satisfy the existence check below.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The value is copied before setenv runs, since the pointer from getenv need not survive a
  // change of the environment.
  const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  EXPECT_EQ(OcrPictureFolder(), Utf8ToUtf16(folder.string() + "/"));

  PDFDocument doc;
  ASSERT_TRUE(doc.Open(PagesPdf("render.pdf", 2)));
  // Both settings start away from the values checked after the call, so the test sees that the
  // callback sets them itself and leaves them set.
  doc.renderDpi = 72;
  doc.smoothRendering = false;
  ProgressLog log;
  doc.progressCallback = LogProgress;
  doc.progressUser = &log;
  char16_t buffer[kOcrPathBufferUnits] = {};
  EXPECT_TRUE(OcrRenderPageCallback(&doc, buffer, 0, 1, 0));
  // The page index counts from 0 and the file name from 1 with four digits, so index 1 gives
  // render_0002.png.
  EXPECT_EQ(std::u16string(buffer), Utf8ToUtf16((folder / "render_0002.png").string()));
  EXPECT_TRUE(fs::exists(folder / "render_0002.png"));
  EXPECT_FALSE(fs::exists(folder / "render_0001.png"));
  EXPECT_TRUE(log.calls.empty());  // no page progress while the plug-in renders
  EXPECT_EQ(doc.ocrDepth, 0);
  EXPECT_EQ(doc.renderDpi, 300);
  EXPECT_TRUE(doc.smoothRendering);
  EXPECT_FALSE(OcrRenderPageCallback(nullptr, buffer, 0, 0, 0));
  EXPECT_FALSE(OcrRenderPageCallback(&doc, buffer, 0, 5, 0));  // no such page

  // Later tests in this process find their temporary folder through the same variable, so it is
  // put back; an empty value is treated as unset.
  if (saved.empty())
    ::unsetenv("TMPDIR");
  else
    ::setenv("TMPDIR", saved.c_str(), 1);
}

// The draw callback hands the plug-in in memory the picture that the
// render callback writes as a PNG file: the same pixels, depth and
// resolution, drawn with the plug-in's settings and no page progress.
TEST(OcrBridgeTest, TheDrawCallbackHandsOverThePictureTheFileWouldHold) {
  const fs::path folder = fs::temp_directory_path() / kFolder / "drawn";
  fs::remove_all(folder);
  fs::create_directories(folder);
  PDFDocument doc;
  // Page 1 black and white, page 2 with colour.
  ASSERT_TRUE(doc.Open(testsupport::WriteTempFile(
      kFolder, "drawn.pdf",
      testsupport::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>",
                             "<< /Length 22 >>\nstream\n0 g 72 72 100 100 re f\nendstream",
                             "<< /Length 27 >>\nstream\n1 0 0 rg 72 72 100 100 re f\nendstream",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"}))));
  doc.renderDpi = 72;
  doc.smoothRendering = false;
  ProgressLog log;
  doc.progressCallback = LogProgress;
  doc.progressUser = &log;
  // The sink is the caller's optional, handed through the callback as an untyped pointer. The
  // picture is built during the call, from the bytes and size given.
  auto take = [](void* sink, const uint8_t* dib, size_t size) {
    *static_cast<std::optional<imaging::Image>*>(sink) = imaging::Image::FromPackedDib({dib, size});
  };
  // The black and white page is expected at 1 bit per pixel and the coloured one at 24.
  const int32_t depths[] = {1, 24};
  for (int32_t page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    std::optional<imaging::Image> drawn;
    ASSERT_TRUE(OcrDrawPageCallback(&doc, page, &drawn, take));
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(drawn->GetBpp(), depths[page]);
    EXPECT_EQ(drawn->GetXDpi(), 300);
    std::u16string path;
    // This must follow the draw callback, which leaves the document at 300 dpi with smoothing on;
    // with the settings made above, the file would be drawn differently and the comparison would
    // fail.
    ASSERT_TRUE(doc.WritePagePictures(&path, page, Utf8ToUtf16(folder.string()), 0));
    std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<imaging::Image> written = imaging::Image::Decode(png, imaging::Format::kPng);
    ASSERT_TRUE(written);
    ASSERT_EQ(drawn->GetWidth(), written->GetWidth());
    ASSERT_EQ(drawn->GetHeight(), written->GetHeight());
    EXPECT_EQ(drawn->GetBpp(), written->GetBpp());
    EXPECT_EQ(drawn->GetXDpi(), written->GetXDpi());
    // The rows' pixels (their padding is no pixel).
    const size_t bytes = (static_cast<size_t>(drawn->GetWidth()) * drawn->GetBpp() + 7) / 8;
    // Rows are counted rather than checked one by one, so a mismatch gives one number instead of
    // thousands of messages.
    int32_t differing = 0;
    for (int32_t y = 0; y < drawn->GetHeight(); ++y)
      if (!std::equal(drawn->Row(y), drawn->Row(y) + bytes, written->Row(y))) ++differing;
    EXPECT_EQ(differing, 0);
    // Writing the file is outside the callback, so whatever progress it reported must not count
    // against the next page.
    log.calls.clear();
  }
  EXPECT_EQ(doc.ocrDepth, 0);
  EXPECT_EQ(doc.renderDpi, 300);
  EXPECT_TRUE(doc.smoothRendering);
  std::optional<imaging::Image> none;
  EXPECT_FALSE(OcrDrawPageCallback(&doc, 2, &none, take));  // no such page
  EXPECT_FALSE(OcrDrawPageCallback(nullptr, 0, &none, take));
  // The sink was not called for either refused request.
  EXPECT_FALSE(none);
}

TEST(OcrBridgeTest, OcrOnlyConversionIsThePluginsOutput) {
  // The state lives as long as the loaded library and is shared by the tests of a process, hence
  // the reset before use.
  FakeState* fake = Fake();
  ASSERT_NE(fake, nullptr);
  *fake = FakeState{};
  OcrDocument doc;
  doc.library = kFakePlugin;
  ASSERT_TRUE(doc.Open(PagesPdf("only.pdf", 1)));
  doc.ocrMode = 1;
  const fs::path out = fs::temp_directory_path() / kFolder / "only.doc";
  // With the old file gone, the text read below can only come from this conversion.
  fs::remove(out);
  EXPECT_TRUE(doc.Convert(out.string(), doc.docWriter));
  EXPECT_EQ(fake->calls, 1);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "fake ocr output");
}

// A page of text drawn to grey pixels and wrapped as an image-only PDF.
std::string ScannedPdf(const std::string& name = "scanned.pdf") {
  const std::string text =
      "BT /F1 28 Tf 36 80 Td (Harbour lights shine) Tj ET BT /F1 28 Tf 36 40 Td (over quiet water) Tj ET";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 144] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  PDFDocument source;
  // The typed page of each scan has a file of its own: the tests run side by
  // side.
  if (!source.Open(testsupport::WriteTempFile(kFolder, "typed-" + name, testsupport::BuildPdf(objs)))) return {};
  const std::vector<uint8_t> dib = source.DrawPageToMemory(nullptr, 0, nullptr, 150, true, true, 0);
  // A packed 8-bit DIB starts with a 40-byte header and 256 palette entries of 4 bytes, 1064 bytes
  // in all; anything shorter holds no picture.
  if (dib.size() < 40 + 1024) return {};
  const int32_t width = 900, height = 300;  // 6 x 2 inches at 150 dpi
  // DIB rows are padded to multiples of 4 bytes. 900 is one already, so the stride equals the
  // width here, but another width would need the rounding.
  const int32_t stride = (width + 3) / 4 * 4;
  std::string pixels;
  // The DIB stores its bottom row first, so the top row is number 299, at byte 1064 + 299 x 900 =
  // 270164. Copying upwards from there turns the picture the right way up.
  for (int32_t row = height - 1; row >= 0; --row)  // image rows run from the top
    pixels.append(reinterpret_cast<const char*>(dib.data() + 40 + 1024 + size_t(row) * stride), width);
  // An image fills the unit square, and this matrix stretches it over the whole page of 432 x 144
  // points.
  const std::string content = "q 432 0 0 144 0 0 cm /Im1 Do Q";
  std::vector<std::string> scanned = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 144] /Resources << /XObject << /Im1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 900 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream"};
  return testsupport::WriteTempFile(kFolder, name, testsupport::BuildPdf(scanned));
}

TEST(OcrBridgeTest, AScannedPageComesBackAsText) {
  QUARNEL_REQUIRE_TOOL(kRealPlugin, "the OCR plug-in (built when Tesseract is installed)");
  const std::string input = ScannedPdf();
  ASSERT_FALSE(input.empty());
  OcrDocument doc;
  doc.library = kRealPlugin;
  ASSERT_TRUE(doc.Open(input));
  doc.ocrMode = 1;
  ProgressLog log;
  doc.progressCallback = LogProgress;
  doc.progressUser = &log;
  const fs::path out = fs::temp_directory_path() / kFolder / "scanned.doc";
  fs::remove(out);
  ASSERT_TRUE(doc.Convert(out.string(), doc.docWriter));
  ASSERT_FALSE(log.calls.empty());
  // A completed recognition must end its reports at the full thousand, marked as OCR.
  EXPECT_EQ(log.calls.back(), (std::vector<int32_t>{1000, 1000, 1}));

  std::ifstream in(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 512u);
  // Text may be stored with one byte or two bytes per character, so both forms are searched: "Hi"
  // also as H, 0, i, 0.
  auto holds = [&](const std::string& word) {
    std::string wide;
    for (char ch : word) wide += std::string{ch, '\0'};
    return bytes.find(word) != std::string::npos || bytes.find(wide) != std::string::npos;
  };
  for (const char* word : {"Harbour", "lights", "quiet", "water"}) EXPECT_TRUE(holds(word)) << word;
}

TEST(OcrBridgeTest, APageWithNothingToReadKeepsTheConvertedDocument) {
  QUARNEL_REQUIRE_TOOL(kRealPlugin, "the OCR plug-in (built when Tesseract is installed)");
  OcrDocument doc;
  doc.library = kRealPlugin;
  ASSERT_TRUE(doc.Open(PagesPdf("blank.pdf", 1, "0.2 0.4 0.8 rg 72 72 300 300 re f")));
  const fs::path out = fs::temp_directory_path() / kFolder / "blank.doc";
  fs::remove(out);
  // RunOCR is called directly instead of Convert, so no converted document is written and the file
  // check below concerns the plug-in alone.
  EXPECT_FALSE(doc.RunOCR(Utf8ToUtf16(out.string()), true));
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace

// The user's cancel reaches the plug-in while Tesseract recognises the
// page: the recognition stops and no document is left.
TEST(OcrBridgeTest, CancelStopsTheRecognitionOfAPage) {
  QUARNEL_REQUIRE_TOOL(kRealPlugin, "the OCR plug-in (built when Tesseract is installed)");
  const std::string input = ScannedPdf("cancelled.pdf");
  ASSERT_FALSE(input.empty());
  OcrDocument doc;
  doc.library = kRealPlugin;
  ASSERT_TRUE(doc.Open(input));
  struct Cancel {
    std::vector<int32_t> positions;
  } cancel;
  // Answers "stop" at the first position reported from inside the page.
  doc.progressCallback = [](void* user, int32_t done, int32_t, int32_t ocr) {
    auto* c = static_cast<Cancel*>(user);
    // The position is noted before the answer is given, so the last entry is the one that asked
    // for the stop. Position 0 is allowed to pass, and calls not marked as OCR never cancel.
    if (ocr) c->positions.push_back(done);
    return !(ocr && done > 0);
  };
  doc.progressUser = &cancel;
  const fs::path out = fs::temp_directory_path() / kFolder / "cancelled.doc";
  fs::remove(out);
  EXPECT_FALSE(doc.RunOCR(Utf8ToUtf16(out.string()), true));
  EXPECT_FALSE(fs::exists(out));
  // At least one report is needed, both for back() below and to show that the callback was reached
  // during OCR.
  ASSERT_FALSE(cancel.positions.empty());
  // Stopped inside the only page: never reported as done.
  EXPECT_LT(cancel.positions.back(), 1000);
}
