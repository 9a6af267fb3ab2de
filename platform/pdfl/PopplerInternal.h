// Private to platform/pdfl: how the layer's handles map onto poppler.
//
// Other .cpp files of this folder (pages, content, fonts, colour) reach the
// poppler objects behind a Document or a CosObj through the functions below
// and wrap poppler objects into CosObj handles with MakeCosObj. Poppler
// aborts on a getter of the wrong type (getInt on a real, ...): always test
// the type first, or use the CosObj accessors.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

// Object.h first: Array.h and Dict.h need its definitions and it needs theirs.
#include <poppler/Object.h>
#include <poppler/Array.h>
#include <poppler/Dict.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>

#include "platform/pdfl/Cos.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/Session.h"
#include "platform/pdfl/Stream.h"

namespace pdfl::internal {

// Longest chain of references to references that is followed before the
// object counts as null; real files never chain more than one or two.
inline constexpr int kMaxReferenceChain = 32;

class InterpreterFont;

// The parsed file. Shared by the Document and every handle taken from it, so
// that handles outlive Document::Close.
struct DocumentCore {
  std::string path;
  std::unique_ptr<PDFDoc> doc;  // null until opened (or while authorising)
  bool repaired = false;        // poppler rebuilt the xref table
  // Read once, on first use: the catalog (as poppler's object: a handle
  // here would keep this core alive through its own member), and the page
  // index of every page object (looking a page up in poppler walks all
  // pages).
  std::optional<Object> catalog;
  Ref catalogRef = Ref::INVALID();
  std::optional<std::unordered_map<int64_t, int32_t>> pageIndexes;  // (num << 32 | gen) -> index

  XRef* xref() const { return doc ? doc->getXRef() : nullptr; }

  // The content interpreter's fonts of indirect font dictionaries, made once
  // per document rather than once per page ((num << 32 | gen) -> font).
  // Declared after doc: they go before the document they were read from.
  std::mutex interpreterFontsMutex;
  std::unordered_map<int64_t, std::shared_ptr<InterpreterFont>> interpreterFonts;
};

// One handle's target: the resolved object, and the reference it came from.
struct CosNode {
  std::shared_ptr<DocumentCore> core;  // null for objects not of a document
  Object obj;                          // never an objRef
  Ref ref = Ref::INVALID();
};

// A stream being read through pdfl::Stream.
struct StreamState {
  std::shared_ptr<const CosNode> node;  // keeps the document alive
  ::Stream* stream = nullptr;           // owned by node->obj
  bool failed = false;
};

// Makes poppler's process-wide parameters once (defaults unless
// StartLibrary ran first). Thread-safe. Throws Error(kNotInitialized) when
// they cannot be made.
void EnsureGlobalParams();

// The poppler document behind a Document; null when closed or not yet
// unlocked.
PDFDoc* PopplerDoc(const Document& doc);
XRef* PopplerXRef(const Document& doc);

// Wraps a poppler object of core's document. A reference is resolved
// (following at most kMaxReferenceChain hops); the handle remembers the
// first reference. objNone, objError and objEOF become the null object.
// core may be null for objects that belong to no document.
CosObj MakeCosObj(const std::shared_ptr<DocumentCore>& core, Object obj);
CosObj MakeCosObj(const std::shared_ptr<DocumentCore>& core, Ref ref);

// The resolved poppler object behind a handle (an objNull object for the
// null handle). Borrowed: valid while the handle lives.
const Object& PopplerObject(const CosObj& obj);
// The document a handle belongs to (may be null).
const std::shared_ptr<DocumentCore>& CoreOf(const CosObj& obj);

// Reads a poppler stream from its start to its end, decoded, into out.
// Throws Error(kLimitExceeded) when it is longer than maxBytes. Resets the
// stream first and closes it afterwards. expectedBytes (0: unknown) sizes
// out's first block.
void ReadPopplerStream(::Stream* stream, size_t maxBytes, std::vector<uint8_t>& out, size_t expectedBytes = 0);

// Reports a message to the diagnostics sink (thread-safe; dropped when no
// sink is installed).
void Diagnose(DiagnosticLevel level, std::string_view message);

}  // namespace pdfl::internal
