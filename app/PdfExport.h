// Writing the hosted document as PDF with the save settings: what of the
// description and security the word processor's PDF export can express
// itself, what is applied to the written file afterwards, and the file
// written beside its target and moved over it only when it is complete.
#pragma once

#include <string>

#include "platform/pdfl/PdfRewrite.h"
#include "spl2pdf/PrintPdfSettings.h"

namespace wordproc {
class Document;
}

// How one PDF gets the settings.
struct PdfExportPlan {
  // The word processor's PDF export options (a JSON object); empty for none.
  std::string filterOptions;
  // The export itself encrypts the file as the settings ask.
  bool securityInExport = false;
  // What the exported file still needs: the document information and, when
  // the export cannot express it, the security.
  pdfl::PdfFileChanges changes;
  // Opens the exported file for those changes (the permissions password of
  // an export that encrypted it).
  std::string password;

  bool NeedsRewrite() const { return !changes.info.empty() || changes.encryption.has_value(); }
};

// The export takes the security only when it matches the settings exactly:
// 128-bit RC4 with a permissions password and permissions that its own
// choices can give (the export always withholds something, so permissions
// without a permissions password, which must allow everything, are not
// among them). Everything else, and the description, is applied afterwards.
PdfExportPlan PlanPdfExport(const PrintPdfSettings& settings);

// A document-information text (UTF-8) as the bytes of a PDF text string:
// ASCII as it stands, anything else in UTF-16BE with its byte-order mark.
std::string PdfTextString(const std::string& utf8);

// The PDF of one save, written beside its target. Reserve makes an empty
// temporary file in the target's folder; the export writes it, Finish
// applies the plan's changes, Commit moves it over the target. A file not
// committed is removed when the object goes, so the target is either the
// old file or the complete new one.
class PdfSaveTarget {
 public:
  explicit PdfSaveTarget(std::string target);
  ~PdfSaveTarget();
  PdfSaveTarget(const PdfSaveTarget&) = delete;
  PdfSaveTarget& operator=(const PdfSaveTarget&) = delete;

  // False, with the reason in *error, when the target's folder cannot be
  // written.
  bool Reserve(std::string* error);
  // The temporary file the export writes (empty before Reserve).
  const std::string& file() const { return file_; }
  // Applies the plan's changes to file(). Raises wordproc::AutomationError
  // when the file cannot be read or the result cannot be written.
  void Finish(const PdfExportPlan& plan);
  // Gives file() the permissions a new file of the user gets (those of the
  // target when it exists) and renames it over the target. Raises
  // wordproc::AutomationError when it cannot.
  void Commit();

 private:
  std::string Beside(std::string* error) const;

  std::string target_;
  std::string file_;
};
