// Weights of Type 1 weight strings, shared by the font-program reader and
// the glyph database's generator.
#pragma once

#include <cstdint>
#include <string>

// The weight of a Type 1 weight string ("Bold" 700, ...), case-insensitive
// after trimming characters below 33 at both ends; 0 when not in the table.
int32_t WeightFromWeightName(const std::string& name);
