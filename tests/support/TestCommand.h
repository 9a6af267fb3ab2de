// Running the independent command-line tools (pdfinfo, qpdf, olefile through
// python3, LibreOffice, ...) that judge our results, and quoting their
// arguments for the shell.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// Runs command through /bin/sh and returns what it wrote to standard output;
// standard error goes where the command's own redirections send it. When
// status is given it receives pclose's wait status (0 on success), or -1 when
// no shell could be started.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = p ? ::pclose(p) : -1;
  if (status) *status = rc;
  return out;
}

// The same, with standard error merged into the output, for tools whose
// complaints are what a failing test should show.
inline std::string RunCommandMerged(const std::string& command, int* status = nullptr) {
  return RunCommand(command + " 2>&1", status);
}

// Converts input with headless LibreOffice into format ("odt", "pdf",
// "csv", ...) inside outDir and returns its messages. LibreOffice runs in
// workDir and keeps its profile in workDir/profile, so that tests running
// side by side do not share one.
inline std::string ConvertWithLibreOffice(const std::filesystem::path& workDir,
                                          const std::filesystem::path& input, const std::string& format,
                                          const std::filesystem::path& outDir, int* status = nullptr) {
  return RunCommandMerged(
      "cd '" + workDir.string() + "' && soffice --headless -env:UserInstallation=file://" + workDir.string() +
          "/profile --convert-to " + format + " --outdir '" + outDir.string() + "' '" + input.string() + "'",
      status);
}

// Quotes one argument for /bin/sh.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// The system interpreter, which has the distribution's modules (olefile,
// PIL); a python3 earlier on PATH may not.
inline const char* Python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Whether the tests may run without a judging tool the bootstrap installs
// (LibreOffice, Tesseract, ...): only when QUARNEL_ALLOW_MISSING_TOOLS is set
// to something other than "0", for a run by hand on a machine without them.
// Otherwise, as in the README's test command, a missing tool is a failure.
inline bool MissingToolsAllowed() {
  const char* v = std::getenv("QUARNEL_ALLOW_MISSING_TOOLS");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

}  // namespace testsupport

// In a test body or SetUp: fails the test when the file at path (a tool or a
// plug-in the bootstrap's packages provide) is missing, or skips it when
// missing tools are allowed.
#define QUARNEL_REQUIRE_TOOL(path, what)                                                              \
  do {                                                                                                \
    if (::access(std::string(path).c_str(), F_OK) != 0) {                                             \
      if (::testsupport::MissingToolsAllowed()) GTEST_SKIP() << (what) << " missing: " << (path);     \
      FAIL() << (what) << " missing: " << (path)                                                      \
             << " (the bootstrap installs it; QUARNEL_ALLOW_MISSING_TOOLS=1 skips what needs it)";   \
    }                                                                                                 \
  } while (0)
