#include "PlaybackSupport.h"

#include <cstdio>

namespace emffixture {

void PlaybackPrinter::PlayPage(const Bytes& emf) {
  std::FILE* f = fmemopen(const_cast<char*>(emf.data()), emf.size(), "rb");
  if (!f) return;
  printer.PlayRecords(f, static_cast<long>(emf.size()));
  std::fclose(f);
}

std::string PathOps(const std::string& content) {
  std::string out;
  size_t at = 0;
  while (at < content.size()) {
    const size_t end = content.find('\n', at);
    const std::string line = content.substr(at, end - at);
    at = end == std::string::npos ? content.size() : end + 1;
    const std::string op = line.substr(line.rfind(' ') == std::string::npos ? 0 : line.rfind(' ') + 1);
    if (op == "m" || op == "l" || op == "c" || op == "h" || op == "S" || op == "f" || op == "f*" ||
        op == "B" || op == "B*" || op == "n")
      out += line + "\n";
  }
  return out;
}

}  // namespace emffixture
