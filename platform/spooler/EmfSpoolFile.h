// EMF spool files (EMFSPOOL), as the spooler keeps a print job of the data
// type "NT EMF 1.006": a header record with the document's name, the job's
// DEVMODE (EMRI_DEVMODE) and one EMRI_METAFILE_DATA record a page, each
// holding the page's whole EMF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace spooler {

inline constexpr std::uint32_t kEmriDevmode = 3;
inline constexpr std::uint32_t kEmriMetafileData = 12;
// The version word of the header record.
inline constexpr std::uint32_t kEmfSpoolVersion = 0x00010000;

class EmfSpoolFile {
 public:
  // Creates (truncating) the file and writes the header and the DEVMODE
  // record (none when devMode is empty). Null when the file cannot be
  // written.
  static std::unique_ptr<EmfSpoolFile> Create(const std::string& path, const std::string& documentName,
                                              const std::vector<std::uint8_t>& devMode);
  ~EmfSpoolFile();
  EmfSpoolFile(const EmfSpoolFile&) = delete;
  EmfSpoolFile& operator=(const EmfSpoolFile&) = delete;

  bool AddPage(const std::vector<std::uint8_t>& emf);
  // Writes everything out; false when something could not be written.
  bool Close();
  int pages() const { return pages_; }

 private:
  EmfSpoolFile() = default;
  bool Record(std::uint32_t type, const std::vector<std::uint8_t>& data);

  std::FILE* file_ = nullptr;
  bool ok_ = true;
  int pages_ = 0;
};

// Records every page of the PDF file at pdfPath as an EMF spool file at
// spoolPath (see EmfPageWriter for the records), with the job's DEVMODE.
// False, with the reason in error, when the PDF cannot be read or the spool
// file cannot be written; a spool file that failed is removed.
bool RecordPdfAsSpoolFile(const std::string& pdfPath, const std::string& documentName,
                          const std::vector<std::uint8_t>& devMode, const std::string& spoolPath, std::string* error);

}  // namespace spooler
