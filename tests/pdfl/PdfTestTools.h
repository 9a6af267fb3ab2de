// Helpers shared by the PDF layer's and the PDF document's tests: temporary
// folders, tiny hand-written PDFs, the corpus list, and running the
// independent command-line tools (pdfinfo, qpdf) that judge our results.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPdf.h"
#include "tests/support/TestText.h"

namespace pdftest {

namespace fs = std::filesystem;

// A fresh folder under the test temp dir, removed with the object.
class TempFolder : public testsupport::TempFolder {
 public:
  TempFolder() : testsupport::TempFolder("quarnel-pdfl") {}
};

using testsupport::ReadFile;
using testsupport::ShellQuote;
using testsupport::WriteFile;

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs command with its standard error discarded.
inline CommandResult Run(const std::string& command) {
  CommandResult r;
  r.output = testsupport::RunCommand(command + " 2>/dev/null", &r.status);
  return r;
}

// Every PDF of the shared sample set, sorted.
inline std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(QUARNEL_CORPUS_DIR)) {
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline fs::path CorpusFile(const std::string& name) { return fs::path(QUARNEL_CORPUS_DIR) / name; }

// pdfinfo's fields ("Title", "Pages", ...) with their UTF-8 values.
inline std::map<std::string, std::string> PdfInfo(const fs::path& pdf) {
  std::map<std::string, std::string> fields;
  const CommandResult r = Run("pdfinfo -enc UTF-8 " + ShellQuote(pdf.string()));
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    // "Label:" padded to 17 columns, then the value as stored.
    constexpr size_t kValueColumn = 17;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon >= kValueColumn) continue;
    fields.emplace(line.substr(0, colon), line.size() > kValueColumn ? line.substr(kValueColumn) : std::string());
  }
  return fields;
}

// Makes an encrypted copy with qpdf; bits 40, 128 or 256.
inline bool Encrypt(const fs::path& in, const fs::path& out, const std::string& user, const std::string& owner,
                    int bits, bool aes) {
  std::string cmd = "qpdf --allow-weak-crypto --encrypt " + ShellQuote(user) + " " + ShellQuote(owner) + " " +
                    std::to_string(bits);
  if (aes && bits == 128) cmd += " --use-aes=y";
  cmd += " -- " + ShellQuote(in.string()) + " " + ShellQuote(out.string());
  const CommandResult r = Run(cmd);
  return (r.status == 0 || WEXITSTATUS(r.status) == 3) && fs::exists(out);
}

using testsupport::AppendUtf8;

// PDFDocEncoding bytes 0x18..0x1F and 0x80..0xAD that differ from Latin-1.
inline char32_t PdfDocChar(unsigned char b) {
  static constexpr char32_t k18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  static constexpr char32_t k80[32] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                       0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                       0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                       0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD};
  if (b >= 0x18 && b <= 0x1F) return k18[b - 0x18];
  if (b >= 0x80 && b <= 0x9F) return k80[b - 0x80];
  if (b == 0xA0) return 0x20AC;
  return b;
}

inline bool HasUtf16Marker(const std::string& raw) {
  return raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF;
}

// A PDF text string (UTF-16BE with marker, or PDFDocEncoding) as UTF-8.
inline std::string PdfTextToUtf8(const std::string& raw) {
  std::string out;
  if (HasUtf16Marker(raw)) {
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
      char32_t c = (static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]);
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < raw.size()) {
        const char32_t lo = (static_cast<unsigned char>(raw[i + 2]) << 8) | static_cast<unsigned char>(raw[i + 3]);
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
      AppendUtf8(out, c);
    }
  } else {
    for (unsigned char b : raw) AppendUtf8(out, PdfDocChar(b));
  }
  return out;
}

// Windows-1252 bytes as UTF-8 (undefined bytes as U+FFFD).
inline std::string Cp1252ToUtf8(const std::string& s) {
  static constexpr char32_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                       0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (unsigned char b : s) AppendUtf8(out, b >= 0x80 && b <= 0x9F ? k80[b - 0x80] : b);
  return out;
}

// A small PDF made of the given object bodies (object i + 1 is bodies[i]),
// with a correct cross-reference table. trailerExtra goes into the trailer
// dictionary (e.g. "/Info 4 0 R"); object 1 must be the catalogue.
inline std::string BuildPdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = {}) {
  return testsupport::BuildPdf(bodies, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", trailerExtra + " ");
}

// Catalogue, page tree and one empty page: objects 1 to 3.
inline std::vector<std::string> OnePageBodies() {
  return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
}

}  // namespace pdftest
