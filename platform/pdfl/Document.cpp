/*
 * Opens a PDF through poppler, with a password if needed, and gives access to its permissions,
 * top-level objects and page numbers. Open first parses without a password; for an encrypted file
 * it calls the auth callback, which is expected to call PermRequest on the unfinished document.
 * PermRequest parses again and, on success, stores the result in the shared DocumentCore. Handles
 * share that core, so Close drops only this object's hold on it. After closing, queries such as
 * PageCount throw kNotOpen, while object lookups return null.
 */
#include "platform/pdfl/Document.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/pdfl/PopplerInternal.h"

#include <poppler/Catalog.h>
#include <poppler/ErrorCodes.h>
#include <poppler/goo/GooString.h>

namespace pdfl {
namespace internal {

// The pointer is borrowed from the core and is null for a closed document or one that did not
// parse.
PDFDoc* PopplerDoc(const Document& doc) {
  const auto& core = doc.core();
  return core && core->doc && core->doc->isOk() ? core->doc.get() : nullptr;
}

XRef* PopplerXRef(const Document& doc) {
  PDFDoc* d = PopplerDoc(doc);
  return d ? d->getXRef() : nullptr;
}

}  // namespace internal

namespace {

// The header may sit anywhere in the first 1024 bytes, as readers accept it.
constexpr size_t kHeaderSearchBytes = 1024;

bool HasPdfHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buf[kHeaderSearchBytes];
  in.read(buf, sizeof buf);
  // A file shorter than the buffer makes read fail, yet gcount still tells how many bytes arrived.
  // Only those are searched, because the rest of buf is uninitialized.
  const std::string_view head(buf, static_cast<size_t>(in.gcount()));
  return head.find("%PDF-") != std::string_view::npos;
}

// Parses the file once with the given password (as owner and as user
// password). Never returns null.
std::unique_ptr<PDFDoc> Parse(internal::DocumentCore& core, const std::optional<std::string>& password) {
  // No password and an empty password remain distinct: pw stays unset unless the caller supplied
  // one.
  std::optional<GooString> pw;
  if (password) pw.emplace(*password);
  // The callback keeps a plain pointer, so the core has to outlive the parsed document. It only
  // ever sets the flag, so a repair noted during a rejected attempt stays recorded.
  internal::DocumentCore* target = &core;
  return std::make_unique<PDFDoc>(std::make_unique<GooString>(core.path), pw, pw, nullptr,
                                  [target] { target->repaired = true; });
}

// Catalog errors and damage are checked against the header first, so a text file is reported as
// kNotPDF rather than as a damaged PDF. Codes not listed are treated as damage.
[[noreturn]] void ThrowOpenError(const std::string& path, int popplerCode) {
  switch (popplerCode) {
    case errOpenFile: throw Error(ErrorCode::kOpenFile, "cannot open " + path);
    case errEncrypted: throw Error(ErrorCode::kEncrypted, {});
    case errBadCatalog:
      if (!HasPdfHeader(path)) throw Error(ErrorCode::kNotPDF, path + " is not a PDF file");
      throw Error(ErrorCode::kBadCatalog, {});
    case errDamaged:
    default:
      if (!HasPdfHeader(path)) throw Error(ErrorCode::kNotPDF, path + " is not a PDF file");
      throw Error(ErrorCode::kDamaged, path + " is damaged");
  }
}

// A value outside the enumeration falls through to false, so an unknown operation is refused.
bool Allows(XRef* xref, Permission op) {
  switch (op) {
    case Permission::kOpen: return true;
    case Permission::kPrint: return xref->okToPrint();
    case Permission::kPrintHighRes: return xref->okToPrintHighRes();
    case Permission::kModify: return xref->okToChange();
    case Permission::kCopy: return xref->okToCopy();
    case Permission::kAnnotate: return xref->okToAddNotes();
    case Permission::kFillForms: return xref->okToFillForm();
    case Permission::kAccessibility: return xref->okToAccessibility();
    case Permission::kAssemble: return xref->okToAssemble();
  }
  return false;
}

}  // namespace

Document::Document() = default;

Document::~Document() { Close(); }

std::unique_ptr<Document> Document::Open(const std::string& path, const AuthProc& auth, const OpenOptions& options) {
  return Guard([&]() -> std::unique_ptr<Document> {
    internal::EnsureGlobalParams();
    if (path.empty()) throw Error(ErrorCode::kBadArgument, "empty path");
    std::unique_ptr<Document> doc(new Document());
    // The core and its path must exist before the callback runs, because PermRequest reads the
    // path from it and stores the parsed document there.
    doc->core_ = std::make_shared<internal::DocumentCore>();
    internal::DocumentCore& core = *doc->core_;
    core.path = path;

    std::unique_ptr<PDFDoc> parsed = Parse(core, std::nullopt);
    if (!parsed->isOk()) {
      const int code = parsed->getErrorCode();
      // Only encryption leads to the password callback; other failures end here, as no password
      // would cure them.
      if (code != errEncrypted) ThrowOpenError(path, code);
      // Encrypted and the empty user password does not open it: ask.
      bool accepted = false;
      if (auth) {
        try {
          accepted = auth(*doc);
        } catch (...) {
          // An exception from the callback counts as a refusal, so the caller gets kEncrypted
          // instead of the callback's own error.
          accepted = false;
        }
      }
      // The callback's word is not enough: returning true without a successful PermRequest leaves
      // core.doc empty, and that also ends in kEncrypted.
      if (!accepted || !core.doc || !core.doc->isOk()) throw Error(ErrorCode::kEncrypted, {});
    } else {
      core.doc = std::move(parsed);
    }

    // Tested after both ways of opening, since either parse may have set the flag.
    if (core.repaired && !options.allowRepair) throw Error(ErrorCode::kDamaged, path + " needs repair");
    if (!core.doc->getCatalog() || !core.doc->getCatalog()->isOk()) throw Error(ErrorCode::kBadCatalog, {});
    // A document whose page tree yields no page cannot be read.
    if (core.doc->getNumPages() <= 0) throw Error(ErrorCode::kBadCatalog, path + " has no readable page");
    return doc;
  });
}

// On an open document the password is ignored and only the permission is looked up. Otherwise a
// wrong password gives false, so the callback can try another, while other parse errors throw.
bool Document::PermRequest(Permission op, const std::string& password) {
  if (!core_) throw Error(ErrorCode::kNotOpen, {});
  return Guard([&] {
    internal::DocumentCore& core = *core_;
    if (core.doc && core.doc->isOk()) return Allows(core.doc->getXRef(), op);
    std::unique_ptr<PDFDoc> parsed = Parse(core, password);
    if (!parsed->isOk()) {
      if (parsed->getErrorCode() == errEncrypted) return false;
      ThrowOpenError(core.path, parsed->getErrorCode());
    }
    // The password may open the file and still not grant op. The parse is then dropped and the
    // document stays closed: asking for kPrint with a password that forbids printing gives false.
    if (!Allows(parsed->getXRef(), op)) return false;
    core.doc = std::move(parsed);
    return true;
  });
}

void Document::Close() { core_.reset(); }

bool Document::IsOpen() const { return core_ && core_->doc && core_->doc->isOk(); }

// The static string gives a closed document something lasting to refer to. Otherwise the reference
// points into the core and lasts only as long as that does.
const std::string& Document::path() const {
  static const std::string empty;
  return core_ ? core_->path : empty;
}

namespace {
// Common gate for the queries that throw on a closed document. The reference is borrowed from the
// core.
PDFDoc& OpenDoc(const std::shared_ptr<internal::DocumentCore>& core) {
  if (!core || !core->doc || !core->doc->isOk()) throw Error(ErrorCode::kNotOpen, {});
  return *core->doc;
}
}  // namespace

int32_t Document::PageCount() const {
  PDFDoc& d = OpenDoc(core_);
  return Guard([&] { return d.getNumPages(); });
}

bool Document::IsEncrypted() const { return OpenDoc(core_).isEncrypted(); }

bool Document::WasRepaired() const {
  // Called only for its check, which throws before core_ is dereferenced.
  OpenDoc(core_);
  return core_->repaired;
}

Permissions Document::permissions() const {
  XRef* x = OpenDoc(core_).getXRef();
  Permissions p;
  p.print = Allows(x, Permission::kPrint);
  p.printHighRes = Allows(x, Permission::kPrintHighRes);
  p.modify = Allows(x, Permission::kModify);
  p.copy = Allows(x, Permission::kCopy);
  p.annotate = Allows(x, Permission::kAnnotate);
  p.fillForms = Allows(x, Permission::kFillForms);
  p.accessibility = Allows(x, Permission::kAccessibility);
  p.assemble = Allows(x, Permission::kAssemble);
  return p;
}

int32_t Document::MajorVersion() const { return OpenDoc(core_).getPDFMajorVersion(); }
int32_t Document::MinorVersion() const { return OpenDoc(core_).getPDFMinorVersion(); }

CosObj Document::Trailer() const {
  if (!IsOpen()) return CosObj();
  return Try([&] { return internal::MakeCosObj(core_, core_->doc->getXRef()->getTrailerDict()->copy()); }, CosObj());
}

// The first successful call stores the object and its reference in the core; later calls build a
// new handle from them without another lookup. Storing a CosObj there instead would make the core
// own a node that owns the core, and neither would be freed.
CosObj Document::Catalog() const {
  if (!IsOpen()) return CosObj();
  if (!core_->catalog) {
    CosObj catalog = Trailer().Get("Root");
    // A file that could not be read now may be read later: only a catalog
    // found is kept.
    if (catalog.IsNull()) return catalog;
    core_->catalog = internal::PopplerObject(catalog).copy();
    core_->catalogRef = catalog.node()->ref;
    return catalog;
  }
  auto node = std::make_shared<internal::CosNode>();
  node->core = core_;
  node->obj = core_->catalog->copy();
  // Restoring the reference makes handles from later calls equal to the first one.
  node->ref = core_->catalogRef;
  return CosObj(std::move(node));
}

CosObj Document::Info() const { return Trailer().Get("Info"); }

CosObj Document::ObjectAt(CosRef ref) const {
  if (!IsOpen()) return CosObj();
  return Try([&] { return internal::MakeCosObj(core_, Ref{ref.num, ref.gen}); }, CosObj());
}

// Gives a zero-based index, or -1 when the object is direct or not a page. The search uses number
// and generation alone, so pageDict has to come from this document.
int32_t Document::PageIndexOf(const CosObj& pageDict) const {
  if (!IsOpen() || !pageDict.IsIndirect()) return -1;
  const CosRef r = pageDict.ref();
  return Try(
      [&] {
        ::Catalog* catalog = core_->doc->getCatalog();
        if (!catalog) return -1;
        if (!core_->pageIndexes) {
          // Every page's reference once; the first page of a reference
          // that appears twice keeps it, as a page-by-page search finds.
          std::unordered_map<int64_t, int32_t> indexes;
          const int pages = catalog->getNumPages();
          for (int i = 1; i <= pages; ++i) {
            const Ref* ref = catalog->getPageRef(i);
            // The key holds the number in the upper 32 bits and the generation in the lower: 12 0
            // becomes 51539607552. The unsigned cast stops a negative generation from overwriting
            // the upper half. Poppler counts pages from 1, hence i - 1.
            if (ref) indexes.emplace((int64_t{ref->num} << 32) | static_cast<uint32_t>(ref->gen), i - 1);
          }
          // Stored only once complete, so an exception during the loop leaves no partial map for
          // later calls.
          core_->pageIndexes = std::move(indexes);
        }
        auto it = core_->pageIndexes->find((int64_t{r.num} << 32) | static_cast<uint32_t>(r.gen));
        return it == core_->pageIndexes->end() ? -1 : it->second;
      },
      -1);
}

// A closed document, a missing entry and a value that is not a string all give nullopt; none of
// them throws.
std::optional<std::string> Document::InfoValue(std::string_view key) const {
  CosObj info = Info();
  if (!info.IsDictionary()) return std::nullopt;
  return info.Get(key).AsString();
}

}  // namespace pdfl
