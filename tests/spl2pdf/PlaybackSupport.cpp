#include "PlaybackSupport.h"

#include <cstdio>

namespace emffixture {

void PlaybackPrinter::PlayPage(const Bytes& emf) {
  std::FILE* f = fmemopen(const_cast<char*>(emf.data()), emf.size(), "rb");
  if (!f) return;
  printer.PlayRecords(f, static_cast<long>(emf.size()));
  std::fclose(f);
}

Bytes PolyRecord(std::uint32_t type, const std::vector<Pt>& points, bool points16) {
  Bytes d;
  for (int i = 0; i < 4; ++i) PutU32(d, 0);
  PutU32(d, static_cast<std::uint32_t>(points.size()));
  for (const Pt& p : points) {
    if (points16) {
      PutU16(d, static_cast<std::uint16_t>(p.x));
      PutU16(d, static_cast<std::uint16_t>(p.y));
    } else {
      PutU32(d, static_cast<std::uint32_t>(p.x));
      PutU32(d, static_cast<std::uint32_t>(p.y));
    }
  }
  return Record(type, d);
}

}  // namespace emffixture
