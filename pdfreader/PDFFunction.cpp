/*
 * Computes the outputs of a PDF function from one number. Evaluate reads the function's
 * dictionary, clamps the input to its domain and branches on the type: type 2 is worked out on the
 * spot, type 3 picks one subfunction and calls Evaluate again with a re-encoded input, and other
 * types may go to pdfl::ApplyFunction. Each branch checks the entries it needs before it writes an
 * output.
 */
#include "pdfreader/PDFFunction.h"

#include <cmath>
#include <optional>
#include <vector>

#include "platform/pdfl/Function.h"

namespace {

// Exactly count numbers under key, or nothing.
std::optional<std::vector<double>> Numbers(const pdfl::CosObj& dict, const char* key, int count) {
  const pdfl::CosObj a = dict.Get(key);
  if (!a.IsArray() || a.Size() != count) return std::nullopt;
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    // One element that is not a number rejects the whole array, so callers never see a partly
    // filled vector.
    const std::optional<double> v = a.At(i).AsReal();
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// Clamps v to lo..hi; a value that is not a number becomes lo.
double Clamp(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

void Evaluate(const pdfl::CosObj& fn, float input, float* outputs, int outputCount, bool noLibrary, int depth) {
  // The outermost call has depth 0, so a function that stitches itself stops at depth 9.
  if (depth > kMaxStitchingDepth || !outputs || outputCount < 0) return;
  const std::optional<int32_t> type = fn.Get("FunctionType").AsInteger();
  if (!fn.Get("FunctionType").IsInteger() || !type) return;

  double d0 = 0, d1 = 1;
  if (auto domain = Numbers(fn, "Domain", 2)) {
    d0 = (*domain)[0];
    d1 = (*domain)[1];
  }
  std::vector<double> range;
  // A missing or wrongly sized Range leaves range empty, and lo and hi then give 0 and 1.
  if (outputCount >= 1) range = Numbers(fn, "Range", 2 * outputCount).value_or(std::vector<double>{});
  auto lo = [&](int i) { return range.empty() ? 0.0 : range[static_cast<size_t>(2 * i)]; };
  auto hi = [&](int i) { return range.empty() ? 1.0 : range[static_cast<size_t>(2 * i + 1)]; };
  const double x = Clamp(input, d0, d1);

  if (*type == 2) {
    std::vector<double> c0(static_cast<size_t>(outputCount), 0.0), c1(static_cast<size_t>(outputCount), 1.0);
    // Unlike Range, a C0 or C1 that is present but unusable ends the evaluation; a missing one
    // keeps its default.
    if (fn.Has("C0")) {
      auto v = Numbers(fn, "C0", outputCount);
      if (!v) return;
      c0 = *v;
    }
    if (fn.Has("C1")) {
      auto v = Numbers(fn, "C1", outputCount);
      if (!v) return;
      c1 = *v;
    }
    const pdfl::CosObj nObj = fn.Get("N");
    if (!nObj.IsNumber()) return;
    // With C0 0.2, C1 1, N 2 and x 0.5, p is 0.25 and the output 0.4. If x is 0 and N negative, p
    // is infinite and Clamp below brings the result back to a bound.
    const double p = std::pow(x, nObj.GetReal(1.0));
    for (int i = 0; i < outputCount; ++i) {
      const size_t k = static_cast<size_t>(i);
      outputs[i] = static_cast<float>(Clamp(c0[k] + p * (c1[k] - c0[k]), lo(i), hi(i)));
    }
    return;
  }

  if (*type == 3) {
    const pdfl::CosObj fns = fn.Get("Functions");
    const pdfl::CosObj boundsObj = fn.Get("Bounds");
    if (!fns.IsArray() || !boundsObj.IsArray()) return;
    const int k = fns.Size();
    auto encode = Numbers(fn, "Encode", 2 * k);
    auto bounds = Numbers(fn, "Bounds", k - 1);
    if (k < 1 || !encode || !bounds) return;
    double lower = d0, upper = d1;
    int chosen = -1;
    for (int i = 0; i < k - 1; ++i) {
      const double b = (*bounds)[static_cast<size_t>(i)];
      // Subdomains exclude their upper bound, except the last, which takes x == d1. With Domain 0
      // 1, Bounds 0.5 and Encode 0 1 1 0, x = 0.625 falls in the second, t is 0.25 and the
      // subfunction gets 0.75.
      if (lower <= x && x < b) {
        chosen = i;
        upper = b;
        break;
      }
      lower = b;
    }
    if (chosen < 0 && lower <= x && x <= d1) {
      chosen = k - 1;
      upper = d1;
    }
    if (chosen < 0) return;
    // A subdomain of zero width maps to the start of its encoding.
    const double t = upper > lower ? (x - lower) / (upper - lower) : 0.0;
    const double e0 = (*encode)[static_cast<size_t>(2 * chosen)], e1 = (*encode)[static_cast<size_t>(2 * chosen + 1)];
    const float sub = static_cast<float>(e0 + t * (e1 - e0));
    Evaluate(fns.At(chosen), sub, outputs, outputCount, false, depth + 1);
    return;
  }

  if (noLibrary) return;
  const double in[1] = {input};
  std::vector<double> out(static_cast<size_t>(outputCount));
  for (int i = 0; i < outputCount; ++i) out[static_cast<size_t>(i)] = outputs[i];
  // Results are copied back only once this returns, so an exception leaves outputs as they were.
  pdfl::ApplyFunction(fn, in, out);
  for (int i = 0; i < outputCount; ++i) outputs[i] = static_cast<float>(out[static_cast<size_t>(i)]);
}

}  // namespace

void EvaluatePDFFunction(const pdfl::CosObj& function, const float* input, float* outputs, int outputCount,
                         bool noLibrary) {
  if (!input) return;
  Evaluate(function, *input, outputs, outputCount, noLibrary, 0);
}
