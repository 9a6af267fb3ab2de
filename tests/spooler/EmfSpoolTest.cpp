// Printed pages recorded as an EMF spool file, judged three ways: the
// records themselves, the spool converter's PDF of the file (pdfinfo,
// pdftotext), and LibreOffice's own drawing of a recorded page (pdftoppm
// pixels), which knows nothing of our reader.
#include "platform/spooler/EmfSpoolFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <array>

#include "platform/spooler/DriverInterface.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/SpoolConverter.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestPdf.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

// The length is taken from the data itself, so a page's content can be edited without counting.
// The line break before endstream is not part of it.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Two pages: text in two faces, a filled rectangle, a thick line, a square
// clipped to a smaller one, text turned a quarter, an image of four pixels;
// then a Letter page of text.
std::string FixturePdf() {
  // PDF measures y upwards from the bottom of the page. The green square covers 250..550 both ways
  // but is clipped to 300..400, and the image's matrix places it at x 72..172 and y 100..150. The
  // LibreOffice test probes points worked out from these numbers, so a change here needs a change
  // there.
  const std::string page1 =
      "BT /F1 24 Tf 72 760 Td (Hello printer) Tj ET\n"
      "BT /F2 14 Tf 72 730 Td (Second line in bold) Tj ET\n"
      "1 0 0 rg 72 600 200 50 re f\n"
      "0 0 1 RG 6 w 72 550 m 400 550 l S\n"
      "q 300 300 100 100 re W n 0 1 0 rg 250 250 300 300 re f Q\n"
      "BT /F1 18 Tf 0 1 -1 0 500 300 Tm (Rotated) Tj ET\n"
      "q 100 0 0 50 72 100 cm /Im1 Do Q\n";
  const std::string page2 = "BT /F1 20 Tf 72 700 Td (Page two text) Tj ET\n";
  // The references rely on the order of this list: the catalog is object 1, the fonts are 5 and 6,
  // the page contents 7 and 8, the image 9. A new object belongs at the end. The image's rows run
  // from the top: red and green, then blue and white.
  return testsupport::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R /F2 6 0 R >> "
      "/XObject << /Im1 9 0 R >> >> /Contents 7 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 8 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>",
      Stream("", page1),
      Stream("", page2),
      Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/Filter /ASCIIHexDecode",
             "ff0000 00ff00 0000ff ffffff>"),
  });
}

// Reads four bytes, lowest first: 58 02 00 00 gives 0x258, which is 600. The top byte is widened
// to unsigned before its shift, so that a value of 0x80 or more does not run into the sign bit of
// an int. The caller sees to it that at + 3 lies inside the string.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// One record of the spool file; data leaves out the eight bytes of type and size before it.
struct SpoolRecord {
  std::uint32_t type;
  std::string data;
};

// The records after the spool file's header, and the header itself.
std::vector<SpoolRecord> SpoolRecords(const std::string& spool, std::string* header) {
  std::vector<SpoolRecord> records;
  // The header gives its own size at offset 4, and the first record starts right behind it.
  const std::uint32_t headerSize = U32(spool, 4);
  *header = spool.substr(0, headerSize);
  for (std::size_t at = headerSize; at + 8 <= spool.size();) {
    const std::uint32_t type = U32(spool, at), size = U32(spool, at + 4);
    records.push_back({type, spool.substr(at + 8, size)});
    // A spool record's size counts its data only, so the eight bytes of type and size are added: a
    // record at 100 with size 20 is followed by one at 128. EMF records count differently, see
    // EmfRecordCounts.
    at += 8 + size;
  }
  return records;
}

// EMF record types of a page, counted.
std::map<std::uint32_t, int> EmfRecordCounts(const std::string& emf) {
  std::map<std::uint32_t, int> counts;
  for (std::size_t at = 0; at + 8 <= emf.size();) {
    const std::uint32_t type = U32(emf, at), size = U32(emf, at + 4);
    ++counts[type];
    // A size below 8 cannot even cover the record's own type and size, and a size of 0 would keep
    // the loop in place for good.
    if (size < 8) break;
    // An EMF record's size includes its type and size fields, so nothing is added here.
    at += size;
  }
  return counts;
}

// The UTF-16 text of a page's records, read as ASCII, to find the strings.
std::string AsciiOfUtf16(const std::string& bytes) {
  std::string out;
  // Walks in steps of two from the first byte, so a string is found only if it starts at an even
  // offset. Every pair that is not printable ASCII becomes a bar, which keeps neighbouring strings
  // apart; the result has half as many characters as the input has bytes.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out += (bytes[i + 1] == 0 && bytes[i] >= 32 && bytes[i] < 127) ? bytes[i] : '|';
  return out;
}

// Records the fixture PDF once for the whole suite, since the tests only read the resulting
// job.SPL. The shared state is static and built in SetUpTestSuite; the tests that read the spool
// file first assert recorded_ and print error_ if recording failed.
class EmfSpoolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running side by side out of each other's folder;
    // anything left under the same name is removed first.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("quarnel-emfspool-" + std::to_string(::getpid())));
    std::filesystem::remove_all(*dir_);
    std::filesystem::create_directories(*dir_);
    const std::string pdf = (*dir_ / "printed.pdf").string();
    // The unnamed stream closes at the end of this statement, so the PDF is complete on disk
    // before it is recorded.
    std::ofstream(pdf, std::ios::binary) << FixturePdf();
    // A DEVMODE as the driver gives it: 600 dots per inch.
    std::vector<std::uint8_t> devMode(221, 0);
    auto* dm = reinterpret_cast<spooler::DEVMODEW*>(devMode.data());
    // The two sizes must add up to the buffer: 220 public bytes and 1 private byte make 221.
    dm->dmSize = 220;
    dm->dmDriverExtra = 1;
    dm->dmPrintQuality = 600;
    dm->dmYResolution = 600;
    std::string error;
    recorded_ = spooler::RecordPdfAsSpoolFile(pdf, "printed - Report.doc", devMode, Path("job.SPL"), &error);
    error_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // disturb the end of the run.
    std::filesystem::remove_all(*dir_, ignored);
    delete dir_;
    delete error_;
  }
  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static std::filesystem::path* dir_;
  static bool recorded_;
  static std::string* error_;
};

std::filesystem::path* EmfSpoolTest::dir_ = nullptr;
bool EmfSpoolTest::recorded_ = false;
std::string* EmfSpoolTest::error_ = nullptr;

TEST_F(EmfSpoolTest, TheSpoolFileHoldsTheNameTheDevModeAndOneMetafileAPage) {
  ASSERT_TRUE(recorded_) << *error_;
  std::string header;
  const auto records = SpoolRecords(Read(Path("job.SPL")), &header);
  EXPECT_EQ(U32(header, 0), spooler::kEmfSpoolVersion);
  // The word at offset 8 has to be 16, the place from which the document name is then looked for.
  EXPECT_EQ(U32(header, 8), 16u);
  EXPECT_NE(AsciiOfUtf16(header.substr(16)).find("printed - Report.doc"), std::string::npos);
  // One DEVMODE and one metafile for each of the two pages. This has to stop the test on failure,
  // because the lines below index the records.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].type, spooler::kEmriDevmode);
  // A lower bound, so a DEVMODE stored with padding behind its 221 bytes passes too.
  EXPECT_GE(records[0].data.size(), 221u);
  EXPECT_EQ(records[1].type, spooler::kEmriMetafileData);
  EXPECT_EQ(records[2].type, spooler::kEmriMetafileData);
  // Each page begins with its header: the frame is the page in 0.01 mm,
  // the reference device the page at 600 dots per inch.
  const std::string& page1 = records[1].data;
  EXPECT_EQ(U32(page1, 0), 1u);
  // 595 points are 595 / 72 inches, or 20990.3 hundredths of a millimetre, and 842 points are
  // 29703.9. At 600 dots per inch the width is 4958.3 pixels. The tolerances leave room for either
  // way of rounding.
  EXPECT_NEAR(static_cast<double>(U32(page1, 32)), 595 / 72.0 * 2540, 2);   // rclFrame.right
  EXPECT_NEAR(static_cast<double>(U32(page1, 36)), 842 / 72.0 * 2540, 2);   // rclFrame.bottom
  EXPECT_NEAR(static_cast<double>(U32(page1, 72)), 595 / 72.0 * 600, 1);    // szlDevice.cx
  EXPECT_EQ(U32(page1, 48), page1.size()) << "nBytes counts the whole page";
}

TEST_F(EmfSpoolTest, TextPathsClipsAndImagesBecomeGdiRecords) {
  ASSERT_TRUE(recorded_) << *error_;
  std::string header;
  const auto records = SpoolRecords(Read(Path("job.SPL")), &header);
  ASSERT_EQ(records.size(), 3u);
  const std::string& page1 = records[1].data;
  // The least counts below follow from the page's content: the red rectangle and the green square
  // are two fills with a brush each, the line is one stroke with one pen, and the two q ... Q
  // pairs are two saves and two restores.
  const auto counts = EmfRecordCounts(page1);
  struct Expected {
    const char* name;
    std::uint32_t type;
    int atLeast;
  } expected[] = {
      {"EMR_EXTCREATEFONTINDIRECTW", 82, 3},  // two faces, one of them turned
      {"EMR_EXTTEXTOUTW", 84, 3},
      {"EMR_FILLPATH", 62, 2},
      {"EMR_STROKEPATH", 64, 1},
      {"EMR_SELECTCLIPPATH", 67, 1},
      {"EMR_SAVEDC", 33, 2},
      {"EMR_RESTOREDC", 34, 2},
      {"EMR_STRETCHDIBITS", 81, 1},
      {"EMR_EXTCREATEPEN", 95, 1},
      {"EMR_CREATEBRUSHINDIRECT", 39, 2},
      {"EMR_EOF", 14, 1},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    // Further records of a type are allowed. The count is asked first because at() throws for a
    // type that never occurs.
    EXPECT_GE(counts.count(e.type) ? counts.at(e.type) : 0, e.atLeast);
  }
  // Logical fonts by face name, text as characters (not glyph indices).
  const std::string text = AsciiOfUtf16(page1);
  EXPECT_NE(text.find("Helvetica"), std::string::npos);
  EXPECT_NE(text.find("Hello printer"), std::string::npos);
  EXPECT_NE(text.find("Second line in bold"), std::string::npos);
}

TEST_F(EmfSpoolTest, TheSpoolConverterMakesThePagesAndTheirText) {
  ASSERT_TRUE(recorded_) << *error_;
  const std::string out = Path("converted.pdf");
  PrintPdfSettings settings;
  settings.Title = "Printed through the spooler";
  ASSERT_TRUE(spl2pdf::CreatePdfFromSpool(Path("job.SPL").c_str(), out.c_str(), &settings, nullptr, nullptr));
  // With a page range pdfinfo prints a numbered size line for each page, which is the form the
  // pattern below expects.
  const std::string info = RunCommand("pdfinfo -f 1 -l 2 " + ShellQuote(out) + " 2>&1");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Printed through the spooler"), std::string::npos) << info;
  std::smatch m;
  const std::regex size("Page +([12]) size: +([0-9.]+) x ([0-9.]+) pts");
  std::map<int, std::pair<double, double>> sizes;
  for (auto it = std::sregex_iterator(info.begin(), info.end(), size); it != std::sregex_iterator(); ++it)
    sizes[std::stoi((*it)[1])] = {std::stod((*it)[2]), std::stod((*it)[3])};
  // Checked before the lookups, since sizes[2] on a map without page 2 would quietly add a page of
  // 0 x 0.
  ASSERT_EQ(sizes.size(), 2u) << info;
  EXPECT_NEAR(sizes[1].first, 595, 0.5);
  EXPECT_NEAR(sizes[1].second, 842, 0.5);
  EXPECT_NEAR(sizes[2].first, 612, 0.5);
  EXPECT_NEAR(sizes[2].second, 792, 0.5);
  const std::string text = RunCommand("pdftotext " + ShellQuote(out) + " - 2>&1");
  // The words come from both pages, and "Rotated" shows that turned text is still text in the
  // converted file.
  for (const char* words : {"Hello printer", "Second line in bold", "Rotated", "Page two text"})
    EXPECT_NE(text.find(words), std::string::npos) << words << " in:\n" << text;
}

// LibreOffice draws the first page's EMF; its pixels show where the line,
// the clip and the image landed relative to the filled rectangle.
TEST_F(EmfSpoolTest, LibreOfficeDrawsTheRecordedPageWhereThePdfHadIt) {
  ASSERT_TRUE(recorded_) << *error_;
  std::string header;
  const auto records = SpoolRecords(Read(Path("job.SPL")), &header);
  ASSERT_EQ(records.size(), 3u);
  const std::filesystem::path work = *dir_ / "office";
  std::filesystem::create_directories(work);
  // The record's data is a complete EMF file of its own, so it can be written out without any
  // change.
  std::ofstream(work / "page1.emf", std::ios::binary) << records[1].data;
  int status = 0;
  const std::string log = testsupport::ConvertWithLibreOffice(work, work / "page1.emf", "pdf", work, &status);
  ASSERT_TRUE(std::filesystem::exists(work / "page1.pdf")) << log;
  // One pixel a point: rows from the top of the page.
  RunCommand("pdftoppm -r 72 -singlefile " + ShellQuote((work / "page1.pdf").string()) + " " +
             ShellQuote((work / "page1").string()));
  const std::string ppm = Read((work / "page1.ppm").string());
  ASSERT_GT(ppm.size(), 20u);
  // P6 width height 255 then the pixels.
  std::istringstream head(ppm);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  head >> magic >> width >> height >> maxValue;
  ASSERT_EQ(magic, "P6");
  // Reading the maximum value stops right behind its last digit, and a single white space byte
  // separates it from the pixels. With the head "P6 595 842 255" and a line break, tellg gives 14
  // and the pixels start at 15.
  const std::size_t start = static_cast<std::size_t>(head.tellg()) + 1;
  // Pixels are three bytes each, row after row from the top. Both x and y must lie inside the
  // picture.
  auto rgbAt = [&](int x, int y) {
    const std::size_t at = start + (static_cast<std::size_t>(y) * width + x) * 3;
    return std::array<int, 3>{std::uint8_t(ppm[at]), std::uint8_t(ppm[at + 1]), std::uint8_t(ppm[at + 2])};
  };
  // LibreOffice fits the picture into its page's margins: the red
  // rectangle (72..272 x 600..650 in page points, the only red in the
  // page's upper left) gives the scale and the offsets.
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  // Only the upper half is searched because the image near the bottom of the page has a red pixel
  // too, which would stretch the box found here.
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width * 2 / 3; ++x) {
      const auto c = rgbAt(x, y);
      if (c[0] > 200 && c[1] < 60 && c[2] < 60) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  ASSERT_GT(x1, x0) << "no red rectangle drawn";
  // The rectangle is 200 points wide, so 180 red pixels mean a scale of 0.9. Its left edge is at
  // 72 points and its top edge 842 - 650 = 192 points below the page's top; taking 64.8 and 172.8
  // pixels off x0 and y0 then gives the page's corner in the picture.
  const double scale = (x1 - x0 + 1) / 200.0;
  EXPECT_NEAR((y1 - y0 + 1) / 50.0, scale, 0.05) << "the aspect ratio is kept";
  const double left = x0 - 72 * scale, top = y0 - (842 - 650) * scale;
  // Takes page points with y from the bottom, as in the PDF. With scale 0.9 and the corner at 0,
  // 0, the point 200, 550 lands on column 180 and row 262.
  auto pixel = [&](double x, double yFromBottom) {
    return rgbAt(static_cast<int>(left + x * scale), static_cast<int>(top + (842 - yFromBottom) * scale));
  };
  // Each point lies well inside its area, away from blurred edges. The point 270, 270 is within
  // the green square but outside the clip, so white there proves the clip. The image's quarters
  // are 50 x 25 points; three of them are probed, which would show a picture that is mirrored or
  // upside down.
  struct Probe {
    const char* what;
    double x, y;
    std::array<int, 3> rgb;
  } probes[] = {
      {"the blue line", 200, 550, {0, 0, 255}},
      {"the green square inside its clip", 350, 350, {0, 255, 0}},
      {"the green square outside its clip", 270, 270, {255, 255, 255}},
      {"the image's top-left pixel", 90, 140, {255, 0, 0}},
      {"the image's bottom-right pixel", 160, 110, {255, 255, 255}},
      {"the image's bottom-left pixel", 90, 110, {0, 0, 255}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const auto got = pixel(p.x, p.y);
    // The tolerance allows for smoothing and colour conversion; the expected channels are 0 or
    // 255, so a wrong colour still fails clearly.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], p.rgb[c], 40) << "channel " << c;
  }
}

// Two kinds of failure, a file with a PDF header and nothing usable behind it, and a file that
// does not exist. In both cases the call must return false and leave nothing at the target path.
TEST_F(EmfSpoolTest, ADocumentThatCannotBeReadLeavesNoSpoolFile) {
  const std::string bad = Path("bad.pdf");
  std::ofstream(bad) << "%PDF-1.4 nothing else";
  std::string error;
  EXPECT_FALSE(spooler::RecordPdfAsSpoolFile(bad, "bad", {}, Path("bad.SPL"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(Path("bad.SPL")));
  EXPECT_FALSE(spooler::RecordPdfAsSpoolFile(Path("missing.pdf"), "missing", {}, Path("missing.SPL"), &error));
  EXPECT_FALSE(std::filesystem::exists(Path("missing.SPL")));
}

}  // namespace
