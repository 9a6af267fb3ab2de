/*
 * Copies the character maps of a FreeType face into lists of code and glyph pairs and looks codes
 * up in them. ReadFontCharMaps selects each map in turn, fills a new object through AddPair, then
 * lets it share the array of an earlier equal map of the same face. AddPair also tracks the order
 * and range of the codes, which FindGlyph and IsSymbolRange rely on.
 */
#include "pdfreader/PDFFontCharMap.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {
// No character map of a sound font has more pairs than there are Unicode
// code points; a damaged one can claim billions, so the walk stops here.
constexpr size_t kMaxPairs = 0x110000;
}  // namespace

bool PDFFontCharMap::AddPair(uint32_t code, uint32_t glyph) {
  // A shared array is copied before it grows, or the pair would also appear in the other maps
  // holding it.
  try {
    // The array grows geometrically: fixed steps made long maps quadratic.
    if (pairs_.use_count() > 1) pairs_ = std::make_shared<std::vector<Pair>>(*pairs_);
    // Strictly ascending: after 65, 66 a second 66 clears the flag for good, and FindGlyph then
    // scans in order and returns the first 66's glyph.
    const bool ascending = pairs_->empty() || pairs_->back().code < code;
    pairs_->push_back({code, glyph});
    ascending_ = ascending_ && ascending;
    // A single code outside the range, such as 0x41, clears this for good.
    symbolCodes_ = symbolCodes_ && code >= 0xF000 && code <= 0xF0FF;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int32_t PDFFontCharMap::FindGlyph(uint32_t code) const {
  if (ascending_) {
    const auto it = std::lower_bound(pairs_->begin(), pairs_->end(), code,
                                     [](const Pair& pair, uint32_t c) { return pair.code < c; });
    return it != pairs_->end() && it->code == code ? static_cast<int32_t>(it->glyph) : -1;
  }
  for (const Pair& pair : *pairs_)
    if (pair.code == code) return static_cast<int32_t>(pair.glyph);
  return -1;
}

bool PDFFontCharMap::ShareSamePairs(const PDFFontCharMap& other) {
  const std::vector<Pair>& mine = *pairs_;
  const std::vector<Pair>& theirs = *other.pairs_;
  if (mine.size() != theirs.size() ||
      !std::equal(mine.begin(), mine.end(), theirs.begin(),
                  [](const Pair& a, const Pair& b) { return a.code == b.code && a.glyph == b.glyph; }))
    return false;
  pairs_ = other.pairs_;
  return true;
}

bool PDFFontCharMap::IsSymbolRange() const { return platformId_ == 3 && encodingId_ == 0 && symbolCodes_; }

void ReadFontCharMaps(FT_Face face, std::vector<std::unique_ptr<PDFFontCharMap>>& maps) {
  if (!face) return;
  // The map FreeType selected on opening; walking the maps changes it.
  const FT_CharMap selected = face->charmap;
  const size_t first = maps.size();  // this face's maps start here
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap cm = face->charmaps[i];
    const bool isDefault = cm == selected || face->num_charmaps == 1;
    auto map = std::make_unique<PDFFontCharMap>(static_cast<uint32_t>(cm->encoding),
                                                static_cast<int16_t>(cm->platform_id),
                                                static_cast<int16_t>(cm->encoding_id), isDefault);
    // A map FreeType cannot select is still appended, without pairs, so maps[first + i] matches
    // charmaps[i].
    if (FT_Set_Charmap(face, cm) == 0) {
      FT_UInt glyph = 0;
      FT_ULong code = FT_Get_First_Char(face, &glyph);
      // Glyph 0 is FreeType's end mark; an empty map gives it at once.
      while (glyph != 0 && map->pairs().size() < kMaxPairs) {
        map->AddPair(static_cast<uint32_t>(code), glyph);
        code = FT_Get_Next_Char(face, code, &glyph);
      }
      map->Seal();
      for (size_t j = first; j < maps.size(); ++j)
        if (map->ShareSamePairs(*maps[j])) break;
    }
    maps.push_back(std::move(map));
  }
}
