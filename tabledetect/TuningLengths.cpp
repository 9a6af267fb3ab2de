/*
 * Holds per-thread tuning lengths and divides their bases by the scale: at scale 2, the rise is 13
 * / 2 + 0.5 = 7.
 */
#include "tabledetect/TuningLengths.h"

#include <cmath>

thread_local std::int32_t g_JoinTolerance = 86;
thread_local std::int32_t g_CrossReach = 80;
thread_local std::int32_t g_CrossRise = 13;
thread_local std::int32_t g_MinHLineLength = 26;
thread_local std::int32_t g_MinVLineLength = 26;
thread_local double g_DetectScale = 1.0;

namespace {

std::int32_t Scaled(double base, double scale) { return static_cast<std::int32_t>(base / scale + 0.5); }

}  // namespace

void SetTuningLengths(double scale) {
  g_DetectScale = scale;
  // The join tolerance is the one length that does not follow the scale.
  g_JoinTolerance = 86;
  g_CrossReach = Scaled(80, scale);
  g_CrossRise = Scaled(13, scale);
  g_MinHLineLength = Scaled(26, scale);
  g_MinVLineLength = Scaled(26, scale);
}
