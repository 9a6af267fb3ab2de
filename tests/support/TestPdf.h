// Tiny PDFs written at test time: object bodies numbered from 1, a
// cross-reference table with the offsets computed as the bytes are laid
// out, and a file under the temp folder to open them from.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// The header line most fixtures start with.
inline constexpr const char* kPdfHeader = "%PDF-1.7\n";

// The bytes of a PDF made of the given object bodies (object i + 1 is
// bodies[i], written without "obj"/"endobj"), with a correct
// cross-reference table. header opens the file as given (version line and
// any binary-marker comment). trailerEntries is written as is between the
// trailer's /Root entry and its closing ">>"; when not empty it must end with
// a space. Object 1 must be the catalogue.
inline std::string BuildPdf(const std::vector<std::string>& bodies, const std::string& header = kPdfHeader,
                            const std::string& trailerEntries = {}) {
  std::string pdf = header;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailerEntries + ">>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Writes bytes to name inside folder/<process id> (created as needed) under
// the temp directory and returns the file's path. The file stays after the
// test, so that a failing fixture can be looked at.
inline std::string WriteTempFile(const std::string& folder, const std::string& name,
                                 const std::string& bytes) {
  // Tests run as parallel processes, also from several build trees at once,
  // and some write different bytes under one fixture name: each process has
  // a folder of its own, so that no test reads another's fixture.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / folder / std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

}  // namespace testsupport
