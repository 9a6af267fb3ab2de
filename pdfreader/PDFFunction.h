// Evaluation of one-input PDF functions: the tint transforms of Separation
// and DeviceN spaces and the colour functions of axial shadings.
#pragma once

#include <cstdint>

#include "platform/pdfl/Cos.h"

// Stitching functions nest only a few levels in real files; deeper nesting
// is a loop of references and writes nothing.
inline constexpr int kMaxStitchingDepth = 8;

// Evaluates function at *input into outputCount outputs. Exponential (type
// 2) and stitching (type 3) functions are evaluated here; a function of
// another type goes to the PDF layer's evaluator unless noLibrary is set, in
// which case nothing is written. A malformed function writes nothing.
// Catches nothing: a pdfl::Error of the PDF layer's evaluator (a damaged
// sampled or calculator function) reaches the caller, possibly after some
// outputs were written.
void EvaluatePDFFunction(const pdfl::CosObj& function, const float* input, float* outputs, int outputCount,
                         bool noLibrary);
