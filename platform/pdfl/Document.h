// An open PDF file, for reading.
//
// Document::Open parses the file, repairing a broken cross-reference table
// when allowed, and decrypts it. For an encrypted file it calls the caller's
// authorisation procedure, which asks for permissions with passwords through
// Document::PermRequest until one is granted or it gives up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pdfl/Cos.h"

namespace pdfl {

namespace internal {
struct DocumentCore;  // defined in PopplerInternal.h
}

// Operations a document's security can allow or refuse.
enum class Permission {
  kOpen,           // read the document at all
  kPrint,
  kPrintHighRes,
  kModify,
  kCopy,           // extract text and graphics
  kAnnotate,
  kFillForms,
  kAccessibility,  // extract for accessibility
  kAssemble,
};

struct Permissions {
  bool print = true;
  bool printHighRes = true;
  bool modify = true;
  bool copy = true;
  bool annotate = true;
  bool fillForms = true;
  bool accessibility = true;
  bool assemble = true;
};

class Document;

// The authorisation procedure: called once while an encrypted file is being
// opened, with the document not yet readable. It calls
// doc.PermRequest(Permission::kOpen, password) as often as it likes and
// returns true to accept. Open fails with kEncrypted unless it returned true
// after a granted request. It must not keep the reference.
using AuthProc = std::function<bool(Document& doc)>;

struct OpenOptions {
  // Let the parser rebuild a damaged cross-reference table. When false, a
  // file that needs it fails with kDamaged.
  bool allowRepair = true;
};

class Document {
 public:
  // Opens the file at path (UTF-8). auth may be empty: an encrypted file
  // then opens only when it has an empty user password. Throws Error:
  // kOpenFile (missing, unreadable), kNotPDF (empty, no PDF structure),
  // kDamaged, kBadCatalog, kEncrypted (no password granted), kOutOfMemory.
  static std::unique_ptr<Document> Open(const std::string& path, const AuthProc& auth = {},
                                        const OpenOptions& options = {});

  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Asks for an operation with a password (user or owner password; may be
  // empty). While the file is being opened, a granted kOpen request unlocks
  // it; a granted request for another operation unlocks it as well when the
  // password also allows that operation. Once open, it answers whether the
  // operation is allowed (with the owner password: always). Throws Error
  // kNotOpen after Close, kFileIO/kDamaged when the file cannot be re-read.
  bool PermRequest(Permission op, const std::string& password);

  // Closes the document; later calls throw kNotOpen (IsOpen() false).
  // CosObj handles taken before stay readable. Never throws.
  void Close();
  bool IsOpen() const;

  // The UTF-8 path it was opened from.
  const std::string& path() const;

  // Throw kNotOpen when closed.
  int32_t PageCount() const;
  bool IsEncrypted() const;
  // Whether the cross-reference table had to be rebuilt while opening.
  bool WasRepaired() const;
  // Granted permissions (all true for an unencrypted file or one opened with
  // the owner password).
  Permissions permissions() const;
  // The header's version, e.g. 1 and 7 for "%PDF-1.7".
  int32_t MajorVersion() const;
  int32_t MinorVersion() const;

  // The raw bytes of a string entry of the trailer's Info dictionary
  // ("Title", "Author", ...), decrypted, with no text conversion; nullopt
  // when there is no Info dictionary, no such key, or the value is not a
  // string. Never throws (closed: nullopt).
  std::optional<std::string> InfoValue(std::string_view key) const;

  // Null objects when closed.
  CosObj Catalog() const;
  CosObj Trailer() const;
  CosObj Info() const;
  // The object with that number and generation (null when there is none).
  CosObj ObjectAt(CosRef ref) const;
  // The 0-based index of the page whose dictionary is pageDict (an
  // indirect page object), or -1 when it is none of the document's pages.
  int32_t PageIndexOf(const CosObj& pageDict) const;

  // Internal: the parsed document, shared with the handles taken from it.
  const std::shared_ptr<internal::DocumentCore>& core() const { return core_; }

 private:
  Document();
  std::shared_ptr<internal::DocumentCore> core_;
};

}  // namespace pdfl
