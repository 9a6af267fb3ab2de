/*
 * Hands out transforms to sRGB, making each on first request and owning it afterwards. Every
 * getter follows the same path: Find searches the entries, and on a miss a source profile is
 * built, MakeSRGBTransform turns it into a transform by way of the disk tables, and Add stores it.
 * Callers get borrowed pointers into this store, which Clear invalidates.
 */
#include "pdfreader/PDFColorTransformCollection.h"

#include <cstring>

#include "pdfreader/PDFColorTableCache.h"
#include "platform/pdfl/Error.h"

namespace {

// Codes outside 0 to 3 become relative colorimetric, so the cast sees only that range. The
// collection's entries are keyed by the raw code, however: -1 and 7 give two entries with the same
// intent.
pdfl::RenderingIntent ToIntent(int32_t intent) {
  if (intent < 0 || intent > 3) return pdfl::RenderingIntent::kRelativeColorimetric;
  return static_cast<pdfl::RenderingIntent>(intent);
}

}  // namespace

std::unique_ptr<pdfl::ColorTransform> MakeSRGBTransform(std::unique_ptr<pdfl::ColorProfile> source, int32_t intent) {
  if (!source) return nullptr;
  const std::unique_ptr<pdfl::ColorProfile> srgb = pdfl::ColorProfile::FromCode("sRGB");
  if (!srgb) return nullptr;
  // The settings are read for each transform made, so a changed folder takes effect at the next
  // one.
  return MakeCachedTransform(*source, *srgb, ToIntent(intent), PDFColorTableCache::FromSettings());
}

std::unique_ptr<pdfl::ColorTransform> MakeICCStreamTransform(int32_t intent, const pdfl::CosObj& profileStream) {
  // A decoding error yields the empty vector, which the next line treats like an empty stream.
  const std::vector<uint8_t> bytes = pdfl::Try(
      [&] { return profileStream.DecodedData(kMaxICCProfileBytes); }, std::vector<uint8_t>());
  if (bytes.empty()) return nullptr;
  return MakeSRGBTransform(pdfl::ColorProfile::FromICC(bytes), intent);
}

PDFColorTransformCollection::~PDFColorTransformCollection() { Clear(); }

// Object numbers identify a stream only within one file, so a collection must be cleared before it
// serves another document; PDFDocument::Close does this.
void PDFColorTransformCollection::Clear() { entries_.clear(); }

// The kind is compared first, so records are only compared with records of the same type and size.
// They are compared as raw bytes. Kind 3 passes neither record nor number and matches on kind and
// intent alone.
const pdfl::ColorTransform* PDFColorTransformCollection::Find(int32_t kind, int32_t intent, const void* record,
                                                              size_t recordSize, int32_t objNum) const {
  for (const PDFColorTransform& e : entries_) {
    if (e.kind != kind || e.intent != intent) continue;
    if (kind == 7 && e.profileObjNum != objNum) continue;
    if (recordSize > 0 && std::memcmp(e.record.data(), record, recordSize) != 0) continue;
    return e.transform.get();
  }
  return nullptr;
}

// recordSize must not exceed the 144 bytes of the entry's array. A null transform leaves the cache
// untouched.
const pdfl::ColorTransform* PDFColorTransformCollection::Add(int32_t kind, int32_t intent, const void* record,
                                                             size_t recordSize, int32_t objNum,
                                                             std::unique_ptr<pdfl::ColorTransform> transform) {
  if (!transform) return nullptr;
  PDFColorTransform e;
  e.kind = kind;
  e.intent = intent;
  if (recordSize > 0) std::memcpy(e.record.data(), record, recordSize);
  e.profileObjNum = objNum;
  e.transform = std::move(transform);
  entries_.push_back(std::move(e));
  // Points at the transform itself, not at the entry, so the pointer survives when a later
  // push_back moves the entries.
  return entries_.back().transform.get();
}

const pdfl::ColorTransform* PDFColorTransformCollection::GetCMYKTransform(int32_t intent) {
  if (auto t = Find(3, intent, nullptr, 0, 0)) return t;
  return Add(3, intent, nullptr, 0, 0, MakeSRGBTransform(pdfl::ColorProfile::FromCode("acr5"), intent));
}

const pdfl::ColorTransform* PDFColorTransformCollection::GetTransform(const pdfl::CalGrayRecord& record,
                                                                      int32_t intent) {
  if (auto t = Find(4, intent, &record, sizeof record, 0)) return t;
  return Add(4, intent, &record, sizeof record, 0, MakeSRGBTransform(pdfl::ColorProfile::MakeCalGray(record), intent));
}

const pdfl::ColorTransform* PDFColorTransformCollection::GetTransform(const pdfl::CalRGBRecord& record,
                                                                      int32_t intent) {
  if (auto t = Find(5, intent, &record, sizeof record, 0)) return t;
  return Add(5, intent, &record, sizeof record, 0, MakeSRGBTransform(pdfl::ColorProfile::MakeCalRGB(record), intent));
}

const pdfl::ColorTransform* PDFColorTransformCollection::GetTransform(const pdfl::LabRecord& record, int32_t intent) {
  if (auto t = Find(6, intent, &record, sizeof record, 0)) return t;
  return Add(6, intent, &record, sizeof record, 0, MakeSRGBTransform(pdfl::ColorProfile::MakeCalLab(record), intent));
}

const pdfl::ColorTransform* PDFColorTransformCollection::GetICCTransform(const pdfl::CosObj& profileStream,
                                                                         int32_t intent) {
  // A stream always is an indirect object; one that is not (number 0)
  // cannot be told apart from others and gets a transform of its own.
  const int32_t objNum = profileStream.ObjNum();
  if (objNum != 0) {
    if (auto t = Find(7, intent, nullptr, 0, objNum)) return t;
  }
  // Stored even with number 0, because the collection must own the transform for the returned
  // pointer to stay valid until Clear.
  return Add(7, intent, nullptr, 0, objNum, MakeICCStreamTransform(intent, profileStream));
}
