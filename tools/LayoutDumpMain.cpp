// quarnel-layout-dump IN.pdf OUT.tsv: the line chains the layout analysis
// leaves on each page, one row a line (QUARNEL_DUMP_RUNS adds the runs).
#include <cstdio>
#include <string>

#include "tests/e2e/LayoutLineDump.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarnel-layout-dump IN.pdf OUT.tsv\n");
    return 2;
  }
  std::string error;
  if (!e2e::DumpLayoutLines(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "quarnel-layout-dump: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
