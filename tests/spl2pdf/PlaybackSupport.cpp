#include "PlaybackSupport.h"

#include <cstdio>

namespace emffixture {

void PlaybackPrinter::PlayPage(const Bytes& emf) {
  std::FILE* f = fmemopen(const_cast<char*>(emf.data()), emf.size(), "rb");
  if (!f) return;
  printer.PlayRecords(f, static_cast<long>(emf.size()));
  std::fclose(f);
}


}  // namespace emffixture
