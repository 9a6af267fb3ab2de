// Helpers of the end-to-end tests: running commands, temporary folders and
// the corpus.
#pragma once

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

namespace e2e {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string output;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command, stdout and stderr together.
inline Result RunCommand(const std::string& command) {
  Result r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int rc = ::pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

// The distribution's interpreter, which has olefile; a python3 earlier on
// PATH may not.
inline std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

inline std::string Converter() { return std::string(QUARNEL_BIN_DIR) + "/quarnel-convert"; }

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "quarnel-e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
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

}  // namespace e2e
