// The detector's tuning lengths in twips, set at the start of every
// detection. They are per thread, so detections on different threads do not
// disturb each other; on one thread they hold the latest detection's values.
#pragma once

#include <cstdint>

extern thread_local std::int32_t g_JoinTolerance;   // the joining passes
extern thread_local std::int32_t g_CrossReach;      // candidate cells
extern thread_local std::int32_t g_CrossRise;       // candidate cells
extern thread_local std::int32_t g_MinHLineLength;  // candidate cells
extern thread_local std::int32_t g_MinVLineLength;  // candidate cells
extern thread_local double g_DetectScale;           // classification, grid stage

// Sets the tuning lengths for a detection at this scale: the scalable ones
// are their base value divided by the scale, rounded half up.
void SetTuningLengths(double scale);
