// One character map of a font program: the (code, glyph index) pairs of one
// FreeType charmap, in FreeType's order. Owned by the font program that read
// it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// FreeType's face handle, as <freetype/freetype.h> declares it.
typedef struct FT_FaceRec_* FT_Face;

class PDFFontCharMap {
 public:
  struct Pair {
    uint32_t code;
    uint32_t glyph;
  };

  PDFFontCharMap() = default;
  PDFFontCharMap(uint32_t encoding, int16_t platformId, int16_t encodingId, bool isDefault)
      : encoding_(encoding), platformId_(platformId), encodingId_(encodingId), isDefault_(isDefault) {}
  virtual ~PDFFontCharMap() = default;

  // FreeType's encoding tag of the map (for example 'unic').
  uint32_t encoding() const { return encoding_; }
  // As FreeType reports them; -1 before the map is filled.
  int16_t platformId() const { return platformId_; }
  int16_t encodingId() const { return encodingId_; }
  // The charmap FreeType had selected when the face was opened, or the only one.
  bool isDefault() const { return isDefault_; }

  const std::vector<Pair>& pairs() const { return *pairs_; }
  // Appends a pair; false (and nothing added) when memory runs out.
  bool AddPair(uint32_t code, uint32_t glyph);
  // Gives back the room the pairs grew into, once the map is complete (a
  // map is kept as long as its font, and an East Asian one holds tens of
  // thousands of pairs).
  void Seal() { pairs_->shrink_to_fit(); }
  // Holds the pairs of other, when they are the same as this map's, in
  // one array with it (true then): a face's Unicode maps often list the
  // same pairs (for two platforms, or once more for its variation
  // sequences), tens of thousands of them in an East Asian face.
  bool ShareSamePairs(const PDFFontCharMap& other);
  // The glyph of the first pair with this code, or -1 when none has it.
  int32_t FindGlyph(uint32_t code) const;

  // A Microsoft symbol map: platform 3, encoding 0, and every code in
  // 0xF000..0xF0FF (also true for an empty map).
  bool IsSymbolRange() const;

 private:
  uint32_t encoding_ = 0;
  int16_t platformId_ = -1;
  int16_t encodingId_ = -1;
  bool isDefault_ = false;
  // Shared with the maps of the same face that hold the same pairs; a copy
  // is made before one of them adds a pair.
  std::shared_ptr<std::vector<Pair>> pairs_ = std::make_shared<std::vector<Pair>>();
  // Every code greater than the one before, as FreeType lists them: then
  // a code is found by binary search, otherwise by walking the pairs.
  bool ascending_ = true;
  // Every code lies in 0xF000..0xF0FF (kept up as pairs are added).
  bool symbolCodes_ = true;
};

// Appends one map per charmap of the face, in FreeType's order: its
// encoding and ids, the default flag (the charmap FreeType had selected, or
// the only one) and every (code, glyph) pair from the first character to the
// last. Leaves the face's current charmap changed.
void ReadFontCharMaps(FT_Face face, std::vector<std::unique_ptr<PDFFontCharMap>>& maps);
