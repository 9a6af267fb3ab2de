// The per-document cache of colour transforms to sRGB.
//
// One transform is made per (kind, intent, parameters) and kept until Clear:
// the default CMYK profile (kind 3), a calibrated space's record (kinds 4, 5,
// 6) or an ICC profile stream (kind 7, told apart by its object number).
// Failed creations are not remembered, so they are tried again next time.
// Collectors borrow the transforms; they stay valid until Clear or
// destruction. Used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pdfl/ColorProfile.h"
#include "platform/pdfl/Cos.h"

struct PDFColorTransform {
  int32_t kind = 0;    // family code 3, 4, 5, 6 or 7
  int32_t intent = 1;  // rendering-intent code
  // Kinds 4, 5, 6: the calibrated record's bytes (56, 144 or 64 used).
  std::array<uint8_t, 144> record{};
  int32_t profileObjNum = 0;  // kind 7: object number of the profile stream
  std::unique_ptr<pdfl::ColorTransform> transform;
};

class PDFColorTransformCollection {
 public:
  PDFColorTransformCollection() = default;
  virtual ~PDFColorTransformCollection();
  PDFColorTransformCollection(const PDFColorTransformCollection&) = delete;
  PDFColorTransformCollection& operator=(const PDFColorTransformCollection&) = delete;

  // The transform for a kind and intent, made on first use; null when it
  // cannot be made. Kind 3 (DeviceCMYK) takes no record.
  const pdfl::ColorTransform* GetCMYKTransform(int32_t intent);
  const pdfl::ColorTransform* GetTransform(const pdfl::CalGrayRecord& record, int32_t intent);
  const pdfl::ColorTransform* GetTransform(const pdfl::CalRGBRecord& record, int32_t intent);
  const pdfl::ColorTransform* GetTransform(const pdfl::LabRecord& record, int32_t intent);
  // Kind 7: an ICCBased space's profile stream.
  const pdfl::ColorTransform* GetICCTransform(const pdfl::CosObj& profileStream, int32_t intent);

  // Releases every transform and empties the cache.
  void Clear();

  const std::vector<PDFColorTransform>& entries() const { return entries_; }

 private:
  const pdfl::ColorTransform* Find(int32_t kind, int32_t intent, const void* record, size_t recordSize,
                                   int32_t objNum) const;
  const pdfl::ColorTransform* Add(int32_t kind, int32_t intent, const void* record, size_t recordSize,
                                  int32_t objNum, std::unique_ptr<pdfl::ColorTransform> transform);

  std::vector<PDFColorTransform> entries_;
};

// Largest ICC profile stream that is read (real profiles stay below a few
// megabytes).
inline constexpr size_t kMaxICCProfileBytes = 32u << 20;

// A transform from source to sRGB with the intent code; takes over source.
// Null when source is null or the transform cannot be made. CMYK and Lab
// sources go through the colour tables kept on disk (PDFColorTableCache.h).
std::unique_ptr<pdfl::ColorTransform> MakeSRGBTransform(std::unique_ptr<pdfl::ColorProfile> source, int32_t intent);
// A transform from the ICC profile in a stream (decoded) to sRGB. Null for an
// empty, oversized or unusable profile. Never throws.
std::unique_ptr<pdfl::ColorTransform> MakeICCStreamTransform(int32_t intent, const pdfl::CosObj& profileStream);
