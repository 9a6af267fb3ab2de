// Changes to a PDF file that another program wrote: new document-information
// entries and the standard security handler, applied by reading the whole
// file and writing it anew. Nothing of the backing library escapes; failures
// are false results with a text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdfl/PdfWriter.h"

namespace pdfl {

struct PdfFileChanges {
  // Document-information entries (key without the slash, the string's bytes
  // as they stand); entries of the file that are not named here stay.
  std::vector<std::pair<std::string, std::string>> info;
  // Set: the file is written with this security. Unset: an encrypted file
  // keeps its own security (same passwords, permissions and cipher), a plain
  // one stays plain.
  std::optional<PdfEncryption> encryption;
};

// Reads input (with password when it is encrypted; either of its passwords
// will do), applies changes and writes the result to output, which must not
// be input. False, with *error set when error is given, when input cannot be
// read or output cannot be written in full; output may then hold part of a
// file, which the caller removes.
bool RewritePdfFile(const std::string& input, const std::string& password, const std::string& output,
                    const PdfFileChanges& changes, std::string* error = nullptr);

enum class PdfFileSecurity {
  kNone,        // a PDF without encryption
  kEncrypted,   // a PDF with the standard (or another) security handler
  kUnreadable,  // no PDF, or a file that cannot be read
};

// Whether the file at path is an encrypted PDF.
PdfFileSecurity ProbePdfSecurity(const std::string& path);

}  // namespace pdfl
