// Helpers of the end-to-end tests: running commands, temporary folders and
// the corpus.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

namespace e2e {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string output;
};

inline std::string Quote(const std::string& s) { return testsupport::ShellQuote(s); }

// Runs a shell command, stdout and stderr together; the status is the exit
// status, or -1 when the command did not exit normally.
inline Result RunCommand(const std::string& command) {
  Result r;
  int rc = -1;
  r.output = testsupport::RunCommandMerged(command, &rc);
  r.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

inline std::string Python() { return testsupport::Python(); }

// The console converter, run with the tests' own application-data folder
// (the OCR plug-in installed there by the fixture e2e_ocr_install).
inline std::string Converter() { return std::string(QUARNEL_BIN_DIR) + "/quarnel-convert-e2e"; }

// A temporary folder removed with everything in it.
class TempFolder : public testsupport::TempFolder {
 public:
  TempFolder() : testsupport::TempFolder("quarnel-e2e") {}
};

inline std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(QUARNEL_CORPUS_DIR))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The corpus converted once for all end-to-end tests (corpus_roundtrip.py,
// run by CTest as the fixture of these tests): one entry per corpus PDF.
struct RoundTrip {
  fs::path pdf;          // the original
  fs::path doc;          // what quarnel-convert wrote
  fs::path renderedPdf;  // LibreOffice's PDF of the .doc
  int convertStatus = -1;
  std::string convertMessage;
  std::string libreOffice;  // "ok", "timeout", "error" or "skipped"
  double libreOfficeSeconds = 0;

  bool Converted() const { return convertStatus == 0; }
  bool Rendered() const { return libreOffice == "ok"; }
};

inline fs::path RoundTripFolder() { return QUARNEL_E2E_CORPUS_OUT; }

// Files LibreOffice may fail to lay out within the round trip's time limit;
// each is judged on the .doc itself instead (CorpusConvertTest).
inline constexpr int kMaxUnrendered = 1;

// Reads the fixture's manifest; empty when the fixture did not run.
inline std::map<std::string, RoundTrip> CorpusRoundTrips() {
  std::map<std::string, RoundTrip> trips;
  std::ifstream in(RoundTripFolder() / "manifest.tsv");
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream fields(line);
    for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
    if (cols.size() < 6) continue;
    RoundTrip t;
    t.pdf = fs::path(QUARNEL_CORPUS_DIR) / (cols[0] + ".pdf");
    t.doc = RoundTripFolder() / "doc" / (cols[0] + ".doc");
    t.renderedPdf = RoundTripFolder() / "pdf" / (cols[0] + ".pdf");
    t.convertStatus = std::stoi(cols[1]);
    t.convertMessage = cols[3];
    t.libreOffice = cols[4];
    t.libreOfficeSeconds = std::stod(cols[5]);
    trips[cols[0]] = t;
  }
  return trips;
}

// layout_judge.py's exit status when the original holds nothing to compare.
inline constexpr int kJudgeHasNothing = 3;

// What one of layout_judge.py's modes says: its figures (the leading numbers
// of its line) and the whole line. ok is false when the judge could not
// judge (a tool failed, an input is missing or empty); nothing is true when
// the original holds nothing that mode compares.
struct Judgement {
  bool ok = false;
  bool nothing = false;
  std::vector<double> figures;
  std::string output;

  double figure(size_t i = 0) const { return i < figures.size() ? figures[i] : -1; }
};

inline Judgement Judge(const std::string& mode, const fs::path& original, const fs::path& other) {
  Result r = RunCommand(Python() + " " + Quote(std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/layout_judge.py") + " " +
                        mode + " " + Quote(original.string()) + " " + Quote(other.string()));
  Judgement j;
  j.output = r.output;
  while (!j.output.empty() && j.output.back() == '\n') j.output.pop_back();
  j.nothing = r.status == kJudgeHasNothing;
  std::istringstream in(r.output);
  for (double v; in >> v;) j.figures.push_back(v);
  j.ok = r.status == 0 && !j.figures.empty();
  return j;
}

}  // namespace e2e
