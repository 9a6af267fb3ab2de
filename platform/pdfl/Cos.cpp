/*
 * Turns poppler objects into CosObj handles and reads typed values, entries and stream data out of
 * them. MakeCosObj follows references and stores the final object in a shared CosNode with its
 * document core and the reference it started from. Get and At hand the unresolved element back to
 * MakeCosObj, so children are fetched on access and remember how they were reached. Accessors read
 * through PopplerObject, which supplies a shared null object for an empty handle. Equality and
 * hashing go by the reference when there is one, otherwise by value or shared storage.
 */
#include "platform/pdfl/Cos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/pdfl/PopplerInternal.h"

#include <poppler/goo/GooString.h>
#include "platform/pdfl/Stream.h"

namespace pdfl {
namespace internal {

namespace {
const Object& NullObject() {
  static const Object null(objNull);
  return null;
}
const std::shared_ptr<DocumentCore>& NoCore() {
  static const std::shared_ptr<DocumentCore> none;
  return none;
}
}  // namespace

// Follows a chain of references but records only the first: if 5 0 R leads to 6 0 R and that to a
// number, the handle holds the number and reports 5 0. The hop limit ends chains that loop back on
// themselves with the null object.
CosObj MakeCosObj(const std::shared_ptr<DocumentCore>& core, Object obj) {
  Ref first = Ref::INVALID();
  for (int hops = 0; obj.isRef(); ++hops) {
    if (hops >= kMaxReferenceChain) return CosObj();
    const Ref ref = obj.getRef();
    if (hops == 0) first = ref;
    XRef* xref = core ? core->xref() : nullptr;
    if (!xref) return CosObj();
    obj = xref->fetch(ref);
  }
  // Everything that counts as null becomes a handle without a node, so it also loses its
  // reference, and a reference to a missing object equals any other null.
  if (obj.isNull() || obj.isNone() || obj.isError() || obj.isEOF() || obj.isCmd()) {
    return CosObj();
  }
  auto node = std::make_shared<CosNode>();
  node->core = core;
  node->obj = std::move(obj);
  node->ref = first;
  return CosObj(std::move(node));
}

CosObj MakeCosObj(const std::shared_ptr<DocumentCore>& core, Ref ref) {
  if (ref.num <= 0) return CosObj();
  return MakeCosObj(core, Object(ref));
}

// The result is borrowed from the handle's node, so it must not be used after the last handle
// sharing that node is gone.
const Object& PopplerObject(const CosObj& obj) {
  return obj.node() ? obj.node()->obj : NullObject();
}

const std::shared_ptr<DocumentCore>& CoreOf(const CosObj& obj) {
  return obj.node() ? obj.node()->core : NoCore();
}

// The limit is checked before each piece is appended, so out never holds more than maxBytes. When
// the limit is exceeded the stream is closed and out emptied before the throw, so no caller sees
// truncated data as complete.
void ReadPopplerStream(::Stream* stream, size_t maxBytes, std::vector<uint8_t>& out, size_t expectedBytes) {
  out.clear();
  if (!stream) return;
  // One block of the expected size instead of a growing one copied along
  // (a hint too small only costs the growth it would have cost anyway).
  if (expectedBytes > 0) out.reserve(std::min(expectedBytes, maxBytes));
  stream->reset();
  unsigned char piece[16384];
  int n;
  while ((n = stream->doGetChars(sizeof piece, piece)) > 0) {
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      stream->close();
      out.clear();
      throw Error(ErrorCode::kLimitExceeded, "stream data longer than " + std::to_string(maxBytes) + " bytes");
    }
    out.insert(out.end(), piece, piece + n);
  }
  stream->close();
}

}  // namespace internal

using internal::PopplerObject;

namespace {

// A stream yields its own dictionary, which is what lets Get, Has and Keys work on both types. The
// pointer is borrowed from the object.
Dict* DictOf(const Object& o) {
  if (o.isDict()) return o.getDict();
  if (o.isStream()) return o.getStream()->getDict();
  return nullptr;
}

// The integer part of a 16.16 number has 16 bits, so 40000 becomes kFixedMax and -40000 kFixedMin.
// The range test must come before the cast, which would otherwise cut a 64-bit value down to
// unrelated low bits.
ASFixed SaturatedIntToFixed(int64_t v) {
  if (v > 32767) return kFixedMax;
  if (v < -32768) return kFixedMin;
  return IntToFixed(static_cast<int32_t>(v));
}

}  // namespace

CosType CosObj::type() const {
  switch (PopplerObject(*this).getType()) {
    case objBool: return CosType::kBoolean;
    case objInt:
    case objInt64: return CosType::kInteger;
    case objReal: return CosType::kFixed;
    case objName: return CosType::kName;
    case objString:
    case objHexString: return CosType::kString;
    case objArray: return CosType::kArray;
    case objDict: return CosType::kDictionary;
    case objStream: return CosType::kStream;
    default: return CosType::kNull;
  }
}

bool CosObj::IsNumber() const { return PopplerObject(*this).isNum() || PopplerObject(*this).isInt64(); }

bool CosObj::IsName(std::string_view name) const {
  const Object& o = PopplerObject(*this);
  return o.isName() && name == o.getName();
}

std::optional<bool> CosObj::AsBoolean() const {
  const Object& o = PopplerObject(*this);
  if (!o.isBool()) return std::nullopt;
  return o.getBool();
}

// A real counts when it has no fraction: 12.0 gives 12, 12.5 gives nullopt. Infinities, NaN and
// values too large are refused before the cast, whose result would be undefined for them.
std::optional<int64_t> CosObj::AsInteger64() const {
  const Object& o = PopplerObject(*this);
  if (o.isInt()) return o.getInt();
  if (o.isInt64()) return o.getInt64();
  if (o.isReal()) {
    const double d = o.getReal();
    // Only reals that hold an exact integer count; 2^63 is the first value
    // that no longer fits.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

// Values that do not fit are refused rather than wrapped: 3000000000 gives nullopt here, though
// AsInteger64 returns it.
std::optional<int32_t> CosObj::AsInteger() const {
  const std::optional<int64_t> v = AsInteger64();
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*v);
}

// Integers beyond 2^53 may be rounded, since a double cannot hold each of them exactly.
std::optional<double> CosObj::AsReal() const {
  const Object& o = PopplerObject(*this);
  if (o.isInt()) return o.getInt();
  if (o.isInt64()) return static_cast<double>(o.getInt64());
  if (o.isReal()) return o.getReal();
  return std::nullopt;
}

std::optional<ASFixed> CosObj::AsFixed() const {
  const Object& o = PopplerObject(*this);
  if (o.isInt()) return SaturatedIntToFixed(o.getInt());
  if (o.isInt64()) return SaturatedIntToFixed(o.getInt64());
  if (o.isReal()) return FloatToFixed(o.getReal());
  return std::nullopt;
}

std::optional<std::string> CosObj::AsName() const {
  const Object& o = PopplerObject(*this);
  if (!o.isName()) return std::nullopt;
  return std::string(o.getName());
}

std::optional<std::string> CosObj::AsString() const {
  const Object& o = PopplerObject(*this);
  if (!o.isString() && !o.isHexString()) return std::nullopt;
  return o.getString()->toStr();
}

std::string CosObj::GetName(std::string_view fallback) const {
  std::optional<std::string> v = AsName();
  return v ? std::move(*v) : std::string(fallback);
}

std::string CosObj::GetString(std::string_view fallback) const {
  std::optional<std::string> v = AsString();
  return v ? std::move(*v) : std::string(fallback);
}

// A dictionary was found, so node_ is set and its core can be used. lookupNF leaves a reference
// unresolved; MakeCosObj then fetches the target and records the reference, which a resolving
// lookup would lose.
CosObj CosObj::Get(std::string_view key) const {
  Dict* dict = DictOf(PopplerObject(*this));
  if (!dict) return CosObj();
  return Try([&] { return internal::MakeCosObj(node_->core, dict->lookupNF(std::string(key).c_str()).copy()); },
             CosObj());
}

// Looks for the key only and fetches nothing, so it can be true where Get gives null, as for an
// entry that refers to a missing object.
bool CosObj::Has(std::string_view key) const {
  Dict* dict = DictOf(PopplerObject(*this));
  return dict && dict->hasKey(std::string(key).c_str());
}

std::vector<std::string> CosObj::Keys() const {
  std::vector<std::string> keys;
  if (Dict* dict = DictOf(PopplerObject(*this))) {
    keys.reserve(dict->getLength());
    for (int i = 0; i < dict->getLength(); ++i) keys.emplace_back(dict->getKey(i));
  }
  return keys;
}

int32_t CosObj::Size() const {
  const Object& o = PopplerObject(*this);
  return o.isArray() ? o.arrayGetLength() : 0;
}

// The bounds are tested here, so a bad index gives null without reaching poppler. As in Get, the
// element is taken unresolved to keep its reference.
CosObj CosObj::At(int32_t index) const {
  const Object& o = PopplerObject(*this);
  if (!o.isArray() || index < 0 || index >= o.arrayGetLength()) return CosObj();
  return Try([&] { return internal::MakeCosObj(node_->core, o.arrayGetNF(index).copy()); }, CosObj());
}

// The new node takes over the core, which keeps the document alive, but not the stream's
// reference: the dictionary is not itself the indirect object.
CosObj CosObj::StreamDict() const {
  const Object& o = PopplerObject(*this);
  if (!o.isStream()) return CosObj();
  auto node = std::make_shared<internal::CosNode>();
  node->core = node_->core;
  // A copy shares the stream's dictionary (Dict counts its references).
  node->obj = o.getStream()->getDictObject()->copy();
  return CosObj(std::move(node));
}

// Reads through the stream held by the node, starting again from its beginning, so repeated calls
// do not continue where the last one stopped.
std::vector<uint8_t> CosObj::DecodedData(size_t maxBytes, size_t expectedBytes) const {
  const Object& o = PopplerObject(*this);
  if (!o.isStream()) throw Error(ErrorCode::kWrongType, "not a stream");
  std::vector<uint8_t> out;
  Guard([&] { internal::ReadPopplerStream(o.getStream(), maxBytes, out, expectedBytes); });
  return out;
}

std::unique_ptr<Stream> CosObj::OpenStream() const {
  if (!IsStream()) return nullptr;
  return Try(
      [&]() -> std::unique_ptr<Stream> {
        auto state = std::make_unique<internal::StreamState>();
        // An indirect stream is fetched again so that two readers of one
        // object do not share a read position.
        if (IsIndirect()) {
          CosObj fresh = internal::MakeCosObj(node_->core, node_->ref);
          // The fetch can fail or give another type, so the result is tested again before its
          // stream is used.
          if (!fresh.IsStream()) return nullptr;
          state->node = fresh.node_;
        } else {
          // A direct stream has no reference to fetch by, so the reader shares the stream object,
          // and its read position, with this handle.
          state->node = node_;
        }
        // The pointer is borrowed from the node, so state must hold both for as long as the reader
        // exists.
        state->stream = state->node->obj.getStream();
        state->stream->reset();
        return std::make_unique<Stream>(std::move(state));
      },
      std::unique_ptr<Stream>());
}

// Direct objects carry a reference whose number is not positive; all such values become {0, 0}, so
// callers need to test only num.
CosRef CosObj::ref() const {
  if (!node_ || node_->ref.num <= 0) return {};
  return {node_->ref.num, node_->ref.gen};
}

// If either side is indirect, only the references and the document decide, so the number 7 stored
// as object 5 0 differs from a direct 7. Direct values must have the same type: integer 1 and real
// 1.0 are unequal. Arrays, dictionaries and streams compare by address, so two separate arrays
// with the same contents are unequal.
bool CosObj::operator==(const CosObj& other) const {
  const CosRef a = ref();
  const CosRef b = other.ref();
  if (a.num != 0 || b.num != 0) {
    return a == b && internal::CoreOf(*this).get() == internal::CoreOf(other).get();
  }
  const Object& x = PopplerObject(*this);
  const Object& y = PopplerObject(other);
  const CosType t = type();
  if (t != other.type()) return false;
  switch (t) {
    case CosType::kNull: return true;
    case CosType::kBoolean: return x.getBool() == y.getBool();
    case CosType::kInteger: return AsInteger64() == other.AsInteger64();
    case CosType::kFixed: return x.getReal() == y.getReal();
    case CosType::kName: return std::strcmp(x.getName(), y.getName()) == 0;
    case CosType::kString: return x.getString()->cmp(y.getString()) == 0;
    case CosType::kArray: return x.getArray() == y.getArray();
    case CosType::kDictionary: return x.getDict() == y.getDict();
    case CosType::kStream: return x.getStream() == y.getStream();
  }
  return false;
}

// Must follow the same cases as operator==, since equal handles need equal hashes: reference and
// core for indirect objects, contents for scalars, addresses for containers. A field added to one
// has to be considered in the other.
size_t CosObj::Hash() const {
  auto mix = [](size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); };
  const CosRef r = ref();
  if (r.num != 0) {
    size_t h = std::hash<const void*>()(internal::CoreOf(*this).get());
    h = mix(h, static_cast<size_t>(r.num));
    return mix(h, static_cast<size_t>(r.gen));
  }
  const Object& o = PopplerObject(*this);
  const size_t t = static_cast<size_t>(type());
  switch (type()) {
    case CosType::kNull: return t;
    case CosType::kBoolean: return mix(t, o.getBool());
    // The dereference relies on AsInteger64 having a value for both integer types. Going through
    // int64 also gives a number the same hash whichever of the two holds it.
    case CosType::kInteger: return mix(t, std::hash<int64_t>()(*AsInteger64()));
    case CosType::kFixed: return mix(t, std::hash<double>()(o.getReal()));
    case CosType::kName: return mix(t, std::hash<std::string_view>()(o.getName()));
    case CosType::kString: return mix(t, std::hash<std::string>()(o.getString()->toStr()));
    case CosType::kArray: return mix(t, std::hash<const void*>()(o.getArray()));
    case CosType::kDictionary: return mix(t, std::hash<const void*>()(o.getDict()));
    case CosType::kStream: return mix(t, std::hash<const void*>()(o.getStream()));
  }
  return t;
}

}  // namespace pdfl
