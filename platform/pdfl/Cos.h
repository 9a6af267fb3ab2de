// Read access to the objects of an open PDF file.
//
// CosObj is a cheap value-type handle (one shared pointer) to one object of
// a document: a direct value, or an indirect object resolved on access. A
// handle keeps the document's parsed data alive, so it stays valid after
// pdfl::Document::Close and after the Document object is destroyed; the file
// itself is closed when the Document and the last handle are gone. Handles
// of one document are used by one thread at a time, like the document.
//
// Accessors come in two styles: AsX() returns std::nullopt when the object
// is not of that type and stays silent; GetX(fallback) returns the fallback
// instead. Dictionary and array lookups resolve indirect references; a
// missing entry is the null object. Nothing here throws except the calls
// that say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdfl/Fixed.h"

namespace pdfl {

class Stream;

enum class CosType {
  kNull,
  kBoolean,
  kInteger,
  kFixed,  // a real number
  kName,
  kString,
  kArray,
  kDictionary,
  kStream,
};

// Number and generation of an indirect object; num 0 means "not indirect".
struct CosRef {
  int32_t num = 0;
  int32_t gen = 0;
  friend bool operator==(const CosRef&, const CosRef&) = default;
};

namespace internal {
struct CosNode;  // defined in PopplerInternal.h
}

class CosObj {
 public:
  // The null object.
  CosObj() = default;

  CosType type() const;
  bool IsNull() const { return type() == CosType::kNull; }
  bool IsBoolean() const { return type() == CosType::kBoolean; }
  bool IsInteger() const { return type() == CosType::kInteger; }
  bool IsReal() const { return type() == CosType::kFixed; }
  // An integer or a real.
  bool IsNumber() const;
  bool IsName() const { return type() == CosType::kName; }
  bool IsName(std::string_view name) const;
  bool IsString() const { return type() == CosType::kString; }
  bool IsArray() const { return type() == CosType::kArray; }
  bool IsDictionary() const { return type() == CosType::kDictionary; }
  bool IsStream() const { return type() == CosType::kStream; }

  // Silent accessors: nullopt when the type does not fit. AsInteger also
  // takes a real with an integral value; values outside int32 give nullopt.
  std::optional<bool> AsBoolean() const;
  std::optional<int32_t> AsInteger() const;
  std::optional<int64_t> AsInteger64() const;
  // An integer or a real, as double.
  std::optional<double> AsReal() const;
  // An integer or a real in 16.16, saturated to the ASFixed range.
  std::optional<ASFixed> AsFixed() const;
  std::optional<std::string> AsName() const;
  // The string's bytes as stored (after decryption), no text conversion.
  std::optional<std::string> AsString() const;

  // Fallback-returning accessors.
  bool GetBoolean(bool fallback = false) const { return AsBoolean().value_or(fallback); }
  int32_t GetInteger(int32_t fallback = 0) const { return AsInteger().value_or(fallback); }
  double GetReal(double fallback = 0) const { return AsReal().value_or(fallback); }
  ASFixed GetFixed(ASFixed fallback = 0) const { return AsFixed().value_or(fallback); }
  std::string GetName(std::string_view fallback = {}) const;
  std::string GetString(std::string_view fallback = {}) const;

  // Dictionaries, and the dictionary of a stream. On other types Get gives
  // the null object, Has false and Keys an empty list.
  CosObj Get(std::string_view key) const;
  bool Has(std::string_view key) const;
  std::vector<std::string> Keys() const;
  // Shorthands for Get(key).AsX() / GetX().
  std::optional<int32_t> GetIntegerOf(std::string_view key) const { return Get(key).AsInteger(); }
  int32_t GetInteger(std::string_view key, int32_t fallback) const { return Get(key).GetInteger(fallback); }
  double GetReal(std::string_view key, double fallback) const { return Get(key).GetReal(fallback); }
  ASFixed GetFixed(std::string_view key, ASFixed fallback) const { return Get(key).GetFixed(fallback); }
  std::string GetNameOf(std::string_view key, std::string_view fallback = {}) const { return Get(key).GetName(fallback); }
  bool GetBoolean(std::string_view key, bool fallback) const { return Get(key).GetBoolean(fallback); }

  // Arrays. Size is 0 for other types; At outside the array gives null.
  int32_t Size() const;
  CosObj At(int32_t index) const;

  // Streams. StreamDict is the stream's dictionary (null for other types;
  // Get/Has/Keys on the stream itself look there too).
  CosObj StreamDict() const;
  // The decoded data, all of it. Throws Error: kWrongType when this is not a
  // stream, kLimitExceeded when the data is longer than maxBytes, kFileIO
  // when decoding fails before any data could be read. expectedBytes, when
  // known (a picture's samples), sizes the buffer once.
  std::vector<uint8_t> DecodedData(size_t maxBytes, size_t expectedBytes = 0) const;
  // Opens the decoded data for reading piece by piece; null when this is not
  // a stream. The Stream keeps the document alive like a handle does.
  std::unique_ptr<Stream> OpenStream() const;

  // Indirect objects: the reference this object was reached through, or
  // {0, 0} for a direct object.
  bool IsIndirect() const { return ref().num != 0; }
  CosRef ref() const;
  int32_t ObjNum() const { return ref().num; }
  int32_t Generation() const { return ref().gen; }

  // Identity: two handles are equal when they are the same indirect object
  // of the same document, the same direct array, dictionary or stream, or
  // equal direct scalars (or both null).
  bool operator==(const CosObj& other) const;
  bool operator!=(const CosObj& other) const { return !(*this == other); }
  // A hash consistent with operator==.
  size_t Hash() const;

  // Internal: made by the layer only.
  explicit CosObj(std::shared_ptr<const internal::CosNode> node) : node_(std::move(node)) {}
  const std::shared_ptr<const internal::CosNode>& node() const { return node_; }

 private:
  std::shared_ptr<const internal::CosNode> node_;
};

}  // namespace pdfl

template <>
struct std::hash<pdfl::CosObj> {
  size_t operator()(const pdfl::CosObj& obj) const noexcept { return obj.Hash(); }
};
