/*
 * Splits the save settings between the export's own options and a later rewrite, then brings the
 * file to its target through temporary files. PlanPdfExport decides the split; a PdfSaveTarget
 * then needs Reserve, the export into file(), Finish with the same plan and Commit, in that order.
 * file_ names the temporary file the object currently owns, and an empty file_ means there is
 * nothing to delete.
 */
#include "app/PdfExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/pdfl/PdfWriter.h"
#include "platform/win/Unicode.h"
#include "platform/wordproc/Office.h"
#include "platform/wordproc/Word.h"
#include "spl2pdf/PDFPrinter.h"

namespace {

// The export's "Changes" choices by the modify, annotate, fill-in and
// assembly permissions they allow.
int ExportChangesFor(std::uint32_t permissions) {
  constexpr std::uint32_t kChangeBits =
      pdfl::kPermModify | pdfl::kPermAnnotate | pdfl::kPermFillForms | pdfl::kPermAssemble;
  // The match is exact: annotate together with fill-in, or all four bits at once, gives -1, and
  // the caller then encrypts in the rewrite instead of rounding the permissions.
  switch (permissions & kChangeBits) {
    case 0:
      return 0;
    case pdfl::kPermAssemble:
      return 1;
    case pdfl::kPermFillForms:
      return 2;
    case pdfl::kPermAnnotate:
      return 3;
    case pdfl::kPermModify | pdfl::kPermAnnotate | pdfl::kPermFillForms:
      return 4;
    default:
      return -1;
  }
}

// The value goes in unescaped, so it must already be JSON. Numbers and booleans are passed as
// quoted text too: "Changes":{"type":"long","value":"2"}.
std::string Option(const char* name, const char* type, const std::string& value) {
  return std::string("\"") + name + "\":{\"type\":\"" + type + "\",\"value\":" + value + "}";
}

std::string Quoted(const std::string& text) { return wordproc::JsonQuote(text); }

// The umask of this process, read without changing it (other threads may
// create files meanwhile).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The number is octal and strtoul skips the blank before it, so 0022 is read as 022.
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// Failures are swallowed because the destructor calls this, where an exception would end the
// program.
void RemoveFile(const std::string& path) {
  std::error_code error;
  if (!path.empty()) std::filesystem::remove(path, error);
}

}  // namespace

std::string PdfTextString(const std::string& utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return utf8;
  std::string bytes = "\xFE\xFF";
  // High byte first: U+00E9 becomes FE FF 00 E9. A character beyond U+FFFF arrives as two
  // surrogate units and takes four bytes.
  for (char16_t unit : win::Utf8ToUtf16(utf8)) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

PdfExportPlan PlanPdfExport(const PrintPdfSettings& settings) {
  PdfExportPlan plan;
  const std::pair<const char*, const std::string*> entries[] = {{"Author", &settings.Author},
                                                                {"Keywords", &settings.Keywords},
                                                                {"Subject", &settings.Subject},
                                                                {"Title", &settings.Title}};
  for (const auto& [key, value] : entries)
    if (!value->empty()) plan.changes.info.emplace_back(key, PdfTextString(*value));

  const std::unique_ptr<pdfl::PdfEncryption> security = spl2pdf::SecurityFromSettings(settings);
  if (!security) return plan;
  const std::uint32_t p = security->permissions;
  const int changes = ExportChangesFor(p);
  // The accessibility bit must be clear because the options below always write that choice as
  // false.
  if (security->cipher == pdfl::PdfCipher::kRc4_128 && !security->ownerPassword.empty() &&
      (p & pdfl::kPermAccessibility) == 0 && changes >= 0) {
    // The high-quality bit counts only together with the print bit; alone it still gives "0".
    const char* printing = (p & pdfl::kPermPrint) == 0 ? "\"0\"" : (p & pdfl::kPermPrintHighQuality) != 0 ? "\"2\"" : "\"1\"";
    std::string json = "{" + Option("EncryptFile", "boolean", "\"true\"");
    if (!security->userPassword.empty())
      json += "," + Option("DocumentOpenPassword", "string", Quoted(security->userPassword));
    json += "," + Option("RestrictPermissions", "boolean", "\"true\"");
    json += "," + Option("PermissionPassword", "string", Quoted(security->ownerPassword));
    json += "," + Option("Printing", "long", printing);
    json += "," + Option("Changes", "long", "\"" + std::to_string(changes) + "\"");
    json += "," + Option("EnableCopyingOfContent", "boolean", (p & pdfl::kPermCopy) != 0 ? "\"true\"" : "\"false\"");
    json += "," + Option("EnableTextAccessForAccessibilityTools", "boolean", "\"false\"");
    plan.filterOptions = json + "}";
    plan.securityInExport = true;
    // A rewrite for the description has to open the file that the export has just encrypted.
    // changes.encryption stays unset here, so security alone causes no rewrite.
    plan.password = security->ownerPassword;
  } else {
    plan.changes.encryption = *security;
  }
  return plan;
}

PdfSaveTarget::PdfSaveTarget(std::string target) : target_(std::move(target)) {}

PdfSaveTarget::~PdfSaveTarget() { RemoveFile(file_); }

std::string PdfSaveTarget::Beside(std::string* error) const {
  const std::filesystem::path target(target_);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  // mkstemps replaces the six X in place and keeps the 4 characters of ".pdf". Using the target's
  // own folder lets Commit rename instead of copying between file systems.
  std::string pattern = folder + "/.~quarnel-XXXXXX.pdf";
  // Owner-only until it is complete: it may hold what the settings encrypt.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return {};
  }
  ::close(fd);
  return pattern;
}

bool PdfSaveTarget::Reserve(std::string* error) {
  // A repeated Reserve drops the earlier temporary file first, as its name is about to be
  // overwritten.
  RemoveFile(file_);
  file_ = Beside(error);
  return !file_.empty();
}

void PdfSaveTarget::Finish(const PdfExportPlan& plan) {
  if (!plan.NeedsRewrite()) return;
  std::string error;
  // The rewrite reads file_ and writes a second temporary file. If it fails, that second file is
  // removed here and file_ is left to the destructor.
  const std::string finished = Beside(&error);
  if (finished.empty()) throw wordproc::AutomationError("The PDF file could not be finished: " + error + ".");
  if (!pdfl::RewritePdfFile(file_, plan.password, finished, plan.changes, &error)) {
    RemoveFile(finished);
    throw wordproc::AutomationError("The PDF file could not be finished: " + error + ".");
  }
  // Removed before the assignment, which would lose the only record of the old name.
  RemoveFile(file_);
  file_ = finished;
}

void PdfSaveTarget::Commit() {
  struct stat existing {};
  // The temporary file is owner-only and a rename keeps its mode, so the mode is set beforehand.
  // For a new target with umask 022 it is 0666 & ~022 = 0644.
  const mode_t mode =
      ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());
  ::chmod(file_.c_str(), mode);
  if (std::rename(file_.c_str(), target_.c_str()) != 0) {
    // Copied at once, since building the message could change errno.
    const std::string reason = std::strerror(errno);
    throw wordproc::AutomationError("The PDF file could not be saved as " + target_ + ": " + reason + ".");
  }
  // Ownership ends here; the destructor then finds nothing to remove.
  file_.clear();
}
