/*
 * Looks a trimmed weight string up in a fixed table by a linear, case-insensitive comparison of
 * the whole string.
 */
#include "pdfreader/FontWeights.h"

#include <strings.h>

#include <iterator>

namespace {

struct WeightRow {
  const char* name;
  int32_t weight;
};
// Only whole strings match, so the order of rows does not matter and a spelling with a blank needs
// its own row.
constexpr WeightRow kWeights[] = {
    {"Thin", 100},     {"UltraLight", 200}, {"ExtraLight", 200}, {"Light", 300},      {"Book", 400},
    {"405", 400},      {"Regular", 400},    {"Normal", 400},     {"Medium", 500},     {"Demi", 600},
    {"DemiBold", 600}, {"SemiBold", 600},   {"Bold", 700},       {"ExtraBold", 800},  {"Extra Bold", 800},
    {"UltraBold", 800}, {"Heavy", 900},     {"Black", 900},      {"Ultra", 900},      {"UltraBlack", 900},
    {"Fat", 1000},     {"ExtraBlack", 1000},
};
static_assert(std::size(kWeights) == 22);

}  // namespace

int32_t WeightFromWeightName(const std::string& name) {
  // The unsigned casts below keep bytes from 128 up from being trimmed as negative values. A blank
  // string ends up empty and gives 0.
  size_t begin = 0, end = name.size();
  while (begin < end && static_cast<unsigned char>(name[begin]) < 33) ++begin;
  while (end > begin && static_cast<unsigned char>(name[end - 1]) < 33) --end;
  const std::string trimmed = name.substr(begin, end - begin);
  for (const WeightRow& row : kWeights) {
    if (strcasecmp(row.name, trimmed.c_str()) == 0) return row.weight;
  }
  return 0;
}
